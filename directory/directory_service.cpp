#include "directory/directory_service.h"

#include "directory/directory_error.h"
#include "directory/domain_dn.h"
#include "directory/ldap_connection.h"

#include <ldap.h>

namespace {

const QString BadPathText = QStringLiteral("An invalid directory pathname was passed");
const QString NoInterfaceText = QStringLiteral("No such interface supported");

// The URI set in ldap.conf or LDAPURI. When nothing is configured libldap
// answers with its built-in localhost, which is never a domain controller.
QString configuredLibldapUri() {
    char* uri = nullptr;
    if (ldap_get_option(nullptr, LDAP_OPT_URI, &uri) != LDAP_OPT_SUCCESS || uri == nullptr) {
        return {};
    }
    const QString text = QString::fromUtf8(uri).trimmed();
    ldap_memfree(uri);
    LDAPURLDesc* parsed = nullptr;
    if (ldap_url_parse(text.toUtf8().constData(), &parsed) != LDAP_URL_SUCCESS) {
        return {};
    }
    const QString host = QString::fromUtf8(parsed->lud_host);
    ldap_free_urldesc(parsed);
    return host.isEmpty() || host == QStringLiteral("localhost") ? QString() : text;
}

QString uriForHost(const QString& server) {
    const QString port = server.section(QLatin1Char(':'), 1);
    const bool tlsPort = port == QStringLiteral("636") || port == QStringLiteral("3269");
    return (tlsPort ? QStringLiteral("ldaps://") : QStringLiteral("ldap://")) + server;
}

bool hasClass(const QList<QByteArray>& classes, const char* wanted) {
    for (const QByteArray& objectClass : classes) {
        if (objectClass.compare(wanted, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

void checkInterface(const QList<QByteArray>& classes, ObjectInterface expected) {
    const bool fits = expected == ObjectInterface::Container ||
                      (expected == ObjectInterface::User && hasClass(classes, "user")) ||
                      (expected == ObjectInterface::Group && hasClass(classes, "group"));
    if (!fits) {
        throw DirectoryError(NoInterfaceText);
    }
}

} // namespace

DirectoryService::DirectoryService(DirectorySettings settings) : settings_(std::move(settings)) {}

DirectoryService::~DirectoryService() = default;

QString DirectoryService::serverUriFor(const AdsPath& path) const {
    if (!path.server.isEmpty()) {
        return uriForHost(path.server);
    }
    if (!settings_.defaultServer.isEmpty()) {
        return settings_.defaultServer;
    }
    if (const QString configured = configuredLibldapUri(); !configured.isEmpty()) {
        return configured;
    }
    const QString domain = DnsNameOfDn(path.dn);
    return domain.isEmpty() ? QString() : QStringLiteral("ldap://") + domain;
}

LdapConnection& DirectoryService::connectionFor(const QString& uri) {
    auto& connection = connections_[uri];
    if (!connection) {
        connection = std::make_unique<LdapConnection>(uri, settings_);
    }
    return *connection;
}

std::vector<LdapEntry> DirectoryService::searchSubtree(const QString& path,
                                                       const QByteArray& filter,
                                                       const QList<QByteArray>& attributes) {
    constexpr int PageSize = 1000;
    const auto parsed = ParseAdsPath(path);
    const QString uri = parsed ? serverUriFor(*parsed) : QString();
    if (uri.isEmpty()) {
        throw DirectoryError(BadPathText);
    }
    return connectionFor(uri).searchSubtree(parsed->dn, filter, attributes, PageSize);
}

DirectoryObject DirectoryService::bindByMoniker(const QString& path, ObjectInterface expected) {
    auto parsed = ParseAdsPath(path);
    if (!parsed) {
        throw DirectoryError(BadPathText);
    }
    const QString uri = serverUriFor(*parsed);
    if (uri.isEmpty()) {
        throw DirectoryError(BadPathText);
    }
    LdapConnection& connection = connectionFor(uri);
    const QByteArray objectClass = QByteArrayLiteral("objectClass");
    const LdapEntry entry = connection.readEntry(parsed->dn, {objectClass});
    const QList<QByteArray> classes = entry.values(objectClass);
    checkInterface(classes, expected);
    return DirectoryObject::bound(connection, std::move(*parsed), classes);
}

DirectoryObject DirectoryService::bindByPath(const QString& path, ObjectInterface expected) {
    try {
        return bindByMoniker(path, expected);
    } catch (const DirectoryError& error) {
        return DirectoryObject::unbound(path, error.message());
    }
}
