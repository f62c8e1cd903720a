#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

// Why a run ended before its last row.
enum class RunHalt {
    None,
    Stopped,            // Stop, Ctrl+C or the window closing
    DirectoryLost,      // the controller stayed away past the reconnect window
    PasswordFileFailed, // a password could not be recorded
    JournalFailed       // a change could not be written into the run's journal
};

// What one run shares between the front end and its worker: counters, the
// row scope, the done flags, a stop request and the run's log.
class RunState {
public:
    // Zeroes every counter of both kinds of run and both done flags, sets
    // the row scope and clears the log, as each run start does.
    void startRun(bool allRows);

    std::atomic<int> usersDone{0};
    std::atomic<int> usersSkipped{0};
    std::atomic<int> ouCreated{0};
    std::atomic<int> groupsCreated{0};
    std::atomic<int> groupsSkipped{0};
    // Rows whose change went out without an answer: it may have been applied.
    std::atomic<int> usersUnknown{0};
    std::atomic<int> groupsUnknown{0};
    // Rows that ended in the unexpected-error message instead of their work.
    std::atomic<int> rowsUnexpected{0};

    std::atomic<bool> runAllRows{false};
    std::atomic<bool> userJobDone{false};
    std::atomic<bool> groupJobDone{false};
    // Asks the worker to end after the row it is on.
    std::atomic<bool> stopRequested{false};
    // Why the run ends early, and how many of its rows it left unprocessed
    // (0 when it went through all of them).
    std::atomic<RunHalt> halt{RunHalt::None};
    std::atomic<int> rowsLeft{0};
    // Ends the run after the row it is on; the first reason given is kept.
    void haltAfterRow(RunHalt reason);

    void appendLog(const QString& line);
    QStringList log() const;

    // Rows that did not do their work: skipped, of unknown outcome, ended in
    // the unexpected-error message, or left when the run ended early. In
    // the numbering the grid shows (the first data row is 1), ascending.
    void noteRowNotDone(int row);
    QList<int> rowsNotDone() const;
    // How many rows so far failed in any of those ways, left rows aside.
    int rowFailures() const {
        return usersSkipped + usersUnknown + rowsUnexpected + groupsSkipped + groupsUnknown;
    }

    // The run's journal, once made; empty before.
    void setJournalPath(const QString& path);
    QString journalPath() const;

private:
    mutable std::mutex logMutex_;
    QStringList log_;
    QString journalPath_;
    QList<int> rowsNotDone_;
};
