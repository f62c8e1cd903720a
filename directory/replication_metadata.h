#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <optional>

// What the directory keeps of one attribute's last change, the same on every
// controller of the domain: how often it changed, and which controller made
// the last change at which of its update numbers and when.
struct AttributeStamp {
    quint32 version = 0;
    quint64 changeTime = 0;     // seconds since 1601, as the controller stamped it
    QByteArray invocation;      // the originating controller's invocation ID, 16 bytes
    quint64 originatingUsn = 0; // that controller's update number for the change

    bool operator==(const AttributeStamp&) const = default;
};

// An object's replPropertyMetaData, by attribute ID (ATTRTYP).
using ReplicationMetadata = std::map<quint32, AttributeStamp>;

// The attribute ID of objectClass, whose stamp is the object's creation.
inline constexpr quint32 ObjectClassAttid = 0;
inline constexpr quint32 UserAccountControlAttid = 0x90008;

// Parses a replPropertyMetaData value; empty when it is not one.
ReplicationMetadata ParseReplicationMetadata(const QByteArray& blob);

// The attribute ID that an attribute with this OID has in every domain,
// by the prefix table that Active Directory starts with; none for an OID
// outside it (a schema extension's attribute, which has msDS-IntId instead).
std::optional<quint32> AttidOfOid(const QString& oid);
// The OID of an attribute ID from that table; none for one outside it.
std::optional<QString> OidOfAttid(quint32 attid);

// The versions of `metadata` as a journal keeps them: {"<attid hex>": version}.
QJsonObject VersionsToJson(const ReplicationMetadata& metadata);
std::map<quint32, quint32> VersionsFromJson(const QJsonObject& versions);

// A creation stamp as a journal keeps it, and back.
QJsonObject StampToJson(const AttributeStamp& stamp);
AttributeStamp StampFromJson(const QJsonObject& stamp);
