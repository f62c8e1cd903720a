/*
 * Tests how LDAP server candidates are chosen for an ADs path. KnownServers stands in for
 * ldap.conf, DNS SRV lookups and netlogon pings, recording each SRV name asked and host pinged, so
 * a test checks both the list and which lookups ran. Per the tests, the order is: the path's host,
 * then the configured default, then ldap.conf, then controller SRV records, then the domain's LDAP
 * records, then the bare domain name. A site from the first controller to answer a ping puts that
 * site's controllers first. OrderSrvRecords is checked on its own for priority and weighted random
 * order.
 */
#include "directory/server_candidates.h"
#include "tests/support/qt_printing.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <map>

namespace {

// What a machine's ldap.conf and DNS would say, for choosing among servers.
class KnownServers : public ServerLookup {
public:
    QString ldapConf;
    std::map<QString, std::vector<SrvRecord>> srv;
    // A host missing from this map answers no ping, like a silent controller.
    std::map<QString, NetlogonAnswer> answers; // by host; the others are silent
    // Mutable because the lookups are const yet must record every call.
    mutable QStringList asked;
    mutable QStringList pinged;

    QString ldapConfUri() const override { return ldapConf; }
    std::vector<SrvRecord> srvRecords(const QString& name) const override {
        asked << name;
        const auto found = srv.find(name);
        return found == srv.end() ? std::vector<SrvRecord>{} : found->second;
    }
    // The second argument is ignored; only the host decides the answer.
    std::optional<NetlogonAnswer> ping(const QString& host, const QString&) const override {
        pinged << host;
        const auto found = answers.find(host);
        return found == answers.end() ? std::nullopt : std::optional(found->second);
    }
};

ServerCandidate candidate(const QString& uri, ServerSource source, const QString& detail = {}) {
    ServerCandidate c;
    c.uri = uri;
    c.source = source;
    c.detail = detail;
    return c;
}

// Server first, then DN; an empty server is the serverless form.
AdsPath path(const char* server, const char* dn) {
    return {QString::fromUtf8(server), QString::fromUtf8(dn)};
}

// The SRV name for the domain's controllers; DomainName is the domain's plain LDAP record name.
const QString DcName = QStringLiteral("_ldap._tcp.dc._msdcs.corp.local");
const QString DomainName = QStringLiteral("_ldap._tcp.corp.local");

} // namespace

TEST(ServerCandidates, FirstOfPathHostConfiguredServerLdapConfDnsAndDomainName) {
    KnownServers machine;
    machine.ldapConf = QStringLiteral("ldaps://conf.corp.local");
    // Records read {target, port, priority, weight}; dc3 has the later priority.
    machine.srv[DcName] = {{QStringLiteral("dc2.corp.local"), 389, 0, 100},
                           {QStringLiteral("dc3.corp.local"), 636, 5, 100}};
    DirectorySettings option;
    option.defaultServer = QStringLiteral("ldaps://dc9.corp.local");
    option.defaultServerSource = ServerSource::Option;
    const DirectorySettings nothing;
    const AdsPath serverless = path("", "OU=x,DC=corp,DC=local");

    using C = std::vector<ServerCandidate>;
    EXPECT_EQ(ServerCandidatesFor(path("dc5.corp.local", "DC=corp,DC=local"), option, machine),
              (C{candidate(QStringLiteral("ldap://dc5.corp.local"), ServerSource::PathHost)}));
    EXPECT_EQ(ServerCandidatesFor(path("dc5:636", "DC=corp,DC=local"), option, machine),
              (C{candidate(QStringLiteral("ldaps://dc5:636"), ServerSource::PathHost)}));
    // Serverless: the configured default is used, and without one, the ldap.conf URI.
    EXPECT_EQ(ServerCandidatesFor(serverless, option, machine),
              (C{candidate(option.defaultServer, ServerSource::Option)}));
    EXPECT_EQ(ServerCandidatesFor(serverless, nothing, machine),
              (C{candidate(machine.ldapConf, ServerSource::LdapConf)}));
    EXPECT_TRUE(machine.asked.isEmpty()) << "DNS is asked only when nothing names a server";

    // With nothing configured, DNS is asked next.
    machine.ldapConf.clear();
    const C fromDns{
        candidate(QStringLiteral("ldap://dc2.corp.local"), ServerSource::DnsSrv, DcName),
        candidate(QStringLiteral("ldaps://dc3.corp.local:636"), ServerSource::DnsSrv, DcName)};
    EXPECT_EQ(ServerCandidatesFor(serverless, nothing, machine), fromDns);
    // The domain's own name as the host is the serverless form, in any case.
    EXPECT_EQ(ServerCandidatesFor(path("Corp.Local", "dc=corp,dc=local"), nothing, machine),
              fromDns);
    // A host that only looks like part of the domain is a host.
    EXPECT_EQ(
        ServerCandidatesFor(path("corp", "DC=corp,DC=local"), nothing, machine).front().source,
        ServerSource::PathHost);
}

TEST(ServerCandidates, DomainWithoutControllerRecordsTriesItsLdapRecordsThenItsName) {
    KnownServers machine;
    const AdsPath serverless = path("", "DC=corp,DC=local");
    machine.srv[DomainName] = {{QStringLiteral("ldap1.corp.local"), 3268, 0, 0}};
    EXPECT_EQ(
        ServerCandidatesFor(serverless, {}, machine),
        (std::vector<ServerCandidate>{candidate(QStringLiteral("ldap://ldap1.corp.local:3268"),
                                                ServerSource::DnsSrv, DomainName)}));
    // The controller record name is asked first, and the domain's LDAP record only after it came
    // back empty.
    EXPECT_EQ(machine.asked, (QStringList{DcName, DomainName}));

    machine.srv.clear();
    // With no records at all, the domain name itself is the one candidate.
    EXPECT_EQ(ServerCandidatesFor(serverless, {}, machine),
              (std::vector<ServerCandidate>{
                  candidate(QStringLiteral("ldap://corp.local"), ServerSource::DomainName)}));
    // A DN with no DC parts names no domain, so there is no candidate.
    EXPECT_TRUE(ServerCandidatesFor(path("", "CN=Users"), {}, machine).empty());
}

// As the DC locator: the first controller to answer a ping names this
// workstation's site; that site's controllers come first, then the rest of
// the domain's, each once. Silent controllers are passed over for the ping.
TEST(ServerCandidates, TheWorkstationsSiteControllersComeFirst) {
    KnownServers machine;
    machine.srv[DcName] = {{QStringLiteral("dc1.corp.local"), 389, 0, 100},
                           {QStringLiteral("dc2.corp.local"), 389, 0, 100},
                           {QStringLiteral("dc3.corp.local"), 389, 0, 100}};
    // The site-specific controller name, built from the site a ping reported.
    const QString branch = QStringLiteral("_ldap._tcp.Branch._sites.dc._msdcs.corp.local");
    machine.srv[branch] = {{QStringLiteral("dc3.corp.local"), 389, 0, 100}};
    NetlogonAnswer fromDc2;
    fromDc2.host = QStringLiteral("dc2.corp.local");
    fromDc2.clientSite = QStringLiteral("Branch");
    machine.answers[fromDc2.host] = fromDc2;

    const std::vector<ServerCandidate> found =
        ServerCandidatesFor(path("", "DC=corp,DC=local"), {}, machine);
    QStringList order;
    for (const ServerCandidate& c : found) {
        order << c.uri + QLatin1Char(' ') + c.detail;
        EXPECT_EQ(c.site, QStringLiteral("Branch"));
        EXPECT_EQ(c.siteFrom, QStringLiteral("dc2.corp.local"));
    }
    // dc3 comes first from the Branch record and is not repeated; dc1 and dc2 follow in the domain
    // records' order.
    EXPECT_EQ(order, (QStringList{QStringLiteral("ldap://dc3.corp.local ") + branch,
                                  QStringLiteral("ldap://dc1.corp.local ") + DcName,
                                  QStringLiteral("ldap://dc2.corp.local ") + DcName}));
    // dc1 is silent, dc2 answers and names the site, and dc3 is never pinged.
    EXPECT_EQ(machine.pinged,
              (QStringList{QStringLiteral("dc1.corp.local"), QStringLiteral("dc2.corp.local")}));

    // No controller answers, or none puts the workstation in a site: the
    // domain's records alone, in their order.
    for (const QString& site : {QStringLiteral("-"), QString()}) {
        machine.answers.clear();
        // The "-" pass leaves every controller silent; the empty pass has dc2 answer with no site.
        if (site != QStringLiteral("-")) {
            fromDc2.clientSite = site;
            machine.answers[fromDc2.host] = fromDc2;
        }
        const std::vector<ServerCandidate> plain =
            ServerCandidatesFor(path("", "DC=corp,DC=local"), {}, machine);
        ASSERT_EQ(plain.size(), 3u);
        // Without a site the domain records keep their order, and the site field stays empty.
        EXPECT_EQ(plain.front().uri, QStringLiteral("ldap://dc1.corp.local"));
        EXPECT_TRUE(plain.front().site.isEmpty());
    }
}

TEST(SrvOrder, LowerPriorityFirstAndWithinOneByWeight) {
    // A fixed seed makes the 4000 draws repeatable.
    QRandomGenerator generator(2782);
    // Returns a value below the bound, as OrderSrvRecords asks.
    const RandomBelow random = [&](quint32 bound) { return generator.bounded(bound); };
    const std::vector<SrvRecord> records = {{QStringLiteral("backup"), 389, 10, 100},
                                            {QStringLiteral("light"), 389, 0, 1},
                                            {QStringLiteral("heavy"), 389, 0, 3},
                                            {QStringLiteral("none"), 389, 0, 0}};
    std::map<QString, int> firsts;
    constexpr int Draws = 4000;
    for (int draw = 0; draw < Draws; ++draw) {
        const std::vector<SrvRecord> ordered = OrderSrvRecords(records, random);
        ASSERT_EQ(ordered.size(), records.size());
        // backup's priority 10 puts it last in every draw.
        EXPECT_EQ(ordered.back().target, QStringLiteral("backup"));
        ++firsts[ordered.front().target];
    }
    // Chances 1/4 : 3/4 between the weighted ones; weight 0 only when the
    // random pick is exactly 0 (1 in 5 here).
    EXPECT_NEAR(firsts[QStringLiteral("heavy")] / double(Draws), 0.6, 0.04);
    // Of the remaining 0.8, weights 1:3 give light 0.2 and heavy 0.6.
    EXPECT_NEAR(firsts[QStringLiteral("light")] / double(Draws), 0.2, 0.04);
    EXPECT_NEAR(firsts[QStringLiteral("none")] / double(Draws), 0.2, 0.04);
}
