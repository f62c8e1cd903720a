/*
 * Opens and checks the journal's folders and files so that no symbolic link is followed along the
 * way. Each path is walked one component at a time from the home folder or the root, using openat
 * with O_NOFOLLOW, so a link anywhere below the start ends the walk. OpenPrivateFolder makes
 * missing folders with mode 0700 and returns a descriptor the caller must close.
 * UntrustedFileReason returns an empty string when a file and its folder pass, and the reason
 * otherwise.
 */
#include "config/private_files.h"

#include "config/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason() {
    return LastSystemErrorText();
}

// Where the check for links starts: the home, when the path lies in it
// (the home itself may sit behind a link of the system's, as /home does on
// some distributions), else the root.
QString checkedFrom(const QString& absolute) {
    QString home = QDir::cleanPath(QDir::homePath());
    // The path must lie strictly below the home. With home /home/u, "/home/u/j/a" starts at
    // /home/u, while "/home/u" itself or "/var/j" start at the root.
    if (home != QStringLiteral("/") && absolute.startsWith(home + QLatin1Char('/'))) {
        return home;
    }
    return QStringLiteral("/");
}

// The descriptor of `start`, followed as it is.
int openStart(const QString& start) {
    // Links are followed here, unlike in walk, so a home reached through a link of the system's
    // still opens.
    return ::open(QFile::encodeName(start).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QString ownedByUserAlone(const struct stat& status, const QString& what) {
    // Empty when the effective user owns the file and neither group nor others can write it;
    // otherwise the reason for the first test that fails.
    if (status.st_uid != ::geteuid()) {
        return QStringLiteral("%1 принадлежит другому пользователю").arg(what);
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral("%1 доступен на запись группе или другим").arg(what);
    }
    return {};
}

// Steps from `descriptor` into each of `components` without following a
// link; makes a missing one when `make`. Returns the last descriptor or -1.
int walk(int descriptor, const QStringList& components, bool make, QString* why) {
    for (const QString& component : components) {
        const QByteArray name = QFile::encodeName(component);
        int next =
            ::openat(descriptor, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A missing folder is made with mode 0700. EEXIST is let pass because another process may
        // have made the folder between the two calls, and the folder is then opened afresh.
        if (next < 0 && errno == ENOENT && make) {
            if (::mkdirat(descriptor, name.constData(), 0700) != 0 && errno != EEXIST) {
                *why = QStringLiteral("папка «%1» не создаётся: %2").arg(component, systemReason());
                ::close(descriptor);
                return -1;
            }
            next = ::openat(descriptor, name.constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            *why = errno == ELOOP || errno == ENOTDIR
                       ? QStringLiteral("«%1» — символическая ссылка или не папка").arg(component)
                       : QStringLiteral("«%1»: %2").arg(component, systemReason());
            ::close(descriptor);
            return -1;
        }
        ::close(descriptor);
        descriptor = next;
    }
    return descriptor;
}

QStringList componentsBelow(const QString& start, const QString& absolute) {
    // From "/home/u", "/home/u/a/b".mid(8) is "a/b", giving [a, b]; from the root only the leading
    // slash is cut.
    return absolute.mid(start == QStringLiteral("/") ? 1 : start.size() + 1)
        .split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

int OpenPrivateFolder(const QString& path, QString* why) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString start = checkedFrom(absolute);
    const int root = openStart(start);
    if (root < 0) {
        *why = QStringLiteral("«%1»: %2").arg(start, systemReason());
        return -1;
    }
    const int folder = walk(root, componentsBelow(start, absolute), true, why);
    if (folder < 0) {
        return -1;
    }
    struct stat status {};
    if (::fstat(folder, &status) != 0) {
        *why = systemReason();
        ::close(folder);
        return -1;
    }
    // Only a folder the user owns is tightened, and the local copy of its mode is masked the same
    // way before the check below.
    if (status.st_uid == ::geteuid()) {
        ::fchmod(folder, 0700); // the journals are their owner's alone
        status.st_mode &= ~mode_t(0077);
    }
    if (const QString reason = ownedByUserAlone(status, QStringLiteral("папка"));
        !reason.isEmpty()) {
        *why = reason;
        ::close(folder);
        return -1;
    }
    return folder;
}

QString UntrustedFileReason(const QString& path) {
    const QFileInfo info(path);
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    const QString start = checkedFrom(absolute);
    const int root = openStart(start);
    if (root < 0) {
        return QStringLiteral("«%1»: %2").arg(start, systemReason());
    }
    QStringList components = componentsBelow(start, absolute);
    const QString name = components.takeLast();
    QString why;
    const int folder = walk(root, components, false, &why);
    if (folder < 0) {
        return QStringLiteral("путь к журналу: ") + why;
    }
    struct stat folderStatus {};
    struct stat status {};
    const bool read =
        ::fstat(folder, &folderStatus) == 0 &&
        ::fstatat(folder, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    // The reason is read before close, which could change errno.
    QString failure = read ? QString() : systemReason();
    ::close(folder);
    if (!read) {
        return failure;
    }
    if (S_ISLNK(status.st_mode)) {
        return QStringLiteral("журнал — символическая ссылка");
    }
    if (!S_ISREG(status.st_mode)) {
        return QStringLiteral("журнал — не обычный файл");
    }
    if (QString reason = ownedByUserAlone(status, QStringLiteral("журнал")); !reason.isEmpty()) {
        return reason;
    }
    // A file that passes still needs its folder to be owned by the user and not writable by group
    // or others.
    return ownedByUserAlone(folderStatus, QStringLiteral("папка журнала"));
}
