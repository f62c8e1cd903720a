#pragma once

#include <QString>
#include <stdexcept>

// A workbook that cannot be read. The message names the file and the cause,
// in the words the window and the command line show.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The cause alone, raised by the readers; the front door adds the file's name.
class WorkbookDefect : public std::runtime_error {
public:
    explicit WorkbookDefect(const QString& cause) : std::runtime_error(cause.toStdString()) {}
    QString cause() const { return QString::fromUtf8(what()); }
};
