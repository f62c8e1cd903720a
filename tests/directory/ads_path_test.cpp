#include "directory/ads_path.h"
#include "directory/domain_dn.h"
#include "tests/support/qt_printing.h"

#include <gtest/gtest.h>

TEST(AdsPath, SplitsServerAndDn) {
    struct Case {
        const char* path;
        const char* server;
        const char* dn;
    };
    const Case cases[] = {
        {"LDAP://CN=Users,DC=corp,DC=local", "", "CN=Users,DC=corp,DC=local"},
        {"LDAP://dc1.corp.local/OU=HQ,DC=corp,DC=local", "dc1.corp.local",
         "OU=HQ,DC=corp,DC=local"},
        {"LDAP://dc1:636/DC=corp,DC=local", "dc1:636", "DC=corp,DC=local"},
        {"LDAP://CN=a/b,DC=corp,DC=local", "", "CN=a/b,DC=corp,DC=local"}, // "/" inside a DN
    };
    for (const Case& c : cases) {
        const auto parsed = ParseAdsPath(QString::fromUtf8(c.path));
        ASSERT_TRUE(parsed) << c.path;
        EXPECT_EQ(parsed->server, QString::fromUtf8(c.server)) << c.path;
        EXPECT_EQ(parsed->dn, QString::fromUtf8(c.dn)) << c.path;
        // The parsed parts must rebuild the exact input, so an empty server adds no "/" after the
        // scheme.
        EXPECT_EQ(parsed->toString(), QString::fromUtf8(c.path));
    }
    EXPECT_FALSE(ParseAdsPath(QStringLiteral("ldap://DC=corp")));
    EXPECT_FALSE(ParseAdsPath(QStringLiteral("CN=x,DC=corp")));
}

TEST(DomainDn, FromDottedName) {
    EXPECT_EQ(DomainDn(QStringLiteral("corp.local")), QStringLiteral("DC=corp,DC=local"));
    EXPECT_EQ(DomainDn(QStringLiteral("a.b.c")), QStringLiteral("DC=a,DC=b,DC=c"));
    // An empty name still yields one empty DC component, and a DN without DC parts yields an empty
    // name.
    EXPECT_EQ(DomainDn(QString()), QStringLiteral("DC="));
    EXPECT_EQ(DnsNameOfDn(QStringLiteral("CN=x,OU=y,DC=corp,DC=local")),
              QStringLiteral("corp.local"));
    EXPECT_EQ(DnsNameOfDn(QStringLiteral("CN=x")), QString());
}
