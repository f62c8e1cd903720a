#pragma once

#include <QString>

// The domain's distinguished name from its dotted DNS name:
// "corp.local" gives "DC=corp,DC=local"; an empty name gives "DC=".
QString DomainDn(const QString& domainName);

// The dotted DNS name from the "DC=" components of a distinguished name
// ("CN=x,DC=corp,DC=local" gives "corp.local"); empty when there are none.
QString DnsNameOfDn(const QString& dn);
