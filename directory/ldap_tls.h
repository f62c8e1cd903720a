#pragma once

#include <QString>

struct ldap;

// Gives a connection a TLS context of its own that always verifies the
// server's certificate and its name, whatever ldap.conf or the environment
// say (TLS_REQCERT never is not honoured), trusting `caCertificateFile` or,
// when that is empty, the CA that libldap is configured with. Raises
// DirectoryError when libldap refuses any of it.
void ApplyTlsPolicy(ldap* handle, const QString& caCertificateFile);
