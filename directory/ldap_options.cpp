/*
 * Sets one libldap option, throwing a DirectoryError that names the option whenever libldap
 * reports anything but success.
 */
#include "directory/ldap_options.h"

#include "directory/directory_error.h"

#include <ldap.h>

void SetLdapOption(LDAP* handle, int option, const void* value, const char* name) {
    if (ldap_set_option(handle, option, value) != LDAP_OPT_SUCCESS) {
        throw DirectoryError(
            QStringLiteral("Не удалось настроить соединение LDAP: библиотека не приняла %1")
                .arg(QString::fromLatin1(name)));
    }
}
