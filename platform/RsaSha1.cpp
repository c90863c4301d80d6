/*
 * Reads RSA keys from PEM text and makes or checks SHA-1 signatures with them through OpenSSL's
 * EVP interface. The key lives behind the Key type, so OpenSSL stays out of the header, and it is
 * freed by a single overloaded deleter. fPrivate records which loader made the key, and Sign
 * refuses a key made from a public PEM. Every path out of OpenSSL clears the thread's error queue,
 * so that leftover reasons do not show up in later OpenSSL reports.
 */
#include "RsaSha1.h"

#include "Exception.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {
// Has one overload for each OpenSSL type owned here, so every unique_ptr alias shares the same
// deleter type.
struct Free
{
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Bio = std::unique_ptr<BIO, Free>;
using MdContext = std::unique_ptr<EVP_MD_CTX, Free>;

EVP_PKEY* ReadPem(QByteArrayView aPem, bool aPrivate)
{
    Bio bio(BIO_new_mem_buf(aPem.data(), int(aPem.size())));
    if (!bio)
        return nullptr;
    EVP_PKEY* key = aPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                             : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    ERR_clear_error();   // a failed read leaves its reasons queued; the caller reports its own
    // A PEM key of another algorithm is freed and treated as no key, so callers raise their usual
    // "Not an RSA" message.
    if (key && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}
}

struct TRsaSha1Key::Key
{
    std::unique_ptr<EVP_PKEY, Free> fPkey;
};

TRsaSha1Key::TRsaSha1Key(std::unique_ptr<Key> aKey, bool aPrivate) : fKey(std::move(aKey)), fPrivate(aPrivate)
{
}
// These are defaulted here rather than in the header because destroying a unique_ptr<Key> needs
// Key to be a complete type.
TRsaSha1Key::TRsaSha1Key(TRsaSha1Key&&) noexcept = default;
TRsaSha1Key& TRsaSha1Key::operator=(TRsaSha1Key&&) noexcept = default;
TRsaSha1Key::~TRsaSha1Key() = default;

TRsaSha1Key TRsaSha1Key::FromPrivatePem(QByteArrayView aPem)
{
    auto key = std::make_unique<Key>();
    key->fPkey.reset(ReadPem(aPem, true));
    if (!key->fPkey)
        throw Exception(QStringLiteral("Not an RSA private key in PEM form"));
    return TRsaSha1Key(std::move(key), true);
}

TRsaSha1Key TRsaSha1Key::FromPublicPem(QByteArrayView aPem)
{
    auto key = std::make_unique<Key>();
    key->fPkey.reset(ReadPem(aPem, false));
    if (!key->fPkey)
        throw Exception(QStringLiteral("Not an RSA public key in PEM form"));
    return TRsaSha1Key(std::move(key), false);
}

int TRsaSha1Key::Bits() const
{
    // Gives the modulus size in bits, for example 2048.
    return EVP_PKEY_get_bits(fKey->fPkey.get());
}

QByteArray TRsaSha1Key::Sign(QByteArrayView aData) const
{
    if (!fPrivate)
        throw Exception(QStringLiteral("No private key to sign with"));
    MdContext context(EVP_MD_CTX_new());
    size_t size = 0;
    // A first call with a null output only reports the largest possible signature size in size,
    // for example 256 bytes for a 2048-bit key.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, fKey->fPkey.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &size, nullptr, 0) != 1) {
        ERR_clear_error();
        throw Exception(QStringLiteral("Unable to sign: the key refuses RSA-SHA1"));
    }
    // The buffer is left uninitialized because the second call overwrites it.
    QByteArray signature(qsizetype(size), Qt::Uninitialized);
    const bool signed_ = EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                                        reinterpret_cast<const unsigned char*>(aData.data()), size_t(aData.size()))
                         == 1;
    ERR_clear_error();
    if (!signed_)
        throw Exception(QStringLiteral("Unable to sign: the key refuses RSA-SHA1"));
    // The buffer is cut down to the length that was actually written.
    signature.resize(qsizetype(size));
    return signature;
}

bool TRsaSha1Key::Verify(QByteArrayView aData, QByteArrayView aSignature) const
{
    MdContext context(EVP_MD_CTX_new());
    // The short-circuit makes any failure give false: no context, a refused key, or a malformed or
    // wrong signature.
    const bool valid = context
                       && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, fKey->fPkey.get()) == 1
                       && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(aSignature.data()),
                                           size_t(aSignature.size()),
                                           reinterpret_cast<const unsigned char*>(aData.data()), size_t(aData.size()))
                              == 1;
    ERR_clear_error();
    return valid;
}
