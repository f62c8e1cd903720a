#include "users/run_state.h"

void RunState::startRun(bool allRows) {
    usersDone = 0;
    usersSkipped = 0;
    ouCreated = 0;
    groupsCreated = 0;
    groupsSkipped = 0;
    userJobDone = false;
    groupJobDone = false;
    stopRequested = false;
    rowsLeftByStop = 0;
    runAllRows = allRows;
    std::lock_guard lock(logMutex_);
    log_.clear();
}

void RunState::appendLog(const QString& line) {
    std::lock_guard lock(logMutex_);
    log_ << line;
}

QStringList RunState::log() const {
    std::lock_guard lock(logMutex_);
    return log_;
}
