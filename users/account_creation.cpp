#include "users/account_creation.h"

#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "directory/replication_metadata.h"
#include "directory/run_journal.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/account_attributes.h"
#include "users/password_file.h"
#include "users/trimmed.h"
#include "users/user_job_texts.h"

namespace {

QString relativeNameOf(const SheetRow& row) {
    if (!row.hasColumn(UserHeader::CanonicalName)) {
        const QString surname = row.nameCell(UserHeader::Surname);
        const QString givenName = row.nameCell(UserHeader::GivenName);
        if (surname.trimmed().isEmpty() && givenName.trimmed().isEmpty()) {
            // The name would be a lone blank: an account nobody could tell apart.
            throw DirectoryError(
                QStringLiteral("Пустые ячейки \"%1\" и \"%2\": учетная запись не создана")
                    .arg(UserHeader::Surname, UserHeader::GivenName));
        }
        return QStringLiteral("CN=") + surname + QLatin1Char(' ') + givenName;
    }
    const QString name = row.nameCell(UserHeader::CanonicalName);
    if (name.isEmpty()) {
        // Falling back to another name could touch an account this row
        // does not mean; the row is refused instead.
        throw DirectoryError(QStringLiteral("Пустая ячейка \"%1\": учетная запись не создана")
                                 .arg(UserHeader::CanonicalName));
    }
    return QStringLiteral("CN=") + name;
}

DirectoryObject bindContainer(const UserJobContext& job) {
    const QString startOu = job.host.startOu();
    if (!startOu.isEmpty()) {
        return job.directory.bindContainerByPath(QStringLiteral("LDAP://") + startOu);
    }
    return job.directory.bindContainerByPath(QStringLiteral("LDAP://CN=Users,") +
                                             DomainDn(job.host.domainName()));
}

constexpr int AccountDisabled = 0x2;

// The whole account in one add, when nothing in the row stands in the way;
// when the add is refused, nothing was stored and the steps are taken one by
// one, so that the row ends exactly as they make it end. A generated
// password is never sent this way: its line must be in the password file
// before the password reaches the directory, and only for accounts stored.
bool addedEnabledAtOnce(DirectoryObject& user, const PasswordOptions& passwords) {
    try {
        user.addEnabledWithPassword(passwords.defaultPassword, passwords.mustChange);
        return true;
    } catch (const DirectoryError& error) {
        if (error.outcomeUnknown()) {
            throw;
        }
        return false;
    }
}

// Whether the account was never enabled since it was made: its
// userAccountControl is still the one its creation stored.
bool neverEnabled(DirectoryObject& existing) {
    const ReplicationMetadata metadata =
        ParseReplicationMetadata(existing.value("replPropertyMetaData"));
    const auto created = metadata.find(ObjectClassAttid);
    const auto control = metadata.find(UserAccountControlAttid);
    return created != metadata.end() && control != metadata.end() &&
           control->second.originatingUsn == created->second.originatingUsn &&
           control->second.invocation == created->second.invocation;
}

// Binds the account already at `user`'s name when an earlier run left it
// unfinished: the same account name, disabled, and never given a password,
// or given the password that run recorded but cut off before it was
// enabled (its journal says that a run of ours made it).
bool takeOverUnfinished(const UserJobContext& job, DirectoryObject& user, const QString& account) {
    DirectoryObject existing = job.directory.bindByPath(user.adsPath(), ObjectInterface::User);
    if (existing.isEmpty()) {
        return false;
    }
    const bool sameDisabledAccount =
        QString::fromUtf8(existing.value("sAMAccountName")).compare(account, Qt::CaseInsensitive) ==
            0 &&
        (existing.value("userAccountControl").toInt() & AccountDisabled) != 0;
    if (!sameDisabledAccount) {
        return false;
    }
    const RunJournal* journal = job.directory.journal();
    const bool unfinished =
        existing.value("pwdLastSet") == "0" ||
        (journal != nullptr && neverEnabled(existing) &&
         journal->madeByEarlierRun(QString::fromLatin1(existing.value("objectGUID").toHex())));
    if (unfinished) {
        user = std::move(existing);
    }
    return unfinished;
}

// The refusal of an account whose name (CN) another account holds, as two
// employees of the same name meet in one OU: it names the holder and how
// to tell them apart. Any other refusal as it came.
DirectoryError namesakeOrAsIs(const UserJobContext& job, const DirectoryObject& user,
                              const QString& account, const DirectoryError& refusal) {
    const DirectoryObject holder =
        job.directory.bindByPath(user.adsPath(), ObjectInterface::Container); // any class
    if (holder.isEmpty()) {
        return refusal;
    }
    const QString holderAccount = QString::fromUtf8(holder.value("sAMAccountName"));
    if (holderAccount.compare(account, Qt::CaseInsensitive) == 0) {
        return refusal;
    }
    const QString held = holderAccount.isEmpty()
                             ? QStringLiteral("другой объект")
                             : QStringLiteral("учетная запись ") + holderAccount;
    return DirectoryError(
        QStringLiteral("%1: имя «%2» уже носит %3; тёзок различает колонка "
                       "\"%4\" (или отчество в имени)")
            .arg(refusal.message(), user.distinguishedName(), held, UserHeader::CanonicalName),
        DirectoryError::Cause::Refused, refusal.resultCode());
}

} // namespace

QString CreateAccountRow(const UserJobContext& job, const SheetRow& row) {
    DirectoryObject container = bindContainer(job);
    const QString relativeName = relativeNameOf(row);
    DirectoryObject user = container.create(QStringLiteral("user"), relativeName);
    const QString account = Trimmed(row.nameCell(UserHeader::Account));
    QString status = CompleteNewAccount(job, user, row, account, account);
    ++job.state.usersDone;
    return status;
}

QString CompleteNewAccount(const UserJobContext& job, DirectoryObject& user, const SheetRow& row,
                           const QString& account, const QString& passwordFileAccount) {
    user.put(QStringLiteral("samAccountName"), account);
    user.put(QStringLiteral("userPrincipalName"), account + job.host.upnSuffix());
    WriteAccountAttributes(job.host, user, row, EmptyCell::WriteNothing);
    const PasswordOptions passwords = job.passwordOptions();
    if (!passwords.generate && addedEnabledAtOnce(user, passwords)) {
        return UserJobText::Created;
    }
    QString status = UserJobText::Created;
    try {
        user.setInfo();
    } catch (const DirectoryError& error) {
        if (!error.alreadyExists()) {
            throw;
        }
        if (!takeOverUnfinished(job, user, account)) {
            throw namesakeOrAsIs(job, user, account, error);
        }
        status = UserJobText::Finished;
    }
    try {
        AssignInitialPassword(user, passwordFileAccount, job.passwordOptions(), job.passwordFile);
    } catch (const PasswordFileError& error) {
        throw PasswordFileError(QStringLiteral("учетная запись создана отключённой, без пароля: ") +
                                QString::fromUtf8(error.what()));
    }
    if (passwords.mustChange) {
        user.put(QStringLiteral("pwdLastSet"), 0); // sent with the enabling change
    }
    user.setAccountDisabled(false);
    user.setInfo();
    return status;
}
