/*
 * Works out which LDAP servers to try for a path, in order. A server named by the path's own host,
 * the settings or ldap.conf wins and is tried alone. Otherwise the domain's controllers come from
 * DNS SRV records, with the workstation's site controllers first, then the plain _ldap._tcp
 * records, and finally the domain name itself. SystemServerLookup supplies the machine's answers:
 * libldap's configuration, the resolver's ordered records and a CLDAP ping with a capped wait.
 * Candidates are kept unique by URI, and every controller candidate carries the same site and
 * siteFrom.
 */
#include "directory/server_candidates.h"

#include "directory/cldap_ping.h"
#include "directory/domain_dn.h"

#include <QRandomGenerator>
#include <algorithm>
#include <ldap.h>

QString SystemServerLookup::ldapConfUri() const {
    // When nothing is configured libldap answers with its built-in
    // localhost, which is never a domain controller.
    char* uri = nullptr;
    if (ldap_get_option(nullptr, LDAP_OPT_URI, &uri) != LDAP_OPT_SUCCESS || uri == nullptr) {
        return {};
    }
    const QString text = QString::fromUtf8(uri).trimmed();
    // The text already holds its own copy, so libldap's string can be freed before parsing.
    ldap_memfree(uri);
    LDAPURLDesc* parsed = nullptr;
    if (ldap_url_parse(text.toUtf8().constData(), &parsed) != LDAP_URL_SUCCESS) {
        return {};
    }
    const QString host = QString::fromUtf8(parsed->lud_host);
    ldap_free_urldesc(parsed);
    return host.isEmpty() || host == QStringLiteral("localhost") ? QString() : text;
}

std::vector<SrvRecord> SystemServerLookup::srvRecords(const QString& name) const {
    // The records are ordered by priority and then by weighted chance, drawn from Qt's
    // process-wide generator; OrderSrvRecords passes a bound of the group's total weight plus one.
    return OrderSrvRecords(LookupSrvRecords(name, timeout_), [](quint32 bound) {
        return QRandomGenerator::global()->bounded(bound);
    });
}

std::optional<NetlogonAnswer> SystemServerLookup::ping(const QString& host,
                                                       const QString& domain) const {
    // A controller that answers at all answers at once; a silent one must
    // not hold the search for long.
    constexpr std::chrono::milliseconds Longest(2000);
    // The ping always goes to port 389, whatever port the SRV record named. For example, a 5000 ms
    // timeout waits 2000 ms per ping, while a 500 ms timeout waits 500 ms.
    return PingController(host, 389, domain, std::min(timeout_, Longest));
}

QString UriForHost(const QString& hostAndPort) {
    const QString port = hostAndPort.section(QLatin1Char(':'), 1);
    const bool tlsPort = port == QStringLiteral("636") || port == QStringLiteral("3269");
    return (tlsPort ? QStringLiteral("ldaps://") : QStringLiteral("ldap://")) + hostAndPort;
}

QString DomainOfPath(const AdsPath& path) {
    return DnsNameOfDn(path.dn);
}

bool IsServerless(const AdsPath& path) {
    // For example, the server "corp.example.com" with the DN DC=corp,DC=example,DC=com is
    // serverless, whatever the case of its letters.
    return path.server.isEmpty() ||
           path.server.compare(DomainOfPath(path), Qt::CaseInsensitive) == 0;
}

namespace {

constexpr quint16 LdapPort = 389;
// Pings to controllers that do not answer each cost a time-out.
constexpr int MostPings = 5;

ServerCandidate candidateOf(const SrvRecord& record, const QString& name) {
    // By the host's own name, so that Kerberos asks for ldap/<host> and the
    // certificate's name matches.
    const QString host = record.port == LdapPort || record.port == 0
                             ? record.target
                             : record.target + QLatin1Char(':') + QString::number(record.port);
    return {UriForHost(host), ServerSource::DnsSrv, name, {}, {}, {}};
}

// The records' controllers after `candidates`, each controller once.
void addRecords(std::vector<ServerCandidate>& candidates, const std::vector<SrvRecord>& records,
                const QString& name) {
    for (const SrvRecord& record : records) {
        ServerCandidate candidate = candidateOf(record, name);
        // URIs are compared as exact strings. A site controller that appears again in the
        // domain-wide list keeps its first entry and its site record name as detail.
        const bool listed =
            std::any_of(candidates.begin(), candidates.end(),
                        [&](const ServerCandidate& other) { return other.uri == candidate.uri; });
        if (!listed) {
            candidates.push_back(std::move(candidate));
        }
    }
}

// This workstation's site and the controller that told it: the first of the
// domain's controllers to answer an LDAP ping.
std::pair<QString, QString> siteOfWorkstation(const QString& domain,
                                              const std::vector<SrvRecord>& controllers,
                                              const ServerLookup& lookup) {
    int pings = 0;
    for (const SrvRecord& record : controllers) {
        // The fifth try is the last, even if a later controller would answer. With each ping
        // capped at two seconds, the site search waits about ten seconds at most.
        if (++pings > MostPings) {
            break;
        }
        if (const auto answer = lookup.ping(record.target, domain)) {
            // An answer with an empty clientSite still returns its host, so siteFrom is set while
            // the site stays empty.
            return {answer->clientSite, record.target};
        }
    }
    return {};
}

} // namespace

std::optional<ServerCandidate>
NamedServerFor(const AdsPath& path, const DirectorySettings& settings, const ServerLookup& lookup) {
    // A host in the path itself overrides both the settings and ldap.conf.
    if (!IsServerless(path)) {
        return ServerCandidate{UriForHost(path.server), ServerSource::PathHost, {}, {}, {}, {}};
    }
    if (!settings.defaultServer.isEmpty()) {
        // The configured default is used as a URI as it stands, with the source the settings give
        // for it.
        return ServerCandidate{
            settings.defaultServer, settings.defaultServerSource, {}, {}, {}, {}};
    }
    if (const QString configured = lookup.ldapConfUri(); !configured.isEmpty()) {
        return ServerCandidate{configured, ServerSource::LdapConf, {}, {}, {}, {}};
    }
    return std::nullopt;
}

std::vector<ServerCandidate> ControllersOfDomain(const QString& domain,
                                                 const ServerLookup& lookup) {
    const QString domainWide = QStringLiteral("_ldap._tcp.dc._msdcs.") + domain;
    const std::vector<SrvRecord> controllers = lookup.srvRecords(domainWide);
    std::vector<ServerCandidate> candidates;
    if (!controllers.empty()) {
        // The site search only runs when the domain-wide records exist, because it pings those
        // records' hosts.
        const auto [site, siteFrom] = siteOfWorkstation(domain, controllers, lookup);
        if (!site.isEmpty()) {
            const QString ofSite =
                QStringLiteral("_ldap._tcp.%1._sites.dc._msdcs.%2").arg(site, domain);
            // Site controllers are added first; the domain-wide pass then skips any URI already
            // listed, so each one keeps its site-specific position.
            addRecords(candidates, lookup.srvRecords(ofSite), ofSite);
        }
        addRecords(candidates, controllers, domainWide);
        // Every candidate gets the same values, even when both are empty.
        for (ServerCandidate& candidate : candidates) {
            candidate.site = site;
            candidate.siteFrom = siteFrom;
        }
        return candidates;
    }
    // Plain LDAP servers of a domain that lacks the controllers' records.
    const QString ldapServers = QStringLiteral("_ldap._tcp.") + domain;
    addRecords(candidates, lookup.srvRecords(ldapServers), ldapServers);
    if (candidates.empty()) {
        candidates.push_back(
            {QStringLiteral("ldap://") + domain, ServerSource::DomainName, {}, {}, {}, {}});
    }
    return candidates;
}

std::vector<ServerCandidate> ServerCandidatesFor(const AdsPath& path,
                                                 const DirectorySettings& settings,
                                                 const ServerLookup& lookup) {
    if (auto named = NamedServerFor(path, settings, lookup)) {
        // A named server is returned alone, with no DNS candidates behind it.
        return {*named};
    }
    const QString domain = DomainOfPath(path);
    // A DN without domain components gives no domain, and so no servers at all.
    if (domain.isEmpty()) {
        return {};
    }
    return ControllersOfDomain(domain, lookup);
}
