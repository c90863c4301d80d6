#pragma once

// RSA signatures over SHA-1 with PKCS #1 v1.5 padding, through OpenSSL's libcrypto.

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

class TRsaSha1Key
{
public:
    // From a PEM text ("BEGIN PRIVATE KEY" or "BEGIN RSA PRIVATE KEY"); raises
    // "Not an RSA private key in PEM form" otherwise.
    static TRsaSha1Key FromPrivatePem(QByteArrayView aPem);
    // From a PEM text ("BEGIN PUBLIC KEY"); raises "Not an RSA public key in PEM form" otherwise.
    static TRsaSha1Key FromPublicPem(QByteArrayView aPem);

    TRsaSha1Key(TRsaSha1Key&&) noexcept;
    TRsaSha1Key& operator=(TRsaSha1Key&&) noexcept;
    ~TRsaSha1Key();

    int Bits() const;
    // The raw signature of aData; a key read from a public PEM raises "No private key to sign with".
    // The padding is deterministic: the same data and key always give the same bytes.
    QByteArray Sign(QByteArrayView aData) const;
    // True when aSignature is this key's signature of aData; any malformed signature is simply false.
    bool Verify(QByteArrayView aData, QByteArrayView aSignature) const;

private:
    struct Key;
    explicit TRsaSha1Key(std::unique_ptr<Key> aKey, bool aPrivate);
    std::unique_ptr<Key> fKey;
    bool fPrivate = false;
};
