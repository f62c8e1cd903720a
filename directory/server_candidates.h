#pragma once

#include "directory/ads_path.h"
#include "directory/directory_settings.h"
#include "directory/netlogon_answer.h"
#include "directory/srv_records.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// One server a path may go to, and how it was found.
struct ServerCandidate {
    QString uri;
    ServerSource source = ServerSource::PathHost;
    QString detail; // for DNS SRV: the record name that listed it
    // For controllers found in DNS: this workstation's site, as the
    // controller `siteFrom` answered an LDAP ping (empty: none answered or
    // no site holds the workstation's address).
    QString site;
    QString siteFrom;
    QDateTime foundAt; // when a remembered controller was found

    bool operator==(const ServerCandidate&) const = default;
};

// What the machine says about servers: libldap's configuration and DNS.
class ServerLookup {
public:
    virtual ~ServerLookup() = default;
    // ldap.conf's URI (or LDAPURI); empty when none names a real host.
    virtual QString ldapConfUri() const = 0;
    // The SRV records of a name, in the order to try them.
    virtual std::vector<SrvRecord> srvRecords(const QString& name) const = 0;
    // A controller's answer to an LDAP ping for `domain`; none when silent.
    virtual std::optional<NetlogonAnswer> ping(const QString& host,
                                               const QString& domain) const = 0;
};

// The lookup through libldap's configuration and the system's resolver.
class SystemServerLookup : public ServerLookup {
public:
    explicit SystemServerLookup(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    QString ldapConfUri() const override;
    std::vector<SrvRecord> srvRecords(const QString& name) const override;
    std::optional<NetlogonAnswer> ping(const QString& host, const QString& domain) const override;

private:
    std::chrono::milliseconds timeout_;
};

// The domain whose controllers serve `path`: the DNS name of its DN's
// domain components. A path whose host is that name is the serverless form.
QString DomainOfPath(const AdsPath& path);
bool IsServerless(const AdsPath& path);

// The server that something names for `path`: its own host; else the
// configured server; else ldap.conf's. None when the domain's controllers
// are to be found.
std::optional<ServerCandidate>
NamedServerFor(const AdsPath& path, const DirectorySettings& settings, const ServerLookup& lookup);

// The domain's controllers, as the Windows DC locator finds them: the DNS
// SRV records _ldap._tcp.dc._msdcs.<domain>; an LDAP ping to the first of
// them that answers tells this workstation's site, whose controllers
// (_ldap._tcp.<site>._sites.dc._msdcs.<domain>) come first, then the others.
// Each group in the records' order. Without such records, those of
// _ldap._tcp.<domain>; without those, the domain's own name.
std::vector<ServerCandidate> ControllersOfDomain(const QString& domain, const ServerLookup& lookup);

// The servers to try for `path`, in order: the named one, else the domain's
// controllers. Empty when the path names neither host nor domain.
std::vector<ServerCandidate> ServerCandidatesFor(const AdsPath& path,
                                                 const DirectorySettings& settings,
                                                 const ServerLookup& lookup);

// "ldaps://" for the TLS ports (636, 3269), else "ldap://", before "host[:port]".
QString UriForHost(const QString& hostAndPort);
