#pragma once

#include <QString>
#include <optional>

// An ADsPath: "LDAP://" + DN, or "LDAP://host[:port]/" + DN.
struct AdsPath {
    QString server; // "host" or "host:port"; empty means the default server
    QString dn;

    QString toString() const;
};

// Splits an ADsPath; none when the text does not start with "LDAP://".
// A DN may itself contain "/", so text before the first "/" counts as a
// server only when it holds neither "=" nor ",".
std::optional<AdsPath> ParseAdsPath(const QString& path);
