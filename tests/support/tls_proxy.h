#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A TLS-terminating proxy on loopback in front of a controller's LDAPS
// port, as an inspecting firewall would stand between a workstation and its
// controller: it presents a certificate of its own for `host`, signed by a
// CA of its own that a test may trust, and opens a TLS connection of its
// own to the controller. Needs socat and openssl.
class TlsTerminatingProxy {
public:
    TlsTerminatingProxy(const QString& host, int controllerPort);
    TlsTerminatingProxy(const TlsTerminatingProxy&) = delete;
    TlsTerminatingProxy& operator=(const TlsTerminatingProxy&) = delete;
    ~TlsTerminatingProxy();

    // ldaps://host:port of the proxy.
    QString uri() const;
    // The proxy's CA certificate, which a test trusts to reach it.
    QString caCertificate() const { return folder_.filePath(QStringLiteral("ca.pem")); }
    // Empty when the proxy runs; else what went wrong.
    QString failure() const { return failure_; }

private:
    bool run(const QString& program, const QStringList& arguments);

    QTemporaryDir folder_;
    QProcess socat_;
    QString host_;
    int port_ = 0;
    QString failure_;
};
