/*
 * Decodes replPropertyMetaData blobs into per-attribute stamps keyed by attribute ID. It maps OIDs
 * to and from IDs through a fixed prefix table, and turns versions and creation stamps into JSON
 * objects and back for a journal. The JSON keeps 64-bit numbers as decimal strings and invocation
 * IDs as hex, so they come back unchanged.
 */
#include "directory/replication_metadata.h"

#include <QStringList>
#include <QtEndian>
#include <array>

namespace {

// The blob: version (1), reserved, count, reserved, then per attribute its
// ID, version, change time, originating invocation ID, originating and local USN.
constexpr qsizetype HeaderSize = 16;
// 48 bytes per entry: 4 for the ID, 4 for the version, 8 for the time, 16 for the invocation ID
// and 8 for each USN.
constexpr qsizetype EntrySize = 48;

template <typename T> T little(const QByteArray& blob, qsizetype at) {
    return qFromLittleEndian<T>(blob.constData() + at);
}

// The prefixes that Active Directory's schema starts with, by index: an
// attribute ID is the index of its OID's prefix times 65536 plus its last arc.
constexpr std::array<const char*, 27> StandardPrefixes = {
    "2.5.4",
    "2.5.6",
    "1.2.840.113556.1.2",
    "1.2.840.113556.1.3",
    "2.16.840.1.101.2.2.1",
    "2.16.840.1.101.2.2.3",
    "2.16.840.1.101.2.1.5",
    "2.16.840.1.101.2.1.4",
    "2.5.5",
    "1.2.840.113556.1.4",
    "1.2.840.113556.1.5",
    "1.2.840.113556.1.4.260",
    "1.2.840.113556.1.5.56",
    "1.2.840.113556.1.4.262",
    "1.2.840.113556.1.5.57",
    "1.2.840.113556.1.4.263",
    "1.2.840.113556.1.5.58",
    "1.2.840.113556.1.5.73",
    "1.2.840.113556.1.4.305",
    "0.9.2342.19200300.100",
    "2.16.840.1.113730.3",
    "0.9.2342.19200300.100.1",
    "2.16.840.1.113730.3.1",
    "1.2.840.113556.1.5.7000",
    "2.5.21",
    "2.5.18",
    "2.5.20",
};

} // namespace

ReplicationMetadata ParseReplicationMetadata(const QByteArray& blob) {
    ReplicationMetadata metadata;
    // A blob shorter than the header, or of any version other than 1, gives an empty map, the same
    // as an object with no entries.
    if (blob.size() < HeaderSize || little<quint32>(blob, 0) != 1) {
        return metadata;
    }
    const quint32 count = little<quint32>(blob, 8);
    // The count is widened before it is multiplied, so a large count read from a damaged blob
    // fails this size check instead of wrapping round.
    if (blob.size() < HeaderSize + qsizetype(count) * EntrySize) {
        return metadata;
    }
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype at = HeaderSize + qsizetype(i) * EntrySize;
        // A repeated ID keeps its last entry. The local USN at offset 40 is not read, because
        // AttributeStamp has no field for it.
        metadata[little<quint32>(blob, at)] = {little<quint32>(blob, at + 4),
                                               little<quint64>(blob, at + 8), blob.mid(at + 16, 16),
                                               little<quint64>(blob, at + 32)};
    }
    return metadata;
}

std::optional<quint32> AttidOfOid(const QString& oid) {
    const qsizetype lastDot = oid.lastIndexOf(QLatin1Char('.'));
    if (lastDot <= 0) {
        return std::nullopt;
    }
    bool ok = false;
    const uint lastArc = oid.mid(lastDot + 1).toUInt(&ok);
    // An arc this large takes a prefix of its own, which only the
    // controller's prefix map knows.
    if (!ok || lastArc >= 0x4000) {
        return std::nullopt;
    }
    const QString prefix = oid.left(lastDot);
    for (std::size_t index = 0; index < StandardPrefixes.size(); ++index) {
        if (prefix == QLatin1String(StandardPrefixes[index])) {
            // Example: "1.2.840.113556.1.4.8" has the prefix at index 9 and the arc 8, which gives
            // 9 << 16 | 8 = 0x90008, the value of UserAccountControlAttid.
            return quint32(index) << 16 | lastArc;
        }
    }
    return std::nullopt;
}

std::optional<QString> OidOfAttid(quint32 attid) {
    const quint32 prefix = attid >> 16;
    // Only the high half is checked against the 27 entries; the low 16 bits are printed in decimal
    // as the last arc.
    if (prefix >= StandardPrefixes.size()) {
        return std::nullopt;
    }
    return QString::fromLatin1(StandardPrefixes[prefix]) + QLatin1Char('.') +
           QString::number(attid & 0xffff);
}

QJsonObject VersionsToJson(const ReplicationMetadata& metadata) {
    QJsonObject versions;
    for (const auto& [attid, stamp] : metadata) {
        // Keys are unpadded lowercase hex: 0x90008 gives "90008". The version is widened to qint64
        // so that a JSON number holds any quint32.
        versions[QString::number(attid, 16)] = qint64(stamp.version);
    }
    return versions;
}

std::map<quint32, quint32> VersionsFromJson(const QJsonObject& versions) {
    std::map<quint32, quint32> result;
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        bool ok = false;
        // Keys that are not hex are skipped. A value that is not a number reads as version 0.
        const quint32 attid = it.key().toUInt(&ok, 16);
        if (ok) {
            result[attid] = quint32(it.value().toInteger());
        }
    }
    return result;
}

QJsonObject StampToJson(const AttributeStamp& stamp) {
    // Time and USN are 64-bit and would lose precision as JSON doubles past 2^53, so they are
    // written as decimal strings.
    return {{"version", qint64(stamp.version)},
            {"time", QString::number(stamp.changeTime)},
            {"invocation", QString::fromLatin1(stamp.invocation.toHex())},
            {"usn", QString::number(stamp.originatingUsn)}};
}

AttributeStamp StampFromJson(const QJsonObject& stamp) {
    // A missing field comes back as 0 or as an empty invocation. fromHex gives back the 16 bytes
    // that StampToJson wrote.
    return {quint32(stamp.value(QStringLiteral("version")).toInteger()),
            stamp.value(QStringLiteral("time")).toString().toULongLong(),
            QByteArray::fromHex(stamp.value(QStringLiteral("invocation")).toString().toLatin1()),
            stamp.value(QStringLiteral("usn")).toString().toULongLong()};
}
