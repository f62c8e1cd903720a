#include "directory/directory_error.h"
#include "directory/ou_list.h"
#include "tests/support/sandbox_domain.h"
#include "tests/support/silent_server.h"

#include <gtest/gtest.h>

// The directory as a workstation of the domain reaches it: nothing names a
// server, DNS names the controllers.
using DiscoveryTest = DirectoryTest;

TEST_F(DiscoveryTest, NothingConfiguredFindsTheControllerInDnsAndSealsKerberos) {
    DirectoryService unconfigured{DirectorySettings{}};
    const ConnectionReport report = unconfigured.describeConnection(pathOf(sandbox->baseDn));
    // The controller's answer to an LDAP ping puts this workstation in the
    // sandbox's one site, whose controllers come first.
    EXPECT_EQ(report.server.source, ServerSource::DnsSrv);
    EXPECT_EQ(report.server.detail,
              QStringLiteral("_ldap._tcp.Default-First-Site-Name._sites.dc._msdcs.") +
                  sandbox->domain);
    EXPECT_EQ(report.server.site, QStringLiteral("Default-First-Site-Name"));
    EXPECT_EQ(report.server.siteFrom, sandbox->host);
    EXPECT_TRUE(report.passedOver.isEmpty())
        << report.passedOver.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.connection.uri, QStringLiteral("ldap://") + sandbox->host);
    EXPECT_EQ(report.connection.transport, Transport::KerberosSealing);
    EXPECT_EQ(report.connection.identity.toLower(), sandbox->adminUser.toLower());
    EXPECT_EQ(report.namingContext, sandbox->baseDn);

    // The serverless form that names the domain as the host goes the same way.
    const DirectoryObject own = unconfigured.bindByMoniker(
        QStringLiteral("LDAP://%1/%2").arg(sandbox->domain.toUpper(), testOu));
    EXPECT_EQ(own.distinguishedName(), testOu);
}

TEST_F(DiscoveryTest, OuQueryOfTheDomainFindsItsUnits) {
    DirectoryService unconfigured{DirectorySettings{}};
    DirectoryObject sub =
        directory->bindByMoniker(pathOf(testOu))
            .create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=Sub"));
    sub.setInfo();
    QStringList found;
    for (const OuRecord& record : RunOuQuery(unconfigured, OuQueryText(sandbox->domain))) {
        found << record.distinguishedName;
    }
    EXPECT_TRUE(found.contains(testOu) && found.contains(QStringLiteral("OU=Sub,") + testOu))
        << found.join(QLatin1Char('\n')).toStdString();
}

namespace {

// A loopback port where nothing listens.
int closedPort() {
    const SilentServer probe;
    return probe.port();
}

// For the length of a test, DNS names two controllers of the site that fail
// before the real one: a host where nothing listens, and the controller's own name on a
// port that takes connections and never answers.
class DeadControllersFirst {
public:
    DeadControllersFirst(const SandboxDomain& sandbox, int closed, int silent)
        : sandbox_(sandbox),
          records_{QStringLiteral("dead-dc.%1 %2 0 100").arg(sandbox.domain).arg(closed),
                   QStringLiteral("%1 %2 1 100").arg(sandbox.host).arg(silent)},
          real_(sandbox.host + QStringLiteral(" 389 0 100")),
          demoted_(sandbox.host + QStringLiteral(" 389 10 100")) {
        sandbox_.changeDns({QStringLiteral("add"), QStringLiteral("dead-dc"), QStringLiteral("A"),
                            QStringLiteral("127.0.0.1")});
        for (const QString& record : records_) {
            changeRecord({QStringLiteral("add"), record});
        }
        changeRecord({QStringLiteral("update"), real_, demoted_});
    }
    ~DeadControllersFirst() {
        changeRecord({QStringLiteral("update"), demoted_, real_});
        for (const QString& record : records_) {
            changeRecord({QStringLiteral("delete"), record});
        }
        sandbox_.changeDns({QStringLiteral("delete"), QStringLiteral("dead-dc"),
                            QStringLiteral("A"), QStringLiteral("127.0.0.1")});
    }

private:
    // {operation, data...} on the SRV record of the site's controllers,
    // which come first; it lives in the forest's _msdcs zone.
    void changeRecord(QStringList change) const {
        change.insert(1, QStringLiteral("--zone"));
        change.insert(2, QStringLiteral("_msdcs.") + sandbox_.domain);
        change.insert(3, QStringLiteral("_ldap._tcp.Default-First-Site-Name._sites.dc"));
        change.insert(4, QStringLiteral("SRV"));
        sandbox_.changeDns(change);
    }

    const SandboxDomain& sandbox_;
    const QStringList records_;
    const QString real_, demoted_;
};

} // namespace

TEST_F(DiscoveryTest, ControllersThatDoNotAnswerArePassedOver) {
    const SilentServer silent;
    const DeadControllersFirst order(*sandbox, closedPort(), silent.port());
    DirectorySettings settings;
    settings.timeout = std::chrono::seconds(2);
    DirectoryService unconfigured(settings);
    const ConnectionReport report = unconfigured.describeConnection(pathOf(sandbox->baseDn));
    EXPECT_EQ(report.connection.uri, QStringLiteral("ldap://") + sandbox->host);
    ASSERT_EQ(report.passedOver.size(), 2)
        << report.passedOver.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(report.passedOver[0].startsWith(QStringLiteral("Сервер не работает")) &&
                report.passedOver[0].contains(QStringLiteral("ldap://dead-dc.") + sandbox->domain))
        << report.passedOver[0].toStdString();
    EXPECT_TRUE(report.passedOver[1].startsWith(
                    QStringLiteral("Операция возвращена, так как истекло время ожидания")) &&
                report.passedOver[1].contains(QStringLiteral(":%1").arg(silent.port())))
        << report.passedOver[1].toStdString();
    // Once chosen, the controller serves the rest of the run without asking DNS again.
    EXPECT_NO_THROW(unconfigured.bindByMoniker(pathOf(testOu)));
}
