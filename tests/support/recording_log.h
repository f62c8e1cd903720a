#pragma once

#include "users/log_sink.h"

#include <QStringList>

// Keeps every log line so a test can compare the whole log.
class RecordingLog : public LogSink {
public:
    void appendLine(const QString& line) override { lines << line; }
    QStringList lines;
};
