#pragma once

#include "users/job_host.h"
#include "users/log_sink.h"
#include "users/run_state.h"
#include "users/visible_text.h"

// The run's log: each line is kept in the run state and shown by the front end.
class RunLog : public LogSink {
public:
    RunLog(RunState& state, JobHost& host) : state_(state), host_(host) {}

    void appendLine(const QString& line) override {
        const QString shown = WithVisibleControls(line);
        state_.appendLog(shown);
        host_.appendLog(shown);
    }

private:
    RunState& state_;
    JobHost& host_;
};
