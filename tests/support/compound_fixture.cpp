/*
 * Builds minimal compound files out of 512-byte sectors: a header, one FAT sector, one directory
 * sector, then each stream's sectors one after another. WriteCompoundFile lays out the streams,
 * chains their sectors in the FAT, and links their directory entries as right siblings under a
 * root entry whose child is the first stream. BiffRecordBytes makes the type-length-data records
 * that go inside such streams.
 */
#include "tests/support/compound_fixture.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 Free = 0xFFFFFFFF;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr int SectorSize = 512;

void put16(QByteArray& out, qsizetype at, quint16 value) {
    qToLittleEndian(value, out.data() + at);
}

void put32(QByteArray& out, qsizetype at, quint32 value) {
    qToLittleEndian(value, out.data() + at);
}

// Builds a 128-byte directory entry: the name as 16-bit units from offset 0, its byte length
// counting a terminator at 0x40 ("Root Entry", 10 characters, gives 22), then type, colour, both
// siblings set to none, child, first sector and size.
QByteArray directoryEntry(const QString& name, quint8 type, quint32 child, quint32 start,
                          quint32 size) {
    QByteArray entry(128, '\0');
    for (qsizetype i = 0; i < name.size(); ++i) {
        put16(entry, i * 2, name.at(i).unicode());
    }
    put16(entry, 0x40, quint16((name.size() + 1) * 2));
    entry[0x42] = char(type);
    entry[0x43] = 1; // black
    put32(entry, 0x44, Free);
    put32(entry, 0x48, Free);
    put32(entry, 0x4C, child);
    put32(entry, 0x74, start);
    put32(entry, 0x78, size);
    return entry;
}

} // namespace

void WriteCompoundFile(const QString& path, const QString& streamName, QByteArray stream) {
    WriteCompoundFile(path, {{streamName, std::move(stream)}});
}

void WriteCompoundFile(const QString& path,
                       const std::vector<std::pair<QString, QByteArray>>& streams) {
    // Sector 0 holds the FAT, sector 1 the directory (four entries, so at
    // most three streams), the streams follow one after another.
    QByteArray data;
    // Filling with 0xFF bytes makes every unused entry read as Free; entry 0 marks sector 0 as the
    // FAT and entry 1 ends the directory's one-sector chain.
    QByteArray fat(SectorSize, '\xFF');
    put32(fat, 0, FatSector);
    put32(fat, 4, EndOfChain);
    QByteArray directory;
    // Sector numbers count from after the header, so 0 is the FAT, 1 the directory and the first
    // stream begins at 2.
    quint32 next = 2;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        QByteArray stream = streams[i].second;
        // Below 4096 bytes a stream would belong in the small-stream storage, which
        // this file has none of: it is recorded as long as its padding.
        const quint32 size = quint32(std::max<qsizetype>(stream.size(), 4096));
        // A 100-byte stream becomes 4096 bytes, or 8 sectors; a 5000-byte stream is rounded up to
        // 5120, or 10 sectors, while its recorded size stays 5000.
        stream.resize(
            std::max<qsizetype>(4096, (stream.size() + SectorSize - 1) / SectorSize * SectorSize),
            '\0');
        const quint32 sectors = quint32(stream.size() / SectorSize);
        for (quint32 s = 0; s < sectors; ++s) {
            // Each FAT entry points at the next sector of the stream, and the last ends the chain:
            // 8 sectors from 2 give entries 2 to 8 pointing at 3 to 9, with entry 9 ending the
            // chain.
            put32(fat, (next + s) * 4, s + 1 < sectors ? next + s + 1 : EndOfChain);
        }
        QByteArray entry = directoryEntry(streams[i].first, 2, Free, next, size);
        if (i + 1 < streams.size()) {
            // The root is directory entry 0 and stream i is entry i + 1, so the stream after it is
            // entry i + 2.
            put32(entry, 0x48, quint32(i + 2)); // the next stream is this one's right sibling
        }
        directory += entry;
        data += stream;
        next += sectors;
    }
    // The root entry goes first so that it is entry 0, with child 1 being the first stream.
    directory = directoryEntry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0) + directory;
    directory.resize(SectorSize, '\0');
    QByteArray header(SectorSize, '\0');
    header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(header, 0x18, 0x3E);
    put16(header, 0x1A, 3);
    put16(header, 0x1C, 0xFFFE);
    put16(header, 0x1E, 9);
    put16(header, 0x20, 6);
    put32(header, 0x2C, 1);    // FAT sectors
    put32(header, 0x30, 1);    // first directory sector
    put32(header, 0x38, 4096); // the small-stream cut-off
    put32(header, 0x3C, EndOfChain);
    put32(header, 0x44, EndOfChain);
    put32(header, 0x4C, 0); // the FAT's sector
    // With a single FAT sector, the header's other 108 FAT-sector slots are marked Free.
    for (int i = 1; i < 109; ++i) {
        put32(header, 0x4C + i * 4, Free);
    }
    QFile file(path);
    // If the file cannot be opened, nothing is written and no error is reported.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(header + fat + directory + data);
    }
}

// Four bytes of header, the type and then the data length, both little-endian, followed by the
// data.
QByteArray BiffRecordBytes(quint16 type, const QByteArray& data) {
    QByteArray record(4, '\0');
    put16(record, 0, type);
    put16(record, 2, quint16(data.size()));
    return record + data;
}
