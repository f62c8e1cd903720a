#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <string>
#include <vector>

// What the container's directory says of a member, to be checked against
// what inflating it gives.
struct ZipMember {
    quint32 crc = 0;
    quint64 size = 0;
};
using ZipDirectory = std::map<std::string, ZipMember>;

// Checks a zip container's directory before anything is inflated, so that a
// workbook cannot make the reader allocate without bound (a "zip bomb"), and
// returns it. Raises WorkbookDefect with the cause when the container is unfit.
ZipDirectory CheckZipContainer(const QString& path);
// The same for a container held in memory (a decrypted package).
ZipDirectory CheckZipBytes(const QByteArray& bytes);

// Raises WorkbookDefect unless `bytes`, inflated from member `name`, have the
// size and CRC-32 the directory gives: a cut or altered member is damage,
// not a shorter sheet.
void CheckInflatedMember(const ZipDirectory& directory, const std::string& name,
                         const std::vector<unsigned char>& bytes);

inline constexpr quint64 MaxZipEntrySize = 512ull << 20;
inline constexpr quint64 MaxZipTotalSize = 2048ull << 20;
// Spreadsheet XML packs some 10 to 200 times; far more is a zip bomb.
inline constexpr quint64 MaxZipRatio = 1000;
