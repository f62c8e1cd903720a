/*
 * Updates one existing account per sheet row. The account's DN comes from the row's DN cell, or
 * from a search by the trimmed account name. Its ticked attributes are written, with empty cells
 * clearing them, and stored. When the option is set, the account is then given a password and
 * enabled.
 */
#include "users/account_update.h"

#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "directory/ldap_filter.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/account_attributes.h"
#include "users/password_file.h"
#include "users/trimmed.h"
#include "users/user_job_texts.h"

namespace {

// The account a sheet without "Distinguished Name" means: the one user of
// that account name under the start OU, or in the domain when none is chosen.
QString accountNamed(const UserJobContext& job, const QString& account) {
    const QString startOu = job.host.startOu();
    // The search covers the start OU's subtree, or the whole domain when no start OU is chosen.
    const QString base = startOu.isEmpty() ? DomainDn(job.host.domainName()) : startOu;
    // The account name is escaped, so characters such as parentheses in it are matched literally
    // and cannot change the filter.
    const QByteArray filter = "(&(objectCategory=person)(objectClass=user)(sAMAccountName=" +
                              EscapeFilterValue(account.toUtf8()) + "))";
    const std::vector<LdapEntry> found =
        job.directory.searchSubtree(QStringLiteral("LDAP://") + base, filter, {"1.1"});
    const QString where = startOu.isEmpty() ? QStringLiteral("в домене")
                                            : QStringLiteral("в подразделении %1").arg(startOu);
    if (found.empty()) {
        throw DirectoryError(
            QStringLiteral("учетная запись «%1» не найдена %2").arg(account, where));
    }
    // Two or more matches are refused rather than one being picked; the message tells the user to
    // add the DN column.
    if (found.size() > 1) {
        throw DirectoryError(QStringLiteral("учетных записей «%1» %2 несколько: укажите "
                                            "колонку \"%3\"")
                                 .arg(account, where, UserHeader::DistinguishedName));
    }
    return found.front().dn;
}

QString accountDn(const UserJobContext& job, const SheetRow& row) {
    // When the sheet has a DN column, its cell alone locates the account and the account name cell
    // is not consulted.
    if (row.hasColumn(UserHeader::DistinguishedName)) {
        return row.dnCell(UserHeader::DistinguishedName);
    }
    return accountNamed(job, Trimmed(row.nameCell(UserHeader::Account)));
}

} // namespace

QString UpdateAccountRow(const UserJobContext& job, const SheetRow& row) {
    DirectoryObject user = job.directory.bindByPath(QStringLiteral("LDAP://") + accountDn(job, row),
                                                    ObjectInterface::User);
    WriteAccountAttributes(job.host, user, row, EmptyCell::ClearAttribute);
    // The attributes are stored before the password step. A password failure then leaves them
    // written, which is what the rethrown message states.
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
        // The account is enabled only after a password was assigned; the second setInfo stores the
        // enabling.
        user.setAccountDisabled(false);
        user.setInfo();
    }
    // Only rows that get this far are counted; a row that raised anywhere above is not.
    ++job.state.usersDone;
    return UserJobText::Updated;
}
