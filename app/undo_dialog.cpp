/*
 * A modal list of run journals to pick one run to take back. Each entry shows the journal's
 * summary text, and the picked row maps back to that journal's path by the same index, because the
 * list is filled in the order of the copied journal vector. With no journals the OK button stays
 * disabled.
 */
#include "app/undo_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

UndoDialog::UndoDialog(const std::vector<JournalSummary>& journals, QWidget* parent)
    : QDialog(parent), journals_(journals) {
    setObjectName(QStringLiteral("UndoDialog"));
    setWindowTitle(QStringLiteral("Отменить запуск"));
    auto* layout = new QVBoxLayout(this);
    auto* about = new QLabel(QStringLiteral(
        "Запуск отменяется с последнего изменения: членство в группах снимается, атрибуты "
        "возвращаются, созданные объекты удаляются (подразделения — если пусты). Объекты, "
        "изменённые после запуска, остаются как есть. Сначала будет показан план отмены; "
        "каталог меняется только после подтверждения."));
    about->setWordWrap(true);
    layout->addWidget(about);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("UndoRuns"));
    list_->setMinimumWidth(560);
    for (const JournalSummary& journal : journals_) {
        list_->addItem(journal.text());
    }
    // The first entry is preselected; with an empty list this sets no current row.
    list_->setCurrentRow(0);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Показать план отмены…"));
    // With no journals the dialog can only be cancelled.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!journals_.empty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString UndoDialog::chosen() const {
    const int row = list_->currentRow();
    // List rows match journals_ indexes, as both come from one loop; with no current row an empty
    // path is returned.
    return row >= 0 && row < int(journals_.size()) ? journals_[row].path : QString();
}
