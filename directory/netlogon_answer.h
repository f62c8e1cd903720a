#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// A controller's answer to an LDAP ping (its NETLOGON_SAM_LOGON_RESPONSE_EX):
// who it is, and which site it and the asking workstation are in.
struct NetlogonAnswer {
    quint32 flags = 0;
    QString forest;
    QString domain;
    QString host;       // the controller's DNS name
    QString dcSite;     // the controller's own site
    QString clientSite; // the site whose subnets hold the asking address; may be empty

    // The controller says it is in the asking workstation's site.
    bool closest() const { return (flags & 0x80) != 0; }
};

// Reads the Netlogon value of a ping's answer; none when it is not the
// extended form or is damaged (every name bounded, compression loops refused).
std::optional<NetlogonAnswer> ParseNetlogonAnswer(QByteArrayView data);
