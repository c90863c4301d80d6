#pragma once

// The tax authority's document signature. Each document of a series signs its own key values together
// with the signature of the document before it, so that a changed, removed or inserted document breaks
// the chain. The one place that signs and checks them: the sample generator, the reference driver and
// saftcheck all come here.

#include "Currency.h"
#include "RsaSha1.h"
#include "TDateTime.h"

#include <QString>

// "InvoiceDate;SystemEntryDate;InvoiceNo;GrossTotal;PreviousHash", the values as the audit file writes
// them; the previous hash is empty for the first document of a series.
QString DocumentSignatureText(const QString& aInvoiceDate, const QString& aSystemEntryDate, const QString& aInvoiceNo,
                              const QString& aGrossTotal, const QString& aPreviousHash);
// The same from the document's values: the date as yyyy-mm-dd, the entry time as yyyy-mm-ddThh:mm:ss
// and the total with two decimals.
QString DocumentSignatureText(TDateTime aInvoiceDate, TDateTime aSystemEntryDate, const QString& aInvoiceNo,
                              Currency aGrossTotal, const QString& aPreviousHash);

// The document's Hash: the base64 RSA-SHA1 signature of the text (172 characters with a 1024-bit key).
QString SignDocument(const TRsaSha1Key& aPrivateKey, const QString& aSignatureText);
// True when aHash is the key's signature of the text; a Hash that is no base64 is simply false.
bool VerifyDocumentSignature(const TRsaSha1Key& aPublicKey, const QString& aSignatureText, const QString& aHash);
