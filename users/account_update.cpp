#include "users/account_update.h"

#include "directory/directory_service.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/account_attributes.h"
#include "users/password_file.h"
#include "users/user_job_texts.h"

QString UpdateAccountRow(const UserJobContext& job, const SheetRow& row) {
    DirectoryObject user = job.directory.bindByPath(QStringLiteral("LDAP://") +
                                                        row.dnCell(UserHeader::DistinguishedName),
                                                    ObjectInterface::User);
    WriteAccountAttributes(job.host, user, row, EmptyCell::ClearAttribute);
    user.setInfo();
    if (job.host.setPasswordOnUpdate()) {
        const PasswordOptions options = job.passwordOptions();
        // A generated password is recorded under the account cell as it stands.
        const QString recordedAs = options.generate ? row.nameCell(UserHeader::Account) : QString();
        try {
            AssignInitialPassword(user, recordedAs, options, job.passwordFile);
        } catch (const PasswordFileError& error) {
            throw PasswordFileError(QStringLiteral("атрибуты обновлены, пароль не изменён: ") +
                                    QString::fromUtf8(error.what()));
        }
        user.setAccountDisabled(false);
        user.setInfo();
    }
    ++job.state.usersDone;
    return UserJobText::Updated;
}
