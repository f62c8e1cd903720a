#pragma once

#include <QByteArray>
#include <QString>
#include <openssl/evp.h>

// What Office's encryption schemes build their keys from.

// The digest of `data` by OpenSSL's `kind` (SHA-1, MD5, SHA-512, ...).
QByteArray Digest(const EVP_MD* kind, const QByteArray& data);
// A 32-bit number as four bytes, least significant first: block numbers
// and spin counters are hashed so.
QByteArray LittleEndian32(quint32 value);
// A password as Office hashes it: UTF-16LE, without a terminator.
QByteArray PasswordBytes(const QString& password);
