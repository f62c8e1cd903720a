#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The password Excel encrypts a workbook with when it only protects its
// structure or sheets: Excel opens such a file without asking.
inline const QString ExcelDefaultPassword = QStringLiteral("VelvetSweatshop");

// The package (a zipped .xlsx) that Office keeps encrypted in a compound
// file's EncryptedPackage stream, decrypted with `password`, as its
// EncryptionInfo stream describes: ECMA-376 agile encryption (AES with
// SHA-1 or SHA-2 keys) or standard encryption (AES-128, SHA-1 keys). None
// when the password is not the workbook's. Raises WorkbookDefect for an
// encryption of another kind or a stream that is damaged.
std::optional<QByteArray> DecryptOfficePackage(const QByteArray& encryptionInfo,
                                               const QByteArray& encryptedPackage,
                                               const QString& password);
