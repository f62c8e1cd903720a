#include "directory/ldap_bind.h"

#include "directory/ldap_options.h"

#include <cstring>
#include <ldap.h>
#include <sasl/sasl.h>

namespace {

// GSSAPI asks for nothing a user must type; the ticket cache answers it all.
int answerSaslPrompts(LDAP*, unsigned, void*, void* prompts) {
    for (auto* prompt = static_cast<sasl_interact_t*>(prompts); prompt->id != SASL_CB_LIST_END;
         ++prompt) {
        const char* answer = prompt->defresult ? prompt->defresult : "";
        prompt->result = answer;
        prompt->len = static_cast<unsigned>(std::strlen(answer));
    }
    return LDAP_SUCCESS;
}

} // namespace

int BindKerberos(LDAP* handle, bool overTls) {
    // The host as given: canonicalising it through reverse DNS would name
    // a service no controller registers.
    SetLdapOption(handle, LDAP_OPT_X_SASL_NOCANON, LDAP_OPT_ON, "SASL_NOCANON");
    // AD refuses a second security layer inside TLS, which already encrypts;
    // without TLS the layer must seal, or the bind does not happen.
    const char* properties = overTls ? "maxssf=0" : "minssf=56";
    SetLdapOption(handle, LDAP_OPT_X_SASL_SECPROPS, properties, "SASL_SECPROPS");
    const int bindings =
        overTls ? LDAP_OPT_X_SASL_CBINDING_TLS_ENDPOINT : LDAP_OPT_X_SASL_CBINDING_NONE;
    SetLdapOption(handle, LDAP_OPT_X_SASL_CBINDING, &bindings, "SASL_CBINDING");
    return ldap_sasl_interactive_bind_s(handle, nullptr, "GSSAPI", nullptr, nullptr,
                                        LDAP_SASL_QUIET, answerSaslPrompts, nullptr);
}

int BindSimple(LDAP* handle, const QString& user, const QString& password) {
    const QByteArray name = user.toUtf8();
    QByteArray secret = password.toUtf8();
    berval credentials{static_cast<ber_len_t>(secret.size()), secret.data()};
    const int bound = ldap_sasl_bind_s(handle, name.constData(), LDAP_SASL_SIMPLE, &credentials,
                                       nullptr, nullptr, nullptr);
    secret.fill('\0');
    return bound;
}

QString SaslIdentity(LDAP* handle) {
    char* name = nullptr;
    if (ldap_get_option(handle, LDAP_OPT_X_SASL_USERNAME, &name) != LDAP_OPT_SUCCESS ||
        name == nullptr) {
        return {};
    }
    QString identity = QString::fromUtf8(name);
    ldap_memfree(name);
    return identity;
}
