#include "directory/ldap_tls.h"

#include "directory/ldap_options.h"

#include <QByteArray>
#include <ldap.h>

namespace {

QByteArray configuredText(int option) {
    char* value = nullptr;
    if (ldap_get_option(nullptr, option, &value) != LDAP_OPT_SUCCESS || value == nullptr) {
        return {};
    }
    QByteArray text(value);
    ldap_memfree(value);
    return text;
}

void setText(LDAP* handle, int option, const QByteArray& value, const char* name) {
    if (!value.isEmpty()) {
        SetLdapOption(handle, option, value.constData(), name);
    }
}

} // namespace

void ApplyTlsPolicy(LDAP* handle, const QString& caCertificateFile) {
    // A connection's own context starts without the configured CA paths,
    // so they are carried over.
    setText(handle, LDAP_OPT_X_TLS_CACERTFILE,
            caCertificateFile.isEmpty() ? configuredText(LDAP_OPT_X_TLS_CACERTFILE)
                                        : caCertificateFile.toUtf8(),
            "TLS_CACERT");
    if (caCertificateFile.isEmpty()) {
        setText(handle, LDAP_OPT_X_TLS_CACERTDIR, configuredText(LDAP_OPT_X_TLS_CACERTDIR),
                "TLS_CACERTDIR");
    }
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    SetLdapOption(handle, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand, "TLS_REQCERT demand");
    // The context is made here, so a CA file it cannot read fails now.
    const int isServer = 0;
    SetLdapOption(handle, LDAP_OPT_X_TLS_NEWCTX, &isServer, "TLS_NEWCTX");
}
