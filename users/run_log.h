#pragma once

#include "users/job_host.h"
#include "users/log_sink.h"
#include "users/run_state.h"

// The run's log: each line is kept in the run state and shown by the front end.
class RunLog : public LogSink {
public:
    RunLog(RunState& state, JobHost& host) : state_(state), host_(host) {}

    void appendLine(const QString& line) override {
        state_.appendLog(line);
        host_.appendLog(line);
    }

private:
    RunState& state_;
    JobHost& host_;
};
