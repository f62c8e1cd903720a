#pragma once

#include <QString>
#include <stdexcept>

class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// A settings file in the Windows profile format: "[section]" lines, then
// "key=value" lines; keys may hold blanks; sections and keys match whatever
// their letter case. The file is read for each lookup and rewritten whole,
// atomically, for each change, leaving other sections and keys as they are.
class ProfileFile {
public:
    explicit ProfileFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    // The value, trimmed; empty when the file, section or key is missing.
    QString value(const QString& section, const QString& key) const;
    // Raises ProfileWriteError ("Unable to write to <path>").
    void setValue(const QString& section, const QString& key, const QString& value) const;

private:
    QString path_;
};
