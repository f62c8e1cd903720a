#pragma once

#include <QString>
#include <stdexcept>

// A failed directory operation. The message is what the run log shows for it,
// so it is worded for an AD administrator.
class DirectoryError : public std::runtime_error {
public:
    explicit DirectoryError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
};
