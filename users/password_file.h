#pragma once

#include <QString>
#include <stdexcept>

class PasswordFileError : public std::runtime_error {
public:
    explicit PasswordFileError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// The file of generated passwords: one UTF-8 line per password, the account,
// a blank, the password and CR LF. Lines are only ever appended; the file is
// readable and writable by its owner alone, and nothing keeps it open
// between lines, so every recorded password is on disk before the next row.
class PasswordFile {
public:
    explicit PasswordFile(QString path);

    const QString& path() const { return path_; }

    // Creates the file, empty, when it does not exist; an existing file keeps
    // its lines. Raises PasswordFileError.
    void prepare() const;
    // Checks that a line can be appended now, so that no password is set on
    // an account that could not then be recorded. Raises PasswordFileError.
    void ensureAppendable() const;
    // Appends one line and flushes it to disk. Raises PasswordFileError.
    void record(const QString& account, const QString& password) const;
    // The run's closing step; the file is never left open, so nothing can fail here.
    void close() const noexcept {}

private:
    int openForAppend() const;
    [[noreturn]] void fail(const QString& action, int error) const;

    QString path_;
};

// "passwords.txt" in the folder of the program's executable.
QString PasswordFileBesideProgram();
