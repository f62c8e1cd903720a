#pragma once

#include "directory/ads_path.h"
#include "directory/directory_settings.h"
#include "directory/srv_records.h"

#include <QString>
#include <vector>

// One server a path may go to, and how it was found.
struct ServerCandidate {
    QString uri;
    ServerSource source = ServerSource::PathHost;
    QString detail; // for DNS SRV: the record name that listed it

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
};

// The lookup through libldap's configuration and the system's resolver.
class SystemServerLookup : public ServerLookup {
public:
    explicit SystemServerLookup(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    QString ldapConfUri() const override;
    std::vector<SrvRecord> srvRecords(const QString& name) const override;

private:
    std::chrono::milliseconds timeout_;
};

// The domain whose controllers serve `path`: the DNS name of its DN's
// domain components. A path whose host is that name is the serverless form.
QString DomainOfPath(const AdsPath& path);
bool IsServerless(const AdsPath& path);

// The servers to try for `path`, in order: its own host; else the configured
// server; else ldap.conf's; else the domain's controllers from the DNS SRV
// records _ldap._tcp.dc._msdcs.<domain>, then _ldap._tcp.<domain>; else the
// domain's own name. Empty when the path names neither host nor domain.
std::vector<ServerCandidate> ServerCandidatesFor(const AdsPath& path,
                                                 const DirectorySettings& settings,
                                                 const ServerLookup& lookup);

// "ldaps://" for the TLS ports (636, 3269), else "ldap://", before "host[:port]".
QString UriForHost(const QString& hostAndPort);
