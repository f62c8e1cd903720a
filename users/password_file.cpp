#include "users/password_file.h"

#include "config/descriptor_write.h"
#include "config/system_error_text.h"
#include "users/visible_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

} // namespace

PasswordFile::PasswordFile(QString path) : path_(std::move(path)) {}

PasswordFile::PasswordFile(QString path, bool touched)
    : path_(std::move(path)), touched_(touched) {}

PasswordFile PasswordFile::untouched(QString path) {
    return PasswordFile(std::move(path), false);
}

void PasswordFile::fail(const QString& action, int error) {
    const QString text =
        QStringLiteral("Файл паролей %1: %2").arg(QDir::toNativeSeparators(path_), action);
    throw PasswordFileError(error == 0 ? text
                                       : text + QStringLiteral(" — ") + SystemErrorText(error));
}

int PasswordFile::openForAppend() {
    const QByteArray name = QFile::encodeName(path_);
    // Never through a link: one planted where the file belongs would carry
    // the passwords to wherever it points.
    const int fd =
        ::open(name.constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, OwnerOnly);
    if (fd < 0) {
        fail(errno == ELOOP ? QStringLiteral("это символическая ссылка, запись в неё запрещена")
                            : QStringLiteral("не удалось открыть для записи"),
             errno == ELOOP ? 0 : errno);
    }
    FileDescriptor file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        fail(QStringLiteral("не удалось проверить"), errno);
    }
    if (!S_ISREG(status.st_mode)) {
        fail(QStringLiteral("это не обычный файл, запись в него запрещена"), 0);
    }
    if (status.st_uid != ::geteuid()) {
        // A file that another user planted (or can chmod) would let them read
        // every password written into it.
        fail(QStringLiteral("файл принадлежит другому пользователю, запись в него запрещена"), 0);
    }
    // A file made by hand or by an older copy may be readable by others;
    // the passwords in it are for the owner alone.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        ::fchmod(fd, status.st_mode & ~(S_IRWXG | S_IRWXO)) != 0) {
        fail(QStringLiteral("не удалось закрыть доступ другим пользователям"), errno);
    }
    return file.release();
}

void PasswordFile::prepare() {
    if (!touched_) {
        return;
    }
    FileDescriptor file(openForAppend());
}

void PasswordFile::append(const QString& line) {
    try {
        FileDescriptor file(openForAppend());
        struct stat before {};
        ::fstat(file.get(), &before);
        // A line that cannot be written whole, or not kept on disk, is taken
        // back: the file never holds a torn line that the next one would join.
        const auto takeBack = [&](const QString& action) {
            const int error = errno;
            [[maybe_unused]] const int truncated = ::ftruncate(file.get(), before.st_size);
            fail(action, error);
        };
        if (!WriteWhole(file.get(), (line + QStringLiteral("\r\n")).toUtf8())) {
            takeBack(QStringLiteral("не удалось записать"));
        }
        if (::fsync(file.get()) != 0) {
            takeBack(QStringLiteral("не удалось сохранить на диск"));
        }
    } catch (const PasswordFileError&) {
        failed_ = true;
        throw;
    }
}

void PasswordFile::record(const QString& account, const QString& password) {
    if (!touched_) {
        return;
    }
    append(WithVisibleControls(account) + QLatin1Char(' ') + password);
}

void PasswordFile::note(const QString& text) noexcept {
    if (!touched_) {
        return;
    }
    try {
        append(QStringLiteral("# ") + WithVisibleControls(text));
    } catch (const PasswordFileError&) {
        // hasFailed() now ends the run; the row's own failure is what it reports.
    }
}

void PasswordFile::noteRefused(const QString& account, const QString& reason) {
    note(QStringLiteral("%1: пароль из строки выше не задан — %2").arg(account, reason));
}

void PasswordFile::noteUnknown(const QString& account, const QString& reason) {
    note(QStringLiteral("%1: ответ контроллера не получен, пароль из строки выше, возможно, "
                        "задан — %2")
             .arg(account, reason));
}
