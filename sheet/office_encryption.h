#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Decrypts as Excel opens an encrypted workbook: with Excel's own password
// first (a workbook that only protects its structure or sheets is encrypted
// with it, and opens without asking), then with `password` when one is given.
// `decrypt` gives none for a password that is not the workbook's. Raises
// WorkbookPasswordDefect when neither is.
QByteArray DecryptAsExcel(const std::function<std::optional<QByteArray>(const QString&)>& decrypt,
                          const QString& password);

// The package (a zipped .xlsx) that Office keeps encrypted in a compound
// file's EncryptedPackage stream, decrypted with `password`, as its
// EncryptionInfo stream describes: ECMA-376 agile encryption (AES with
// SHA-1 or SHA-2 keys) or standard encryption (AES-128, SHA-1 keys). None
// when the password is not the workbook's. Raises WorkbookDefect for an
// encryption of another kind or a stream that is damaged.
std::optional<QByteArray> DecryptOfficePackage(const QByteArray& encryptionInfo,
                                               const QByteArray& encryptedPackage,
                                               const QString& password);
