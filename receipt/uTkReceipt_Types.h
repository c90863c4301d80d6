#pragma once

// Part of the receipt model (include uTkReceipt.h): the enumerations of receipts, lines, payments and
// print messages, and the reference to an earlier document.

#include "TDateTime.h"

#include <QString>
#include <cstdint>
#include <initializer_list>

class kNFReceipt;
class kReceipt;
class kReceiptXml;

enum tkReceiptType : uint8_t { rt_Sale, rt_Refund, rt_Void, rt_InvoiceSale, rt_InvoiceSaleFromReceipt };

enum tkReceiptLineType : uint8_t {
    rlt_ProductSale,
    rlt_ProductReturn,
    rlt_WeightedProductSale,
    rlt_VoucherSale,
    rlt_VoucherRedeem,
    rlt_GiftCardSale,
    rlt_GiftCardRedeem,
    rlt_SubTotal,
    rlt_Text,
    rlt_DiscountAmount,
    rlt_DiscountPercentage,
    rlt_DiscountAmountOnSubtotal,
    rlt_DiscountPercentageOnSubTotal,
    rlt_MarkupAmount,
    rlt_MarkupPercentage,
    rlt_MarkupAmountOnSubtotal,
    rlt_MarkupPercentageOnSubTotal,
    rlt_CollectAmount
};

enum tkReceiptPaymentType : uint8_t {
    rpt_Cash,
    rpt_Cheque,
    rpt_CreditCard,
    rpt_DebitCard,
    rpt_Credit,
    rpt_CreditOnProducts,
    rpt_CreditOnServices,
    Rpt_GiftCard,
    Rpt_Voucher,
    Rpt_MealVoucher,
    Rpt_NHSCard,
    Rpt_Change
};

enum tkReceiptReferenceType : uint8_t { rrt_OriginalReceipt, rrt_EFTReceipt, rrt_NotAvailable, rrt_Empties };
enum tkReceiptTaxType : uint8_t { tt_VAT, tt_SalesTax };
enum tkReceiptSection : uint8_t { rs_lead, rs_body, rs_trail };
enum tkReceiptMessageLineAlignment : uint8_t { la_none, la_right, la_center, la_left };
enum tkReceiptMessageBarcodeType : uint8_t {
    bt_EAN13,
    bt_EAN8,
    bt_CODE39,
    bt_CODE128,
    bt_QRCODE,
    bt_UPCA,
    bt_UPCE,
    bt_Interleaved2Of5
};
enum tkReceiptMessageLineEffect : uint8_t {
    le_bold,
    le_italic,
    le_underline,
    le_doubleheight,
    le_doublewidth,
    le_doublesize,
    le_invertcolors,
    le_condensed
};
enum tkReceiptMessageImageSource : uint8_t { is_Resource, is_FileSystem };
enum tkReceiptLineAttribute : uint8_t { rla_Product, rla_Service };
// Requests for reports of the fiscal device's electronic journal; only decoded here.
enum tkEJReportType : uint8_t {
    ejrt_ZReport,
    ejrt_FiscalReceipt,
    ejrt_NonFiscalReceipt,
    ejrt_CreditNote,
    ejrt_Invoice
};
enum tkEJReportDestination : uint8_t { rd_Printer, rd_Memory };
enum tkEJFilesRequestType : uint8_t { ej_xml };

// A set of print effects in one byte, bit n standing for the effect of ordinal n.
class tkReceiptMessageLineEffectSet
{
public:
    constexpr tkReceiptMessageLineEffectSet() = default;
    constexpr tkReceiptMessageLineEffectSet(std::initializer_list<tkReceiptMessageLineEffect> aEffects)
    {
        for (tkReceiptMessageLineEffect e : aEffects)
            Include(e);
    }
    constexpr bool Contains(tkReceiptMessageLineEffect aEffect) const { return fBits & Bit(aEffect); }
    constexpr void Include(tkReceiptMessageLineEffect aEffect) { fBits = uint8_t(fBits | Bit(aEffect)); }
    constexpr bool IsEmpty() const { return fBits == 0; }
    constexpr bool operator==(const tkReceiptMessageLineEffectSet&) const = default;

private:
    static constexpr uint8_t Bit(tkReceiptMessageLineEffect aEffect) { return uint8_t(1u << aEffect); }
    uint8_t fBits = 0;
};

// The earlier document that a refund, void or invoice refers to. ExternalReference is held but
// not part of the XML form.
struct tkOriginalReceipt
{
    TDateTime ReceiptDateTime;
    QString ReceiptNumber;
    QString DeviceSerialNumber;
    QString ServerSerialNumber;
    QString EJNumber;
    QString EJClosingNumber;
    bool ExcludeFPCheck = false;
    tkReceiptReferenceType ReferenceType = rrt_OriginalReceipt;
    QString ExternalReference;
    QString InvoiceNumber;
    TDateTime InvoiceDateTime;
};
