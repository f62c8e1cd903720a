#include "directory/netlogon_answer.h"
#include "tests/support/qt_printing.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

QByteArray label(const char* text) {
    return char(std::strlen(text)) + QByteArray(text);
}

// An extended answer as a controller compresses it: the domain written once,
// later names pointing back at it.
QByteArray answer() {
    QByteArray data("\x17\x00\x00\x00\xFD\x03\x00\x00", 8); // opcode 23, flags with "closest"
    data += QByteArray(16, '\x11');                         // the domain's GUID
    const char domainAt = char(data.size());
    data += label("corp") + label("local") + '\0'; // forest
    data += QByteArray("\xC0", 1) + domainAt;      // domain: the same name
    data += label("dc2") + QByteArray("\xC0", 1) + domainAt;
    data += label("CORP") + '\0' + label("DC2") + '\0' + '\0'; // NetBIOS names, no user
    const char siteAt = char(data.size());
    data += label("Branch") + '\0';
    data += QByteArray("\xC0", 1) + siteAt; // the workstation is in the same site
    return data + QByteArray("\x06\x00\x00\x00\xFF\xFF\xFF\xFF", 8);
}

} // namespace

TEST(NetlogonAnswer, NamesAreReadThroughCompressionAndDamageIsRefused) {
    const std::optional<NetlogonAnswer> read = ParseNetlogonAnswer(answer());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->forest, QStringLiteral("corp.local"));
    EXPECT_EQ(read->domain, QStringLiteral("corp.local"));
    EXPECT_EQ(read->host, QStringLiteral("dc2.corp.local"));
    EXPECT_EQ(read->dcSite, QStringLiteral("Branch"));
    EXPECT_EQ(read->clientSite, QStringLiteral("Branch"));
    EXPECT_TRUE(read->closest());

    const qsizetype pointer = answer().indexOf('\xC0');
    QByteArray forward = answer();
    forward[pointer + 1] = char(pointer); // points at itself: would loop
    QByteArray otherOpcode = answer();
    otherOpcode[0] = 0x13;
    QByteArray longLabel = answer();
    longLabel[24] = 70;
    const QByteArray damaged[] = {answer().left(40), forward, otherOpcode, longLabel,
                                  answer().left(10)};
    for (const QByteArray& data : damaged) {
        EXPECT_FALSE(ParseNetlogonAnswer(data)) << data.toHex().toStdString();
    }
}
