#pragma once

#include <QString>
#include <stdexcept>

// A failed directory operation. The message is what the run log shows for it,
// so it is worded for an AD administrator.
class DirectoryError : public std::runtime_error {
public:
    enum class Cause {
        Refused,    // the server answered, and said no
        Unreachable // no answer: not reached, gone away, or silent past the time-out
    };

    explicit DirectoryError(const QString& message, Cause cause = Cause::Refused)
        : std::runtime_error(message.toStdString()), cause_(cause) {}

    QString message() const { return QString::fromUtf8(what()); }
    bool unreachable() const { return cause_ == Cause::Unreachable; }

private:
    Cause cause_;
};
