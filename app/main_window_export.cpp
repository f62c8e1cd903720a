/*
 * Exports the domain's objects into a workbook and writes empty workbook templates. startExport
 * first waits for the OU list through loadOuList, then asks for the export's choice and hands it
 * to the run control; onExportEnded reports the outcome and can load the written workbook through
 * startImport. saveTemplate writes its file at once, on the calling thread.
 */
#include "app/export_dialog.h"
#include "app/main_window.h"
#include "app/mode_texts.h"
#include "app/option_panel.h"
#include "app/run_control.h"
#include "directory/domain_dn.h"
#include "directory/ou_list.h"
#include "export/export_workbook.h"
#include "export/workbook_template.h"
#include "users/job_host.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

void MainWindow::startExport(bool users) {
    if (refuseWhileBusy()) {
        return;
    }
    // The OU list offers the subtrees; without it the whole domain still can go.
    loadOuList([this, users] {
        // The callback may run only after the OU fetch ends, so a load or run started in between
        // makes it give up.
        if (isWorkBusy()) {
            return;
        }
        const std::optional<ExportChoice> choice = askForExport(users);
        if (choice) {
            runControl_->startExport(*choice);
        }
    });
}

std::optional<ExportChoice> MainWindow::askForExport(bool users) {
    QStringList ous;
    // When the OU list could not be fetched this stays empty, and the dialog offers only the whole
    // domain.
    for (const OuRecord& record : ouRecords_) {
        ous << record.distinguishedName;
    }
    // The membership form follows the mode box: RestoreSameDomain gives RestoreSame, any other
    // mode RestoreOther.
    const bool sameDomain =
        options_->modeBox->currentIndex() == static_cast<int>(JobMode::RestoreSameDomain);
    ExportDialog dialog(users, DomainDn(options_->domainEdit->text().trimmed()), ous,
                        sameDomain ? MembershipForm::RestoreSame : MembershipForm::RestoreOther,
                        this);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.choice();
}

void MainWindow::onExportEnded(const QString& path, const QString& summary, bool written) {
    if (!written) {
        showMessage(summary);
        return;
    }
    const QString text = summary + QStringLiteral("\n\nЗагрузить выгруженную книгу в таблицу?");
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kestrane"), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setProperty("messageText", text);
    const int answer = box.exec();
    // An accepted dialog result counts as yes as well as the Yes button.
    if (answer == QMessageBox::Yes || answer == QDialog::Accepted) {
        // Loaded as from the load button, so the grid's tab is switched to afterwards.
        startImport(path, false);
    }
}

QString MainWindow::askForTemplatePath(bool users) {
    const QString suggested = QDir::home().filePath(users ? QStringLiteral("Пользователи.xlsx")
                                                          : QStringLiteral("Группы.xlsx"));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Создать шаблон книги"),
                                                suggested, QStringLiteral("Книга Excel (*.xlsx)"));
    // ".xlsx" is added unless the name already ends in it in any letter case: "Отчёт" becomes
    // "Отчёт.xlsx", "A.XLSX" stays.
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".xlsx");
    }
    return path;
}

void MainWindow::saveTemplate(bool users) {
    const QString path = askForTemplatePath(users);
    if (path.isEmpty()) {
        return;
    }
    try {
        WriteWorkbookTemplate(path, users ? TemplateKind::Users : TemplateKind::Groups);
    } catch (const ExportWriteError& error) {
        showMessage(error.message());
        return;
    }
    showMessage(QStringLiteral("Записан шаблон книги: %1\n\nЗаполните его и загрузите в таблицу; "
                               "что нужно каждому режиму, сказано на листе «Как заполнять».")
                    .arg(path));
}
