/*
 * Tests the document signature helpers against the openssl command line, using the demo key pair
 * under SAFT_SOURCE_DIR. It covers the semicolon-joined text that is signed, RSA-SHA1 signing and
 * verification, and the refusal of changed text, changed signatures, foreign keys and PEM input of
 * the wrong kind. Running openssl needs the binary on the path and waits at most 30 seconds.
 */
#include "Exception.h"
#include "TestSupport.h"
#include "uSAFTPT_Signature.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {
QString DemoKey(const char* aName)
{
    return qEnvironmentVariable("SAFT_SOURCE_DIR") + QStringLiteral("/tools/demo-key/") + QLatin1String(aName);
}

TRsaSha1Key PrivateDemoKey()
{
    return TRsaSha1Key::FromPrivatePem(ReadFileBytes(DemoKey("demo-private-key.pem")));
}

TRsaSha1Key PublicDemoKey()
{
    return TRsaSha1Key::FromPublicPem(ReadFileBytes(DemoKey("demo-public-key.pem")));
}

// The signature OpenSSL's own command line makes of the text, in base64.
QString SignedByOpenSsl(const QString& aText)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha1"), QStringLiteral("-sign"),
                                              DemoKey("demo-private-key.pem")});
    openssl.write(aText.toUtf8());
    openssl.closeWriteChannel();
    // A failure is returned as text rather than thrown, so the caller's size assertion fails and
    // prints openssl's error output.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return QStringLiteral("openssl failed: ") + openssl.readAllStandardError();
    return QString::fromLatin1(openssl.readAllStandardOutput().toBase64());
}
}

TEST(DocumentSignature, TextHasTheValuesAsTheAuditFileWritesThem)
{
    const QString first = DocumentSignatureText(TDateTime::EncodeDateTime(2024, 3, 5, 0, 0, 0, 0),
                                                TDateTime::EncodeDateTime(2024, 3, 5, 9, 7, 3, 870), "FR 2024A/1",
                                                Currency(123) / 10, "");
    // The date has no time part and the date-time stops at the second, so the 870 milliseconds are
    // dropped. 123/10 is written as 12.30, and the empty previous hash leaves a trailing
    // semicolon.
    EXPECT_EQ(first, "2024-03-05;2024-03-05T09:07:03;FR 2024A/1;12.30;");
    EXPECT_EQ(DocumentSignatureText("2024-03-05", "2024-03-05T09:07:03", "FR 2024A/2", "0.01", "abc="),
              "2024-03-05;2024-03-05T09:07:03;FR 2024A/2;0.01;abc=");
}

TEST(DocumentSignature, OpenSslCommandLineSignaturesVerifyAndMatchOurs)
{
    const TRsaSha1Key privateKey = PrivateDemoKey();
    const TRsaSha1Key publicKey = PublicDemoKey();
    EXPECT_EQ(publicKey.Bits(), 1024);
    const QString first = "2024-03-05;2024-03-05T09:07:03;FR 2024A/1;12.30;";
    const QString byOpenSsl = SignedByOpenSsl(first);
    // A 1024-bit key gives a 128-byte signature, which takes 172 base64 characters: 43 groups of
    // four, the last one padded.
    ASSERT_EQ(byOpenSsl.size(), 172) << byOpenSsl.toStdString();
    EXPECT_TRUE(VerifyDocumentSignature(publicKey, first, byOpenSsl));
    // PKCS #1 v1.5 is deterministic: our signature is the command line's, byte for byte.
    EXPECT_EQ(SignDocument(privateKey, first), byOpenSsl);

    // The second text chains on the first, because it ends with the first signature.
    const QString second = DocumentSignatureText("2024-03-05", "2024-03-05T09:08:00", "FR 2024A/2", "3.00", byOpenSsl);
    EXPECT_TRUE(VerifyDocumentSignature(publicKey, second, SignedByOpenSsl(second)));
}

TEST(DocumentSignature, AnyChangeOrAnotherKeyFailsVerification)
{
    const TRsaSha1Key privateKey = PrivateDemoKey();
    const TRsaSha1Key publicKey = PublicDemoKey();
    const QString text = "2024-03-05;2024-03-05T09:07:03;FR 2024A/1;12.30;";
    const QString hash = SignDocument(privateKey, text);
    EXPECT_FALSE(VerifyDocumentSignature(publicKey, "2024-03-05;2024-03-05T09:07:03;FR 2024A/1;12.31;", hash));
    QString flipped = hash;
    // The choice between A and B makes sure the character really changes, so the decoded signature
    // bytes differ.
    flipped[10] = flipped[10] == u'A' ? u'B' : u'A';
    EXPECT_FALSE(VerifyDocumentSignature(publicKey, text, flipped));
    // Empty text, text that is not base64, and base64 of the right length with meaningless bytes
    // must each give false rather than throw.
    for (const QString& garbage : {QString(), QStringLiteral("not base64 at all!"), QString(172, u'A')})
        EXPECT_FALSE(VerifyDocumentSignature(publicKey, text, garbage)) << garbage.toStdString();

    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("genrsa"), QStringLiteral("1024")});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    // The signature from a freshly generated key must not verify under the demo public key.
    const TRsaSha1Key otherKey = TRsaSha1Key::FromPrivatePem(openssl.readAllStandardOutput());
    EXPECT_FALSE(VerifyDocumentSignature(publicKey, text, SignDocument(otherKey, text)));
}

TEST(DocumentSignature, KeysThatAreNotPemOrNotTheRightHalfAreRefused)
{
    const QByteArray privatePem = ReadFileBytes(DemoKey("demo-private-key.pem"));
    const QByteArray publicPem = ReadFileBytes(DemoKey("demo-public-key.pem"));
    EXPECT_EQ(ErrorOf([&] { TRsaSha1Key::FromPublicPem("no key here"); }), "Not an RSA public key in PEM form");
    EXPECT_EQ(ErrorOf([&] { TRsaSha1Key::FromPublicPem(privatePem); }), "Not an RSA public key in PEM form");
    EXPECT_EQ(ErrorOf([&] { TRsaSha1Key::FromPrivatePem(publicPem); }), "Not an RSA private key in PEM form");
    // A key loaded from a public PEM can verify, but it throws when asked to sign.
    EXPECT_EQ(ErrorOf([&] { TRsaSha1Key::FromPublicPem(publicPem).Sign("x"); }), "No private key to sign with");
}
