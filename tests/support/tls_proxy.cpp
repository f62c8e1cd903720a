/*
 * Runs a TLS-terminating proxy in front of one controller on a loopback port. openssl makes a
 * one-day CA and a certificate for the host signed by it; socat then serves that certificate and
 * forwards each connection over a new TLS link to the controller. On the first failing step the
 * constructor stops, leaving the reason in failure_ and port_ at whatever it held. The destructor
 * kills socat.
 */
#include "tests/support/tls_proxy.h"

#include <QFile>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    return address;
}

// A port on loopback that nothing listens on now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A completed connect means something is listening on the port.
bool answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

TlsTerminatingProxy::TlsTerminatingProxy(const QString& host, int controllerPort) : host_(host) {
    const auto file = [this](const char* name) {
        return folder_.filePath(QString::fromUtf8(name));
    };
    // The certificate names the host both in its subject CN and, through the extensions file, in
    // subjectAltName, so a check of the name alone would accept it; only the CA that signed it is
    // foreign.
    const QString subject = QStringLiteral("/CN=") + host;
    if (!run(QStringLiteral("openssl"),
             {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
              "/CN=Inspecting proxy CA", "-keyout", file("ca.key"), "-out", file("ca.pem")}) ||
        !run(QStringLiteral("openssl"),
             {"req", "-newkey", "rsa:2048", "-nodes", "-subj", subject, "-keyout",
              file("proxy.key"), "-out", file("proxy.csr")})) {
        return;
    }
    // The -extfile option of the signing step reads the subjectAltName from this file.
    QFile extensions(file("extensions"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=DNS:" + host.toUtf8() + "\n") < 0) {
        failure_ = QStringLiteral("cannot write ") + extensions.fileName();
        return;
    }
    extensions.close();
    if (!run(QStringLiteral("openssl"),
             {"x509", "-req", "-in", file("proxy.csr"), "-CA", file("ca.pem"), "-CAkey",
              file("ca.key"), "-CAcreateserial", "-days", "1", "-extfile", file("extensions"),
              "-out", file("proxy.pem")})) {
        return;
    }
    // Picked before socat starts, because socat's listen address needs a fixed port number.
    port_ = freePort();
    // The proxy's own connection to the controller does not check it: the
    // test is about what the workstation sees.
    socat_.start(QStringLiteral("socat"),
                 {QStringLiteral("openssl-listen:%1,bind=127.0.0.1,reuseaddr,fork,cert=%2,key=%3,"
                                 "verify=0")
                      .arg(port_)
                      .arg(file("proxy.pem"), file("proxy.key")),
                  QStringLiteral("openssl-connect:%1:%2,verify=0").arg(host).arg(controllerPort)});
    // Polls up to 50 times, 100 ms apart (about five seconds), for socat to start listening; with
    // fork, socat serves each connection in a child of its own.
    for (int tries = 0; tries < 50 && !answers(port_); ++tries) {
        QThread::msleep(100);
    }
    if (!answers(port_)) {
        failure_ = QStringLiteral("socat did not listen: ") +
                   QString::fromUtf8(socat_.readAllStandardError());
    }
}

// Kills socat, then waits up to 2 s for it to exit.
TlsTerminatingProxy::~TlsTerminatingProxy() {
    socat_.kill();
    socat_.waitForFinished(2000);
}

QString TlsTerminatingProxy::uri() const {
    return QStringLiteral("ldaps://%1:%2").arg(host_).arg(port_);
}

// Allows 30 s; a timeout, a crash or a nonzero exit stores the program's standard error in
// failure_ and returns false.
bool TlsTerminatingProxy::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        failure_ = program + QStringLiteral(" failed: ") +
                   QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    return true;
}
