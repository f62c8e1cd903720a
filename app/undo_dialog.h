#pragma once

#include "undo/journal_list.h"

#include <QDialog>
#include <vector>

class QListWidget;

// The last runs, from their journals, newest first: the one chosen is taken back.
class UndoDialog : public QDialog {
    Q_OBJECT
public:
    UndoDialog(const std::vector<JournalSummary>& journals, QWidget* parent = nullptr);

    // The chosen run's journal.
    QString chosen() const;

private:
    std::vector<JournalSummary> journals_;
    QListWidget* list_;
};
