#include "directory/attribute_ids.h"

#include "directory/ldap_connection.h"
#include "directory/ldap_filter.h"
#include "directory/replication_metadata.h"

std::map<QString, quint32> ReadAttributeIds(LdapConnection& connection, const QStringList& names) {
    std::map<QString, quint32> ids;
    if (names.isEmpty()) {
        return ids;
    }
    const QString schema = QString::fromUtf8(
        connection.readEntry(QString(), {"schemaNamingContext"}).values("schemaNamingContext").value(0));
    constexpr int PageSize = 1000;
    for (const LdapEntry& entry :
         connection.searchSubtree(schema, AnyOfFilter("lDAPDisplayName", names),
                                  {"lDAPDisplayName", "attributeID", "msDS-IntId"}, PageSize)) {
        const QString name = QString::fromUtf8(entry.values("lDAPDisplayName").value(0)).toLower();
        const QByteArray intId = entry.values("msDS-IntId").value(0);
        if (!intId.isEmpty()) {
            ids[name] = quint32(intId.toLongLong());
        } else if (const std::optional<quint32> attid =
                       AttidOfOid(QString::fromUtf8(entry.values("attributeID").value(0)))) {
            ids[name] = *attid;
        }
    }
    return ids;
}
