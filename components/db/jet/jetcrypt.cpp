#include "db/jet/jetcrypt.h"

#include "db/jet/jetformat.h"

#include <QXmlStreamReader>

#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/nettle-meta.h>

#include <algorithm>
#include <cstring>

namespace db::jet {

namespace {

// Where page 0 holds the encryption's description: its length (2 bytes), then the description.
constexpr int DescriptionOffset = 0x299;

using platform::SecretBytes;

void putLe32(std::uint32_t value, unsigned char *to)
{
    for (int i = 0; i < 4; ++i)
        to[i] = std::uint8_t(value >> (8 * i));
}

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// One of nettle's hashes over one context in locked memory, used again and again: a digest
// readies it for the next message.
class Hasher
{
public:
    explicit Hasher(const nettle_hash *hash)
        : m_hash(hash)
        , m_context(hash->context_size)
    {
        hash->init(m_context.data());
    }

    std::size_t size() const { return m_hash->digest_size; }
    Hasher &add(const unsigned char *data, std::size_t size)
    {
        m_hash->update(m_context.data(), size, data);
        return *this;
    }
    Hasher &add(const QByteArray &bytes) { return add(bytesOf(bytes), std::size_t(bytes.size())); }
    Hasher &add(const SecretBytes &bytes) { return add(bytes.data(), bytes.size()); }
    void finish(unsigned char *digest) { m_hash->digest(m_context.data(), m_hash->digest_size, digest); }

private:
    const nettle_hash *m_hash;
    SecretBytes m_context;
};

// The page's own number mixed with the database key, as its key or IV takes it in.
void pageBlock(std::uint32_t dbKey, std::uint32_t number, unsigned char *block)
{
    putLe32(dbKey ^ number, block);
}

// ---- RC4 through CryptoAPI ([MS-OFFCRYPTO] 2.3.5) ----

class Rc4Pages final : public PageCipher
{
public:
    Rc4Pages(SecretBytes baseHash, std::size_t keyBytes, std::uint32_t dbKey)
        : m_baseHash(std::move(baseHash))
        , m_keyBytes(keyBytes)
        , m_dbKey(dbKey)
        , m_scratch(sizeof(arcfour_ctx) + 20)
        , m_sha1(&nettle_sha1)
    {}

    void decrypt(std::uint32_t number, unsigned char *page, int size) const override
    {
        unsigned char block[4];
        pageBlock(m_dbKey, number, block);
        keyFor(block);
        arcfour_crypt(context(), std::size_t(size), page, page);
    }

    // Readies the RC4 for the block's key: SHA-1 of the password's hash and the block, cut to the
    // key's size; a 40-bit key is then padded with zeros to 128 bits, as CryptoAPI uses it.
    void keyFor(const unsigned char *block) const
    {
        unsigned char *key = m_scratch.data() + sizeof(arcfour_ctx);
        m_sha1.add(m_baseHash).add(block, 4).finish(key);
        const std::size_t used = m_keyBytes == 5 ? 16 : m_keyBytes;
        std::fill(key + m_keyBytes, key + 20, 0);
        arcfour_set_key(context(), used, key);
        platform::wipe(key, 20);
    }

    arcfour_ctx *context() const { return reinterpret_cast<arcfour_ctx *>(m_scratch.data()); }

private:
    SecretBytes m_baseHash;
    std::size_t m_keyBytes;
    std::uint32_t m_dbKey;
    // The RC4 state and the key being made: one page at a time is decrypted.
    mutable SecretBytes m_scratch;
    mutable Hasher m_sha1;
};

class CryptoApiRc4 final : public Encryption
{
public:
    CryptoApiRc4(QByteArray salt, QByteArray verifier, QByteArray verifierHash, std::size_t keyBytes,
                 std::uint32_t dbKey)
        : m_salt(std::move(salt))
        , m_verifier(std::move(verifier))
        , m_verifierHash(std::move(verifierHash))
        , m_keyBytes(keyBytes)
        , m_dbKey(dbKey)
    {}

    std::unique_ptr<PageCipher> unlock(const SecretBytes &password) const override
    {
        SecretBytes base(20);
        Hasher(&nettle_sha1).add(m_salt).add(password).finish(base.data());
        auto pages = std::make_unique<Rc4Pages>(std::move(base), m_keyBytes, m_dbKey);
        // The check value is encrypted as block 0: the verifier, then its SHA-1, in one stream.
        const unsigned char zero[4] = {0, 0, 0, 0};
        pages->keyFor(zero);
        SecretBytes plain(m_verifier.size() + m_verifierHash.size());
        arcfour_crypt(pages->context(), std::size_t(m_verifier.size()), plain.data(), bytesOf(m_verifier));
        arcfour_crypt(pages->context(), std::size_t(m_verifierHash.size()), plain.data() + m_verifier.size(),
                      bytesOf(m_verifierHash));
        SecretBytes hash(20);
        Hasher(&nettle_sha1).add(plain.data(), std::size_t(m_verifier.size())).finish(hash.data());
        if (std::memcmp(hash.data(), plain.data() + m_verifier.size(), 20) != 0)
            return nullptr;
        return pages;
    }

private:
    QByteArray m_salt;
    QByteArray m_verifier;
    QByteArray m_verifierHash;
    std::size_t m_keyBytes;
    std::uint32_t m_dbKey;
};

EncryptionRead readCryptoApi(const unsigned char *info, int length, std::uint32_t dbKey)
{
    const auto damaged = [] { return EncryptionRead{nullptr, QStringLiteral("описание шифрования повреждено")}; };
    // Version (4), a copy of the flags (4), the header's size (4), the header, the verifier.
    if (length < 12)
        return damaged();
    const std::uint32_t flags = le32(info + 4);
    const std::uint32_t headerSize = le32(info + 8);
    constexpr std::uint32_t CryptoApiFlag = 0x04;
    constexpr std::uint32_t AesFlag = 0x20;
    if (!(flags & CryptoApiFlag))
        return {nullptr, QStringLiteral("шифрование неизвестного программе вида")};
    if (flags & AesFlag)
        return {nullptr, QStringLiteral("шифрование AES по стандарту ECMA-376, которого программа не читает")};
    if (headerSize < 32 || headerSize > std::uint32_t(length) - 12)
        return damaged();
    const unsigned char *header = info + 12;
    const std::uint32_t algorithm = le32(header + 8);
    const std::uint32_t hash = le32(header + 12);
    std::uint32_t keyBits = le32(header + 16);
    constexpr std::uint32_t Rc4 = 0x6801;
    constexpr std::uint32_t Sha1 = 0x8004;
    if ((algorithm != Rc4 && algorithm != 0) || (hash != Sha1 && hash != 0))
        return {nullptr, QStringLiteral("шифрование CryptoAPI неизвестного программе алгоритма")};
    if (keyBits == 0)
        keyBits = 40;
    if (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0)
        return damaged();
    // The verifier: the salt's size (16) and the salt, the encrypted verifier (16), the size of
    // its hash (20) and the encrypted hash.
    const int at = 12 + int(headerSize);
    if (length - at < 4 + 16 + 16 + 4 + 20 || le32(info + at) != 16 || le32(info + at + 36) != 20)
        return damaged();
    const char *v = reinterpret_cast<const char *>(info + at);
    return {std::make_unique<CryptoApiRc4>(QByteArray(v + 4, 16), QByteArray(v + 20, 16), QByteArray(v + 40, 20),
                                           keyBits / 8, dbKey),
            {}};
}

// ---- Agile encryption ([MS-OFFCRYPTO] 2.3.4.10, 2.3.4.11) ----

// A hash or a key, or an IV, of `size` bytes made from bytes of any length: cut, or padded with
// 0x36.
void fitted(const unsigned char *from, std::size_t length, unsigned char *to, std::size_t size)
{
    const std::size_t n = std::min(length, size);
    std::memcpy(to, from, n);
    std::fill(to + n, to + size, 0x36);
}

struct AgileParameters
{
    const nettle_hash *hash = nullptr;
    const nettle_cipher *cipher = nullptr;
    std::size_t keyBytes = 0;
    std::size_t blockSize = 0;
    std::size_t hashSize = 0;
    QByteArray salt;
};

// AES-CBC over whole blocks in place, with a key schedule made once.
class CbcDecrypter
{
public:
    CbcDecrypter(const nettle_cipher *cipher, const unsigned char *key)
        : m_cipher(cipher)
        , m_schedule(cipher->context_size)
    {
        cipher->set_decrypt_key(m_schedule.data(), key);
    }

    void decrypt(unsigned char *iv, unsigned char *data, std::size_t size) const
    {
        cbc_decrypt(m_schedule.data(), m_cipher->decrypt, m_cipher->block_size, iv, size - size % m_cipher->block_size,
                    data, data);
    }

private:
    const nettle_cipher *m_cipher;
    mutable SecretBytes m_schedule;
};

class AgilePages final : public PageCipher
{
public:
    AgilePages(const AgileParameters &data, const SecretBytes &key, std::uint32_t dbKey)
        : m_data(data)
        , m_decrypter(data.cipher, key.data())
        , m_dbKey(dbKey)
        , m_hasher(data.hash)
    {}

    // The page's IV is the hash of the key data's salt and the page's block, cut to a block.
    void decrypt(std::uint32_t number, unsigned char *page, int size) const override
    {
        unsigned char block[4];
        pageBlock(m_dbKey, number, block);
        unsigned char digest[64];
        m_hasher.add(m_data.salt).add(block, 4).finish(digest);
        unsigned char iv[32];
        fitted(digest, m_data.hash->digest_size, iv, m_data.blockSize);
        m_decrypter.decrypt(iv, page, std::size_t(size));
    }

private:
    AgileParameters m_data;
    CbcDecrypter m_decrypter;
    std::uint32_t m_dbKey;
    mutable Hasher m_hasher;
};

class Agile final : public Encryption
{
public:
    AgileParameters data;
    AgileParameters key; // the password's key encryptor
    std::uint32_t spinCount = 0;
    QByteArray verifierInput;
    QByteArray verifierValue;
    QByteArray keyValue;
    std::uint32_t dbKey = 0;

    std::unique_ptr<PageCipher> unlock(const SecretBytes &password) const override
    {
        // The password's hash, spun: H0 = H(salt, password), Hn = H(n - 1, Hn-1).
        Hasher hasher(key.hash);
        SecretBytes spun(hasher.size());
        hasher.add(key.salt).add(password).finish(spun.data());
        for (std::uint32_t i = 0; i < spinCount; ++i) {
            unsigned char n[4];
            putLe32(i, n);
            hasher.add(n, 4).add(spun).finish(spun.data());
        }
        static const unsigned char InputBlock[8] = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
        static const unsigned char ValueBlock[8] = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
        static const unsigned char KeyBlock[8] = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
        const SecretBytes input = decrypted(hasher, spun, InputBlock, verifierInput);
        const SecretBytes value = decrypted(hasher, spun, ValueBlock, verifierValue);
        SecretBytes check(hasher.size());
        hasher.add(input.data(), std::min<std::size_t>(input.size(), std::size_t(key.salt.size())))
            .finish(check.data());
        if (value.size() < key.hashSize || std::memcmp(check.data(), value.data(), key.hashSize) != 0)
            return nullptr;
        const SecretBytes intermediate = decrypted(hasher, spun, KeyBlock, keyValue);
        if (intermediate.size() < data.keyBytes)
            return nullptr;
        return std::make_unique<AgilePages>(data, intermediate, dbKey);
    }

private:
    // One of the key encryptor's values, decrypted with the key H(Hn, block) and the salt as IV.
    SecretBytes decrypted(Hasher &hasher, const SecretBytes &spun, const unsigned char *block,
                          const QByteArray &encrypted) const
    {
        SecretBytes digest(hasher.size());
        hasher.add(spun).add(block, 8).finish(digest.data());
        SecretBytes derived(key.keyBytes);
        fitted(digest.data(), digest.size(), derived.data(), key.keyBytes);
        unsigned char iv[32];
        fitted(bytesOf(key.salt), std::size_t(key.salt.size()), iv, key.blockSize);
        SecretBytes plain(bytesOf(encrypted), std::size_t(encrypted.size()));
        CbcDecrypter(key.cipher, derived.data()).decrypt(iv, plain.data(), plain.size());
        return plain;
    }
};

const nettle_hash *hashNamed(QStringView name)
{
    if (name == QLatin1String("SHA1"))
        return &nettle_sha1;
    if (name == QLatin1String("SHA256"))
        return &nettle_sha256;
    if (name == QLatin1String("SHA384"))
        return &nettle_sha384;
    if (name == QLatin1String("SHA512"))
        return &nettle_sha512;
    return nullptr;
}

// The parameters an element of the description gives; why says what is not read.
AgileParameters parametersOf(const QXmlStreamAttributes &attributes, QString &why)
{
    AgileParameters p;
    p.hash = hashNamed(attributes.value(QLatin1String("hashAlgorithm")));
    const QStringView cipher = attributes.value(QLatin1String("cipherAlgorithm"));
    const int keyBits = attributes.value(QLatin1String("keyBits")).toInt();
    if (cipher == QLatin1String("AES")) {
        if (keyBits == 128)
            p.cipher = &nettle_aes128;
        else if (keyBits == 192)
            p.cipher = &nettle_aes192;
        else if (keyBits == 256)
            p.cipher = &nettle_aes256;
    }
    p.keyBytes = std::size_t(keyBits / 8);
    p.blockSize = std::size_t(attributes.value(QLatin1String("blockSize")).toInt());
    p.hashSize = std::size_t(attributes.value(QLatin1String("hashSize")).toInt());
    p.salt = QByteArray::fromBase64(attributes.value(QLatin1String("saltValue")).toLatin1());
    if (!p.hash)
        why = QStringLiteral("шифрование с хешем %1, которого программа не читает")
                  .arg(attributes.value(QLatin1String("hashAlgorithm")));
    else if (!p.cipher || attributes.value(QLatin1String("cipherChaining")) != QLatin1String("ChainingModeCBC"))
        why = QStringLiteral("шифрование %1 (%2 бит, %3), которого программа не читает")
                  .arg(cipher, QString::number(keyBits), attributes.value(QLatin1String("cipherChaining")));
    else if (p.blockSize != p.cipher->block_size || p.hashSize == 0 || p.hashSize > p.hash->digest_size
             || p.salt.isEmpty())
        why = QStringLiteral("описание шифрования повреждено");
    return p;
}

EncryptionRead readAgile(const unsigned char *info, int length, std::uint32_t dbKey)
{
    // Version (4), reserved (4), then the XML description.
    auto agile = std::make_unique<Agile>();
    agile->dbKey = dbKey;
    QXmlStreamReader xml(QByteArray(reinterpret_cast<const char *>(info + 8), length - 8));
    QString why;
    bool haveData = false;
    bool havePassword = false;
    bool inPassword = false;
    while (!xml.atEnd() && why.isEmpty()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("keyData") && !haveData) {
            agile->data = parametersOf(a, why);
            haveData = true;
        } else if (xml.name() == QLatin1String("keyEncryptor")) {
            inPassword = a.value(QLatin1String("uri")).endsWith(QLatin1String("keyEncryptor/password"));
        } else if (xml.name() == QLatin1String("encryptedKey") && inPassword && !havePassword) {
            agile->key = parametersOf(a, why);
            bool ok = false;
            agile->spinCount = a.value(QLatin1String("spinCount")).toUInt(&ok);
            // Office writes 100,000; ten million rounds is its own stated bound.
            if (!ok || agile->spinCount > 10'000'000)
                why = QStringLiteral("описание шифрования повреждено");
            agile->verifierInput =
                QByteArray::fromBase64(a.value(QLatin1String("encryptedVerifierHashInput")).toLatin1());
            agile->verifierValue =
                QByteArray::fromBase64(a.value(QLatin1String("encryptedVerifierHashValue")).toLatin1());
            agile->keyValue = QByteArray::fromBase64(a.value(QLatin1String("encryptedKeyValue")).toLatin1());
            havePassword = true;
        }
    }
    if (!why.isEmpty())
        return {nullptr, why};
    if (xml.hasError() && !(haveData && havePassword))
        return {nullptr, QStringLiteral("описание шифрования повреждено")};
    if (!haveData)
        return {nullptr, QStringLiteral("описание шифрования повреждено")};
    if (!havePassword)
        return {nullptr, QStringLiteral("ключ базы данных зашифрован не паролем, а сертификатом")};
    return {std::move(agile), {}};
}

} // namespace

EncryptionRead readEncryption(const QByteArray &page0, std::uint32_t dbKey)
{
    if (page0.size() < DescriptionOffset + 2 + 4)
        return {nullptr, QStringLiteral("описание шифрования повреждено")};
    const auto *p = bytesOf(page0) + DescriptionOffset;
    const int length = std::min<int>(le16(p), int(page0.size()) - DescriptionOffset - 2);
    const unsigned char *info = p + 2;
    if (length < 8)
        return {nullptr, QStringLiteral("описание шифрования повреждено")};
    const int major = le16(info);
    const int minor = le16(info + 2);
    if (major == 4 && minor == 4)
        return readAgile(info, length, dbKey);
    if ((major == 2 || major == 3 || major == 4) && minor == 2)
        return readCryptoApi(info, length, dbKey);
    if (major == 1 && minor == 1)
        return {nullptr, QStringLiteral("шифрование RC4 старого вида (Office 97–2003), которого программа не читает")};
    if ((major == 3 || major == 4) && minor == 3)
        return {nullptr, QStringLiteral("шифрование внешним модулем, которого программа не читает")};
    return {nullptr, QStringLiteral("шифрование неизвестного программе вида (версия %1.%2)").arg(major).arg(minor)};
}

} // namespace db::jet
