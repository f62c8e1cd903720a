#pragma once

#include <QString>
#include <atomic>
#include <stdexcept>

class PasswordFileError : public std::runtime_error {
public:
    explicit PasswordFileError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// The file of generated passwords: one UTF-8 line per password, the account,
// a blank, the password and CR LF, written and synced before the directory
// is asked to set that password. A line that begins with "#" is a note on
// the account's line before it: the password was refused, or its outcome is
// unknown. Lines are only ever appended. The file must be a regular file of
// the running user's own, never reached through a link, and is readable and
// writable by its owner alone; nothing keeps it open between lines.
class PasswordFile {
public:
    explicit PasswordFile(QString path);
    // A file that a check run names but never opens: nothing is created,
    // recorded or noted.
    static PasswordFile untouched(QString path);
    virtual ~PasswordFile() = default;

    const QString& path() const { return path_; }

    // Creates the file, empty, when it does not exist; an existing file keeps
    // its lines. Refuses a link, another user's file or anything but a
    // regular file. Raises PasswordFileError.
    void prepare();
    // Appends the account's line and syncs it to disk, before the password
    // is set. Raises PasswordFileError, and from then on hasFailed().
    virtual void record(const QString& account, const QString& password);
    // Notes under the account's line that the directory refused its
    // password, or that the answer was lost and it may be set.
    void noteRefused(const QString& account, const QString& reason);
    void noteUnknown(const QString& account, const QString& reason);
    // Whether a line could not be written: no further password may be set.
    // The lanes of a run record side by side.
    bool hasFailed() const { return failed_; }

private:
    PasswordFile(QString path, bool touched);
    int openForAppend();
    void append(const QString& line);
    void note(const QString& text) noexcept;
    [[noreturn]] void fail(const QString& action, int error);

    QString path_;
    bool touched_ = true;
    std::atomic<bool> failed_{false};
};
