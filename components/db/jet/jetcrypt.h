#pragma once

// Access 2007 and later, "Encrypt with password": every page but page 0 encrypted with a key the
// password gives. Page 0 holds, at 0x299, the encryption's description and a check value that
// tells whether a password is the right one. Two schemes are read: RC4 through CryptoAPI (a 40- or
// a 128-bit key, SHA-1) and the agile one (AES in CBC with SHA-1, SHA-256, SHA-384 or SHA-512, its
// key derived in spin-count rounds). Each page's key or IV takes in the page's number XORed with
// the database key. Hashes and ciphers are nettle's; keys live in platform::SecretBytes.

#include "platform/platform.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace db::jet {

// Decrypts pages of one encrypted file with the key a password gave.
class PageCipher
{
public:
    virtual ~PageCipher() = default;
    // Decrypts the page (its number, its bytes) in place.
    virtual void decrypt(std::uint32_t number, unsigned char *page, int size) const = 0;
};

// What page 0 says of the encryption, before any password is tried.
class Encryption
{
public:
    virtual ~Encryption() = default;
    // The cipher for the password (UTF-16LE), or nullptr when it is not the right one. The key
    // derivation runs here, once.
    virtual std::unique_ptr<PageCipher> unlock(const platform::SecretBytes &password) const = 0;
};

// What a file's encryption is, when its page 0 can be read for it.
struct EncryptionRead
{
    std::unique_ptr<Encryption> encryption; // nullptr: not read; why says why
    QString why;                            // Russian, e.g. "шифрование AES по стандарту ECMA-376"
};

// Reads the encryption's description in page 0 of an encrypted file; dbKey is the database key.
EncryptionRead readEncryption(const QByteArray &page0, std::uint32_t dbKey);

} // namespace db::jet
