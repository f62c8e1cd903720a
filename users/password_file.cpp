#include "users/password_file.h"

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

private:
    int fd_;
};

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += n;
    }
    return true;
}

} // namespace

PasswordFile::PasswordFile(QString path) : path_(std::move(path)) {}

void PasswordFile::fail(const QString& action, int error) const {
    throw PasswordFileError(QStringLiteral("Файл паролей %1: %2 — %3")
                                .arg(QDir::toNativeSeparators(path_), action,
                                     QString::fromLocal8Bit(std::strerror(error))));
}

int PasswordFile::openForAppend() const {
    const QByteArray name = QFile::encodeName(path_);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, OwnerOnly);
    if (fd < 0) {
        fail(QStringLiteral("не удалось открыть для записи"), errno);
    }
    // A file made by hand or by an older copy may be readable by others;
    // the passwords in it are for the owner alone.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        status.st_uid == ::geteuid()) {
        ::fchmod(fd, status.st_mode & ~(S_IRWXG | S_IRWXO));
    }
    return fd;
}

void PasswordFile::prepare() const {
    FileDescriptor file(openForAppend());
}

void PasswordFile::ensureAppendable() const {
    FileDescriptor file(openForAppend());
}

void PasswordFile::record(const QString& account, const QString& password) const {
    FileDescriptor file(openForAppend());
    const QByteArray line =
        (account + QLatin1Char(' ') + password + QStringLiteral("\r\n")).toUtf8();
    if (!writeAll(file.get(), line)) {
        fail(QStringLiteral("не удалось записать"), errno);
    }
    if (::fsync(file.get()) != 0) {
        fail(QStringLiteral("не удалось сохранить на диск"), errno);
    }
}

QString PasswordFileBesideProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("passwords.txt"));
}
