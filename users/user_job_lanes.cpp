// The user job's rows side by side on several directory connections.
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "directory/run_journal.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/directory_lanes.h"
#include "users/in_order_lanes.h"
#include "users/recording_host.h"
#include "users/trimmed.h"
#include "users/user_job.h"

#include <QSet>
#include <algorithm>

namespace {

// What two rows must not do at once, or the later could end otherwise than
// after the earlier: the same account name, the same object.
QSet<QString> keysOf(JobMode mode, const SheetRow& row) {
    QSet<QString> keys;
    const auto add = [&](const QString& kind, const QString& header) {
        if (row.hasColumn(header)) {
            keys << kind + Trimmed(row.cell(header)).toLower();
        }
    };
    if (mode == JobMode::UpdateExisting) {
        add(QStringLiteral("dn:"), UserHeader::DistinguishedName);
        return keys;
    }
    add(QStringLiteral("account:"), UserHeader::Account);
    add(QStringLiteral("name:"), UserHeader::CanonicalName);
    if (row.hasColumn(UserHeader::Surname) || row.hasColumn(UserHeader::GivenName)) {
        keys << QStringLiteral("name:") + (row.cell(UserHeader::Surname) + QLatin1Char(' ') +
                                           row.cell(UserHeader::GivenName))
                                              .trimmed()
                                              .toLower();
    }
    return keys;
}

} // namespace

// What a row did, kept until its turn to report.
struct UserJob::LaneReport {
    std::shared_ptr<RecordingHost> host;
    int usersDone = 0;
    int usersSkipped = 0;
    int usersUnknown = 0;
    int rowsUnexpected = 0;
    bool directoryLost = false;
    int row = 0;
};

UserJob::LaneReport UserJob::processRowOnLane(JobMode mode, int row, DirectoryService& lane) {
    LaneReport report;
    report.row = row;
    report.host = std::make_shared<RecordingHost>(job_.host);
    RunState rowState;
    UserJob rowJob({*report.host, rowState, lane, job_.passwordFile, 1});
    rowJob.processRow(mode, row);
    report.usersDone = rowState.usersDone;
    report.usersSkipped = rowState.usersSkipped;
    report.usersUnknown = rowState.usersUnknown;
    report.rowsUnexpected = rowState.rowsUnexpected;
    report.directoryLost = lane.isLost();
    return report;
}

void UserJob::reportRow(const LaneReport& report) {
    RunState& state = job_.state;
    report.host->replay(job_.host);
    for (const RecordingHost::Report& line : report.host->reports()) {
        if (line.kind == RecordingHost::Report::Kind::LogLine) {
            state.appendLog(line.text);
        }
    }
    state.usersDone += report.usersDone;
    state.usersSkipped += report.usersSkipped;
    state.usersUnknown += report.usersUnknown;
    state.rowsUnexpected += report.rowsUnexpected;
    if (report.usersSkipped + report.usersUnknown + report.rowsUnexpected > 0) {
        state.noteRowNotDone(report.row);
    }
    if (report.directoryLost) {
        state.haltAfterRow(RunHalt::DirectoryLost);
    }
    // A change the journal could not record was not sent, on whichever
    // lane: the run ends after the rows in flight, as it does on one.
    if (const RunJournal* journal = job_.directory.journal(); journal && journal->hasFailed()) {
        state.haltAfterRow(RunHalt::JournalFailed);
    }
}

bool UserJob::lanesServe(JobMode mode) {
    // A generated password must have its line in the password file, in row
    // order, before it is set: such rows go one after another.
    const bool generates = job_.host.generatePasswords() &&
                           (mode != JobMode::UpdateExisting || job_.host.setPasswordOnUpdate());
    // An update reads its accounts ahead in batches instead (see visitRows).
    return job_.lanes > 1 && !generates && mode == JobMode::CreateAccounts;
}

void UserJob::noteRowsLeft(int from) {
    const int rowCount = job_.host.rowCount(Grid::Users);
    for (int row = from; row < rowCount; ++row) {
        if (job_.state.runAllRows || job_.host.isRowSelected(Grid::Users, row)) {
            job_.state.noteRowNotDone(row);
        }
    }
}

void UserJob::visitRowsInLanes(JobMode mode) {
    // Every lane goes to the controller the run's own connection chose: one
    // that DNS offers among several could lag behind the others.
    job_.directory.bindByPath(QStringLiteral("LDAP://") + DomainDn(job_.host.domainName()));
    JobHost& host = job_.host;
    RunState& state = job_.state;
    const int rowCount = host.rowCount(Grid::Users);
    const int inRun =
        state.runAllRows ? std::max(0, rowCount - 1) : host.selectedRowCount(Grid::Users);
    // A lane more than there are rows would only open a connection.
    DirectoryLanes lanes(job_.directory, std::clamp(inRun, 1, job_.lanes));
    int done = 0;
    int started = 0;
    InOrderLanes<LaneReport> rows(lanes, [&](const LaneReport& report) {
        reportRow(report);
        host.reportProgress(++done, inRun);
    });
    for (int row = 1; row < rowCount; ++row) {
        if (!state.runAllRows && !host.isRowSelected(Grid::Users, row)) {
            continue;
        }
        rows.reportFinished(); // rows that went out and finished report before the next goes out
        if (state.stopRequested || state.halt != RunHalt::None) {
            rows.drain(); // the rows already at the directory end first
            state.haltAfterRow(RunHalt::Stopped);
            state.rowsLeft = inRun - started;
            noteRowsLeft(row);
            return;
        }
        const SheetRow sheetRow(row, host.rowCells(Grid::Users, 0),
                                host.rowCells(Grid::Users, row));
        ++started;
        rows.send(keysOf(mode, sheetRow), [this, mode, row](DirectoryService& lane) {
            return processRowOnLane(mode, row, lane);
        });
    }
    rows.drain();
}
