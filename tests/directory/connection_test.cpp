#include "directory/directory_error.h"
#include "tests/support/sandbox_domain.h"

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SandboxDomain::configured()) << "No sandbox domain: use scripts/test.";
        sandbox = &SandboxDomain::get();
    }

    // Reads the domain root over a fresh connection; the error text, or "" on success.
    QString readRootWith(const QString& uri, const DirectorySettings& settings) {
        try {
            LdapConnection connection(uri, settings);
            connection.readEntry(sandbox->baseDn, {"objectClass"});
            return {};
        } catch (const DirectoryError& error) {
            return error.message();
        }
    }

    const SandboxDomain* sandbox = nullptr;
};

// A TCP peer that takes connections and never says a word.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

TEST_F(ConnectionTest, EveryAuthenticationOverAnEncryptedConnection) {
    const QString ldap = QStringLiteral("ldap://") + sandbox->host;
    struct Case {
        const char* name;
        QString uri;
        DirectorySettings settings;
    };
    const Case cases[] = {
        {"Kerberos over LDAPS", sandbox->uri, sandbox->kerberosSettings()},
        {"Kerberos sealed", ldap, sandbox->kerberosSettings()},
        {"simple over LDAPS", sandbox->uri, sandbox->simpleSettings()},
        {"simple after StartTLS", ldap, sandbox->simpleSettings()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readRootWith(c.uri, c.settings), QString()) << c.name;
    }
}

TEST_F(ConnectionTest, RefusedBindsSayWhy) {
    DirectorySettings wrongPassword = sandbox->simpleSettings();
    wrongPassword.password = QStringLiteral("not-the-password");
    EXPECT_EQ(readRootWith(sandbox->uri, wrongPassword),
              QStringLiteral("The user name or password is incorrect"));

    DirectorySettings noPassword = sandbox->simpleSettings();
    noPassword.password.clear();
    EXPECT_FALSE(readRootWith(sandbox->uri, noPassword).isEmpty());
}

TEST_F(ConnectionTest, CertificateThatDoesNotVerifyIsRefused) {
    // The system's public CAs never signed the sandbox's certificate.
    DirectorySettings foreignCa = sandbox->kerberosSettings();
    foreignCa.caCertificateFile = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    const QString untrusted = readRootWith(sandbox->uri, foreignCa);
    EXPECT_TRUE(untrusted.startsWith(QStringLiteral("The server is not operational")))
        << untrusted.toStdString();
    EXPECT_TRUE(untrusted.contains(QStringLiteral("certificate"))) << untrusted.toStdString();
    // The certificate names the controller's host, not its address.
    const QString byAddress =
        readRootWith(QStringLiteral("ldaps://127.0.0.1"), sandbox->simpleSettings());
    EXPECT_TRUE(byAddress.startsWith(QStringLiteral("The server is not operational")))
        << byAddress.toStdString();
}

TEST_F(ConnectionTest, SilentServerEndsInATimeOutNotAHang) {
    // libldap waits for a TLS handshake without a time-out of its own, so both
    // the LDAPS handshake and the StartTLS request are checked here.
    SilentServer silent;
    DirectorySettings settings = sandbox->simpleSettings();
    settings.timeout = std::chrono::seconds(1);
    for (const char* scheme : {"ldaps", "ldap"}) {
        QElapsedTimer clock;
        clock.start();
        const QString message = readRootWith(
            QStringLiteral("%1://127.0.0.1:%2").arg(QString::fromUtf8(scheme)).arg(silent.port()),
            settings);
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("This operation returned because the timeout period expired")))
            << scheme << ": " << message.toStdString();
        EXPECT_LT(clock.elapsed(), 15000) << scheme;
    }
}
