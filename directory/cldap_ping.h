#pragma once

#include "directory/netlogon_answer.h"

#include <QString>
#include <chrono>
#include <optional>

// An LDAP ping as the Windows DC locator sends it: a search of the root DSE
// for the Netlogon attribute over connectionless LDAP (UDP), with the
// domain's DNS name and the version of answer wanted (NtVer). The answer
// tells the controller's site and the asking workstation's. None when the
// controller does not answer within `timeout` or answers something else.
std::optional<NetlogonAnswer> PingController(const QString& host, quint16 port,
                                             const QString& domain,
                                             std::chrono::milliseconds timeout);

// The request's bytes, and the Netlogon value of an answer to it (a search
// result entry, then its end, in one datagram); for tests.
QByteArray NetlogonPingRequest(int messageId, const QString& domain);
std::optional<QByteArray> NetlogonValueOf(QByteArrayView datagram, int messageId);
