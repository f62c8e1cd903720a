/*
 * Pins the string helpers that restore uses on DNs: 1-based text positions and substrings with
 * clamped bounds, moving a DN into another domain, and the chain of OU DNs collected from a user's
 * DN. Each check gives inputs and the exact output, including the empty and over-long cases.
 */
#include "tests/support/qt_printing.h"
#include "users/ou_path.h"
#include "users/text_positions.h"

#include <gtest/gtest.h>

TEST(TextPositions, OneBasedWithClampedBounds) {
    // ",OU" starts at zero-based index 4, so its 1-based position is 5. A miss gives 0, and so do
    // a match that differs only in case and an empty needle.
    EXPECT_EQ(PositionOf(QStringLiteral(",OU"), QStringLiteral("CN=x,OU=y")), 5);
    EXPECT_EQ(PositionOf(QStringLiteral("ou="), QStringLiteral("CN=x,OU=y")), 0);
    EXPECT_EQ(PositionOf(QString(), QStringLiteral("abc")), 0);
    EXPECT_EQ(SubstringFrom(QStringLiteral("abcdef"), 2, 3), QStringLiteral("bcd"));
    // A start below 1 is moved to 1 without shortening the length, so -4 with 2 gives "ab".
    EXPECT_EQ(SubstringFrom(QStringLiteral("abcdef"), -4, 2), QStringLiteral("ab"));
    // Start 5 of 6 with length 100 stops at the end of the text.
    EXPECT_EQ(SubstringFrom(QStringLiteral("abcdef"), 5, 100), QStringLiteral("ef"));
    EXPECT_EQ(SubstringFrom(QStringLiteral("abcdef"), 2, 0), QString());
    EXPECT_EQ(SubstringFrom(QStringLiteral("abcdef"), 7, 1), QString());
}

TEST(AdaptDn, MovesTheNameIntoTheCurrentDomain) {
    const QString domain = QStringLiteral("DC=corp,DC=local");
    EXPECT_EQ(AdaptDn(QStringLiteral("CN=Ivanov,OU=Sales,DC=old,DC=com"), domain),
              QStringLiteral("CN=Ivanov,OU=Sales,DC=corp,DC=local"));
    // With no DC part in the name, only the domain comes back.
    EXPECT_EQ(AdaptDn(QStringLiteral("CN=Ivanov,OU=Sales"), domain), domain);
    // Keywords are matched in upper case only.
    EXPECT_EQ(AdaptDn(QStringLiteral("CN=Ivanov,ou=Sales,dc=old,dc=com"), domain), domain);
}

TEST(CollectOuPath, ChainsFromTheInnermostOu) {
    struct Case {
        const char* dn;
        const char* startOu;
        QStringList expected;
    };
    // Entries run innermost first, each from one OU= to the end, and a start OU takes the place of
    // the DC parts. Lower-case ou= is not taken as an OU, so that DN gives no chain.
    const Case cases[] = {
        {"CN=Ivanov,OU=Sales,OU=HQ,DC=corp,DC=local",
         "",
         {"OU=Sales,OU=HQ,DC=corp,DC=local", "OU=HQ,DC=corp,DC=local"}},
        {"CN=Ivanov,OU=Sales,OU=HQ,DC=corp,DC=local",
         "OU=Branch,DC=corp,DC=local",
         {"OU=Sales,OU=HQ,OU=Branch,DC=corp,DC=local", "OU=HQ,OU=Branch,DC=corp,DC=local"}},
        {"CN=X,OU=HQ,DC=corp,DC=local", "", {"OU=HQ,DC=corp,DC=local"}},
        {"CN=X,OU=HQ,DC=corp,DC=local",
         "OU=Branch,DC=corp,DC=local",
         {"OU=HQ,OU=Branch,DC=corp,DC=local"}},
        // Containers between the object and its first OU are dropped.
        {"CN=X,CN=Users,OU=HQ,DC=corp,DC=local", "", {"OU=HQ,DC=corp,DC=local"}},
        {"CN=Ivanov,CN=Users,DC=corp,DC=local", "", {}},
        {"CN=Ivanov,ou=Sales,dc=corp,dc=local", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollectOuPath(QString::fromUtf8(c.dn), QString::fromUtf8(c.startOu)), c.expected)
            << c.dn << " / " << c.startOu;
    }
}

TEST(CollectOuPath, RemaindersAreCutAt255Characters) {
    const QString longOu = QStringLiteral("OU=") + QString(300, QLatin1Char('a'));
    const QStringList path = CollectOuPath(
        QStringLiteral("CN=x,") + longOu + QStringLiteral(",DC=corp,DC=local"), QString());
    ASSERT_EQ(path.size(), 1);
    // The one entry, 303 characters of OU plus the DC parts, is cut to 255 characters, which drops
    // all of the DC parts.
    EXPECT_EQ(path.first().size(), 255);
    EXPECT_FALSE(path.first().contains(QStringLiteral("DC=")));
}
