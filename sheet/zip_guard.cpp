#include "sheet/zip_guard.h"

#include "config/system_error_text.h"
#include "sheet/workbook_error.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <zlib.h>

namespace {

constexpr quint32 EndOfDirectorySignature = 0x06054b50;
constexpr quint32 DirectoryEntrySignature = 0x02014b50;
constexpr qint64 EndOfDirectorySize = 22;
constexpr qint64 DirectoryEntrySize = 46;
constexpr qint64 LongestComment = 0xFFFF;

quint32 read16(const QByteArray& bytes, qint64 at) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return p[0] | (p[1] << 8);
}

quint32 read32(const QByteArray& bytes, qint64 at) {
    return read16(bytes, at) | (read16(bytes, at + 2) << 16);
}

QByteArray readAt(QIODevice& file, qint64 offset, qint64 size) {
    if (!file.seek(offset)) {
        return {};
    }
    return file.read(size);
}

const QString Damaged = QStringLiteral("файл повреждён (оглавление архива не читается)");

constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr qint64 LocalHeaderSize = 30;
constexpr quint32 SizesInDataDescriptor = 0x8;

// A member's own header must name the sizes the directory gives it: the
// inflater believes the header, so a lie there costs what the directory
// check saved.
void checkLocalHeader(QIODevice& file, quint64 offset, quint64 packed, quint64 unpacked) {
    const QByteArray header = readAt(file, qint64(offset), LocalHeaderSize);
    if (header.size() != LocalHeaderSize || read32(header, 0) != LocalHeaderSignature) {
        throw WorkbookDefect(Damaged);
    }
    if ((read16(header, 6) & SizesInDataDescriptor) != 0) {
        return; // the sizes follow the data; the directory's are the ones that count
    }
    if (read32(header, 18) != packed || read32(header, 22) != unpacked) {
        throw WorkbookDefect(Damaged);
    }
}

} // namespace

namespace {

ZipDirectory checkZip(QIODevice& file) {
    const qint64 size = file.size();
    const qint64 tailSize = std::min(size, EndOfDirectorySize + LongestComment);
    const QByteArray tail = readAt(file, size - tailSize, tailSize);
    qint64 end = -1;
    for (qint64 at = tail.size() - EndOfDirectorySize; at >= 0; --at) {
        if (read32(tail, at) == EndOfDirectorySignature) {
            end = at;
            break;
        }
    }
    if (end < 0) {
        throw WorkbookDefect(Damaged);
    }
    const quint32 disk = read16(tail, end + 4);
    const quint32 directoryDisk = read16(tail, end + 6);
    const quint32 entriesHere = read16(tail, end + 8);
    const quint32 entries = read16(tail, end + 10);
    const quint32 directorySize = read32(tail, end + 12);
    const quint32 directoryOffset = read32(tail, end + 16);
    const qint64 endOffset = size - tailSize + end;
    // Readers differ in what they trust: the counts, the directory's size, or
    // the headers they find from its offset on. All must tell the same story,
    // and the directory must run up to its end record, so every member any of
    // them would read is checked below.
    if (disk != 0 || directoryDisk != 0 || entries == 0 || entries == 0xFFFF ||
        entries != entriesHere || qint64(directoryOffset) + directorySize != endOffset) {
        throw WorkbookDefect(Damaged);
    }
    const QByteArray directory = readAt(file, directoryOffset, directorySize);
    ZipDirectory members;
    quint64 total = 0;
    qint64 at = 0;
    for (quint32 i = 0; i < entries; ++i) {
        if (at + DirectoryEntrySize > directory.size() ||
            read32(directory, at) != DirectoryEntrySignature) {
            throw WorkbookDefect(Damaged);
        }
        const quint64 packed = read32(directory, at + 20);
        const quint64 unpacked = read32(directory, at + 24);
        const quint64 localHeader = read32(directory, at + 42);
        // A member must lie before the directory; one that claims more bytes
        // than the file holds would make the reader allocate for them.
        if (localHeader + packed > directoryOffset) {
            throw WorkbookDefect(Damaged);
        }
        total += unpacked;
        if (unpacked > MaxZipEntrySize || total > MaxZipTotalSize) {
            throw WorkbookDefect(
                QStringLiteral("файл распаковывается в слишком большой объём (больше %1 МБ)")
                    .arg(unpacked > MaxZipEntrySize ? MaxZipEntrySize >> 20
                                                    : MaxZipTotalSize >> 20));
        }
        checkLocalHeader(file, localHeader, packed, unpacked);
        if (unpacked > MaxZipRatio * std::max<quint64>(packed, 1)) {
            throw WorkbookDefect(QStringLiteral(
                "файл повреждён или опасен (часть архива сжата неправдоподобно сильно)"));
        }
        const qint64 nameLength = read16(directory, at + 28);
        if (at + DirectoryEntrySize + nameLength > directory.size()) {
            throw WorkbookDefect(Damaged);
        }
        members[directory.mid(at + DirectoryEntrySize, nameLength).toStdString()] = {
            read32(directory, at + 16), unpacked};
        at += DirectoryEntrySize + nameLength + read16(directory, at + 30) +
              read16(directory, at + 32);
    }
    if (at != directorySize) {
        throw WorkbookDefect(Damaged); // members the count leaves out would go unchecked
    }
    return members;
}

} // namespace

ZipDirectory CheckZipContainer(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw WorkbookDefect(
            QStringLiteral("файл не открывается: %1").arg(SystemErrorText(file.errorString())));
    }
    return checkZip(file);
}

ZipDirectory CheckZipBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return checkZip(buffer);
}

void CheckInflatedMember(const ZipDirectory& directory, const std::string& name,
                         const std::vector<unsigned char>& bytes) {
    const auto member = directory.find(name);
    // liborcus ends what it inflates with a NUL of its own, for its parsers.
    const std::size_t inflated = !bytes.empty() && bytes.back() == 0 && member != directory.end() &&
                                         bytes.size() == member->second.size + 1
                                     ? bytes.size() - 1
                                     : bytes.size();
    const bool whole = member != directory.end() && inflated == member->second.size &&
                       crc32(0, bytes.data(), uInt(inflated)) == member->second.crc;
    if (!whole) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (часть %1 не сходится с оглавлением "
                                            "архива: обрезана или изменена)")
                                 .arg(QString::fromStdString(name)));
    }
}
