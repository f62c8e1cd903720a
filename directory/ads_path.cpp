#include "directory/ads_path.h"

namespace {
const QString Prefix = QStringLiteral("LDAP://");
}

QString AdsPath::toString() const {
    return server.isEmpty() ? Prefix + dn : Prefix + server + QLatin1Char('/') + dn;
}

std::optional<AdsPath> ParseAdsPath(const QString& path) {
    if (!path.startsWith(Prefix)) {
        return std::nullopt;
    }
    const QString rest = path.mid(Prefix.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash > 0) {
        const QString head = rest.left(slash);
        if (!head.contains(QLatin1Char('=')) && !head.contains(QLatin1Char(','))) {
            return AdsPath{head, rest.mid(slash + 1)};
        }
    }
    return AdsPath{QString(), rest};
}
