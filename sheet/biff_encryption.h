#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A workbook stream saved with a password holds a FILEPASS record, whose
// data `filePass` says how the stream is encrypted.
//
// Returns the stream with every record's data in plain, decrypted with
// `password`: RC4 as Excel 97 and 2000 encrypt, or RC4 CryptoAPI as Excel
// 2002 and later do. None when the password is not the workbook's. Raises
// WorkbookDefect for XOR obfuscation (Excel 95 and its compatibility mode),
// which is not read, and for a FILEPASS record that is damaged.
std::optional<QByteArray> DecryptBiffStream(const QByteArray& stream, const QByteArray& filePass,
                                            const QString& password, bool biff8);
