/*
 * Produces password-protected workbooks in two forms: an .xlsx package encrypted with AES-256
 * under keys spun from the password with SHA-512, stored in a compound file, and a BIFF8 stream
 * with a FILEPASS record inserted and its record data encrypted with RC4. Small helpers wrap
 * OpenSSL digests, AES-CBC and random bytes, and rc4Keystream computes RC4 itself. biffKeys turns
 * the password into a key per 1024-byte block plus the FILEPASS data, and EncryptedBiffStream uses
 * both. Salts and verifiers are random, so the same input gives different bytes on each call.
 */
#include "tests/support/encryption_fixture.h"

#include "tests/support/compound_fixture.h"

#include <QtEndian>
#include <array>
#include <functional>
#include <memory>
#include <numeric>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <set>

namespace {

// Must agree with the spinCount attribute written into the XML below.
constexpr quint32 Spins = 100000;

QByteArray sha512(const QByteArray& data) {
    QByteArray out(64, '\0');
    unsigned int size = 0;
    EVP_Digest(data.constData(), std::size_t(data.size()),
               reinterpret_cast<unsigned char*>(out.data()), &size, EVP_sha512(), nullptr);
    return out;
}

QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray random(int size) {
    QByteArray bytes(size, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), size);
    return bytes;
}

// Zero-pads to a multiple of 16 and turns the cipher's own padding off, so the output is exactly
// as long as the padded input, 20 bytes giving 32, and no final call is needed.
QByteArray aes256Cbc(const QByteArray& key, const QByteArray& iv, QByteArray data) {
    data.resize((data.size() + 15) / 16 * 16, '\0');
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(data.size(), '\0');
    int written = 0;
    EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    return out;
}

// Trimmed to the digest's real length: 16 bytes for MD5, 20 for SHA-1.
QByteArray digest(const EVP_MD* kind, const QByteArray& data) {
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int size = 0;
    EVP_Digest(data.constData(), std::size_t(data.size()),
               reinterpret_cast<unsigned char*>(out.data()), &size, kind, nullptr);
    return out.left(int(size));
}

QByteArray le16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The RC4 keystream's first `size` bytes for `key`.
QByteArray rc4Keystream(const QByteArray& key, qsizetype size) {
    // Key schedule: the state starts as 0 to 255, and each position is swapped with one chosen by
    // the key bytes, which repeat; the key must not be empty.
    std::array<quint8, 256> state{};
    std::iota(state.begin(), state.end(), 0);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + quint8(key[i % key.size()])) % 256;
        std::swap(state[i], state[j]);
    }
    QByteArray out(size, '\0');
    // Each output byte advances the state, so a keystream for position n depends on every byte
    // before it.
    for (qsizetype n = 0, i = 0, j = 0; n < size; ++n) {
        i = (i + 1) % 256;
        j = (j + state[i]) % 256;
        std::swap(state[i], state[j]);
        out[n] = char(state[(state[i] + state[j]) % 256]);
    }
    return out;
}

// The keystream must be at least as long as the data.
QByteArray xored(QByteArray data, const QByteArray& keystream) {
    for (qsizetype i = 0; i < data.size(); ++i) {
        data[i] = char(data[i] ^ keystream[i]);
    }
    return data;
}

// ofBlock gives the RC4 key for a block number; filePass is the data the FILEPASS record carries.
struct BiffKeys {
    std::function<QByteArray(quint32)> ofBlock;
    QByteArray filePass; // the FILEPASS record's data
};

BiffKeys biffKeys(const QString& password, BiffEncryption kind) {
    // The password's UTF-16 code units, taken in host byte order.
    const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
    const QByteArray salt = random(16);
    const QByteArray verifier = random(16);
    BiffKeys keys;
    if (kind == BiffEncryption::Rc4) {
        // The MD5 of the password cut to 5 bytes is salted and repeated 16 times (21 × 16 = 336
        // bytes), hashed and cut to 5 bytes again; each block key is the full MD5 of that plus the
        // block number.
        const QByteArray h0 = digest(EVP_md5(), utf16).left(5);
        const QByteArray h1 = digest(EVP_md5(), (h0 + salt).repeated(16)).left(5);
        keys.ofBlock = [h1](quint32 block) { return digest(EVP_md5(), h1 + le32(block)); };
        // Verifier and hash, 16 + 16 = 32 bytes, are encrypted as one run of block 0's keystream,
        // so the hash carries on where the verifier stopped.
        const QByteArray sealed =
            xored(verifier + digest(EVP_md5(), verifier), rc4Keystream(keys.ofBlock(0), 32));
        // Three 16-bit fields, the 16-byte salt and the 32 sealed bytes give 54 bytes of data.
        keys.filePass = le16(1) + le16(1) + le16(1) + salt + sealed;
        return keys;
    }
    // The salted SHA-1 of the password, and per block the SHA-1 of that plus the block number cut
    // to 16 bytes, a 128-bit key.
    const QByteArray h0 = digest(EVP_sha1(), salt + utf16);
    keys.ofBlock = [h0](quint32 block) { return digest(EVP_sha1(), h0 + le32(block)).left(16); };
    const QByteArray sealed =
        xored(verifier + digest(EVP_sha1(), verifier), rc4Keystream(keys.ofBlock(0), 36));
    const QByteArray provider =
        QStringLiteral("Microsoft Enhanced Cryptographic Provider v1.0").toUtf8();
    // The provider name as 16-bit units, made by putting a zero byte after each character, then a
    // two-byte terminator.
    QByteArray csp;
    for (const char c : provider) {
        csp += c;
        csp += '\0';
    }
    csp += QByteArray(2, '\0');
    const QByteArray header = le32(0x04) + le32(0) + le32(0x6801) + le32(0x8004) + le32(128) +
                              le32(1) + le32(0) + le32(0) + csp;
    // The header's size is measured from its bytes, so it stays right; then come the salt size and
    // salt, the 16-byte encrypted verifier, the hash size 20 and the 20 encrypted hash bytes.
    keys.filePass = le16(1) + le16(4) + le16(2) + le32(0x04) + le32(quint32(header.size())) +
                    header + le32(16) + salt + sealed.left(16) + le32(20) + sealed.mid(16);
    return keys;
}

} // namespace

QByteArray EncryptedBiffStream(const QByteArray& stream, const QString& password,
                               BiffEncryption kind) {
    const BiffKeys keys = biffKeys(password, kind);
    const QByteArray filePass = le16(0x002F) + le16(quint16(keys.filePass.size())) + keys.filePass;
    // The end of the stream's first record: a first record with 16 data bytes gives 20.
    const qsizetype bofEnd = 4 + qFromLittleEndian<quint16>(stream.constData() + 2);
    QByteArray out = stream.left(bofEnd) + filePass + stream.mid(bofEnd);
    // Which bytes are encrypted: the data of records after the FILEPASS but
    // for those Excel keeps in plain, and a BOUNDSHEET's offset of its sheet.
    const std::set<quint16> plain = {0x0809, 0x002F, 0x0194, 0x0195, 0x00E1, 0x0196, 0x0138};
    std::vector<bool> encrypted(std::size_t(out.size()), false);
    for (qsizetype at = 0; at + 4 <= out.size();) {
        const auto type = qFromLittleEndian<quint16>(out.constData() + at);
        const auto length = qFromLittleEndian<quint16>(out.constData() + at + 2);
        qsizetype from = at + 4;
        // Sheet offsets lie after the inserted FILEPASS and move by its whole length: with RC4's
        // 54 data bytes the record is 58 long, so an offset of 1000 becomes 1058. Stepping from
        // past the offset keeps those 4 bytes in plain.
        if (type == 0x0085) {
            const auto offset = qFromLittleEndian<quint32>(out.constData() + from);
            qToLittleEndian(quint32(offset + filePass.size()), out.data() + from);
            from += 4;
        }
        // Record headers are never encrypted, since from starts past them; at > bofEnd also leaves
        // out the FILEPASS record, which starts at bofEnd.
        if (!plain.contains(type) && at > bofEnd) {
            std::fill(encrypted.begin() + from, encrypted.begin() + at + 4 + length, true);
        }
        at += 4 + length;
    }
    // The keystream restarts every 1024 bytes from the stream's start, keyed by block number, and
    // plain bytes still use up positions: an encrypted byte at offset 2050 takes byte 2 of block
    // 2's keystream.
    for (qsizetype block = 0; block * 1024 < out.size(); ++block) {
        const QByteArray keystream = rc4Keystream(keys.ofBlock(quint32(block)), 1024);
        for (qsizetype i = 0; i < 1024 && block * 1024 + i < out.size(); ++i) {
            if (encrypted[std::size_t(block * 1024 + i)]) {
                out[block * 1024 + i] = char(out[block * 1024 + i] ^ keystream[i]);
            }
        }
    }
    return out;
}

void WriteEncryptedWorkbook(const QString& path, const QByteArray& package,
                            const QString& password) {
    // The 32 random bytes are the AES-256 key of the package itself; the password only wraps it.
    const QByteArray secret = random(32);
    const QByteArray keySalt = random(16);
    const QByteArray passwordSalt = random(16);
    // The salted hash of the UTF-16 password is rehashed Spins times, each time with the iteration
    // number prefixed in little-endian.
    QByteArray spun =
        sha512(passwordSalt +
               QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2));
    for (quint32 i = 0; i < Spins; ++i) {
        spun = sha512(le32(i) + spun);
    }
    // Each purpose has its own key: the hash of the spun value plus that purpose's 8 bytes, cut to
    // 32.
    const auto keyFor = [&spun](const char* block) {
        return sha512(spun + QByteArray(block, 8)).left(32);
    };
    // The encrypted verifier and the encrypted hash of it let a reader check a password before it
    // unwraps keyValue; all three use passwordSalt as their IV.
    const QByteArray verifier = random(16);
    const QByteArray verifierInput =
        aes256Cbc(keyFor("\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79"), passwordSalt, verifier);
    const QByteArray verifierHash =
        aes256Cbc(keyFor("\xd7\xaa\x0f\x6d\x30\x61\x34\x4e"), passwordSalt, sha512(verifier));
    const QByteArray keyValue =
        aes256Cbc(keyFor("\x14\x6e\x0b\xe7\xab\xac\xd0\xd6"), passwordSalt, secret);

    // The first 8 bytes give the package's real size, so that a reader can drop the zero padding
    // of the last segment.
    QByteArray encrypted(8, '\0');
    qToLittleEndian(quint64(package.size()), encrypted.data());
    // Each 4096-byte segment gets its IV from the key salt and the segment's number: a 10001-byte
    // package gives segments 0 to 2, the last of 1809 bytes padded to 1824, so the stream is 8 +
    // 4096 + 4096 + 1824 bytes.
    for (qsizetype at = 0, segment = 0; at < package.size(); at += 4096, ++segment) {
        const QByteArray iv = sha512(keySalt + le32(quint32(segment))).left(16);
        encrypted += aes256Cbc(secret, iv, package.mid(at, 4096));
    }
    // keyData and encryptedKey share every attribute but the salt.
    const auto attributes = [](const char* salt) {
        return QByteArray("saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" "
                          "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" "
                          "hashAlgorithm=\"SHA512\" saltValue=\"") +
               salt + "\"";
    };
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<encryption "
        "xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
        "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\"><keyData " +
        attributes(keySalt.toBase64().constData()) +
        "/><keyEncryptors><keyEncryptor "
        "uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\"><p:encryptedKey "
        "spinCount=\"100000\" " +
        attributes(passwordSalt.toBase64().constData()) + " encryptedVerifierHashInput=\"" +
        verifierInput.toBase64() + "\" encryptedVerifierHashValue=\"" + verifierHash.toBase64() +
        "\" encryptedKeyValue=\"" + keyValue.toBase64() +
        "\"/></keyEncryptor></keyEncryptors></encryption>";
    // EncryptionInfo starts with these eight bytes, two 16-bit values and one 32-bit value, with
    // the XML right after them.
    QByteArray info(8, '\0');
    qToLittleEndian(quint16(4), info.data());
    qToLittleEndian(quint16(4), info.data() + 2);
    qToLittleEndian(quint32(0x40), info.data() + 4);
    // Two streams keep within WriteCompoundFile's limit of three.
    WriteCompoundFile(path, {{QStringLiteral("EncryptionInfo"), info + xml},
                             {QStringLiteral("EncryptedPackage"), encrypted}});
}
