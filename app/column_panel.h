#pragma once

#include <QScrollArea>
#include <map>

class QCheckBox;
class SheetGrid;

// The column panel left of the user grid: one box per user column, in the
// order of the panel, and a master box. A ticked box shows its column (and,
// for an attribute column, has it written by a run); an unticked one hides
// it. The boxes of the account and distinguished-name columns never change.
class ColumnPanel : public QScrollArea {
    Q_OBJECT
public:
    ColumnPanel(SheetGrid* userGrid, QWidget* parent = nullptr);

    QCheckBox* box(const QString& name) const; // by objectName, e.g. "CBFamily"
    QCheckBox* masterBox() const { return master_; }
    bool isTicked(const QString& name) const;
    // Scrolls by one line, as the mouse wheel does over the panel.
    void scrollOneLine(bool down);

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void applyColumnRule(const QString& header, bool ticked);
    void onMasterToggled(bool ticked);

    SheetGrid* userGrid_;
    QCheckBox* master_ = nullptr;
    std::map<QString, QCheckBox*> boxes_;
};
