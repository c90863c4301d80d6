#pragma once

// Part of the receipt model (include uTkReceipt.h): the print-only message lines, before and after the
// document body or in a non-fiscal receipt, and their list.

#include "uTK_OwningList.h"
#include "uTkReceipt_Types.h"

#include <QString>
#include <cstdint>

// A message line has one owner: a receipt or a non-fiscal receipt; the other stays empty.
class kReceiptMessageLine
{
public:
    explicit kReceiptMessageLine(kReceipt* aOwner) : fOwner(aOwner) {}
    explicit kReceiptMessageLine(kNFReceipt* aOwner) : fNFOwner(aOwner) {}
    virtual ~kReceiptMessageLine() = default;
    kReceiptMessageLine(const kReceiptMessageLine&) = delete;
    kReceiptMessageLine& operator=(const kReceiptMessageLine&) = delete;

    kReceipt* Owner() const { return fOwner; }
    kNFReceipt* NFOwner() const { return fNFOwner; }
    tkReceiptMessageLineAlignment Alignment() const { return fAlignment; }
    void SetAlignment(tkReceiptMessageLineAlignment aValue) { fAlignment = aValue; }
    virtual QString Value() const { return fValue; }
    void SetValue(const QString& aValue) { fValue = aValue; }

protected:
    const QString& StoredValue() const { return fValue; }

private:
    friend class kReceiptXml;
    kReceipt* fOwner = nullptr;
    kNFReceipt* fNFOwner = nullptr;
    tkReceiptMessageLineAlignment fAlignment = la_none;
    QString fValue;
};

class kReceiptMessageTextLine : public kReceiptMessageLine
{
public:
    using kReceiptMessageLine::kReceiptMessageLine;
    // As stored when the owner supports special characters, normalised otherwise.
    QString Value() const override;
    tkReceiptSection Section() const { return fSection; }
    void SetSection(tkReceiptSection aValue) { fSection = aValue; }
    int32_t Size() const { return fSize; }
    void SetSize(int32_t aValue) { fSize = aValue; }
    tkReceiptMessageLineEffectSet Effects() const { return fEffects; }
    void SetEffects(tkReceiptMessageLineEffectSet aValue) { fEffects = aValue; }

private:
    tkReceiptSection fSection = rs_lead;
    int32_t fSize = 0;
    tkReceiptMessageLineEffectSet fEffects;
};

// Value holds the data to encode.
class kReceiptMessageBarcodeLine : public kReceiptMessageLine
{
public:
    using kReceiptMessageLine::kReceiptMessageLine;
    tkReceiptSection Section() const { return fSection; }
    tkReceiptMessageBarcodeType BarcodeType() const { return fBarcodeType; }
    void SetBarcodeType(tkReceiptMessageBarcodeType aValue) { fBarcodeType = aValue; }
    bool HRI() const { return fHRI; }   // print the human-readable text under the code
    void SetHRI(bool aValue) { fHRI = aValue; }
    int32_t QRCOdeMinVersion() const { return fQRCodeMinVersion; }
    void SetQRCOdeMinVersion(int32_t aValue) { fQRCodeMinVersion = aValue; }

private:
    friend class kReceiptXml;
    tkReceiptSection fSection = rs_lead;
    tkReceiptMessageBarcodeType fBarcodeType = bt_EAN13;
    bool fHRI = false;
    int32_t fQRCodeMinVersion = 0;
};

// Value holds the image's name: a resource name or a file path according to Source.
class kReceiptMessageImageLine : public kReceiptMessageLine
{
public:
    using kReceiptMessageLine::kReceiptMessageLine;
    tkReceiptSection Section() const { return fSection; }
    tkReceiptMessageImageSource Source() const { return fSource; }
    void SetSource(tkReceiptMessageImageSource aValue) { fSource = aValue; }

private:
    friend class kReceiptXml;
    tkReceiptSection fSection = rs_lead;
    tkReceiptMessageImageSource fSource = is_Resource;
};

class kReceiptMessageLines : public kOwningList<kReceiptMessageLine>
{};
