#include "directory/directory_error.h"
#include "directory/domain_tree.h"
#include "directory/ou_list.h"
#include "tests/support/sandbox_domain.h"

#include <gtest/gtest.h>

namespace {

// Fixture for the live OU query tests, working below the test's own OU, testOu.
class OuListTest : public DirectoryTest {
protected:
    // Binds the parent through its path and creates the child under it; as with every create in
    // these tests, setInfo follows before the unit is queried.
    void createOu(const QString& parentDn, const QString& name) {
        DirectoryObject parent = directory->bindByMoniker(pathOf(parentDn));
        DirectoryObject ou =
            parent.create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=") + name);
        ou.setInfo();
    }
    // The OU query below this test's own OU.
    QString queryBelowTestOu() const {
        // The same select and order as the domain-wide query, rooted at the test's OU path.
        return QStringLiteral("select Name, distinguishedName from '%1' where "
                              "objectCategory='organizationalUnit' "
                              "order by name")
            .arg(pathOf(testOu));
    }
};

} // namespace

TEST_F(OuListTest, DomainQueryListsUnitsOrderedByName) {
    createOu(testOu, QStringLiteral("beta"));
    createOu(testOu, QStringLiteral("Alpha"));
    // Gamma goes one level down, under Alpha, to show that ordering ignores depth.
    createOu(QStringLiteral("OU=Alpha,") + testOu, QStringLiteral("Gamma"));
    // The query the window runs for the sandbox's domain name reaches the whole domain.
    const std::vector<OuRecord> domain = RunOuQuery(*directory, OuQueryText(sandbox->domain));
    QStringList names;
    for (const OuRecord& record : domain) {
        names << record.name;
    }
    QStringList sorted = names;
    // Case-insensitive comparison, so "beta" sorts before "Gamma" although lowercase.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // The domain-wide result must already be in that order.
    EXPECT_EQ(names, sorted);
    EXPECT_TRUE(names.contains(QStringLiteral("Gamma")));
    const std::vector<OuRecord> mine = RunOuQuery(*directory, queryBelowTestOu());
    QStringList dns;
    for (const OuRecord& record : mine) {
        dns << record.distinguishedName;
    }
    // By name, whatever the depth: the test's own OU is named "DomainQuery…".
    EXPECT_EQ(
        dns, QStringList({QStringLiteral("OU=Alpha,") + testOu, QStringLiteral("OU=beta,") + testOu,
                          testOu, QStringLiteral("OU=Gamma,OU=Alpha,") + testOu}));
}

TEST_F(OuListTest, MoreUnitsThanOnePageAreAllListed) {
    // Zero-padded names u0000 to u1009; together with the test OU itself, 1011 units are expected.
    for (int i = 0; i < 1010; ++i) {
        createOu(testOu, QStringLiteral("u%1").arg(i, 4, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(RunOuQuery(*directory, queryBelowTestOu()).size(), 1011u);
}

TEST_F(OuListTest, UnreachableDomainRaises) {
    // A name under .invalid cannot resolve, so the query must throw DirectoryError rather than
    // return an empty list.
    EXPECT_THROW(RunOuQuery(*directory, OuQueryText(QStringLiteral("nowhere.invalid.example"))),
                 DirectoryError);
}
