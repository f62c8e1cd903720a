#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// Writes a zip of stored (uncompressed) members, byte for byte as given, so
// that a test can make a workbook no spreadsheet program would write: a
// cell too long for Excel, a part in another encoding, a lying size.
using ZipMembers = std::vector<std::pair<QString, QByteArray>>;
void WriteStoredZip(const QString& path, const ZipMembers& members);

// The parts of an .xlsx of one sheet around the given sheet XML (the
// `<sheetData>` element's content) and, when not empty, shared strings
// XML (the `<sst>` element's content) and styles (the `<styleSheet>`
// element's content).
ZipMembers XlsxParts(const QByteArray& sheetData, const QByteArray& sharedStrings = {},
                     const QByteArray& styles = {});

// The member's bytes, to be changed in place; fails the test when there is none.
QByteArray& PartOf(ZipMembers& members, const QString& name);
