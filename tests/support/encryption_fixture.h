#pragma once

#include <QByteArray>
#include <QString>

// Writes `package` (the bytes of an .xlsx) encrypted as Excel 2010 and later
// encrypt a workbook: ECMA-376 agile encryption, AES-256 and SHA-512, in a
// compound file's EncryptionInfo and EncryptedPackage streams.
void WriteEncryptedWorkbook(const QString& path, const QByteArray& package,
                            const QString& password);

enum class BiffEncryption {
    Rc4,          // Excel 97 and 2000: MD5 keys cut to 40 bits
    Rc4CryptoApi, // Excel 2002 and later: SHA-1 keys of 128 bits
};

// `stream`, a BIFF8 workbook stream, as Excel saves it with `password`: a
// FILEPASS record after the globals' BOF (the sheets' offsets moved by it)
// and the data of every record after it encrypted with RC4, keyed afresh
// for each 1024 bytes of the stream.
QByteArray EncryptedBiffStream(const QByteArray& stream, const QString& password,
                               BiffEncryption kind);
