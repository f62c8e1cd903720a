/*
 * Checks ProfileFile, which reads and writes single keys of an INI-style file, and UpnSuffixFor.
 * Each setValue reaches the file at once, even through a const profile. It rewrites only the line
 * or section it touches, keeping CRLF endings and untouched lines byte for byte. A write that
 * fails throws ProfileWriteError naming the path.
 */
#include "config/domain_name.h"
#include "config/profile_file.h"
#include "tests/support/qt_printing.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of throwing.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ProfileFile, ChangesOneKeyAndLeavesTheRestAsItWas) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[Other]\r\nkeep = me\r\n\r\n[DOMAIN]\r\nCurrent Domain Name = old.local\r\nextra=1\r\n");
    file.close();
    const ProfileFile profile(path);
    // Section and key match regardless of case, so "domain" finds [DOMAIN], and the spaces around
    // "=" are not part of the value.
    EXPECT_EQ(profile.value(QStringLiteral("domain"), QStringLiteral("current domain name")),
              QStringLiteral("old.local"));
    EXPECT_EQ(profile.value(QStringLiteral("domain"), QStringLiteral("missing")), QString());
    EXPECT_EQ(profile.value(QStringLiteral("nowhere"), QStringLiteral("keep")), QString());

    profile.setValue(QStringLiteral("domain"), QStringLiteral("current domain name"),
                     QStringLiteral("corp.local"));
    profile.setValue(QStringLiteral("UPN suffix"), QStringLiteral("current UPN suffix"),
                     QStringLiteral("@corp.local"));
    profile.setValue(QStringLiteral("Other"), QStringLiteral("added"), QStringLiteral("2"));
    // A changed line is rewritten with the caller's spelling and no spaces around "=". A new key
    // in an existing section goes after its last entry, before the blank line. A new section is
    // appended at the end.
    EXPECT_EQ(
        contentOf(path),
        QByteArray(
            "[Other]\r\nkeep = me\r\nadded=2\r\n\r\n[DOMAIN]\r\ncurrent domain name=corp.local\r\n"
            "extra=1\r\n[UPN suffix]\r\ncurrent UPN suffix=@corp.local\r\n"));
}

TEST(ProfileFile, UnwritableFileSaysWhere) {
    const ProfileFile profile(QStringLiteral("/nonexistent-folder/settings.ini"));
    EXPECT_EQ(profile.value(QStringLiteral("domain"), QStringLiteral("current domain name")),
              QString());
    try {
        profile.setValue(QStringLiteral("domain"), QStringLiteral("current domain name"),
                         QStringLiteral("x"));
        FAIL() << "wrote into a missing folder";
    } catch (const ProfileWriteError& error) {
        EXPECT_STREQ(error.what(), "Unable to write to /nonexistent-folder/settings.ini");
    }
}

TEST(UpnSuffix, LowersLatinCapitalsOnly) {
    EXPECT_EQ(UpnSuffixFor(QStringLiteral("CORP.Local")), QStringLiteral("@corp.local"));
    // Only A to Z are lowered, so the Cyrillic capitals stay as they are; an empty name still gets
    // the "@".
    EXPECT_EQ(UpnSuffixFor(QStringLiteral("Домен.RU")), QStringLiteral("@Домен.ru"));
    EXPECT_EQ(UpnSuffixFor(QString()), QStringLiteral("@"));
}
