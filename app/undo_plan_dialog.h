#pragma once

#include <QDialog>

struct UndoPlan;
class QPushButton;

// What taking back a run will do, before anything is changed: the undo's
// own plan line by line, and the choice to go on. Taking back also what
// was changed after the run needs a second, explicit yes.
class UndoPlanDialog : public QDialog {
    Q_OBJECT
public:
    enum class Decision { Cancel, Undo, UndoWithKept };

    explicit UndoPlanDialog(const UndoPlan& plan, QWidget* parent = nullptr);

    Decision decision() const { return decision_; }

private:
    void decide(Decision decision);
    bool askForce();

    int forcible_;
    Decision decision_ = Decision::Cancel;
    QPushButton* undoButton_;
    QPushButton* forceButton_;
};
