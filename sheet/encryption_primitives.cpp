/*
 * Builds the byte strings that Office key derivation hashes: OpenSSL digests, little-endian 32-bit
 * counters and a password's UTF-16 code units as raw bytes.
 */
#include "sheet/encryption_primitives.h"

#include <QtEndian>

QByteArray Digest(const EVP_MD* kind, const QByteArray& data) {
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int size = 0;
    EVP_Digest(data.constData(), std::size_t(data.size()),
               reinterpret_cast<unsigned char*>(out.data()), &size, kind, nullptr);
    // The buffer is cut to the length OpenSSL reports, 20 bytes for SHA-1.
    out.truncate(size);
    return out;
}

QByteArray LittleEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray PasswordBytes(const QString& password) {
    return QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
}
