#pragma once

#include <QString>

// The logged-on user as "DOMAIN\user": the realm and name of the default
// principal of the Kerberos ticket cache when there is one, else the host's
// DNS domain and the login name.
QString LoggedOnUserName();

// "REALM\user" of the default principal of the user's Kerberos ticket
// cache; empty when there is no ticket.
QString KerberosUserName();

// The domain detection: the text before the first "\" of the user name
// (empty when there is none).
QString DomainOfUserName(const QString& userName);
