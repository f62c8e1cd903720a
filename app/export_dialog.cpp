/*
 * Gathers an export request. The base DN comes from an editable list holding the domain DN and
 * then the OUs. User exports also choose a membership form. The target path is prefilled in the
 * home folder. choice reads the widgets into an ExportChoice, trimming them and adding the .xlsx
 * suffix. accept closes the dialog only when base and path are both filled and any existing file
 * may be replaced.
 */
#include "app/export_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ExportDialog::ExportDialog(bool users, const QString& domainDn, const QStringList& ous,
                           MembershipForm form, QWidget* parent)
    : QDialog(parent), users_(users) {
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(users ? QStringLiteral("Выгрузка пользователей из домена")
                         : QStringLiteral("Выгрузка групп из домена"));
    auto* fields = new QFormLayout;
    base_ = new QComboBox(this);
    base_->setObjectName(QStringLiteral("ExportBase"));
    base_->setEditable(true);
    base_->addItem(domainDn);
    base_->addItems(ous);
    base_->setMinimumWidth(420);
    fields->addRow(QStringLiteral("Откуда (весь домен или подразделение):"), base_);
    // The membership pair of buttons exists only for user exports, so restoreSame_ stays null for
    // groups.
    if (users) {
        auto* forms = new QVBoxLayout;
        auto* restoreOther =
            new QRadioButton(QStringLiteral("для восстановления в другой домен"), this);
        restoreSame_ = new QRadioButton(QStringLiteral("для восстановления в тот же домен"), this);
        restoreSame_->setObjectName(QStringLiteral("ExportForRestoreSame"));
        (form == MembershipForm::RestoreSame ? restoreSame_ : restoreOther)->setChecked(true);
        forms->addWidget(restoreOther);
        forms->addWidget(restoreSame_);
        fields->addRow(QStringLiteral("Членство в группах:"), forms);
    }
    auto* file = new QHBoxLayout;
    path_ = new QLineEdit(
        QDir::home().filePath(users ? QStringLiteral("users.xlsx") : QStringLiteral("groups.xlsx")),
        this);
    path_->setObjectName(QStringLiteral("ExportPath"));
    // The browse button only edits the path field; choice reads that field when the dialog is
    // accepted.
    auto* browse = new QPushButton(QStringLiteral("Обзор…"), this);
    connect(browse, &QPushButton::clicked, this, &ExportDialog::browse);
    file->addWidget(path_, 1);
    file->addWidget(browse);
    fields->addRow(QStringLiteral("Файл:"), file);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выгрузить"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

ExportChoice ExportDialog::choice() const {
    ExportChoice chosen;
    chosen.users = users_;
    chosen.base = base_->currentText().trimmed();
    // A null restoreSame_, as in a group export, yields RestoreOther, the struct's default.
    chosen.form = restoreSame_ != nullptr && restoreSame_->isChecked()
                      ? MembershipForm::RestoreSame
                      : MembershipForm::RestoreOther;
    chosen.path = path_->text().trimmed();
    // The suffix test ignores case, so report.XLSX is kept while report becomes report.xlsx. An
    // empty path stays empty, so that accept can refuse it.
    if (!chosen.path.isEmpty() &&
        !chosen.path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        chosen.path += QStringLiteral(".xlsx");
    }
    return chosen;
}

void ExportDialog::accept() {
    const ExportChoice chosen = choice();
    // Returning without QDialog::accept keeps the dialog open for the user to fill in what is
    // missing.
    if (chosen.path.isEmpty() || chosen.base.isEmpty()) {
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Укажите, откуда выгружать и в какой файл."));
        return;
    }
    // Tested on the suffixed path, so the question names the file that will really be written.
    if (QFileInfo::exists(chosen.path) &&
        QMessageBox::question(
            this, windowTitle(),
            QStringLiteral("Файл «%1» уже есть. Заменить его?").arg(chosen.path)) !=
            QMessageBox::Yes) {
        return;
    }
    QDialog::accept();
}

void ExportDialog::browse() {
    // Starts from the current text. A cancelled file dialog returns empty and leaves the path as
    // it was.
    const QString chosen = QFileDialog::getSaveFileName(this, windowTitle(), path_->text(),
                                                        QStringLiteral("Книга Excel (*.xlsx)"));
    if (!chosen.isEmpty()) {
        path_->setText(chosen);
    }
}
