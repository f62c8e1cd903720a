#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <vector>

// One DNS SRV record: a host that offers a service, and how much to prefer it.
struct SrvRecord {
    QString target; // host name, without the root's trailing dot
    quint16 port = 0;
    quint16 priority = 0;
    quint16 weight = 0;

    bool operator==(const SrvRecord&) const = default;
};

// The SRV records of `name` from the system's resolver; empty when there are
// none, when the name does not exist or when DNS does not answer in time.
// A lone record with the target "." says the service is not offered there.
std::vector<SrvRecord> LookupSrvRecords(const QString& name, std::chrono::milliseconds timeout);

// Returns a number in [0, bound).
using RandomBelow = std::function<quint32(quint32 bound)>;

// The order in which to try the records (RFC 2782): by ascending priority,
// and within one priority a weighted random order, in which a record of
// weight 0 comes first only by chance no better than the others.
std::vector<SrvRecord> OrderSrvRecords(std::vector<SrvRecord> records, const RandomBelow& random);
