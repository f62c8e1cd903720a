#pragma once

#include <QString>

// Where a run's log lines go: the window's log, the command line's output, a test.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void appendLine(const QString& line) = 0;
};
