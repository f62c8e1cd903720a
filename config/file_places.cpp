/*
 * Chooses where settings.ini and passwords.txt live and gives the version the build was made with.
 */
#include "config/file_places.h"

#include "config/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString placeOf(const QString& name, QStandardPaths::StandardLocation userPlace) {
    const QDir program(QCoreApplication::applicationDirPath());
    QString beside = program.filePath(name);
    // An existing file beside the program wins. Otherwise a writable program folder still takes
    // the file, and only an unwritable one, such as /usr/bin, sends it to a kestrane folder in the
    // given user location.
    if (QFileInfo::exists(beside) || QFileInfo(program.path()).isWritable()) {
        return beside;
    }
    const QString folder =
        QStandardPaths::writableLocation(userPlace) + QStringLiteral("/kestrane");
    QDir().mkpath(folder); // the file's own checks tell if this failed
    return QDir(folder).filePath(name);
}

} // namespace

QString SettingsFilePath() {
    return placeOf(QStringLiteral("settings.ini"), QStandardPaths::GenericConfigLocation);
}

QString PasswordFilePath() {
    return placeOf(QStringLiteral("passwords.txt"), QStandardPaths::GenericDataLocation);
}

QString KestraneVersion() {
    return QStringLiteral(KESTRANE_VERSION);
}
