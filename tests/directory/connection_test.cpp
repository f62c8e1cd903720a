#include "directory/directory_error.h"
#include "tests/support/sandbox_domain.h"
#include "tests/support/silent_server.h"
#include "tests/support/tls_proxy.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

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

} // namespace

TEST_F(ConnectionTest, EveryAuthenticationOverAnEncryptedConnection) {
    const QString ldap = QStringLiteral("ldap://") + sandbox->host;
    struct Case {
        const char* name;
        QString uri;
        DirectorySettings settings;
        QString connectedTo;
        Transport transport;
        QString identity;
    };
    // Kerberos over LDAPS carries the TLS channel's bindings, which the
    // controller demands.
    const Case cases[] = {
        {"Kerberos over LDAPS", sandbox->uri, sandbox->kerberosSettings(), sandbox->uri,
         Transport::Ldaps, sandbox->adminUser},
        {"Kerberos sealed", ldap, sandbox->kerberosSettings(), ldap, Transport::KerberosSealing,
         sandbox->adminUser},
        {"simple over LDAPS", sandbox->uri, sandbox->simpleSettings(), sandbox->uri,
         Transport::Ldaps, sandbox->adminUser},
        {"simple after StartTLS", ldap, sandbox->simpleSettings(), ldap, Transport::StartTls,
         sandbox->adminUser},
    };
    for (const Case& c : cases) {
        LdapConnection connection(c.uri, c.settings);
        EXPECT_NO_THROW(connection.readEntry(sandbox->baseDn, {"objectClass"})) << c.name;
        EXPECT_EQ(connection.facts().uri, c.connectedTo) << c.name;
        EXPECT_EQ(connection.facts().transport, c.transport) << c.name;
        EXPECT_EQ(connection.facts().identity.toLower(), c.identity.toLower()) << c.name;
    }
}

TEST_F(ConnectionTest, SimpleBindIsNeverSentWithoutTls) {
    // StartTLS to the controller by its address cannot verify the certificate,
    // which names the host; the password must then stay unsent, not go in clear.
    const QString message =
        readRootWith(QStringLiteral("ldap://127.0.0.1"), sandbox->simpleSettings());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Сервер не работает")) &&
                message.contains(QStringLiteral("StartTLS")))
        << message.toStdString();
}

TEST_F(ConnectionTest, RefusedBindsSayWhy) {
    DirectorySettings wrongPassword = sandbox->simpleSettings();
    wrongPassword.password = QStringLiteral("not-the-password");
    EXPECT_EQ(readRootWith(sandbox->uri, wrongPassword),
              QStringLiteral("Неверное имя пользователя или пароль"));

    DirectorySettings noPassword = sandbox->simpleSettings();
    noPassword.password.clear();
    EXPECT_FALSE(readRootWith(sandbox->uri, noPassword).isEmpty());
}

// Something that terminates TLS between workstation and controller, with a
// certificate the workstation trusts, breaks Kerberos's binding to the
// channel: the controller refuses it, and the message says why.
TEST_F(ConnectionTest, ABindingRefusedBehindATlsTerminatingProxySaysSo) {
    const TlsTerminatingProxy proxy(sandbox->host, 636);
    ASSERT_TRUE(proxy.failure().isEmpty()) << proxy.failure().toStdString();
    DirectorySettings trustingProxy = sandbox->kerberosSettings();
    trustingProxy.caCertificateFile = proxy.caCertificate();
    const QString message = readRootWith(proxy.uri(), trustingProxy);
    EXPECT_TRUE(message.contains(QStringLiteral("привязку Kerberos к каналу TLS")) &&
                message.contains(QStringLiteral("посредник")))
        << message.toStdString();
}

TEST_F(ConnectionTest, CertificateThatDoesNotVerifyIsRefused) {
    // The system's public CAs never signed the sandbox's certificate.
    DirectorySettings foreignCa = sandbox->kerberosSettings();
    foreignCa.caCertificateFile = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    const QString untrusted = readRootWith(sandbox->uri, foreignCa);
    EXPECT_TRUE(untrusted.startsWith(QStringLiteral("Сервер не работает")))
        << untrusted.toStdString();
    EXPECT_TRUE(untrusted.contains(QStringLiteral("сертификат"))) << untrusted.toStdString();
    // A CA file that cannot be read leaves no TLS context to verify with:
    // the connection fails closed, before a byte is sent.
    DirectorySettings missingCa = sandbox->simpleSettings();
    missingCa.caCertificateFile = QStringLiteral("/nonexistent/ca.pem");
    const QString unconfigured = readRootWith(sandbox->uri, missingCa);
    EXPECT_TRUE(unconfigured.startsWith(QStringLiteral("Не удалось настроить соединение LDAP")))
        << unconfigured.toStdString();
    // The certificate names the controller's host, not its address.
    const QString byAddress =
        readRootWith(QStringLiteral("ldaps://127.0.0.1"), sandbox->simpleSettings());
    EXPECT_TRUE(byAddress.startsWith(QStringLiteral("Сервер не работает")))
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
            QStringLiteral("Операция возвращена, так как истекло время ожидания")))
            << scheme << ": " << message.toStdString();
        EXPECT_LT(clock.elapsed(), 15000) << scheme;
    }
}
