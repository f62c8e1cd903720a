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

// A workbook encrypted with a password of its own: none was given, or the
// one given is not it. The front end may ask for it and read again.
class WorkbookPasswordError : public WorkbookError {
public:
    WorkbookPasswordError(const QString& message, bool passwordGiven)
        : WorkbookError(message), passwordGiven_(passwordGiven) {}
    bool passwordGiven() const { return passwordGiven_; }

private:
    bool passwordGiven_;
};

// The same, raised by the readers.
class WorkbookPasswordDefect : public WorkbookDefect {
public:
    explicit WorkbookPasswordDefect(bool passwordGiven)
        : WorkbookDefect(passwordGiven
                             ? QStringLiteral("пароль книги не подходит")
                             : QStringLiteral("файл зашифрован паролем: нужен пароль книги")),
          passwordGiven_(passwordGiven) {}
    bool passwordGiven() const { return passwordGiven_; }

private:
    bool passwordGiven_;
};
