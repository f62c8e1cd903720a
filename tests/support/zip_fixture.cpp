/*
 * Builds zip archives by hand and writes their bytes to a file. Every member is stored
 * uncompressed, with its CRC-32 taken from zlib. Each member gets a local header followed by its
 * name and data, plus a matching central directory entry that points back at that header's offset.
 * The directory and the end record come after all members. XlsxParts supplies the smallest set of
 * parts for a one-sheet workbook, and PartOf lets a test alter one of them before the archive is
 * written.
 */
#include "tests/support/zip_fixture.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

void put16(QByteArray& out, quint16 value) {
    // Zip fields are little-endian whatever the host's byte order.
    const quint16 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), 2);
}

void put32(QByteArray& out, quint32 value) {
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), 4);
}

// The fields that a local header and a central directory entry share.
void putCommon(QByteArray& out, const QByteArray& name, const QByteArray& data) {
    put16(out, 20);   // version needed
    put16(out, 0);    // flags
    put16(out, 0);    // stored
    put16(out, 0);    // time
    put16(out, 0x21); // date: 1980-01-01
    // The CRC-32 of the bytes as given, since nothing is compressed.
    put32(out,
          quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()))));
    // The compressed and uncompressed sizes are the same for a stored member.
    put32(out, quint32(data.size()));
    put32(out, quint32(data.size()));
    put16(out, quint16(name.size()));
    put16(out, 0); // extra
}

} // namespace

void WriteStoredZip(const QString& path, const ZipMembers& members) {
    QByteArray file;
    QByteArray directory;
    for (const auto& [member, data] : members) {
        const QByteArray name = member.toUtf8();
        // Taken before the local header is written, so the directory entry points at that header's
        // signature.
        const quint32 offset = quint32(file.size());
        // Local file header signature of the zip format.
        put32(file, 0x04034b50);
        putCommon(file, name, data);
        file += name;
        file += data;
        // Central directory entry signature.
        put32(directory, 0x02014b50);
        put16(directory, 20); // made by
        putCommon(directory, name, data);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += name;
    }
    // The directory starts right after the last member's data.
    const quint32 directoryOffset = quint32(file.size());
    file += directory;
    // End of central directory record: disk numbers 0, the entry count for this disk and in all,
    // the directory's size and offset, and an empty comment.
    put32(file, 0x06054b50);
    put16(file, 0);
    put16(file, 0);
    put16(file, quint16(members.size()));
    put16(file, quint16(members.size()));
    put32(file, quint32(directory.size()));
    put32(file, directoryOffset);
    put16(file, 0);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(file);
    }
}

ZipMembers XlsxParts(const QByteArray& sheetData, const QByteArray& sharedStrings,
                     const QByteArray& styles) {
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray relationships =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Every workbook gets its content types, package and workbook relationships, the workbook and
    // its one sheet. The workbook relationships name sharedStrings.xml and styles.xml whether or
    // not those parts are added.
    ZipMembers parts = {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "</Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             relationships + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main + "\" xmlns:r=\"" +
             relationships +
             "\"><sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             relationships +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             relationships +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"" +
             relationships + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main + "\"><sheetData>" +
             sheetData + "</sheetData></worksheet>"},
    };
    // Shared strings and styles are added only when content is given for them, after the sheet, so
    // the member order stays fixed.
    if (!sharedStrings.isEmpty()) {
        parts.emplace_back(QStringLiteral("xl/sharedStrings.xml"),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + main +
                               "\">" + sharedStrings + "</sst>");
    }
    if (!styles.isEmpty()) {
        parts.emplace_back(QStringLiteral("xl/styles.xml"),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"" + main +
                               "\">" + styles + "</styleSheet>");
    }
    return parts;
}

// The first member with that name is returned.
QByteArray& PartOf(ZipMembers& members, const QString& name) {
    for (auto& [member, data] : members) {
        if (member == name) {
            return data;
        }
    }
    // A nonfatal failure, so the test goes on. The caller gets a static empty array to write into,
    // which no member uses.
    ADD_FAILURE() << "no part " << name.toStdString();
    static QByteArray none;
    return none;
}
