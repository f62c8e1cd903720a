#include "directory/directory_error.h"
#include "directory/replication_metadata.h"
#include "tests/support/cli_process.h"
#include "tests/support/sandbox_domain.h"
#include "tests/support/workbook_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

// A domain of two controllers in two sites, as a branch office's workstation
// sees it: its own site's controller (dc2) is nearer than dc1.
namespace {

class TwoControllersTest : public DirectoryTest {
protected:
    void SetUp() override {
        DirectoryTest::SetUp();
        ASSERT_FALSE(sandbox->secondHost.isEmpty())
            << "No second controller: use scripts/test (scripts/sandbox-domain start --controllers "
               "2).";
        replicate(); // the test's OU, made on dc1, on both
    }

    void replicate() const { sandbox->script({QStringLiteral("replicate")}); }

    QString uriOf(const QString& host) const { return QStringLiteral("ldaps://") + host; }

    DirectorySettings settingsFor(const QString& host) const {
        DirectorySettings settings = sandbox->kerberosSettings();
        settings.defaultServer = uriOf(host);
        return settings;
    }

    // kestrane-cli with the domain named; the controller as `options` say.
    CliResult cli(const QStringList& arguments) {
        return RunProcess(QStringLiteral(KESTRANE_CLI),
                          arguments + QStringList{QStringLiteral("--domain"), sandbox->domain});
    }

    // A create run of `count` accounts in the test's OU.
    CliResult createRun(int count, const QStringList& options) {
        std::vector<QStringList> rows = {
            {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")}};
        for (int i = 1; i <= count; ++i) {
            const QString name = uniqueName(QStringLiteral("s")).left(20);
            rows.push_back({name, QStringLiteral("Филиалов"), name});
        }
        const QString workbook = folder.filePath(uniqueName(QStringLiteral("w")) + ".xlsx");
        WriteWorkbook(workbook, rows);
        const QString password =
            WritePasswordFile(folder.filePath(QStringLiteral("password")), "Branch-Pass-2026");
        return cli(QStringList{QStringLiteral("users"), workbook, QStringLiteral("--start-ou"),
                               testOu, QStringLiteral("--password-file"), password} +
                   options);
    }

    // Everything under the test's OU on one controller, but the stamps that
    // replication and every change move.
    std::map<QString, QStringList> dumpOn(const QString& host) {
        DirectoryService controller(settingsFor(host));
        return DumpBelow(controller, testOu,
                         {"whenChanged", "uSNChanged", "uSNCreated", "dSCorePropagationData",
                          "replPropertyMetaData"});
    }

    // The invocation IDs that made the objects below the test's OU.
    std::set<QByteArray> creatorsOf(const QString& host) {
        DirectoryService controller(settingsFor(host));
        std::set<QByteArray> creators;
        for (const LdapEntry& entry : controller.searchSubtree(pathOf(testOu), "(objectClass=user)",
                                                               {"replPropertyMetaData"})) {
            const ReplicationMetadata metadata =
                ParseReplicationMetadata(entry.values("replPropertyMetaData").value(0));
            creators.insert(metadata.at(ObjectClassAttid).invocation.toHex());
        }
        return creators;
    }

    // The invocation ID of a controller, as its journal record names it.
    static QJsonObject controllerRecord(const QString& journal) {
        QFile file(journal);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << journal.toStdString();
        while (!file.atEnd()) {
            const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
            if (record.value(QStringLiteral("op")).toString() == QStringLiteral("controller")) {
                return record;
            }
        }
        return {};
    }

    QTemporaryDir folder;
};

// The controllers' names with the dump for a message.
std::string describe(const std::map<QString, QStringList>& dump) {
    std::string text;
    for (const auto& [dn, values] : dump) {
        text += dn.toStdString() + "\n";
    }
    return text;
}

} // namespace

TEST_F(TwoControllersTest, DiscoveryTakesTheSitesControllerAndTheOtherWhenItIsAway) {
    DirectorySettings nothing;
    nothing.connectTimeout = std::chrono::seconds(2);
    nothing.timeout = std::chrono::seconds(4);
    {
        DirectoryService unconfigured(nothing);
        const ConnectionReport report = unconfigured.describeConnection(pathOf(sandbox->baseDn));
        EXPECT_EQ(report.connection.uri, QStringLiteral("ldap://") + sandbox->secondHost);
        EXPECT_EQ(report.server.site, sandbox->secondSite);
        EXPECT_TRUE(report.server.detail.startsWith(QStringLiteral("_ldap._tcp.") +
                                                    sandbox->secondSite + "._sites."))
            << report.server.detail.toStdString();
    }
    sandbox->script({QStringLiteral("freeze"), QStringLiteral("dc2")});
    struct Thaw {
        const SandboxDomain* sandbox;
        ~Thaw() { sandbox->script({QStringLiteral("thaw"), QStringLiteral("dc2")}); }
    } thaw{sandbox};
    DirectoryService unconfigured(nothing);
    const ConnectionReport report = unconfigured.describeConnection(pathOf(sandbox->baseDn));
    EXPECT_EQ(report.connection.uri, QStringLiteral("ldap://") + sandbox->host);
    ASSERT_EQ(report.passedOver.size(), 1);
    EXPECT_TRUE(report.passedOver[0].contains(sandbox->secondHost))
        << report.passedOver[0].toStdString();
}

// With nothing configured, a run's lanes all write to the controller it
// found, and the next run, a process of its own, meets the same one.
TEST_F(TwoControllersTest, ARunAndTheNextStayOnTheControllerTheFirstFound) {
    const CliResult first = createRun(24, {});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const CliResult second = createRun(8, {});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString()
                                  << second.out.join(QLatin1Char('\n')).toStdString();
    const QJsonObject firstController = controllerRecord(first.journal);
    EXPECT_EQ(firstController.value(QStringLiteral("uri")).toString(),
              QStringLiteral("ldap://") + sandbox->secondHost);
    EXPECT_EQ(controllerRecord(second.journal).value(QStringLiteral("uri")),
              firstController.value(QStringLiteral("uri")));
    const std::set<QByteArray> creators = creatorsOf(sandbox->secondHost);
    EXPECT_EQ(creators,
              std::set<QByteArray>{
                  firstController.value(QStringLiteral("invocation")).toString().toLatin1()});
}

// A run made on one controller, replicated, is taken back exactly through
// the other, and both controllers agree afterwards.
TEST_F(TwoControllersTest, ARunIsTakenBackExactlyThroughTheOtherController) {
    const auto before = dumpOn(sandbox->host);
    const CliResult run = createRun(6, {QStringLiteral("--server"), uriOf(sandbox->host)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    replicate();
    ASSERT_NE(dumpOn(sandbox->secondHost), before);

    const CliResult undone = cli({QStringLiteral("undo"), run.journal, QStringLiteral("--server"),
                                  uriOf(sandbox->secondHost)});
    EXPECT_EQ(undone.exitCode, 0) << undone.err.toStdString()
                                  << undone.out.join('\n').toStdString();
    replicate();
    EXPECT_EQ(dumpOn(sandbox->secondHost), before) << describe(dumpOn(sandbox->secondHost));
    EXPECT_EQ(dumpOn(sandbox->host), before) << describe(dumpOn(sandbox->host));
}

// Another administrator's change on the other controller after the run is
// a change after the run there too: the undo keeps that account.
TEST_F(TwoControllersTest, AChangeMadeOnTheOtherControllerAfterTheRunIsKept) {
    const CliResult run = createRun(3, {QStringLiteral("--server"), uriOf(sandbox->host)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    replicate();
    DirectoryService other(settingsFor(sandbox->secondHost));
    const std::vector<LdapEntry> made =
        other.searchSubtree(pathOf(testOu), "(objectClass=user)", {"sAMAccountName"});
    ASSERT_EQ(made.size(), 3u);
    const QString changed = made.front().dn;
    DirectoryObject account = other.bindByMoniker(pathOf(changed), ObjectInterface::User);
    account.put(QStringLiteral("title"), QStringLiteral("Начальник филиала"));
    account.setInfo();
    replicate();

    const CliResult undone = cli(
        {QStringLiteral("undo"), run.journal, QStringLiteral("--server"), uriOf(sandbox->host)});
    // Something kept: the undo says so and ends with 1.
    EXPECT_EQ(undone.exitCode, 1) << undone.err.toStdString();
    EXPECT_TRUE(
        undone.out.join(QLatin1Char('\n')).contains(QStringLiteral("изменён после запуска: title")))
        << undone.out.join(QLatin1Char('\n')).toStdString();
    const std::vector<LdapEntry> left =
        directory->searchSubtree(pathOf(testOu), "(objectClass=user)", {"title"});
    ASSERT_EQ(left.size(), 1u) << undone.out.join('\n').toStdString();
    EXPECT_EQ(left.front().dn, changed);
}
