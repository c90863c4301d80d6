#include "uSAFTPT_Signature.h"

#include "uSAFTPT_Controller.h"

// Joins a document's key values into the text its signature covers, and signs or checks that text
// with an RSA-SHA1 key. The typed overload formats its values with the controller's audit-file
// formats before joining them, so signing and checking build the same text from the same document.
QString DocumentSignatureText(const QString& aInvoiceDate, const QString& aSystemEntryDate, const QString& aInvoiceNo,
                              const QString& aGrossTotal, const QString& aPreviousHash)
{
    return aInvoiceDate + u';' + aSystemEntryDate + u';' + aInvoiceNo + u';' + aGrossTotal + u';' + aPreviousHash;
}

QString DocumentSignatureText(TDateTime aInvoiceDate, TDateTime aSystemEntryDate, const QString& aInvoiceNo,
                              Currency aGrossTotal, const QString& aPreviousHash)
{
    // Only the gross total carries an explicit precision: two decimals, passed as 2.
    return DocumentSignatureText(kSAFTPTController::FormatSaftDate(aInvoiceDate),
                                 kSAFTPTController::FormatSaftDateTime(aSystemEntryDate), aInvoiceNo,
                                 kSAFTPTController::FormatAmount(2, aGrossTotal), aPreviousHash);
}

QString SignDocument(const TRsaSha1Key& aPrivateKey, const QString& aSignatureText)
{
    // The text is signed as UTF-8; base64 is plain ASCII, so reading it back as Latin-1 loses
    // nothing.
    return QString::fromLatin1(aPrivateKey.Sign(aSignatureText.toUtf8()).toBase64());
}

bool VerifyDocumentSignature(const TRsaSha1Key& aPublicKey, const QString& aSignatureText, const QString& aHash)
{
    // Decoding that aborts on the first invalid character yields no value, and the check then
    // returns false without calling Verify.
    const auto signature = QByteArray::fromBase64Encoding(
        aHash.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return signature && aPublicKey.Verify(aSignatureText.toUtf8(), *signature);
}
