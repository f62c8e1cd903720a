#pragma once

#include <QString>

struct ldap;

// The ways Kestrane authenticates on an open connection. Each returns
// libldap's result code; the connection turns failures into messages.

// Kerberos (SASL GSSAPI) with the user's ticket cache, naming the service by
// the host name as given. Over TLS it asks for no SASL layer and carries TLS
// channel bindings (tls-endpoint), as AD with channel binding enforcement
// demands; without TLS the SASL layer must seal. Raises DirectoryError when
// libldap refuses those settings.
int BindKerberos(ldap* handle, bool overTls);

// A simple bind; the caller makes sure the connection is encrypted first.
int BindSimple(ldap* handle, const QString& user, const QString& password);

// The Kerberos principal that a SASL bind authenticated as; empty if unknown.
QString SaslIdentity(ldap* handle);
