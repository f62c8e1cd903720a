#include "directory/srv_records.h"

#include <algorithm>
#include <arpa/nameser.h>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <resolv.h>

namespace {

// A resolver state of the caller's own, so lookups on several threads never
// share one, and its time-outs follow ours rather than resolv.conf's.
class Resolver {
public:
    explicit Resolver(std::chrono::milliseconds timeout) {
        ready_ = res_ninit(&state_) == 0;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        state_.retry = 2;
        state_.retrans = static_cast<int>(std::clamp<long long>(seconds / state_.retry, 1, 5));
    }
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;
    ~Resolver() {
        if (ready_) {
            res_nclose(&state_);
        }
    }

    // The answer to an SRV query, or empty.
    std::vector<unsigned char> querySrv(const QByteArray& name) {
        std::vector<unsigned char> answer(NS_MAXMSG);
        if (!ready_) {
            return {};
        }
        const int length = res_nquery(&state_, name.constData(), ns_c_in, ns_t_srv, answer.data(),
                                      static_cast<int>(answer.size()));
        if (length <= 0) {
            return {};
        }
        answer.resize(static_cast<size_t>(std::min<int>(length, NS_MAXMSG)));
        return answer;
    }

private:
    struct __res_state state_ {};
    bool ready_ = false;
};

std::optional<SrvRecord> parseSrv(const ns_msg& message, const ns_rr& record) {
    constexpr int FixedPart = 6; // priority, weight and port, two bytes each
    if (ns_rr_type(record) != ns_t_srv || ns_rr_rdlen(record) < FixedPart) {
        return std::nullopt;
    }
    const unsigned char* data = ns_rr_rdata(record);
    SrvRecord srv;
    srv.priority = ns_get16(data);
    srv.weight = ns_get16(data + 2);
    srv.port = ns_get16(data + 4);
    char target[NS_MAXDNAME];
    if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + FixedPart, target,
                  sizeof target) < 0) {
        return std::nullopt;
    }
    srv.target = QString::fromUtf8(target);
    while (srv.target.endsWith(QLatin1Char('.'))) {
        srv.target.chop(1);
    }
    return srv;
}

} // namespace

std::vector<SrvRecord> LookupSrvRecords(const QString& name, std::chrono::milliseconds timeout) {
    Resolver resolver(timeout);
    std::vector<unsigned char> answer = resolver.querySrv(name.toUtf8());
    ns_msg message;
    if (answer.empty() ||
        ns_initparse(answer.data(), static_cast<int>(answer.size()), &message) != 0) {
        return {};
    }
    std::vector<SrvRecord> records;
    for (int index = 0; index < ns_msg_count(message, ns_s_an); ++index) {
        ns_rr record;
        if (ns_parserr(&message, ns_s_an, index, &record) != 0) {
            break;
        }
        if (auto srv = parseSrv(message, record); srv && !srv->target.isEmpty()) {
            records.push_back(std::move(*srv));
        }
    }
    return records;
}

namespace {

// Picks the records of one priority one at a time, each with a chance in
// proportion to its weight among those not yet picked.
void appendWeightedOrder(std::vector<SrvRecord> group, const RandomBelow& random,
                         std::vector<SrvRecord>& ordered) {
    // Weight-0 records first, so that they are picked only when the
    // running sum lands on them exactly, as the RFC arranges.
    std::stable_partition(group.begin(), group.end(),
                          [](const SrvRecord& record) { return record.weight == 0; });
    while (!group.empty()) {
        quint32 total = 0;
        for (const SrvRecord& record : group) {
            total += record.weight;
        }
        const quint32 pick = random(total + 1);
        quint32 running = 0;
        auto chosen = group.begin();
        for (; chosen != group.end(); ++chosen) {
            running += chosen->weight;
            if (running >= pick) {
                break;
            }
        }
        if (chosen == group.end()) {
            chosen = std::prev(group.end());
        }
        ordered.push_back(std::move(*chosen));
        group.erase(chosen);
    }
}

} // namespace

std::vector<SrvRecord> OrderSrvRecords(std::vector<SrvRecord> records, const RandomBelow& random) {
    std::map<quint16, std::vector<SrvRecord>> byPriority;
    for (SrvRecord& record : records) {
        byPriority[record.priority].push_back(std::move(record));
    }
    std::vector<SrvRecord> ordered;
    ordered.reserve(records.size());
    for (auto& [priority, group] : byPriority) {
        appendWeightedOrder(std::move(group), random, ordered);
    }
    return ordered;
}
