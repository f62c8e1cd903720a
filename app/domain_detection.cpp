/*
 * Finds the logged-on user's name from the default Kerberos credential cache. When there is none,
 * it falls back to the host's DNS domain and the USER variable. It also splits the domain off such
 * a name.
 */
#include "app/domain_detection.h"

#include <QHostInfo>
#include <cstdlib>
#include <krb5.h>

QString KerberosUserName() {
    krb5_context context = nullptr;
    if (krb5_init_context(&context) != 0) {
        return {};
    }
    QString name;
    krb5_ccache cache = nullptr;
    krb5_principal principal = nullptr;
    // Any failed step leaves the name empty. Each object obtained is freed before returning.
    if (krb5_cc_default(context, &cache) == 0 &&
        krb5_cc_get_principal(context, cache, &principal) == 0) {
        const krb5_data* realm = krb5_princ_realm(context, principal);
        char* unparsed = nullptr;
        if (krb5_unparse_name_flags(context, principal, KRB5_PRINCIPAL_UNPARSE_NO_REALM,
                                    &unparsed) == 0) {
            // The realm is joined to the name printed without its realm: realm CORP.LOCAL and
            // principal admin give CORP.LOCAL\admin.
            name = QString::fromUtf8(realm->data, realm->length) + QLatin1Char('\\') +
                   QString::fromUtf8(unparsed);
            krb5_free_unparsed_name(context, unparsed);
        }
        krb5_free_principal(context, principal);
    }
    if (cache != nullptr) {
        krb5_cc_close(context, cache);
    }
    krb5_free_context(context);
    return name;
}

QString LoggedOnUserName() {
    QString kerberos = KerberosUserName();
    if (!kerberos.isEmpty()) {
        return kerberos;
    }
    const QString domain = QHostInfo::localDomainName();
    const QString login = QString::fromLocal8Bit(std::getenv("USER"));
    // Without a DNS domain the bare login is returned, and DomainOfUserName turns that into an
    // empty domain.
    return domain.isEmpty() ? login : domain + QLatin1Char('\\') + login;
}

QString DomainOfUserName(const QString& userName) {
    const qsizetype slash = userName.indexOf(QLatin1Char('\\'));
    // Only the first backslash counts: A\b\c gives A, and a name with no backslash gives an empty
    // string.
    return slash < 0 ? QString() : userName.left(slash);
}
