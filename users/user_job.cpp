/*
 * Runs the user job: run reads the mode once and hands it to runBranch, which refuses the run on a
 * failed pre-check or password policy, prepares the password file, visits the rows and shows a
 * summary. Rows go either to the lanes or one by one through VisitRunRows into processRow, which
 * builds the row from the header row and its cells and drives a UserRowBody through prepare, the
 * account step and the step after the log line. A row's failures land in the run state's counters,
 * which the row walk reads to name rows not done. After each row, noteWhatEndsTheRun turns a lost
 * directory, a failed journal or a failed password file into a halt.
 */
#include "users/user_job.h"

#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "directory/dry_run.h"
#include "directory/error_texts.h"
#include "directory/run_journal.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/account_attributes.h"
#include "users/account_read_ahead.h"
#include "users/password_file.h"
#include "users/password_policy.h"
#include "users/run_rows.h"
#include "users/trimmed.h"
#include "users/user_job_texts.h"
#include "users/user_row_body.h"

#include <exception>
#include <optional>

namespace {

bool createsAccounts(JobMode mode) {
    return mode != JobMode::UpdateExisting;
}

} // namespace

// Generated passwords are recorded when generation is on and the run sets passwords: in every
// creating mode, and in an update only when it sets passwords too.
bool UserJob::recordsPasswords(JobMode mode) {
    return job_.host.generatePasswords() &&
           (createsAccounts(mode) || job_.host.setPasswordOnUpdate());
}

UserRunEnd UserJob::run() {
    UserRunEnd end = UserRunEnd::Completed;
    try {
        // The mode is read once: a change of the list during the run must
        // not start a second branch over the same rows.
        end = runBranch(static_cast<JobMode>(job_.host.jobMode()));
    } catch (const std::exception& error) {
        job_.host.showMessage(QString::fromUtf8(error.what()));
        // The closing lines below are still logged and the done flag is still set.
        end = UserRunEnd::FailedOutsideRows;
    }
    log(UserJobText::Separator);
    if (const QString halt = UserJobText::HaltLine(job_.state); !halt.isEmpty()) {
        log(halt);
    }
    // The front end offers the starts again once the job has ended.
    if (job_.state.runAllRows) {
        // runBranch turns Stop off only after visiting rows; this also turns it off for an
        // all-rows run that a pre-check or an exception ended earlier.
        job_.host.setStopEnabled(false);
    }
    job_.state.userJobDone = true;
    return end;
}

UserRunEnd UserJob::runBranch(JobMode mode) {
    // A mode outside the enum's range ends quietly: no message, no row, no summary.
    if (mode < JobMode::CreateAccounts || mode > JobMode::UpdateExisting) {
        return UserRunEnd::Completed;
    }
    if (!preChecksPass(mode)) {
        return UserRunEnd::PreCheckFailed;
    }
    const bool generates = recordsPasswords(mode);
    if (generates && !generatedPasswordsPass()) {
        return UserRunEnd::PreCheckFailed;
    }
    // Only a run that records passwords needs the file: an unwritable one
    // must not stop a run with a fixed password.
    if (createsAccounts(mode) && generates) {
        // An update instead prepares the file for each visited row, in visitRows.
        job_.passwordFile.prepare();
    }
    visitRows(mode);
    job_.host.setBusyIndicatorVisible(false);
    job_.host.setStopEnabled(false);
    job_.host.showMessage(summary(mode));
    return UserRunEnd::Completed;
}

bool UserJob::preChecksPass(JobMode mode) {
    // Row 0 is the header row; only the creating modes need the account column.
    if (createsAccounts(mode) &&
        !job_.host.rowCells(Grid::Users, 0).contains(UserHeader::Account)) {
        job_.host.showMessage(UserJobText::MissingAccountColumn);
        return false;
    }
    // No password is built in: one known to everyone would open every
    // account a run makes.
    const bool setsPasswords = createsAccounts(mode) || job_.host.setPasswordOnUpdate();
    // In a run that sets passwords, only an empty default with generation off refuses the run.
    if (setsPasswords && job_.host.defaultPassword().isEmpty() && !job_.host.generatePasswords()) {
        job_.host.showMessage(UserJobText::MissingDefaultPassword);
        job_.host.focusDefaultPassword();
        return false;
    }
    return true;
}

bool UserJob::generatedPasswordsPass() {
    // Every account of a run whose passwords the domain refuses would stay
    // disabled without one; the length is checked once, before any row.
    const std::optional<PasswordPolicy> policy =
        ReadPasswordPolicy(job_.directory, DomainDn(job_.host.domainName()));
    if (!policy) {
        // A policy that cannot be read does not refuse the run.
        return true;
    }
    const QString refusal = GeneratedPasswordRefusal(*policy, job_.host.passwordLength());
    // The panel is given DefaultPasswordLength of the policy whether or not the chosen length is
    // refused.
    job_.host.adoptPasswordMinimum(DefaultPasswordLength(policy));
    if (refusal.isEmpty()) {
        return true;
    }
    job_.host.showMessage(refusal);
    return false;
}

void UserJob::visitRows(JobMode mode) {
    // lanesServe picks lanes only for CreateAccounts runs with more than one lane and no generated
    // passwords.
    if (lanesServe(mode)) {
        visitRowsInLanes(mode);
        return;
    }
    std::optional<AccountReadAhead> readAhead;
    if (mode == JobMode::UpdateExisting) {
        // Only an update reads ahead, and only an update passes the lambda below, so readAhead
        // holds a value whenever the lambda uses it.
        readAhead.emplace(job_.host, job_.directory, TickedAttributes(job_.host));
    }
    const auto preparePasswordFile = [this, &readAhead](int row) {
        // The update prepares the password file for every visited row, when
        // it will record a password there.
        if (job_.host.setPasswordOnUpdate() && job_.passwordOptions().generate) {
            job_.passwordFile.prepare();
        }
        // Called as everyRow, so the read-ahead sees every visited row, unselected ones included,
        // until the walk halts.
        readAhead->beforeRow(row);
    };
    VisitRunRows(job_.host, job_.state, Grid::Users,
                 mode == JobMode::UpdateExisting ? std::function<void(int)>(preparePasswordFile)
                                                 : nullptr,
                 [&](int row) {
                     processRow(mode, row);
                     // Noted after each row, so the walk halts before the next one.
                     noteWhatEndsTheRun();
                 });
}

void UserJob::noteWhatEndsTheRun() {
    // When several of these hold after one row, haltAfterRow keeps the first reason: a lost
    // directory before a failed journal before a failed password file.
    if (job_.directory.isLost()) {
        job_.state.haltAfterRow(RunHalt::DirectoryLost);
    }
    if (const RunJournal* journal = job_.directory.journal(); journal && journal->hasFailed()) {
        job_.state.haltAfterRow(RunHalt::JournalFailed);
    }
    if (job_.passwordFile.hasFailed()) {
        job_.state.haltAfterRow(RunHalt::PasswordFileFailed);
    }
}

void UserJob::processRow(JobMode mode, int row) {
    const SheetRow sheetRow(row, job_.host.rowCells(Grid::Users, 0),
                            job_.host.rowCells(Grid::Users, row));
    // The trimmed first cell names the row in the dry run and in its USER line.
    const QString account = Trimmed(sheetRow.cellAt(0));
    DryRun* check = job_.directory.dryRun();
    if (check != nullptr) {
        check->beginRow(row, account);
    }
    RunJournal* journal = job_.directory.journal();
    if (journal != nullptr) {
        journal->beginRow(row);
    }
    // Lives to the end of processRow, also past the early return after a failed prepare.
    const JournalRowEnd rowEnd(journal);
    const std::unique_ptr<UserRowBody> body = MakeUserRowBody(mode, job_);
    log(UserJobText::Separator);
    try {
        body->prepare(sheetRow);
    } catch (const std::exception&) {
        ++job_.state.rowsUnexpected;
        job_.host.showMessage(UserJobText::Unexpected);
        if (check != nullptr) {
            check->problem(UserJobText::Unexpected);
        }
        // A row whose prepare failed logs no USER line and gets no status.
        return;
    }
    QString status;
    try {
        status = body->accountStep(sheetRow);
    } catch (const DirectoryError& error) {
        // A change left without an answer counts as unknown, not skipped; either counter makes the
        // row walk note the row not done.
        if (error.outcomeUnknown()) {
            ++job_.state.usersUnknown;
            status = UserJobText::UnknownOutcome(error.message());
        } else {
            ++job_.state.usersSkipped;
            status = FailedRowStatus(mode, error.message());
        }
    } catch (const std::exception& error) {
        ++job_.state.usersSkipped;
        status = FailedRowStatus(mode, QString::fromUtf8(error.what()));
    }
    // Every status other than the three success texts becomes a dry-run problem, without its
    // parentheses.
    if (check != nullptr && !UserJobText::IsSuccess(status)) {
        check->problem(UserJobText::Reason(status));
    }
    log(QStringLiteral("USER: ") + account + QLatin1Char(' ') + status);
    try {
        body->afterUserLine(sheetRow);
    } catch (const std::exception&) {
        // Counted after the USER line is already logged; the dry run gets no problem for it.
        ++job_.state.rowsUnexpected;
        job_.host.showMessage(UserJobText::Unexpected);
    }
}

QString FailedRowStatus(JobMode mode, const QString& message) {
    // In the creating modes a missing object at this point means the
    // password step failed on the account just stored, as does the domain's
    // refusal of the password by its policy: the account stays, disabled.
    if (createsAccounts(mode) && (message == NoSuchObjectText || message == PasswordPolicyText)) {
        return UserJobText::PasswordNotSet;
    }
    return QStringLiteral("(") + message + QStringLiteral(")");
}

QString UserJob::summary(JobMode mode) {
    const QString verb =
        mode == JobMode::UpdateExisting ? QStringLiteral("обновлено") : QStringLiteral("создано");
    // Lines are separated by \r; every mode but UpdateExisting takes the creating verb.
    QString text = QStringLiteral("Готово!\r\rПользователей %1: %2\rПользователей пропущено: %3")
                       .arg(verb)
                       .arg(job_.state.usersDone.load())
                       .arg(job_.state.usersSkipped.load());
    // The OU count shows only in the two restore modes.
    if (mode == JobMode::RestoreSameDomain || mode == JobMode::RestoreOtherDomain) {
        text += QStringLiteral("\rOU создано: %1").arg(job_.state.ouCreated.load());
    }
    if (const int unknown = job_.state.usersUnknown; unknown > 0) {
        text += QStringLiteral("\rПользователей с неизвестным исходом: %1").arg(unknown);
    }
    if (const QString halt = UserJobText::HaltLine(job_.state); !halt.isEmpty()) {
        text += QLatin1Char('\r') + halt;
    }
    if (recordsPasswords(mode)) {
        text += QStringLiteral("\rПароли записаны в файл: ") + job_.passwordFile.path();
    }
    // JournalLine adds nothing when the journal's path is empty.
    if (const RunJournal* journal = job_.directory.journal()) {
        text += UserJobText::JournalLine(journal->path());
    }
    return text;
}

void UserJob::log(const QString& line) {
    job_.log(line);
}
