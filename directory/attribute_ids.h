#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class LdapConnection;

// The attribute IDs (ATTRTYP) of the attributes named, by lower-case
// lDAPDisplayName, as the domain's schema gives them: msDS-IntId where the
// attribute has one, else from its OID by the prefix table every domain
// starts with. A name the schema does not know, or whose OID lies outside
// that table, is left out. Raises DirectoryError.
std::map<QString, quint32> ReadAttributeIds(LdapConnection& connection, const QStringList& names);

// The lDAPDisplayNames of the attribute IDs, as the schema gives them; an ID
// the schema does not know is left out. Raises DirectoryError.
std::map<quint32, QString> ReadAttributeNames(LdapConnection& connection,
                                              const std::vector<quint32>& attids);
