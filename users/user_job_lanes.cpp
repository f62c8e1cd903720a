// The user job's rows side by side on several directory connections.
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_row.h"
#include "users/directory_lanes.h"
#include "users/recording_host.h"
#include "users/trimmed.h"
#include "users/user_job.h"

#include <QSet>
#include <deque>

namespace {

// What a row did, kept until its turn to report.
struct RowReport {
    std::shared_ptr<RecordingHost> host;
    int usersDone = 0;
    int usersSkipped = 0;
    int usersUnknown = 0;
    int rowsUnexpected = 0;
    bool directoryLost = false;
};

struct RowInFlight {
    QSet<QString> keys;
    std::future<RowReport> report;
};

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

bool UserJob::lanesServe(JobMode mode) {
    // A generated password must have its line in the password file, in row
    // order, before it is set: such rows go one after another.
    const bool generates = job_.host.generatePasswords() &&
                           (mode != JobMode::UpdateExisting || job_.host.setPasswordOnUpdate());
    // An update reads its accounts ahead in batches instead (see visitRows).
    return job_.lanes > 1 && !generates && mode == JobMode::CreateAccounts;
}

void UserJob::visitRowsInLanes(JobMode mode) {
    // Every lane goes to the controller the run's own connection chose: one
    // that DNS offers among several could lag behind the others.
    job_.directory.bindByPath(QStringLiteral("LDAP://") + DomainDn(job_.host.domainName()));
    DirectoryLanes lanes(job_.directory, job_.lanes);
    std::deque<RowInFlight> inFlight;
    JobHost& host = job_.host;
    RunState& state = job_.state;
    const int rowCount = host.rowCount(Grid::Users);
    const int inRun =
        state.runAllRows ? std::max(0, rowCount - 1) : host.selectedRowCount(Grid::Users);
    int done = 0;
    int started = 0;
    const auto reportOldest = [&] {
        const RowReport report = inFlight.front().report.get();
        inFlight.pop_front();
        report.host->replay(host);
        for (const RecordingHost::Report& line : report.host->reports()) {
            if (line.kind == RecordingHost::Report::Kind::LogLine) {
                state.appendLog(line.text);
            }
        }
        state.usersDone += report.usersDone;
        state.usersSkipped += report.usersSkipped;
        state.usersUnknown += report.usersUnknown;
        state.rowsUnexpected += report.rowsUnexpected;
        if (report.directoryLost) {
            state.haltAfterRow(RunHalt::DirectoryLost);
        }
        host.reportProgress(++done, inRun);
    };
    const auto conflicts = [&](const QSet<QString>& keys) {
        return std::any_of(inFlight.begin(), inFlight.end(),
                           [&](const RowInFlight& row) { return row.keys.intersects(keys); });
    };
    try {
        for (int row = 1; row < rowCount; ++row) {
            if (!state.runAllRows && !host.isRowSelected(Grid::Users, row)) {
                continue;
            }
            // Rows that went out and finished report before the next goes out.
            while (!inFlight.empty() && inFlight.front().report.wait_for(std::chrono::seconds(0)) ==
                                            std::future_status::ready) {
                reportOldest();
            }
            if (state.stopRequested || state.halt != RunHalt::None) {
                while (!inFlight.empty()) {
                    reportOldest(); // the rows already at the directory end first
                }
                state.haltAfterRow(RunHalt::Stopped);
                state.rowsLeft = inRun - started;
                break;
            }
            const SheetRow sheetRow(row, host.rowCells(Grid::Users, 0),
                                    host.rowCells(Grid::Users, row));
            const QSet<QString> keys = keysOf(mode, sheetRow);
            while (int(inFlight.size()) >= lanes.count() || conflicts(keys)) {
                reportOldest();
            }
            ++started;
            inFlight.push_back(
                {keys, lanes.run<RowReport>([this, mode, row](DirectoryService& lane) {
                     RowReport report;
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
                 })});
        }
        while (!inFlight.empty()) {
            reportOldest();
        }
    } catch (...) {
        for (RowInFlight& row : inFlight) {
            row.report.wait(); // no lane may outlive what it reports to
        }
        throw;
    }
}
