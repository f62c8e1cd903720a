#include "directory/controller_memory.h"
#include "tests/support/qt_printing.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ServerCandidate foundInDns() {
    ServerCandidate controller;
    controller.uri = QStringLiteral("ldap://dc2.corp.local");
    controller.source = ServerSource::DnsSrv;
    controller.detail = QStringLiteral("_ldap._tcp.Branch._sites.dc._msdcs.corp.local");
    controller.site = QStringLiteral("Branch");
    controller.siteFrom = QStringLiteral("dc1.corp.local");
    return controller;
}

} // namespace

// kestrane-cli's memory lasts from one process to the next, for a limited
// time, and only in a file that is the user's alone.
TEST(ControllerMemory, AFileRemembersTheControllerForALimitedTime) {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("cache/kestrane/controllers.json"));
    FileControllerMemory(path).remember(QStringLiteral("Corp.Local"), foundInDns());

    const std::optional<ServerCandidate> recalled =
        FileControllerMemory(path).recall(QStringLiteral("corp.local"));
    ASSERT_TRUE(recalled);
    EXPECT_EQ(recalled->source, ServerSource::Remembered);
    EXPECT_EQ(recalled->uri, foundInDns().uri);
    EXPECT_EQ(recalled->detail, foundInDns().detail);
    EXPECT_EQ(recalled->site, QStringLiteral("Branch"));
    EXPECT_LE(recalled->foundAt.secsTo(QDateTime::currentDateTimeUtc()), 5);
    EXPECT_FALSE(FileControllerMemory(path).recall(QStringLiteral("other.local")));
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // Remembered again, it keeps the time it was first found; past its
    // lifetime it is looked for afresh.
    ServerCandidate old = *recalled;
    old.foundAt = QDateTime::currentDateTimeUtc().addSecs(-13 * 3600);
    FileControllerMemory(path).remember(QStringLiteral("corp.local"), old);
    EXPECT_FALSE(FileControllerMemory(path).recall(QStringLiteral("corp.local")));
    EXPECT_TRUE(
        FileControllerMemory(path, std::chrono::hours(24)).recall(QStringLiteral("corp.local")));

    // A file others may write could send runs anywhere: it is not believed.
    QFile(path).setPermissions(QFile(path).permissions() | QFileDevice::WriteGroup);
    EXPECT_FALSE(
        FileControllerMemory(path, std::chrono::hours(24)).recall(QStringLiteral("corp.local")));
}
