#pragma once

#include "export/exported_sheet.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QLineEdit;
class QRadioButton;

// What an export from the window writes, and where.
struct ExportChoice {
    bool users = true;
    QString base; // a DN; the domain's own for the whole domain
    MembershipForm form = MembershipForm::RestoreOther;
    QString path;
};

// Asks for the subtree to export (the domain or one of its OUs), for users
// the restore mode the memberships are written for, and the file.
class ExportDialog : public QDialog {
    Q_OBJECT
public:
    ExportDialog(bool users, const QString& domainDn, const QStringList& ous, MembershipForm form,
                 QWidget* parent = nullptr);

    ExportChoice choice() const;

    void accept() override;

private:
    void browse();

    bool users_;
    QComboBox* base_;
    QRadioButton* restoreSame_ = nullptr;
    QLineEdit* path_;
};
