#pragma once

#include <QByteArray>
#include <QString>

// Writes `package` (the bytes of an .xlsx) encrypted as Excel 2010 and later
// encrypt a workbook: ECMA-376 agile encryption, AES-256 and SHA-512, in a
// compound file's EncryptionInfo and EncryptedPackage streams.
void WriteEncryptedWorkbook(const QString& path, const QByteArray& package,
                            const QString& password);
