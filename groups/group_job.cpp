/*
 * Carries out the group branch of a run. run reads the mode once, and runBranch visits the run's
 * rows of the group grid. For each row, processRow opens a journal row and a dry-run row, trims
 * the name and, in the restore modes, places the object by its DN; groupStep then creates the
 * group in the container that containerPath chooses. groupStep turns failures into a bracketed
 * status and a count, and processRow logs one block per row. A summary follows the rows; run
 * always logs the closing separator and sets groupJobDone last.
 */
#include "groups/group_job.h"

#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "directory/dry_run.h"
#include "directory/run_journal.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/run_log.h"
#include "users/run_rows.h"
#include "users/trimmed.h"
#include "users/user_job_texts.h"

#include <exception>

namespace {

bool restores(JobMode mode) {
    return mode == JobMode::RestoreSameDomain || mode == JobMode::RestoreOtherDomain;
}

// An unknown type throws a DirectoryError that lists every accepted text; groupStep catches it and
// counts the row as skipped.
qint32 groupTypeOf(const QString& text) {
    const std::optional<qint32> type = GroupTypeValue(text);
    if (!type) {
        // A type from another row, or none at all, would make a group of the
        // wrong kind; nothing is stored.
        QStringList accepted;
        for (const GroupType& known : GroupTypes()) {
            accepted << QStringLiteral("«%1»").arg(known.text);
        }
        throw DirectoryError(QStringLiteral("Неизвестный тип группы «%1»; допустимы: %2")
                                 .arg(text, accepted.join(QStringLiteral(", "))));
    }
    return *type;
}

} // namespace

void GroupJob::run() {
    try {
        // The mode is read once, so a change of the list during the run
        // cannot start a second branch over the same rows.
        runBranch(static_cast<JobMode>(job_.host.jobMode()));
    } catch (const std::exception& error) {
        // Any exception that escapes the branch is shown as a message, so the separator, halt line
        // and done flag below still follow.
        job_.host.showMessage(QString::fromUtf8(error.what()));
    }
    log(UserJobText::Separator);
    if (const QString halt = UserJobText::HaltLine(job_.state); !halt.isEmpty()) {
        log(halt);
    }
    // The front end offers the starts again once the job has ended.
    if (job_.state.runAllRows) {
        job_.host.setStopEnabled(false);
    }
    job_.state.groupJobDone = true;
}

void GroupJob::runBranch(JobMode mode) {
    if (mode != JobMode::CreateAccounts && !restores(mode)) {
        return; // nothing to do for groups in the update mode
    }
    // After each row, a lost directory or a failed journal asks the state to halt after that row.
    VisitRunRows(job_.host, job_.state, Grid::Groups, {}, [&](int row) {
        processRow(mode, row);
        if (job_.directory.isLost()) {
            job_.state.haltAfterRow(RunHalt::DirectoryLost);
        }
        if (const RunJournal* journal = job_.directory.journal(); journal && journal->hasFailed()) {
            job_.state.haltAfterRow(RunHalt::JournalFailed);
        }
    });
    job_.host.setBusyIndicatorVisible(false);
    job_.host.setStopEnabled(false);
    job_.host.showMessage(summary(mode));
}

void GroupJob::processRow(JobMode mode, int row) {
    const SheetRow sheetRow(row, job_.host.rowCells(Grid::Groups, 0),
                            job_.host.rowCells(Grid::Groups, row));
    RunJournal* journal = job_.directory.journal();
    if (journal != nullptr) {
        journal->beginRow(row);
    }
    // Lives until processRow returns, so it is destroyed on every way out, including the catch
    // branches.
    const JournalRowEnd rowEnd(journal);
    DryRun* check = job_.directory.dryRun();
    if (check != nullptr) {
        // The dry run gets the raw name cell, or an empty name when the sheet has no name column.
        check->beginRow(row, sheetRow.hasColumn(GroupHeader::Name)
                                 ? sheetRow.cell(GroupHeader::Name)
                                 : QString());
    }
    try {
        // Blanks and control characters copied in around a name are not
        // part of it, as with account names.
        const QString name = Trimmed(sheetRow.nameCell(GroupHeader::Name));
        log(UserJobText::Separator);
        std::optional<RestorePlacement> restored;
        if (restores(mode)) {
            restored = PlaceRestoredObject(job_.host, job_.state, job_.directory, mode,
                                           sheetRow.dnCell(GroupHeader::DistinguishedName));
        }
        const QString status = groupStep(sheetRow, name, restored);
        // Every status other than created, including an unknown outcome, is reported to the dry
        // run as a problem.
        if (check != nullptr && status != QStringLiteral("(создана)")) {
            check->problem(UserJobText::Reason(status));
        }
        log(QStringLiteral("GROUP: ") + name + QLatin1Char(' ') + status);
    } catch (const CellError& error) {
        // A name no directory object can bear (a line break, a NUL): the
        // row says so and is skipped.
        ++job_.state.groupsSkipped;
        const QString reason = QStringLiteral("(%1)").arg(QString::fromUtf8(error.what()));
        if (check != nullptr) {
            check->problem(UserJobText::Reason(reason));
        }
        // The raw cell is shown with NUL written as "\0" and line breaks as spaces, so the log
        // line stays one line.
        QString shown = sheetRow.cell(GroupHeader::Name);
        shown.replace(QChar(u'\0'), QStringLiteral("\\0"))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        log(UserJobText::Separator);
        log(QStringLiteral("GROUP: ") + shown + QLatin1Char(' ') + reason);
    } catch (const std::exception&) {
        // Counted apart from skipped groups and given no log line, only the shared message.
        ++job_.state.rowsUnexpected;
        job_.host.showMessage(UserJobText::Unexpected);
        if (check != nullptr) {
            check->problem(UserJobText::Unexpected);
        }
    }
}

QString GroupJob::containerPath(const std::optional<RestorePlacement>& restored) const {
    const QString startOu = job_.host.startOu();
    if (restored) {
        return restored->container(startOu);
    }
    // Without a restore placement, groups go to the start OU, or to CN=Users prefixed to the
    // domain's DN when none is set.
    return startOu.isEmpty() ? QStringLiteral("CN=Users,") + DomainDn(job_.host.domainName())
                             : startOu;
}

QString GroupJob::groupStep(const SheetRow& row, const QString& name,
                            const std::optional<RestorePlacement>& restored) {
    try {
        DirectoryObject container =
            job_.directory.bindContainerByPath(QStringLiteral("LDAP://") + containerPath(restored));
        DirectoryObject group =
            container.create(QStringLiteral("group"), QStringLiteral("cn=") + name);
        // The pre-Windows 2000 name is the same text as the CN.
        group.put(QStringLiteral("samAccountName"), name);
        group.put(QStringLiteral("groupType"), groupTypeOf(row.cell(GroupHeader::Type)));
        // The first setInfo stores the group with its name and type. The description is written in
        // a second pass: an empty cell clears Description, any other text replaces it.
        group.setInfo();
        const QString description = row.cell(GroupHeader::Description);
        if (description.isEmpty()) {
            group.clear(QStringLiteral("Description"));
        } else {
            group.put(QStringLiteral("Description"), description);
        }
        group.setInfo();
        ++job_.state.groupsCreated;
        return QStringLiteral("(создана)");
    } catch (const DirectoryError& error) {
        // An unknown outcome is counted in groupsUnknown, not among the skipped groups.
        if (error.outcomeUnknown()) {
            ++job_.state.groupsUnknown;
            return UserJobText::UnknownOutcome(error.message());
        }
        ++job_.state.groupsSkipped;
        return QStringLiteral("(") + error.message() + QLatin1Char(')');
    } catch (const std::exception& error) {
        ++job_.state.groupsSkipped;
        return QStringLiteral("(") + QString::fromUtf8(error.what()) + QLatin1Char(')');
    }
}

QString GroupJob::summary(JobMode mode) const {
    // Lines of the message are separated by "\r".
    QString text = QStringLiteral("Готово!\r\r");
    if (restores(mode)) {
        // The OU count appears only in restore modes, where PlaceRestoredObject can create OUs.
        text += QStringLiteral("OU создано: %1\r").arg(job_.state.ouCreated.load());
    }
    text += QStringLiteral("Групп создано: %1\rГрупп пропущено: %2")
                .arg(job_.state.groupsCreated.load())
                .arg(job_.state.groupsSkipped.load());
    if (const int unknown = job_.state.groupsUnknown; unknown > 0) {
        text += QStringLiteral("\rГрупп с неизвестным исходом: %1").arg(unknown);
    }
    if (const QString halt = UserJobText::HaltLine(job_.state); !halt.isEmpty()) {
        text += QLatin1Char('\r') + halt;
    }
    if (const RunJournal* journal = job_.directory.journal()) {
        text += UserJobText::JournalLine(journal->path());
    }
    return text;
}

void GroupJob::log(const QString& line) {
    RunLog(job_.state, job_.host).appendLine(line);
}
