/*
 * Resets and records one run's shared state; the log, the journal path and the rows not done sit
 * behind one mutex, while the counters are atomics.
 */
#include "users/run_state.h"

#include <algorithm>

void RunState::startRun(bool allRows) {
    usersDone = 0;
    usersSkipped = 0;
    ouCreated = 0;
    groupsCreated = 0;
    groupsSkipped = 0;
    userJobDone = false;
    groupJobDone = false;
    usersUnknown = 0;
    groupsUnknown = 0;
    rowsUnexpected = 0;
    stopRequested = false;
    halt = RunHalt::None;
    rowsLeft = 0;
    runAllRows = allRows;
    // Only the containers need the lock; the atomics above are reset without it.
    std::lock_guard lock(logMutex_);
    log_.clear();
    rowsNotDone_.clear();
}

void RunState::haltAfterRow(RunHalt reason) {
    RunHalt none = RunHalt::None;
    // Replaces only None, so after DirectoryLost a later Stopped leaves DirectoryLost in place.
    halt.compare_exchange_strong(none, reason);
}

void RunState::appendLog(const QString& line) {
    std::lock_guard lock(logMutex_);
    log_ << line;
}

QStringList RunState::log() const {
    std::lock_guard lock(logMutex_);
    return log_;
}

void RunState::setJournalPath(const QString& path) {
    std::lock_guard lock(logMutex_);
    journalPath_ = path;
}

QString RunState::journalPath() const {
    std::lock_guard lock(logMutex_);
    return journalPath_;
}

void RunState::noteRowNotDone(int row) {
    std::lock_guard lock(logMutex_);
    // Inserting at the lower bound keeps the rows ascending.
    rowsNotDone_.insert(std::lower_bound(rowsNotDone_.begin(), rowsNotDone_.end(), row), row);
}

QList<int> RunState::rowsNotDone() const {
    std::lock_guard lock(logMutex_);
    return rowsNotDone_;
}
