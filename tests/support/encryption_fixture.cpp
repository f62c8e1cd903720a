#include "tests/support/encryption_fixture.h"

#include "tests/support/compound_fixture.h"

#include <QtEndian>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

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

} // namespace

void WriteEncryptedWorkbook(const QString& path, const QByteArray& package,
                            const QString& password) {
    const QByteArray secret = random(32);
    const QByteArray keySalt = random(16);
    const QByteArray passwordSalt = random(16);
    QByteArray spun =
        sha512(passwordSalt +
               QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2));
    for (quint32 i = 0; i < Spins; ++i) {
        spun = sha512(le32(i) + spun);
    }
    const auto keyFor = [&spun](const char* block) {
        return sha512(spun + QByteArray(block, 8)).left(32);
    };
    const QByteArray verifier = random(16);
    const QByteArray verifierInput =
        aes256Cbc(keyFor("\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79"), passwordSalt, verifier);
    const QByteArray verifierHash =
        aes256Cbc(keyFor("\xd7\xaa\x0f\x6d\x30\x61\x34\x4e"), passwordSalt, sha512(verifier));
    const QByteArray keyValue =
        aes256Cbc(keyFor("\x14\x6e\x0b\xe7\xab\xac\xd0\xd6"), passwordSalt, secret);

    QByteArray encrypted(8, '\0');
    qToLittleEndian(quint64(package.size()), encrypted.data());
    for (qsizetype at = 0, segment = 0; at < package.size(); at += 4096, ++segment) {
        const QByteArray iv = sha512(keySalt + le32(quint32(segment))).left(16);
        encrypted += aes256Cbc(secret, iv, package.mid(at, 4096));
    }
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
    QByteArray info(8, '\0');
    qToLittleEndian(quint16(4), info.data());
    qToLittleEndian(quint16(4), info.data() + 2);
    qToLittleEndian(quint32(0x40), info.data() + 4);
    WriteCompoundFile(path, {{QStringLiteral("EncryptionInfo"), info + xml},
                             {QStringLiteral("EncryptedPackage"), encrypted}});
}
