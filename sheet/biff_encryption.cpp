#include "sheet/biff_encryption.h"

#include "sheet/encryption_primitives.h"
#include "sheet/workbook_error.h"

#include <QtEndian>
#include <array>
#include <functional>
#include <openssl/evp.h>

namespace {

constexpr qsizetype BlockSize = 1024; // the cipher is keyed afresh for each block of the stream

[[noreturn]] void unreadable(const QString& why) {
    throw WorkbookDefect(
        QStringLiteral("файл зашифрован так, как программа не читает (%1)").arg(why));
}

[[noreturn]] void damagedFilePass() {
    throw WorkbookDefect(QStringLiteral("файл повреждён (описание шифрования обрезано)"));
}

// RC4 is small and only in OpenSSL's legacy provider, which a system need
// not load: it is kept here.
class Rc4 {
public:
    explicit Rc4(const QByteArray& key) {
        for (int i = 0; i < 256; ++i) {
            state_[i] = quint8(i);
        }
        quint8 j = 0;
        for (int i = 0; i < 256; ++i) {
            j = quint8(j + state_[i] + quint8(key[i % key.size()]));
            std::swap(state_[i], state_[j]);
        }
    }

    quint8 next() {
        i_ = quint8(i_ + 1);
        j_ = quint8(j_ + state_[i_]);
        std::swap(state_[i_], state_[j_]);
        return state_[quint8(state_[i_] + state_[j_])];
    }

    QByteArray apply(QByteArray data) {
        for (char& byte : data) {
            byte = char(quint8(byte) ^ next());
        }
        return data;
    }

private:
    std::array<quint8, 256> state_{};
    quint8 i_ = 0;
    quint8 j_ = 0;
};

using BlockKey = std::function<QByteArray(quint32 block)>;

// Excel 97 and 2000: MD5 of the password, salted, cut to 40 bits.
BlockKey rc4Key(const QString& password, const QByteArray& salt) {
    const QByteArray cut = Digest(EVP_md5(), PasswordBytes(password)).left(5);
    QByteArray salted;
    for (int i = 0; i < 16; ++i) {
        salted += cut + salt;
    }
    const QByteArray base = Digest(EVP_md5(), salted).left(5);
    return [base](quint32 block) { return Digest(EVP_md5(), base + LittleEndian32(block)); };
}

// Excel 2002 and later: SHA-1 of the salted password, cut to the key's size;
// a 40-bit key is padded with zeros to 128 bits, as CryptoAPI does.
BlockKey cryptoApiKey(const QString& password, const QByteArray& salt, int keyBits) {
    const QByteArray base = Digest(EVP_sha1(), salt + PasswordBytes(password));
    return [base, keyBits](quint32 block) {
        const QByteArray key = Digest(EVP_sha1(), base + LittleEndian32(block));
        return keyBits == 40 ? key.left(5) + QByteArray(11, '\0') : key.left(keyBits / 8);
    };
}

// The password is the workbook's when the verifier, decrypted with the key
// of block 0, hashes to the verifier hash decrypted after it.
bool verifies(const BlockKey& key, const EVP_MD* hash, const QByteArray& verifier,
              const QByteArray& verifierHash) {
    Rc4 cipher(key(0));
    const QByteArray plainVerifier = cipher.apply(verifier);
    const QByteArray expected = Digest(hash, plainVerifier);
    return cipher.apply(verifierHash).left(expected.size()) == expected;
}

// Records whose data Excel leaves in plain; BOUNDSHEET keeps its first four
// bytes (the sheet's offset) in plain too.
bool keptPlain(quint16 type) {
    switch (type) {
    case 0x0809: // BOF
    case 0x002F: // FILEPASS
    case 0x0194: // USREXCL
    case 0x0195: // FILELOCK
    case 0x00E1: // INTERFACEHDR
    case 0x0196: // RRDINFO
    case 0x0138: // RRDHEAD
        return true;
    default:
        return false;
    }
}

constexpr quint16 BoundSheet = 0x0085;

// The keystream at any offset of the stream, taken in increasing order:
// the cipher is keyed by the offset's block and run on to the offset.
class StreamCipher {
public:
    explicit StreamCipher(BlockKey key) : key_(std::move(key)), cipher_(key_(0)) {}

    void decrypt(QByteArray& stream, qsizetype from, qsizetype to) {
        for (qsizetype at = from; at < to; ++at) {
            seek(at);
            stream[at] = char(quint8(stream[at]) ^ cipher_.next());
            ++at_;
        }
    }

private:
    void seek(qsizetype offset) {
        if (offset / BlockSize != block_) {
            block_ = offset / BlockSize;
            cipher_ = Rc4(key_(quint32(block_)));
            at_ = block_ * BlockSize;
        }
        for (; at_ < offset; ++at_) {
            cipher_.next();
        }
    }

    BlockKey key_;
    Rc4 cipher_;
    qsizetype block_ = 0;
    qsizetype at_ = 0; // the offset the cipher's next byte is for
};

QByteArray decryptRecords(QByteArray stream, const BlockKey& key) {
    StreamCipher cipher(key);
    qsizetype at = 0;
    while (at + 4 <= stream.size()) {
        const auto type = qFromLittleEndian<quint16>(stream.constData() + at);
        const auto length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        const qsizetype data = at + 4;
        const qsizetype end = std::min(data + length, stream.size());
        if (!keptPlain(type)) {
            cipher.decrypt(stream, std::min(type == BoundSheet ? data + 4 : data, end), end);
        }
        at = end;
    }
    return stream;
}

struct Reader {
    const QByteArray& bytes;
    qsizetype at = 0;

    QByteArray take(qsizetype count) {
        if (count < 0 || at + count > bytes.size()) {
            damagedFilePass();
        }
        at += count;
        return bytes.mid(at - count, count);
    }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2).constData()); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4).constData()); }
};

std::optional<QByteArray> decryptRc4(const QByteArray& stream, Reader& info,
                                     const QString& password) {
    const QByteArray salt = info.take(16);
    const QByteArray verifier = info.take(16);
    const QByteArray verifierHash = info.take(16);
    const BlockKey key = rc4Key(password, salt);
    if (!verifies(key, EVP_md5(), verifier, verifierHash)) {
        return std::nullopt;
    }
    return decryptRecords(stream, key);
}

std::optional<QByteArray> decryptCryptoApi(const QByteArray& stream, Reader& info,
                                           const QString& password) {
    info.u32(); // flags
    const quint32 headerSize = info.u32();
    const qsizetype headerAt = info.at;
    info.u32(); // flags again
    info.u32(); // size of extra data
    const quint32 algorithm = info.u32();
    const quint32 hashAlgorithm = info.u32();
    quint32 keyBits = info.u32();
    if ((algorithm != 0 && algorithm != 0x6801) ||
        (hashAlgorithm != 0 && hashAlgorithm != 0x8004)) {
        unreadable(QStringLiteral("алгоритм 0x%1, хеш 0x%2")
                       .arg(algorithm, 0, 16)
                       .arg(hashAlgorithm, 0, 16));
    }
    keyBits = keyBits == 0 ? 40 : keyBits;
    if (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0) {
        unreadable(QStringLiteral("ключ %1 бит").arg(keyBits));
    }
    info.at = headerAt;
    info.take(headerSize);
    const quint32 saltSize = info.u32();
    if (saltSize != 16) {
        damagedFilePass();
    }
    const QByteArray salt = info.take(16);
    const QByteArray verifier = info.take(16);
    info.u32(); // the verifier hash's size: SHA-1's
    const QByteArray verifierHash = info.take(20);
    const BlockKey key = cryptoApiKey(password, salt, int(keyBits));
    if (!verifies(key, EVP_sha1(), verifier, verifierHash)) {
        return std::nullopt;
    }
    return decryptRecords(stream, key);
}

} // namespace

std::optional<QByteArray> DecryptBiffStream(const QByteArray& stream, const QByteArray& filePass,
                                            const QString& password, bool biff8) {
    Reader info{filePass};
    if (!biff8 || info.u16() != 1) {
        unreadable(QStringLiteral("маскировка XOR времён Excel 95; снимите пароль в Excel или "
                                  "сохраните книгу как .xlsx"));
    }
    const quint16 major = info.u16();
    const quint16 minor = info.u16();
    if (major == 1 && minor == 1) {
        return decryptRc4(stream, info, password);
    }
    if (major >= 2 && major <= 4 && minor == 2) {
        return decryptCryptoApi(stream, info, password);
    }
    unreadable(QStringLiteral("версия %1.%2").arg(major).arg(minor));
}
