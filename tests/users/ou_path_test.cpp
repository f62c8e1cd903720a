/*
 * Runs CreateOuPath against the sandbox domain with chains that come from CollectOuPath or are
 * written by hand. The chain lists OUs innermost first. CreateOuPath makes them outermost first,
 * writes one log line per entry, counts the OUs it made and names the innermost entry as the
 * container. exists binds the DN through the directory and takes a non-empty result to mean the
 * object is present.
 */
#include "directory/error_texts.h"
#include "tests/support/recording_log.h"
#include "tests/support/sandbox_domain.h"
#include "users/ou_path.h"

#include <gtest/gtest.h>

namespace {

class OuPathTest : public DirectoryTest {
protected:
    bool exists(const QString& dn) { return !directory->bindByPath(pathOf(dn)).isEmpty(); }

    const QString alreadyExists = QStringLiteral("(Объект уже существует)");
};

} // namespace

TEST_F(OuPathTest, CreatesTheChainTopDownUnderTheStartOu) {
    const QString dn = QStringLiteral("CN=Иванов,OU=Продажи,OU=Филиал,DC=old,DC=com");
    // With testOu as the start, the chain is OU=Продажи,OU=Филиал,testOu and then
    // OU=Филиал,testOu.
    const QStringList chain = CollectOuPath(dn, testOu);
    RecordingLog log;
    const OuPathOutcome outcome = CreateOuPath(chain, sandbox->baseDn, *directory, log);
    EXPECT_EQ(log.lines, QStringList({QStringLiteral("OU: Филиал (создана)"),
                                      QStringLiteral("OU: Продажи (создана)")}));
    EXPECT_EQ(outcome.created, 2);
    // The container is the innermost entry of the chain.
    EXPECT_EQ(outcome.container, QStringLiteral("OU=Продажи,OU=Филиал,") + testOu);
    EXPECT_TRUE(exists(*outcome.container));

    // A second run finds every OU there already and says so, line by line.
    RecordingLog again;
    // The same chain again: nothing new is made and the container is unchanged.
    const OuPathOutcome second = CreateOuPath(chain, sandbox->baseDn, *directory, again);
    EXPECT_EQ(again.lines, QStringList({QStringLiteral("OU: Филиал ") + alreadyExists,
                                        QStringLiteral("OU: Продажи ") + alreadyExists}));
    EXPECT_EQ(second.created, 0);
    EXPECT_EQ(second.container, outcome.container);
}

TEST_F(OuPathTest, WithoutAStartOuTheTopOuGoesUnderTheDomain) {
    // The test's own OU stands in as the existing top of the chain; the
    // domain DN comes from the domain name, not from the row.
    const QString top = testOu.section(QLatin1Char(','), 0, 0).mid(3);
    const QString dn = QStringLiteral("CN=x,OU=Отдел,OU=%1,DC=kestrane,DC=test").arg(top);
    RecordingLog log;
    const OuPathOutcome outcome =
        CreateOuPath(CollectOuPath(dn, QString()), sandbox->baseDn, *directory, log);
    EXPECT_EQ(log.lines,
              QStringList({QStringLiteral("OU: ") + top + QLatin1Char(' ') + alreadyExists,
                           QStringLiteral("OU: Отдел (создана)")}));
    EXPECT_EQ(outcome.created, 1);
    EXPECT_TRUE(exists(QStringLiteral("OU=Отдел,") + testOu));
}

TEST_F(OuPathTest, MissingParentFailsEachEntryOnItsOwnLine) {
    const QStringList chain = {QStringLiteral("OU=B,OU=A,OU=Nowhere,DC=kestrane,DC=test"),
                               QStringLiteral("OU=A,OU=Nowhere,DC=kestrane,DC=test")};
    RecordingLog log;
    const OuPathOutcome outcome = CreateOuPath(chain, sandbox->baseDn, *directory, log);
    // Neither OU can be made, yet each gets its own line, outermost first, and the container still
    // names the innermost entry.
    const QString missing = QStringLiteral(" (") + NoSuchObjectText + QLatin1Char(')');
    EXPECT_EQ(log.lines,
              QStringList({QStringLiteral("OU: A") + missing, QStringLiteral("OU: B") + missing}));
    EXPECT_EQ(outcome.created, 0);
    EXPECT_EQ(outcome.container, chain.first());
}

TEST_F(OuPathTest, EmptyChainCreatesNothingAndNamesNoContainer) {
    RecordingLog log;
    const OuPathOutcome outcome = CreateOuPath({}, sandbox->baseDn, *directory, log);
    EXPECT_TRUE(log.lines.isEmpty());
    // No chain means no container: the outcome leaves it empty instead of naming a DN.
    EXPECT_FALSE(outcome.container.has_value());
}

TEST_F(OuPathTest, EscapedNameInTheDnBecomesThePlainOuName) {
    // The row's DC part is replaced by testOu, and the escaped comma stays inside the OU name.
    const QStringList chain = CollectOuPath(QStringLiteral("CN=x,OU=Sales\\, East,DC=old"), testOu);
    RecordingLog log;
    const OuPathOutcome outcome = CreateOuPath(chain, sandbox->baseDn, *directory, log);
    // The log shows the name as the DN writes it, escape included, and one OU is made.
    EXPECT_EQ(log.lines, QStringList({QStringLiteral("OU: Sales\\, East (создана)")}));
    EXPECT_TRUE(exists(*outcome.container));
}
