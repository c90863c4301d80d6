// The receipt and non-fiscal receipt read from parsed XML documents.
#include "uTkReceipt_Xml.h"

#include "Exception.h"
#include "uTkReceipt_Children.h"

#include <algorithm>
#include <cstring>

namespace {

using U = krptUtil;

// A missing or empty layout falls back to the default one.
QString ReadLayout(const tkReceiptChildren& aParent, bool& aDefaultLayout)
{
    // A missing or empty Layout child both give "DocumentLayout" and set aDefaultLayout. "Compact"
    // is kept as given, with the flag false.
    const QString layout = aParent.AsString("Layout");
    aDefaultLayout = layout.isEmpty();
    return aDefaultLayout ? QStringLiteral("DocumentLayout") : layout;
}

// Required list containers; the message keeps its trailing space.
pugi::xml_node RequiredList(const tkReceiptChildren& aReceipt, tkChildName aName)
{
    // Raises when the container is absent. An empty container such as "<Taxes/>" passes and yields
    // no entries.
    const pugi::xml_node node = aReceipt.Node(aName);
    if (!node)
        throw Exception(QStringLiteral("Unable to find %1 node ").arg(QString::fromLatin1(aName.Name())));
    return node;
}

}

void kReceipt::Deserialize(const pugi::xml_document& aXmlDocument)
{
    // All the reading is in kReceiptXml::Read, which fills this receipt through its setters.
    kReceiptXml::Read(*this, aXmlDocument);
}

void kNFReceipt::Deserialize(const pugi::xml_document& aXmlDocument)
{
    kReceiptXml::Read(*this, aXmlDocument);
}

void kReceiptXml::Read(kReceipt& r, const pugi::xml_document& aXmlDocument)
{
    const pugi::xml_node root = aXmlDocument.document_element();
    // Accepts either a Receipt root element or a Receipt child of the root. An empty document has
    // a null root with name "", whose child is null too, so it raises.
    const pugi::xml_node x = std::strcmp(root.name(), "Receipt") == 0 ? root : root.child("Receipt");
    if (!x)
        throw Exception(QStringLiteral("Receipt node not found"));

    // Children first, then the fields in their fixed order: the first error is always the same one.
    const tkReceiptChildren c(x);
    bool defaultLayout = false;
    r.SetLayout(ReadLayout(c, defaultLayout));
    r.SetDefaultLayout(defaultLayout);
    // Has only checks presence, so an empty BusinessDate still wins over DateTime and reads as the
    // default date.
    r.SetBusinessDate(c.AsDateTime(c.Has("BusinessDate") ? tkChildName("BusinessDate") : tkChildName("DateTime")));
    r.SetReceiptType(U::DecodeReceiptType(c.AsString("Type")));
    r.SetReceiptSubtype(c.AsString("SubType"));
    r.SetReceiptTypeDescription(c.AsString("ReceiptTypeDescription"));
    r.SetExternalReference(c.AsString("ExternalReference"));
    r.SetStoreCode(c.AsString("StoreCode"));
    r.SetStoreAddress(c.AsString("StoreAddress"));
    r.SetStoreZipCode(c.AsString("StoreZipCode"));
    r.SetStoreCity(c.AsString("StoreCity"));
    r.SetTillCode(c.AsString("TillCode"));
    r.SetReceiptNumber(c.AsString("Number"));
    r.SetReceiptDateTime(c.AsDateTime("DateTime"));
    r.SetReceiptZReportNumber(c.AsString("ZReportNumber"));
    r.SetDeviceSerialNumber(c.AsString("DeviceSerialNumber"));
    r.SetInvoiceNumber(c.AsString("InvoiceNumber"));
    r.SetInvoiceDateTime(c.AsDateTime("InvoiceDateTime"));
    r.SetTotalAmount(c.AsCurrency("TotalAmount"));
    r.SetTipAmount(c.AsCurrency("TipAmount"));
    r.SetCountryCode(c.AsString("CountryCode"));
    r.SetFiscalAreaCode(c.AsString("FiscalAreaCode"));
    r.SetCompanyCode(c.AsString("CompanyCode"));
    r.SetCompanyTaxCode(c.AsString("CompanyTaxCode"));
    r.SetOperatorCode(c.AsString("OperatorCode"));
    r.SetReceiptBarcode(c.AsString("ReceiptBarcode"));
    r.SetCurrencyCode(c.AsString("CurrencyCode"));
    r.SetCustomerCode(c.AsString("CustomerCode"));
    r.SetCustomerCard(c.AsString("CustomerCard"));
    r.SetCustomerBusinessName(c.AsString("CustomerBusinessName"));
    r.SetCustomerName(c.AsString("CustomerName"));
    r.SetCustomerSurname(c.AsString("CustomerSurname"));
    r.SetCustomerAddress(c.AsString("CustomerAddress"));
    // The ZIP spelling wins when it is non-empty. Otherwise the Zip spelling is read, so a receipt
    // with only "CustomerZipCode" still gets its code.
    QString zipCode = c.AsString("CustomerZIPCode");
    r.SetCustomerZipCode(zipCode.isEmpty() ? c.AsString("CustomerZipCode") : zipCode);
    r.SetCustomerCity(c.AsString("CustomerCity"));
    r.SetCustomerProvince(c.AsString("CustomerProvince"));
    r.SetCustomerCountry(c.AsString("CustomerCountry"));
    r.SetCustomerCountryDescription(c.AsString("CustomerCountryDescription"));
    r.SetCustomerTaxCode(c.AsString("CustomerTaxCode"));
    r.SetCustomerFiscalCode(c.AsString("CustomerFiscalCode"));
    r.SetCustomerIdNumber(c.AsString("CustomerIdNumber"));
    r.SetCustomerDateOfBirth(c.AsDateTime("CustomerDateOfBirth"));
    r.SetLotteryIdCode(c.AsString("LotteryIdCode"));
    // When the child is missing, ToBeInvoiced and SendByEmail default to false and PrintReceipt to
    // true. An empty child raises.
    r.SetToBeInvoiced(c.AsBoolean("ToBeInvoiced", false));
    r.SetSendByEmail(c.AsBoolean("SendByEmail", false));
    r.SetEmailReference(c.AsString("EmailReference"));
    r.SetEmailRecipients(c.AsString("EmailRecipients"));
    r.SetPrintReceipt(c.AsBoolean("PrintReceipt", true));

    // References is optional. A missing References gives a null node whose child is also null, so
    // ReadOriginalReceipt is skipped and the original receipt keeps its prior values.
    if (const pugi::xml_node original = c.Node("References").child("OriginalReceipt"))
        ReadOriginalReceipt(original, r.OriginalReceipt());
    // Headers is optional, and every child is appended in document order. An element child
    // contributes its single text, and a text child its own value.
    for (const pugi::xml_node header : c.Node("Headers").children())
        r.Headers() << NodeValue(header);
    // Every child of Lines becomes a line, and its node name decides the line type. A bad child
    // raises and stops the read, leaving earlier lines added.
    for (const pugi::xml_node line : RequiredList(c, "Lines").children())
        r.Lines().Add(ReadLine(r, line));
    // Taxes and Payments must be present, but only their Tax and Payment children are read.
    ReadTaxes(r, RequiredList(c, "Taxes"));
    ReadPayments(r, RequiredList(c, "Payments"));
    // Both lists are optional and both are read with section rs_lead. As fiscal lists they skip
    // Effects, and image Value and Source.
    ReadMessageLines(c.Node("TrailerMessages"), &r, r.TrailerMessages(), rs_lead, false);
    ReadMessageLines(c.Node("LeaderLines"), &r, r.LeaderLines(), rs_lead, false);
}

void kReceiptXml::ReadOriginalReceipt(pugi::xml_node aNode, tkOriginalReceipt& aOriginal)
{
    const tkReceiptChildren c(aNode);
    // Every field is optional. ExcludeFPCheck defaults to false, and missing dates and strings
    // give defaults.
    aOriginal.ReceiptDateTime = c.AsDateTime("ReceiptDateTime");
    aOriginal.ReceiptNumber = c.AsString("ReceiptNumber");
    aOriginal.DeviceSerialNumber = c.AsString("DeviceSerialNumber");
    aOriginal.ServerSerialNumber = c.AsString("ServerSerialNumber");
    aOriginal.EJNumber = c.AsString("EJNumber");
    aOriginal.EJClosingNumber = c.AsString("EJClosingNumber");
    aOriginal.ExcludeFPCheck = c.AsBoolean("ExcludeFPCheck", false);
    aOriginal.ReferenceType = U::DecodeReferenceType(c.AsString("ReferenceType"));
    aOriginal.InvoiceNumber = c.AsString("InvoiceNumber");
    aOriginal.InvoiceDateTime = c.AsDateTime("InvoiceDateTime");
}

std::unique_ptr<kReceiptLine> kReceiptXml::ReadProductLine(kReceipt& aReceipt, tkReceiptLineType aType,
                                                           const tkReceiptChildren& aChildren)
{
    kReceipt* owner = &aReceipt;
    std::unique_ptr<kReceiptLineProductSale> p;
    // The pointer is typed as the sale class, so the return and weighted classes must derive from
    // it. Any type other than sale or return builds a weighted sale.
    if (aType == rlt_ProductSale)
        p = std::make_unique<kReceiptLineProductSale>(owner);
    else if (aType == rlt_ProductReturn)
        p = std::make_unique<kReceiptLineProductReturn>(owner);
    else
        p = std::make_unique<kReceiptLineWeightedProductSale>(owner);
    p->fCode = aChildren.AsString("Code");
    p->fDescription = aChildren.AsString("Description");
    p->fQuantity = aChildren.AsCurrency("Quantity");
    p->fUOM = aChildren.AsString("UOM");
    p->fDepartment = aChildren.AsString("Department");
    p->fTaxCode = aChildren.AsString("TaxCode");
    p->fPrice = aChildren.AsCurrency("Price");
    p->fAmount = aChildren.AsCurrency("Amount");
    // The static_cast is valid only because the weighted type takes the else branch above, which
    // built a kReceiptLineWeightedProductSale.
    if (aType == rlt_WeightedProductSale)
        static_cast<kReceiptLineWeightedProductSale&>(*p).fTare = aChildren.AsCurrency("Tare");
    p->fFreeOfCharge = aChildren.AsBoolean("FreeOfCharge", false);
    p->fAttribute = U::DecodeLineAttribute(aChildren.AsString("Attribute"));
    // The unique_ptr to the sale class converts to the kReceiptLine pointer the caller takes.
    return p;
}

std::unique_ptr<kReceiptLine> kReceiptXml::ReadLine(kReceipt& aReceipt, pugi::xml_node n)
{
    const tkReceiptChildren c(n);
    // Vouchers and gift cards carry the same children; redemptions do not read FreeOfCharge.
    auto readCard = [&c](auto aCard, bool aWithFreeOfCharge) {
        aCard->fCode = c.AsString("Code");
        aCard->fDescription = c.AsString("Description");
        aCard->fDepartment = c.AsString("Department");
        aCard->fTaxCode = c.AsString("TaxCode");
        aCard->fPrice = c.AsCurrency("Price");
        if (aWithFreeOfCharge)
            aCard->fFreeOfCharge = c.AsBoolean("FreeOfCharge", false);
        return aCard;
    };
    auto readAmount = [&c](auto aDiscount) {
        aDiscount->fAmount = c.AsCurrency("Amount");
        aDiscount->fDescription = c.AsString("Description");
        return aDiscount;
    };
    // Takes readAmount by copy, so Percentage is read first, then Amount and Description.
    auto readPercentage = [&c, readAmount](auto aDiscount) {
        aDiscount->fPercentage = c.AsCurrency("Percentage");
        return readAmount(std::move(aDiscount));
    };

    kReceipt* owner = &aReceipt;
    // A text child inside Lines decodes from "#text", since NodeName gives non-element nodes fixed
    // names.
    const tkReceiptLineType type = U::DecodeLineType(NodeName(n));
    switch (type) {
    case rlt_ProductSale:
    case rlt_ProductReturn:
    case rlt_WeightedProductSale: return ReadProductLine(aReceipt, type, c);
    case rlt_VoucherSale: return readCard(std::make_unique<kReceiptLineVoucherSale>(owner), true);
    case rlt_VoucherRedeem: return readCard(std::make_unique<kReceiptLineVoucherRedeem>(owner), false);
    case rlt_GiftCardSale: return readCard(std::make_unique<kReceiptLineGiftCardSale>(owner), true);
    case rlt_GiftCardRedeem: return readCard(std::make_unique<kReceiptLineGiftCardRedeem>(owner), false);
    case rlt_SubTotal: {
        auto subtotal = std::make_unique<kReceiptLineSubtotal>(owner);
        // A subtotal reads only its Amount.
        subtotal->SetAmount(c.AsCurrency("Amount"));
        return subtotal;
    }
    case rlt_Text: {
        auto text = std::make_unique<kReceiptLineText>(owner);
        text->fDescription = c.AsString("Description");
        return text;
    }
    case rlt_DiscountAmount: return readAmount(std::make_unique<kReceiptLineDiscountAmount>(owner));
    case rlt_DiscountAmountOnSubtotal: return readAmount(std::make_unique<kReceiptLineDiscountAmountOnSubTotal>(owner));
    case rlt_MarkupAmount: return readAmount(std::make_unique<kReceiptLineMarkupAmount>(owner));
    case rlt_MarkupAmountOnSubtotal: return readAmount(std::make_unique<kReceiptLineMarkupAmountOnSubTotal>(owner));
    case rlt_DiscountPercentage: return readPercentage(std::make_unique<kReceiptLineDiscountPercentage>(owner));
    case rlt_DiscountPercentageOnSubTotal:
        return readPercentage(std::make_unique<kReceiptLineDiscountPercentageOnSubTotal>(owner));
    case rlt_MarkupPercentage: return readPercentage(std::make_unique<kReceiptLineMarkupPercentage>(owner));
    case rlt_MarkupPercentageOnSubTotal:
        return readPercentage(std::make_unique<kReceiptLineMarkupPercentageOnSubTotal>(owner));
    case rlt_CollectAmount: {
        // A collect line reads its Description, Department, TaxCode and Amount, with no Code or
        // Price.
        auto collect = std::make_unique<kReceiptLineCollectAmount>(owner);
        collect->fDescription = c.AsString("Description");
        collect->fDepartment = c.AsString("Department");
        collect->fTaxCode = c.AsString("TaxCode");
        collect->fAmount = c.AsCurrency("Amount");
        return collect;
    }
    }
    return nullptr;   // not reached: the decoder knows no other type
}

void kReceiptXml::ReadTaxes(kReceipt& aReceipt, pugi::xml_node aTaxes)
{
    // Only children named Tax are read, and each becomes one tax line in document order. Other
    // children are ignored.
    for (const pugi::xml_node n : aTaxes.children("Tax")) {
        const tkReceiptChildren c(n);
        auto tax = std::make_unique<kReceiptTaxLine>(&aReceipt);
        tax->fTaxType = U::DecodeTaxType(c.AsString("Type"));
        tax->fTaxCode = c.AsString("Code");
        tax->fTaxDescription = c.AsString("Description");
        tax->fTaxRate = c.AsCurrency("Rate");
        tax->fTaxableAmount = c.AsCurrency("TaxableAmount");
        tax->fTaxAmount = c.AsCurrency("TaxAmount");
        tax->fTotalAmount = c.AsCurrency("TotalAmount");
        aReceipt.Taxes().Add(std::move(tax));
    }
}

void kReceiptXml::ReadPayments(kReceipt& aReceipt, pugi::xml_node aPayments)
{
    // Only Payment children are read. Missing fields take their defaults, with Quantity and
    // UnitPrice as default Currency.
    for (const pugi::xml_node n : aPayments.children("Payment")) {
        const tkReceiptChildren c(n);
        auto payment = std::make_unique<kReceiptPaymentLine>(&aReceipt);
        payment->SetPaymentType(U::DecodePaymentType(c.AsString("Type")));
        payment->SetDescription(c.AsString("Description"));
        payment->SetAmount(c.AsCurrency("Amount"));
        payment->SetCurrency(c.AsString("Currency"));
        payment->SetQuantity(c.AsCurrency("Quantity"));
        payment->SetUnitPrice(c.AsCurrency("UnitPrice"));
        aReceipt.PaymentLines().Add(std::move(payment));
    }
}

template <class TOwner>
void kReceiptXml::ReadMessageLines(pugi::xml_node aParent, TOwner* aOwner, kReceiptMessageLines& aLines,
                                   tkReceiptSection aSection, bool aNonFiscal)
{
    // A non-element child gets the name "", so it never matches. Children with any other name are
    // skipped without error.
    for (const pugi::xml_node n : aParent.children()) {
        const char* name = n.type() == pugi::node_element ? n.name() : "";
        const tkReceiptChildren c(n);
        if (std::strcmp(name, "Barcode") == 0) {
            auto barcode = std::make_unique<kReceiptMessageBarcodeLine>(aOwner);
            barcode->fSection = aSection;
            barcode->SetValue(c.AsString("Value"));
            barcode->SetBarcodeType(U::DecodeBarcodeType(c.AsString("Type")));
            // HRI defaults to true when the child is missing.
            barcode->SetHRI(c.AsBoolean("HRI", true));
            // A missing or empty QRCodeMinVersion reads as 0, and 0 or a negative value is raised
            // to 1. So 5 stays 5 and -2 becomes 1.
            barcode->SetQRCOdeMinVersion(std::max(1, c.AsInteger("QRCodeMinVersion")));
            aLines.Add(std::move(barcode));
        } else if (std::strcmp(name, "Text") == 0) {
            auto text = std::make_unique<kReceiptMessageTextLine>(aOwner);
            text->SetSection(aSection);
            text->SetValue(c.AsString("Value"));
            text->SetSize(c.AsInteger("Size"));
            text->SetAlignment(U::DecodeAlignment(c.AsString("Alignment")));
            // Effects are read only for non-fiscal lists. Fiscal text lines keep the default
            // effects.
            if (aNonFiscal)
                text->SetEffects(U::DecodeEffects(c.AsString("Effects")));
            aLines.Add(std::move(text));
        } else if (std::strcmp(name, "Image") == 0) {
            auto image = std::make_unique<kReceiptMessageImageLine>(aOwner);
            image->fSection = aSection;
            image->SetAlignment(U::DecodeAlignment(c.AsString("Alignment")));
            // Fiscal images keep only their alignment. Value and Source are read only for
            // non-fiscal lists.
            if (aNonFiscal) {
                image->SetValue(c.AsString("Value"));
                image->SetSource(U::DecodeImageSource(c.AsString("Source")));
            }
            aLines.Add(std::move(image));
        }
    }
}

void kReceiptXml::Read(kNFReceipt& r, const pugi::xml_document& aXmlDocument)
{
    // NFReceipt must be a child of the root element. Unlike Receipt, a root element named
    // NFReceipt is not found here.
    const pugi::xml_node x = aXmlDocument.document_element().child("NFReceipt");
    if (!x)
        throw Exception(QStringLiteral("NFReceipt node not found"));

    const tkReceiptChildren c(x);
    // The layout flag is written straight into fDefaultLayout.
    r.fLayout = ReadLayout(c, r.fDefaultLayout);
    r.fStoreCode = c.AsString("StoreCode");
    r.fTillCode = c.AsString("TillCode");
    r.fReceiptNumber = c.AsString("Number");
    r.fReceiptDateTime = c.AsDateTime("DateTime");
    r.fCountryCode = c.AsString("CountryCode");
    r.fCompanyCode = c.AsString("CompanyCode");
    r.fCompanyTaxCode = c.AsString("CompanyTaxCode");
    r.fOperatorCode = c.AsString("OperatorCode");
    // The three lists are optional, and a missing Header or Footer gives a null Lines node and no
    // lines. They take the lead, body and trail sections, and all read the non-fiscal fields.
    ReadMessageLines(c.Node("Header").child("Lines"), &r, r.fHeaderLines, rs_lead, true);
    ReadMessageLines(c.Node("Lines"), &r, r.fLines, rs_body, true);
    ReadMessageLines(c.Node("Footer").child("Lines"), &r, r.fFooterLines, rs_trail, true);
}
