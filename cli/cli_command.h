#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class RunState;

// Where the command line writes: the run log to `out`, one line per call;
// message texts and reasons to `err`.
struct CliOutput {
    std::function<void(const QString&)> out;
    std::function<void(const QString&)> err;
};

enum CliExit { CliRunClean = 0, CliRunSkippedRows = 1, CliCouldNotRun = 2 };

// Runs one command line (the arguments after the program's name) over the
// same jobs as the window. `state` is the run's state, owned by the caller
// so that it can ask the run to stop.
int RunCli(const QStringList& arguments, const CliOutput& output, RunState& state);
