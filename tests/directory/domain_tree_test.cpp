/*
 * Tests how organizational-unit distinguished names become tree paths, readable start-OU text and
 * an indented, name-sorted outline, and how a start OU is picked back from a node. It also checks
 * the OU query text built from a domain name. BuildDomainTree takes the whole DN list and
 * outline() renders it. A node index found in tree.nodes feeds depthOf and relativeNameOf, and
 * that relative name feeds PickStartOu against the same list.
 */
#include "directory/domain_tree.h"
#include "directory/ou_list.h"
#include "directory/server_candidates.h"
#include "tests/support/qt_printing.h"

#include <QCollator>
#include <QLocale>
#include <gtest/gtest.h>

namespace {
// Gives the tests a plain string list to compare: one line per node, indented two spaces for each
// level below the top.
QStringList outline(const DomainTree& tree) {
    return tree.outline();
}
} // namespace

TEST(OuQueryText, BuiltFromTheDomainsFirstLabels) {
    struct Case {
        const char* domain;
        const char* query;
    };
    const QString where =
        QStringLiteral("' where objectCategory='organizationalUnit' order by name");
    // Per the table, a one-label domain yields no query and a two-label domain gets no host.
    // Longer domains get the whole domain as host. Empty labels are dropped, and only four dc=
    // parts are made: in "a.b.c.d.e" the fourth part takes the rest, "d.e".
    const Case cases[] = {
        {"local", ""},
        {"a.b", "select Name, distinguishedName from 'LDAP://dc=a,dc=b"},
        {"a..b", "select Name, distinguishedName from 'LDAP://dc=a,dc=b"},
        {"a.b.c", "select Name, distinguishedName from 'LDAP://a.b.c/dc=a,dc=b,dc=c"},
        {"a.b.c.d", "select Name, distinguishedName from 'LDAP://a.b.c.d/dc=a,dc=b,dc=c,dc=d"},
        {"a.b.c.d.e",
         "select Name, distinguishedName from 'LDAP://a.b.c.d.e/dc=a,dc=b,dc=c,dc=d.e"},
    };
    for (const Case& c : cases) {
        const QString query = OuQueryText(QString::fromUtf8(c.domain));
        // An empty expected query stands for a null QString; any other is completed with the
        // shared where clause.
        EXPECT_EQ(query, *c.query ? QString::fromUtf8(c.query) + where : QString()) << c.domain;
    }
    // OuQueryPath takes back just the quoted LDAP path out of the full query text.
    EXPECT_EQ(OuQueryPath(OuQueryText(QStringLiteral("a.b.c"))),
              QStringLiteral("LDAP://a.b.c/dc=a,dc=b,dc=c"));
    // The host that the query names is the domain itself: it goes to the
    // configured or discovered controller like every path without a host.
    for (const char* domain : {"corp.example", "ad.corp.example", "eu.ad.corp.example"}) {
        const auto path = ParseAdsPath(OuQueryPath(OuQueryText(QString::fromUtf8(domain))));
        // ASSERT rather than EXPECT because the next line dereferences the optional.
        ASSERT_TRUE(path) << domain;
        EXPECT_TRUE(IsServerless(*path)) << domain;
    }
}

TEST(DomainTree, PathsAndTheirCuts) {
    // The literal's four backslashes are two in the string, the separator between levels, written
    // top first.
    EXPECT_EQ(TreePathOf(QStringLiteral("OU=Sub,OU=Top,DC=a,DC=b")), QStringLiteral("Top\\\\Sub"));
    // A CN leaf adds nothing to the path; a CN directly under the domain gives no path at all.
    EXPECT_EQ(TreePathOf(QStringLiteral("CN=x,OU=Top,DC=a,DC=b")), QStringLiteral("Top"));
    EXPECT_EQ(TreePathOf(QStringLiteral("CN=Users,DC=a,DC=b")), std::nullopt);
    // A 150-character unit name comes back cut to 100 characters.
    EXPECT_EQ(
        TreePathOf(QStringLiteral("OU=") + QString(150, QLatin1Char('n')) + QStringLiteral(",DC=a"))
            ->size(),
        100);
    // As the start-OU field shows them: the domain, then each OU from the top, unescaped.
    EXPECT_EQ(ReadableOuPath(QStringLiteral("OU=Sub,OU=Top,DC=a,DC=b")),
              QStringLiteral("a.b/Top/Sub"));
    // The escaped comma inside a Cyrillic unit name shows unescaped in the readable form.
    EXPECT_EQ(ReadableOuPath(QStringLiteral("OU=Продажи\\, Юг,OU=Top,DC=a,DC=b")),
              QStringLiteral("a.b/Top/Продажи, Юг"));
    // A slash inside a unit name must not read the same as a slash between two units.
    EXPECT_NE(ReadableOuPath(QStringLiteral("OU=x/y,OU=Top,DC=a,DC=b")),
              ReadableOuPath(QStringLiteral("OU=y,OU=x,OU=Top,DC=a,DC=b")));
}

TEST(DomainTree, FiveLevelsSameNamesUnderTheirParentsAndPicking) {
    const QStringList dns = {
        QStringLiteral("OU=L6,OU=L5,OU=L4,OU=L3,OU=L2,OU=Top,DC=a,DC=b"),
        QStringLiteral("OU=L5,OU=L4,OU=L3,OU=L2,OU=Top,DC=a,DC=b"),
        QStringLiteral("OU=L4,OU=L3,OU=L2,OU=Top,DC=a,DC=b"),
        QStringLiteral("OU=L3,OU=L2,OU=Top,DC=a,DC=b"),
        QStringLiteral("OU=L2,OU=Top,DC=a,DC=b"),
        QStringLiteral("OU=Top,DC=a,DC=b"),
        QStringLiteral("OU=Sales,OU=Moscow,DC=a,DC=b"),
        QStringLiteral("OU=Sales,OU=Kazan,DC=a,DC=b"),
        QStringLiteral("OU=Moscow,DC=a,DC=b"),
        QStringLiteral("OU=Kazan,DC=a,DC=b"),
        QStringLiteral("OU=x,DC=a,DC=b"),
    };
    // The list runs deepest first, but the outline is sorted by name with each child under its own
    // parent. L6, the sixth level, does not appear, and the two Sales units stay apart.
    const DomainTree tree = BuildDomainTree(dns);
    EXPECT_EQ(outline(tree), QStringList({QStringLiteral("Kazan"), QStringLiteral("  Sales"),
                                          QStringLiteral("Moscow"), QStringLiteral("  Sales"),
                                          QStringLiteral("Top"), QStringLiteral("  L2"),
                                          QStringLiteral("    L3"), QStringLiteral("      L4"),
                                          QStringLiteral("        L5"), QStringLiteral("x")}));
    int fifth = -1;
    // Scans every node for the text L5; only one node carries it here.
    for (int node = 0; node < int(tree.nodes.size()); ++node) {
        if (tree.nodes[node].text == QStringLiteral("L5")) {
            fifth = node;
        }
    }
    ASSERT_GE(fifth, 0);
    EXPECT_EQ(tree.depthOf(fifth), 4);
    // The relative name keeps the OU parts from the node up to the top and drops the DC parts.
    EXPECT_EQ(tree.relativeNameOf(fifth), QStringLiteral("OU=L5,OU=L4,OU=L3,OU=L2,OU=Top"));
    // The first item in list order that begins with the relative name wins.
    EXPECT_EQ(PickStartOu(dns, tree.relativeNameOf(fifth)), dns[1]);
    // The match is on text: "OU=Sub,OU=Topaz,DC=a" begins with "OU=Sub,OU=Top" and comes first, so
    // it is picked.
    EXPECT_EQ(
        PickStartOu({QStringLiteral("OU=Sub,OU=Topaz,DC=a"), QStringLiteral("OU=Sub,OU=Top,DC=a")},
                    QStringLiteral("OU=Sub,OU=Top")),
        QStringLiteral("OU=Sub,OU=Topaz,DC=a"));
    // A relative name that begins no item gives nullopt.
    EXPECT_EQ(PickStartOu(dns, QStringLiteral("OU=None")), std::nullopt);
}

TEST(DomainTree, ANameSortingBetweenAUnitAndItsSubUnitsShowsTheUnitTwice) {
    // Locale-aware, case-insensitive collation, used only to sort the probe characters into the
    // two slots under whatever locale the test runs in.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString unitPath = QStringLiteral("Top\\\\Sub");
    // A character that sorts before the backslash pair, and one that sorts after it.
    QString before;
    QString after;
    for (const QString& candidate :
         {QStringLiteral(" "), QStringLiteral("!"), QStringLiteral("-"), QStringLiteral("_"),
          QStringLiteral("A"), QStringLiteral("z")}) {
        // Each candidate goes to the slot for its side of "Top\\Sub"; only the first one found for
        // each side is kept.
        QString& slot =
            collator.compare(QStringLiteral("Top") + candidate, unitPath) < 0 ? before : after;
        if (slot.isEmpty()) {
            slot = candidate;
        }
    }
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(after.isEmpty());
    // Builds a tree of Top, Top's child Sub, and a sibling named Top followed by the probe
    // character.
    const auto treeWith = [](const QString& neighbour) {
        return outline(
            BuildDomainTree({QStringLiteral("OU=Top,DC=a"), QStringLiteral("OU=Sub,OU=Top,DC=a"),
                             QStringLiteral("OU=Top%1,DC=a").arg(neighbour)}));
    };
    // When the sibling sorts between Top and Top\\Sub, Top appears again after it so that Sub
    // still sits under a Top line.
    EXPECT_EQ(treeWith(before), QStringList({QStringLiteral("Top"), QStringLiteral("Top") + before,
                                             QStringLiteral("Top"), QStringLiteral("  Sub")}));
    EXPECT_EQ(treeWith(after), QStringList({QStringLiteral("Top"), QStringLiteral("  Sub"),
                                            QStringLiteral("Top") + after}));
}
