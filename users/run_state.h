#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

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

    std::atomic<bool> runAllRows{false};
    std::atomic<bool> userJobDone{false};
    std::atomic<bool> groupJobDone{false};
    // Asks the worker to end after the row it is on.
    std::atomic<bool> stopRequested{false};
    // Rows of the run left unprocessed because a stop ended it; 0 when it
    // went through all its rows.
    std::atomic<int> rowsLeftByStop{0};

    void appendLog(const QString& line);
    QStringList log() const;

private:
    mutable std::mutex logMutex_;
    QStringList log_;
};
