#include "directory/server_candidates.h"

#include "directory/domain_dn.h"

#include <QRandomGenerator>
#include <ldap.h>

QString SystemServerLookup::ldapConfUri() const {
    // When nothing is configured libldap answers with its built-in
    // localhost, which is never a domain controller.
    char* uri = nullptr;
    if (ldap_get_option(nullptr, LDAP_OPT_URI, &uri) != LDAP_OPT_SUCCESS || uri == nullptr) {
        return {};
    }
    const QString text = QString::fromUtf8(uri).trimmed();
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
    return OrderSrvRecords(LookupSrvRecords(name, timeout_), [](quint32 bound) {
        return QRandomGenerator::global()->bounded(bound);
    });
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
    return path.server.isEmpty() ||
           path.server.compare(DomainOfPath(path), Qt::CaseInsensitive) == 0;
}

namespace {

constexpr quint16 LdapPort = 389;

std::vector<ServerCandidate> controllersInDns(const QString& domain, const ServerLookup& lookup) {
    // Every AD controller registers the first name; the second also lists
    // plain LDAP servers of the domain, for domains that lack the first.
    const QString names[] = {QStringLiteral("_ldap._tcp.dc._msdcs.") + domain,
                             QStringLiteral("_ldap._tcp.") + domain};
    for (const QString& name : names) {
        std::vector<ServerCandidate> candidates;
        for (const SrvRecord& record : lookup.srvRecords(name)) {
            // By the host's own name, so that Kerberos asks for ldap/<host>
            // and the certificate's name matches.
            const QString host =
                record.port == LdapPort || record.port == 0
                    ? record.target
                    : record.target + QLatin1Char(':') + QString::number(record.port);
            candidates.push_back({UriForHost(host), ServerSource::DnsSrv, name});
        }
        if (!candidates.empty()) {
            return candidates;
        }
    }
    return {};
}

} // namespace

std::vector<ServerCandidate> ServerCandidatesFor(const AdsPath& path,
                                                 const DirectorySettings& settings,
                                                 const ServerLookup& lookup) {
    if (!IsServerless(path)) {
        return {{UriForHost(path.server), ServerSource::PathHost, {}}};
    }
    if (!settings.defaultServer.isEmpty()) {
        return {{settings.defaultServer, settings.defaultServerSource, {}}};
    }
    if (const QString configured = lookup.ldapConfUri(); !configured.isEmpty()) {
        return {{configured, ServerSource::LdapConf, {}}};
    }
    const QString domain = DomainOfPath(path);
    if (domain.isEmpty()) {
        return {};
    }
    if (auto controllers = controllersInDns(domain, lookup); !controllers.empty()) {
        return controllers;
    }
    return {{QStringLiteral("ldap://") + domain, ServerSource::DomainName, {}}};
}
