#pragma once

#include <QString>
#include <stdexcept>

// A failed directory operation. The message is what the run log shows for it,
// so it is worded for an AD administrator.
class DirectoryError : public std::runtime_error {
public:
    enum class Cause {
        Refused,     // the server answered, and said no
        Unreachable, // no answer: not reached, gone away, or silent past the time-out
        Unknown      // a change went out and its answer did not come back: it may be applied
    };

    explicit DirectoryError(const QString& message, Cause cause = Cause::Refused,
                            int resultCode = 0)
        : std::runtime_error(message.toStdString()), cause_(cause), resultCode_(resultCode) {}

    QString message() const { return QString::fromUtf8(what()); }
    bool unreachable() const { return cause_ != Cause::Refused; }
    bool outcomeUnknown() const { return cause_ == Cause::Unknown; }
    // libldap's result code, when the error came from the server or libldap.
    int resultCode() const { return resultCode_; }
    // The server refused an add because the object is there (entryAlreadyExists).
    bool alreadyExists() const { return resultCode_ == 68; }
    // The server found nothing at the name (noSuchObject).
    bool noSuchObject() const { return resultCode_ == 32; }

private:
    Cause cause_;
    int resultCode_;
};
