/*
 * Decrypts Office workbooks kept in a compound file's EncryptionInfo and EncryptedPackage streams.
 * DecryptOfficePackage reads the version at the head of EncryptionInfo and hands it either to
 * Agile (an XML key description parsed in its constructor, then Agile::decrypt) or to
 * decryptStandard (a binary header). Both derive a key by hashing the password many times and test
 * it against an encrypted verifier, returning none on a mismatch. They then decrypt the package
 * through aes and cut it to the length that sizedPackage reads. A format the code cannot read
 * raises WorkbookDefect through unreadable, and DecryptAsExcel decides which passwords are tried
 * and in what order.
 */
#include "sheet/office_encryption.h"

#include "sheet/encryption_primitives.h"
#include "sheet/workbook_error.h"

#include <QXmlStreamReader>
#include <QtEndian>
#include <memory>
#include <openssl/evp.h>

namespace {

// Marked noreturn so that callers such as the default branch in aes can rely on control never
// continuing past it.
[[noreturn]] void unreadable(const QString& why) {
    throw WorkbookDefect(
        QStringLiteral("файл зашифрован так, как программа не читает (%1)").arg(why));
}

const EVP_MD* digestNamed(const QString& name) {
    // OpenSSL looks the digest up by the name the agile XML gives in hashAlgorithm; an unknown
    // name yields null, which is refused here so that callers never hold a null digest.
    const EVP_MD* digest = EVP_get_digestbyname(name.toLatin1().constData());
    if (digest == nullptr) {
        unreadable(QStringLiteral("хеш %1").arg(name));
    }
    return digest;
}

// Decrypts whole AES blocks, with no padding to strip.
QByteArray aes(const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool chained) {
    const EVP_CIPHER* cipher = nullptr;
    // The cipher is chosen by key length alone: 16, 24 or 32 bytes give AES-128, -192 or -256, and
    // any other length is refused.
    switch (key.size()) {
    case 16:
        cipher = chained ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        break;
    case 24:
        cipher = chained ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        break;
    case 32:
        cipher = chained ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        break;
    default:
        unreadable(QStringLiteral("ключ %1 бит").arg(key.size() * 8));
    }
    // With padding off, the input must be whole 16-byte blocks, and CBC needs a full 16-byte IV; a
    // shorter or ragged input counts as a damaged file, not an unknown format.
    if (data.size() % 16 != 0 || (chained && iv.size() < 16)) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (зашифрованные данные обрезаны)"));
    }
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(data.size(), '\0');
    int written = 0;
    const bool done =
        EVP_DecryptInit_ex(
            context.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
            chained ? reinterpret_cast<const unsigned char*>(iv.constData()) : nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(data.constData()),
                          int(data.size())) == 1;
    if (!done) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (расшифровка не удалась)"));
    }
    // Keeps only the bytes the single update reported as written.
    out.truncate(written);
    return out;
}

// The package's length, then its encrypted bytes.
std::pair<quint64, QByteArray> sizedPackage(const QByteArray& encryptedPackage) {
    // The first 8 bytes hold the plain package's length as a little-endian integer, and the
    // encrypted blocks follow them.
    if (encryptedPackage.size() < 8) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (зашифрованная книга пуста)"));
    }
    const auto size = qFromLittleEndian<quint64>(encryptedPackage.constData());
    // A declared length larger than the stream cannot be real, so it is refused here; the later
    // truncate then only ever shortens.
    if (size > quint64(encryptedPackage.size())) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (зашифрованная книга обрезана)"));
    }
    return {size, encryptedPackage.mid(8)};
}

// ECMA-376 agile encryption: an XML description, keys from a salted,
// spun hash of the password, the package in 4096-byte AES-CBC segments.
class Agile {
public:
    // Only the keyData and encryptedKey elements are read; a later encryptedKey overwrites the
    // attributes of an earlier one.
    explicit Agile(const QByteArray& xml) {
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            if (reader.name() == QLatin1String("keyData")) {
                packageSalt_ = QByteArray::fromBase64(attributes.value("saltValue").toLatin1());
                packageBlock_ = attributes.value("blockSize").toInt();
                packageDigest_ = digestNamed(attributes.value("hashAlgorithm").toString());
            } else if (reader.name() == QLatin1String("encryptedKey")) {
                spins_ = attributes.value("spinCount").toUInt();
                salt_ = QByteArray::fromBase64(attributes.value("saltValue").toLatin1());
                keyBytes_ = attributes.value("keyBits").toInt() / 8;
                block_ = attributes.value("blockSize").toInt();
                digest_ = digestNamed(attributes.value("hashAlgorithm").toString());
                verifierInput_ = QByteArray::fromBase64(
                    attributes.value("encryptedVerifierHashInput").toLatin1());
                verifierHash_ = QByteArray::fromBase64(
                    attributes.value("encryptedVerifierHashValue").toLatin1());
                key_ = QByteArray::fromBase64(attributes.value("encryptedKeyValue").toLatin1());
            }
        }
        // The spin count is capped so that a hostile description cannot make the hashing loop run
        // for an unbounded time; a missing digest or salt means the description cannot be used.
        if (digest_ == nullptr || packageDigest_ == nullptr || spins_ > 10'000'000 ||
            salt_.isEmpty() || packageSalt_.isEmpty()) {
            unreadable(QStringLiteral("описание ключа неполно"));
        }
    }

    std::optional<QByteArray> decrypt(const QByteArray& encryptedPackage,
                                      const QString& password) const {
        // Hashes salt plus password, then rehashes spins_ times with the little-endian round
        // number in front; spins_ of 0 leaves the first hash as it is.
        QByteArray spun = Digest(digest_, salt_ + PasswordBytes(password));
        for (quint32 i = 0; i < spins_; ++i) {
            spun = Digest(digest_, LittleEndian32(i) + spun);
        }
        // The verifier and key blobs use the key salt, fitted to the block size, as their IV; a
        // 16-byte salt with block size 16 is used unchanged.
        const QByteArray iv = fitted(salt_, block_, '\0');
        // Each of the three blobs has its own key, made from the spun hash and a fixed eight-byte
        // block key; the decrypted verifier input is cut back to the salt's length.
        const QByteArray input =
            aes(keyFor(spun, "\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79"), iv, verifierInput_, true)
                .left(salt_.size());
        const QByteArray expected =
            aes(keyFor(spun, "\xd7\xaa\x0f\x6d\x30\x61\x34\x4e"), iv, verifierHash_, true);
        const QByteArray actual = Digest(digest_, input);
        // The decrypted hash may carry block padding beyond the digest, so only its first
        // digest-size bytes are compared.
        if (expected.left(actual.size()) != actual) {
            return std::nullopt; // not this workbook's password
        }
        // The real package key is decrypted with the third block key and cut to keyBits/8 bytes.
        const QByteArray secret =
            aes(keyFor(spun, "\x14\x6e\x0b\xe7\xab\xac\xd0\xd6"), iv, key_, true).left(keyBytes_);
        const auto [size, data] = sizedPackage(encryptedPackage);
        QByteArray plain;
        plain.reserve(data.size());
        constexpr qsizetype Segment = 4096;
        // Each 4096-byte segment has its own IV: a hash of the package salt and the segment
        // number, fitted to the block size. For example, segment 2 covers bytes 8192 to 12287 of
        // the data. A short last segment must still be whole AES blocks.
        for (qsizetype at = 0, segment = 0; at < data.size(); at += Segment, ++segment) {
            const QByteArray segmentIv =
                fitted(Digest(packageDigest_, packageSalt_ + LittleEndian32(quint32(segment))),
                       packageBlock_, '\x36');
            plain += aes(secret, segmentIv, data.mid(at, Segment), true);
        }
        plain.truncate(qsizetype(size));
        return plain;
    }

private:
    // Pads up to size with padding, then cuts to size. For example, a 20-byte SHA-1 hash with size
    // 16 keeps its first 16 bytes, while with size 32 it gains 12 bytes of 0x36.
    static QByteArray fitted(QByteArray bytes, int size, char padding) {
        if (bytes.size() < size) {
            bytes.append(QByteArray(size - bytes.size(), padding));
        }
        return bytes.left(size);
    }

    QByteArray keyFor(const QByteArray& spun, const char* blockKey) const {
        return fitted(Digest(digest_, spun + QByteArray(blockKey, 8)), keyBytes_, '\x36');
    }

    const EVP_MD* digest_ = nullptr;
    const EVP_MD* packageDigest_ = nullptr;
    quint32 spins_ = 0;
    QByteArray salt_;
    int keyBytes_ = 0;
    int block_ = 16;
    QByteArray verifierInput_;
    QByteArray verifierHash_;
    QByteArray key_;
    QByteArray packageSalt_;
    int packageBlock_ = 16;
};

// ECMA-376 standard encryption: a binary header, an AES-128/192/256 key
// from a SHA-1 spun 50 000 times, the package in AES-ECB.
std::optional<QByteArray> decryptStandard(const QByteArray& info,
                                          const QByteArray& encryptedPackage,
                                          const QString& password) {
    // The header size is at offset 8, after the version and flags. The header itself starts at 12,
    // and the verifier follows it.
    if (info.size() < 12) {
        unreadable(QStringLiteral("описание шифрования обрезано"));
    }
    const auto headerSize = qFromLittleEndian<quint32>(info.constData() + 8);
    const qsizetype verifierAt = 12 + qsizetype(headerSize);
    // The verifier needs 72 bytes after the header: salt size 4, salt 16, encrypted verifier 16,
    // hash size 4 and encrypted hash 32.
    if (headerSize < 32 || verifierAt + 4 + 16 + 16 + 4 + 32 > info.size()) {
        unreadable(QStringLiteral("описание шифрования обрезано"));
    }
    const auto algorithm = qFromLittleEndian<quint32>(info.constData() + 12 + 8);
    const auto keyBits = qFromLittleEndian<quint32>(info.constData() + 12 + 16);
    // Only these three algorithm ids are accepted. The key length is still taken from keyBits, so
    // aes picks the cipher by that length.
    if (algorithm != 0x660E && algorithm != 0x660F && algorithm != 0x6610) {
        unreadable(QStringLiteral("алгоритм 0x%1").arg(algorithm, 0, 16));
    }
    const QByteArray salt = info.mid(verifierAt + 4, 16);
    const QByteArray encryptedVerifier = info.mid(verifierAt + 20, 16);
    const QByteArray encryptedVerifierHash = info.mid(verifierAt + 40, 32);
    const EVP_MD* sha1 = EVP_sha1();
    QByteArray spun = Digest(sha1, salt + PasswordBytes(password));
    for (quint32 i = 0; i < 50000; ++i) {
        spun = Digest(sha1, LittleEndian32(i) + spun);
    }
    // The final hash is XORed into 64-byte buffers of 0x36 and 0x5c, and each buffer is hashed.
    // The two 20-byte results give 40 bytes, from which keyBits/8 are taken: keyBits 128 gives a
    // 16-byte AES-128 ECB key.
    const QByteArray final = Digest(sha1, spun + LittleEndian32(0));
    QByteArray inner(64, '\x36');
    QByteArray outer(64, '\x5c');
    for (qsizetype i = 0; i < final.size(); ++i) {
        inner[i] = char(inner[i] ^ final[i]);
        outer[i] = char(outer[i] ^ final[i]);
    }
    const QByteArray key = (Digest(sha1, inner) + Digest(sha1, outer)).left(int(keyBits / 8));
    const QByteArray verifier = aes(key, {}, encryptedVerifier, false);
    // The decrypted hash is 32 bytes, of which the first 20 are the SHA-1 of the decrypted
    // verifier.
    if (aes(key, {}, encryptedVerifierHash, false).left(20) != Digest(sha1, verifier)) {
        return std::nullopt;
    }
    const auto [size, data] = sizedPackage(encryptedPackage);
    // Any tail beyond the last whole 16-byte block is dropped before decrypting, and the result is
    // cut to the declared length.
    QByteArray plain = aes(key, {}, data.left(data.size() - data.size() % 16), false);
    plain.truncate(qsizetype(size));
    return plain;
}

} // namespace

std::optional<QByteArray> DecryptOfficePackage(const QByteArray& encryptionInfo,
                                               const QByteArray& encryptedPackage,
                                               const QString& password) {
    if (encryptionInfo.size() < 8) {
        unreadable(QStringLiteral("описание шифрования обрезано"));
    }
    // The version is two little-endian 16-bit numbers. 4.4 means agile, whose XML starts 8 bytes
    // in, after the version and 4 reserved bytes; minor 2 with major 2, 3 or 4 means standard.
    const auto major = qFromLittleEndian<quint16>(encryptionInfo.constData());
    const auto minor = qFromLittleEndian<quint16>(encryptionInfo.constData() + 2);
    if (major == 4 && minor == 4) {
        return Agile(encryptionInfo.mid(8)).decrypt(encryptedPackage, password);
    }
    if ((major == 2 || major == 3 || major == 4) && minor == 2) {
        return decryptStandard(encryptionInfo, encryptedPackage, password);
    }
    unreadable(QStringLiteral("версия %1.%2").arg(major).arg(minor));
}

QByteArray DecryptAsExcel(const std::function<std::optional<QByteArray>(const QString&)>& decrypt,
                          const QString& password) {
    std::optional<QByteArray> plain = decrypt(QStringLiteral("VelvetSweatshop"));
    // An empty password is never tried; the built-in one has already been tried.
    if (!plain && !password.isEmpty()) {
        plain = decrypt(password);
    }
    if (!plain) {
        // The flag tells whether a password was given, so that callers can tell "none given" from
        // "wrong one".
        throw WorkbookPasswordDefect(!password.isEmpty());
    }
    return std::move(*plain);
}
