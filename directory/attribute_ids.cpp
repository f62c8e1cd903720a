/*
 * Translates between attribute names and attribute IDs by searching the schema container named by
 * the root entry's schemaNamingContext. Both directions prefer msDS-IntId and fall back to
 * converting attributeID with AttidOfOid or OidOfAttid. ReadAttributeNames joins both kinds of ID
 * into one OR filter, so a single paged search answers all of them.
 */
#include "directory/attribute_ids.h"

#include "directory/ldap_connection.h"
#include "directory/ldap_filter.h"
#include "directory/replication_metadata.h"

#include <algorithm>

namespace {

// The schema's attributes that `filter` matches.
std::vector<LdapEntry> searchSchema(LdapConnection& connection, const QByteArray& filter) {
    // readEntry with an empty DN reads the root entry. If schemaNamingContext is absent, value(0)
    // gives an empty base.
    const QString schema =
        QString::fromUtf8(connection.readEntry(QString(), {"schemaNamingContext"})
                              .values("schemaNamingContext")
                              .value(0));
    constexpr int PageSize = 1000;
    return connection.searchSubtree(schema, filter,
                                    {"lDAPDisplayName", "attributeID", "msDS-IntId"}, PageSize);
}

} // namespace

std::map<QString, quint32> ReadAttributeIds(LdapConnection& connection, const QStringList& names) {
    std::map<QString, quint32> ids;
    if (names.isEmpty()) {
        return ids;
    }
    for (const LdapEntry& entry : searchSchema(connection, AnyOfFilter("lDAPDisplayName", names))) {
        // The key is lower-cased whatever case the schema uses, so callers look names up in lower
        // case.
        const QString name = QString::fromUtf8(entry.values("lDAPDisplayName").value(0)).toLower();
        const QByteArray intId = entry.values("msDS-IntId").value(0);
        if (!intId.isEmpty()) {
            // toLongLong reads the signed decimal that LDAP shows, and the cast wraps it back:
            // -2147483647 becomes 0x80000001.
            ids[name] = quint32(intId.toLongLong());
        } else if (const std::optional<quint32> attid =
                       AttidOfOid(QString::fromUtf8(entry.values("attributeID").value(0)))) {
            ids[name] = *attid;
        }
    }
    return ids;
}

std::map<quint32, QString> ReadAttributeNames(LdapConnection& connection,
                                              const std::vector<quint32>& attids) {
    // IDs from the table name their OID; the others are an attribute's
    // msDS-IntId, which LDAP shows as a signed number.
    QStringList oids;
    QStringList intIds;
    for (const quint32 attid : attids) {
        if (const std::optional<QString> oid = OidOfAttid(attid)) {
            oids << *oid;
        } else {
            // The cast to qint32 gives that signed form, so 0x80000001 is searched for as
            // -2147483647.
            intIds << QString::number(qint32(attid));
        }
    }
    std::map<quint32, QString> names;
    if (oids.isEmpty() && intIds.isEmpty()) {
        return names;
    }
    // Both AnyOfFilter results go under one OR, so a single search covers the OIDs and the
    // msDS-IntIds.
    QByteArray filter = "(|";
    if (!oids.isEmpty()) {
        filter += AnyOfFilter("attributeID", oids);
    }
    if (!intIds.isEmpty()) {
        filter += AnyOfFilter("msDS-IntId", intIds);
    }
    filter += ')';
    for (const LdapEntry& entry : searchSchema(connection, filter)) {
        const QString name = QString::fromUtf8(entry.values("lDAPDisplayName").value(0));
        const QByteArray intId = entry.values("msDS-IntId").value(0);
        const std::optional<quint32> attid =
            intId.isEmpty() ? AttidOfOid(QString::fromUtf8(entry.values("attributeID").value(0)))
                            : std::optional<quint32>(quint32(intId.toLongLong()));
        // An entry's ID is derived the same way as in ReadAttributeIds. If it was not asked for,
        // the entry is dropped: for example, one matched by OID that also has an msDS-IntId.
        if (attid && std::find(attids.begin(), attids.end(), *attid) != attids.end()) {
            names[*attid] = name;
        }
    }
    return names;
}
