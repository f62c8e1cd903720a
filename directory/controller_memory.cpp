/*
 * Remembers the controller found for each domain, under the domain's lower-cased name.
 * ProcessControllerMemory keeps them in a map behind a mutex for the life of the process.
 * FileControllerMemory keeps them in a JSON object in a file that only its owner may write. Both
 * store candidates through stamped, which marks them Remembered and sets the time found only once.
 * recall in the file form drops entries that are stale, dated in the future or not ldap/ldaps, and
 * ignores a file it cannot trust.
 */
#include "directory/controller_memory.h"

#include "config/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <unistd.h>

namespace {

QJsonObject toJson(const ServerCandidate& controller) {
    return {{QStringLiteral("uri"), controller.uri},
            {QStringLiteral("record"), controller.detail},
            {QStringLiteral("site"), controller.site},
            {QStringLiteral("siteFrom"), controller.siteFrom},
            {QStringLiteral("found"), controller.foundAt.toUTC().toString(Qt::ISODate)}};
}

std::optional<ServerCandidate> fromJson(const QJsonObject& object) {
    ServerCandidate controller;
    controller.uri = object.value(QStringLiteral("uri")).toString();
    controller.source = ServerSource::Remembered;
    controller.detail = object.value(QStringLiteral("record")).toString();
    controller.site = object.value(QStringLiteral("site")).toString();
    controller.siteFrom = object.value(QStringLiteral("siteFrom")).toString();
    controller.foundAt =
        QDateTime::fromString(object.value(QStringLiteral("found")).toString(), Qt::ISODate);
    const bool ldap = controller.uri.startsWith(QStringLiteral("ldap://")) ||
                      controller.uri.startsWith(QStringLiteral("ldaps://"));
    if (!ldap || !controller.foundAt.isValid()) {
        return std::nullopt;
    }
    return controller;
}

// An already remembered candidate keeps its foundAt, so remembering it again does not reset its
// age. Any other candidate is stamped with the current time.
ServerCandidate stamped(ServerCandidate controller) {
    if (controller.source != ServerSource::Remembered) {
        controller.foundAt = QDateTime::currentDateTimeUtc();
    }
    controller.source = ServerSource::Remembered;
    return controller;
}

} // namespace

std::optional<ServerCandidate> ProcessControllerMemory::recall(const QString& domain) {
    const std::lock_guard lock(mutex_);
    // Lower-casing the key makes "Corp.Example" and "corp.example" share one entry.
    const auto found = controllers_.find(domain.toLower());
    return found == controllers_.end() ? std::nullopt : std::optional(found->second);
}

void ProcessControllerMemory::remember(const QString& domain, const ServerCandidate& controller) {
    const std::lock_guard lock(mutex_);
    controllers_[domain.toLower()] = stamped(controller);
}

FileControllerMemory::FileControllerMemory(QString path, std::chrono::seconds lifetime)
    : path_(std::move(path)), lifetime_(lifetime) {}

QString FileControllerMemory::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/kestrane/controllers.json");
}

namespace {

QJsonObject readMemory(const QString& path) {
    // A missing file, or one that UntrustedFileReason finds fault with, reads as empty.
    if (!QFileInfo::exists(path) || !UntrustedFileReason(path).isEmpty()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // At most 1 MiB is read. Longer or unparsable content gives an empty object, and remember then
    // rewrites the file with only its new entry.
    return QJsonDocument::fromJson(file.read(1 << 20)).object();
}

} // namespace

std::optional<ServerCandidate> FileControllerMemory::recall(const QString& domain) {
    const QJsonObject domains = readMemory(path_);
    std::optional<ServerCandidate> controller =
        fromJson(domains.value(domain.toLower()).toObject());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An entry dated in the future is rejected, and so is one older than the lifetime: with 3600
    // s, an entry found 3601 s ago is ignored.
    if (!controller || controller->foundAt > now ||
        controller->foundAt.secsTo(now) > lifetime_.count()) {
        return std::nullopt;
    }
    return controller;
}

void FileControllerMemory::remember(const QString& domain, const ServerCandidate& controller) {
    const QString folder = QFileInfo(path_).absolutePath();
    QString why;
    // Makes or checks the folder as private. The descriptor serves only as that check and is
    // closed at once.
    const int descriptor = OpenPrivateFolder(folder, &why);
    if (descriptor < 0) {
        return; // the next run looks again
    }
    ::close(descriptor);
    // Entries for other domains are read back in and kept.
    QJsonObject domains = readMemory(path_);
    domains.insert(domain.toLower(), toJson(stamped(controller)));
    QSaveFile file(path_);
    if (file.open(QIODevice::WriteOnly)) {
        // Owner-only permissions keep the file passing UntrustedFileReason, which rejects group or
        // other write.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QJsonDocument(domains).toJson());
        // A failed open, write or commit is not reported; recall then finds no entry, and the next
        // run looks again.
        file.commit();
    }
}
