/*
 * Runs a user job as a check that only plans its changes. PrepareDryRun fills a DryRun from the
 * directory: the schema's value limits, which of the rows' account and principal names are already
 * taken, and a password test built from the domain's policy. DryRunScope sets that DryRun on the
 * directory service until CheckUserRun returns, so it is in place for the whole job. The job runs
 * through a CheckHost with a password file that is never opened. FinishCheck then turns the
 * planned changes and the gathered messages into one result.
 */
#include "users/run_check.h"

#include "config/file_places.h"
#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "directory/ldap_filter.h"
#include "sheet/column_tables.h"
#include "users/password_file.h"
#include "users/password_policy.h"
#include "users/run_state.h"
#include "users/trimmed.h"
#include "users/user_job.h"
#include "users/user_job_texts.h"

namespace {

// Names are searched in slices of this size, one filter per slice: 450 names make searches of 200,
// 200 and 50.
constexpr int Batch = 200;

std::map<QByteArray, int> valueLimits(DirectoryService& directory, const QString& domainDn) {
    QStringList attributes = {QStringLiteral("sAMAccountName"), QStringLiteral("userPrincipalName"),
                              QStringLiteral("cn"), QStringLiteral("description")};
    for (const UserColumn& column : UserAttributeColumns()) {
        attributes << column.attribute;
    }
    std::map<QByteArray, int> limits;
    // Asks the schema for each attribute's rangeUpper; an attribute without one gets no entry, and
    // its values go unmeasured.
    for (const LdapEntry& entry : directory.searchSubtree(
             QStringLiteral("LDAP://CN=Schema,CN=Configuration,") + domainDn,
             AnyOfFilter("lDAPDisplayName", attributes), {"lDAPDisplayName", "rangeUpper"})) {
        const QByteArray limit = entry.values("rangeUpper").value(0);
        if (!limit.isEmpty()) {
            limits[entry.values("lDAPDisplayName").value(0).toLower()] = limit.toInt();
        }
    }
    return limits;
}

// Which of `names` some object of the domain has as its `attribute`, in lower case.
QSet<QString> takenNames(DirectoryService& directory, const QString& domainDn,
                         const QByteArray& attribute, const QStringList& names) {
    QSet<QString> taken;
    for (qsizetype from = 0; from < names.size(); from += Batch) {
        for (const LdapEntry& entry :
             directory.searchSubtree(QStringLiteral("LDAP://") + domainDn,
                                     AnyOfFilter(attribute, names.mid(from, Batch)), {attribute})) {
            // Only the first value of each found entry is taken.
            taken.insert(QString::fromUtf8(entry.values(attribute).value(0)).toLower());
        }
    }
    return taken;
}

// Unlike the generator's count, this one has four kinds: anything that is neither a letter nor a
// digit counts as other. "abc123!" holds lower, digit and other, so 3.
int characterKinds(const QString& password) {
    bool upper = false, lower = false, digit = false, other = false;
    for (const QChar c : password) {
        upper = upper || c.isUpper();
        lower = lower || c.isLower();
        digit = digit || c.isDigit();
        other = other || !c.isLetterOrNumber();
    }
    return int(upper) + int(lower) + int(digit) + int(other);
}

QString passwordRefusal(const PasswordPolicy& policy, const QString& password,
                        const QString& account) {
    // With a minimum of 8, "Abc12!x" (7 characters) is refused here before complexity is looked
    // at.
    if (password.size() < policy.minLength) {
        return QStringLiteral("пароль короче %1 знаков, которых требует политика паролей домена")
            .arg(policy.minLength);
    }
    if (!policy.complexity) {
        return {};
    }
    if (characterKinds(password) < 3) {
        return QStringLiteral("в пароле меньше трёх видов знаков (заглавные и строчные буквы, "
                              "цифры, прочие знаки), которых требует политика паролей домена");
    }
    // Account names shorter than three characters are never matched; the match ignores case, so
    // account "ivan" refuses "xIVAN9!".
    if (account.size() >= 3 && password.contains(account, Qt::CaseInsensitive)) {
        return QStringLiteral("пароль содержит имя учетной записи «%1», чего не допускает "
                              "политика паролей домена")
            .arg(account);
    }
    return {};
}

// The account names a creating run would give, as the rows' cells hold them.
QStringList accountNamesOf(JobHost& host) {
    // The column is found by its header in row 0 and data starts at row 1; a missing header gives
    // -1, so the loop never runs and the list is empty.
    const qsizetype column = host.rowCells(Grid::Users, 0).indexOf(UserHeader::Account);
    QStringList names;
    for (int row = 1; column >= 0 && row < host.rowCount(Grid::Users); ++row) {
        const QString name = Trimmed(host.rowCells(Grid::Users, row).value(column));
        if (!name.isEmpty()) {
            names << name;
        }
    }
    return names;
}

} // namespace

// The DryRun must outlive the scope; the destructor sets the directory back to none.
DryRunScope::DryRunScope(DirectoryService& directory, DryRun& dryRun) : directory_(directory) {
    directory_.setDryRun(&dryRun);
}

DryRunScope::~DryRunScope() {
    directory_.setDryRun(nullptr);
}

QStringList RunCheckResult::problemLines() const {
    QStringList lines;
    for (const PlannedProblem& problem : problems) {
        // A problem tied to a row shows its row number and name; row 0 marks a run-wide reason,
        // shown alone.
        lines << (problem.row > 0 ? QStringLiteral("Строка %1, %2: %3")
                                        .arg(problem.row)
                                        .arg(problem.name, problem.reason)
                                  : problem.reason);
    }
    return lines;
}

QString RunCheckResult::summary() const {
    return QStringLiteral("Проверка: изменений в плане: %1, проблем: %2")
        .arg(changes)
        .arg(problems.size());
}

void PrepareDryRun(DryRun& dryRun, DirectoryService& directory, const QString& domainName,
                   const QStringList& accountNames, const QStringList& principalNames) {
    const QString domainDn = DomainDn(domainName);
    try {
        dryRun.setValueLimits(valueLimits(directory, domainDn));
    } catch (const DirectoryError&) {
        // without the schema's limits, values are not measured
    }
    // Unlike the schema limits, a failed search for taken names is not caught here, so its
    // DirectoryError leaves PrepareDryRun.
    dryRun.setTakenAccountNames(takenNames(directory, domainDn, "sAMAccountName", accountNames));
    dryRun.setTakenPrincipalNames(
        takenNames(directory, domainDn, "userPrincipalName", principalNames));
    // Without a readable policy no password test is set.
    if (const std::optional<PasswordPolicy> policy = ReadPasswordPolicy(directory, domainDn)) {
        dryRun.setPasswordRefusal(
            [policy = *policy](const QString& password, const QString& account) {
                return passwordRefusal(policy, password, account);
            });
    }
}

RunCheckResult FinishCheck(const DryRun& dryRun, const QStringList& messages) {
    RunCheckResult result;
    result.plan = PlanLines(dryRun.changes());
    result.changes = static_cast<int>(dryRun.changes().size());
    for (const QString& message : messages) {
        // The summary and the per-row message belong to the run, not to the check.
        if (!message.startsWith(QStringLiteral("Готово!")) && message != UserJobText::Unexpected) {
            QString reason = message;
            result.problems.push_back(
                {0, QString(), reason.replace(QLatin1Char('\r'), QLatin1Char(' '))});
        }
    }
    // Message problems come first, then those the dry run found.
    result.problems.insert(result.problems.end(), dryRun.problems().begin(),
                           dryRun.problems().end());
    return result;
}

RunCheckResult CheckUserRun(JobHost& host, RunState& state, DirectoryService& directory) {
    DryRun dryRun;
    CheckHost checkHost(host);
    const auto mode = static_cast<JobMode>(host.jobMode());
    QStringList accounts;
    QStringList principals;
    // Updating existing accounts creates none, so no names are looked up and both lists stay
    // empty.
    if (mode != JobMode::UpdateExisting) {
        accounts = accountNamesOf(host);
        const QString suffix = host.upnSuffix();
        for (const QString& account : accounts) {
            // Each principal name is the account name with the suffix joined on as written.
            principals << account + suffix;
        }
    }
    PrepareDryRun(dryRun, directory, host.domainName(), accounts, principals);
    const DryRunScope scope(directory, dryRun);
    // Nothing is created, recorded or noted in the password file during a check.
    PasswordFile untouched = PasswordFile::untouched(PasswordFilePath());
    UserJob({checkHost, state, directory, untouched, 1}).run();
    return FinishCheck(dryRun, checkHost.messages);
}
