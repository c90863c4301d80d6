/*
 * Helpers for the tests that run the real export and check the audit files it writes.
 * RunAuditExport hands the arguments and extra environment to RunProgram with the built program's
 * path. ExpectInvoicesAddUp parses a written file with pugixml and walks every
 * SalesInvoices/Invoice. For each one it rebuilds the net and tax from the lines and compares them
 * with DocumentTotals.
 */
#include "AuditExportRun.h"

#include "Currency.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {
// An amount the file leaves out is zero.
Currency Amount(const pugi::xml_node& aNode, const char* aName)
{
    const pugi::xml_node child = aNode.child(aName);
    // A missing element yields a default Currency, so an absent amount counts as zero instead of
    // failing the parse.
    return child ? Currency::Parse(QString::fromLatin1(child.child_value())) : Currency();
}

Currency Abs(Currency aValue)
{
    return aValue < Currency() ? -aValue : aValue;
}

const Currency kCent = Currency::FromRaw(100);
}

tRun RunAuditExport(const QStringList& aArguments, const QStringList& aEnvironment)
{
    return RunProgram(QStringLiteral(AUDITEXPORT_EXE), aArguments, {}, aEnvironment);
}

void ExpectInvoicesAddUp(const QByteArray& aAuditFile)
{
    pugi::xml_document xml;
    // Numbers and element names are plain ASCII; Latin-1 reads the rest well enough.
    ASSERT_TRUE(
        xml.load_buffer(aAuditFile.constData(), size_t(aAuditFile.size()), pugi::parse_default, pugi::encoding_latin1));
    const pugi::xml_node sales = xml.child("AuditFile").child("SourceDocuments").child("SalesInvoices");
    for (const pugi::xml_node& invoice : sales.children("Invoice")) {
        const std::string no = invoice.child_value("InvoiceNo");
        const bool creditNote = std::string(invoice.child_value("InvoiceType")) == "NC";
        Currency net, tax;
        for (const pugi::xml_node& line : invoice.children("Line")) {
            EXPECT_GE(Amount(line, "Quantity"), Currency()) << no;
            EXPECT_GE(Amount(line, "UnitPrice"), Currency()) << no;
            EXPECT_NE(bool(line.child("DebitAmount")), bool(line.child("CreditAmount"))) << no;
            // Each line has exactly one side, as the check above requires. A sale counts credit
            // minus debit. A credit note (NC) flips the sign, so in the soundness test's credit
            // note the 10.00 debit line adds +10 and the 4.00 credit line adds -4, giving a net of
            // 6.
            const Currency side = Amount(line, "CreditAmount") - Amount(line, "DebitAmount");
            const Currency signedNet = creditNote ? -side : side;
            net += signedNet;
            // Tax is worked out line by line from the line's own rate, for example 10.00 at 23
            // gives 2.30. A line without Tax/TaxPercentage adds no tax.
            tax += Currency::MulDiv(signedNet, Amount(line.child("Tax"), "TaxPercentage"), Currency(100));
        }
        const pugi::xml_node totals = invoice.child("DocumentTotals");
        const Currency netTotal = Amount(totals, "NetTotal"), taxPayable = Amount(totals, "TaxPayable");
        const Currency grossTotal = Amount(totals, "GrossTotal");
        // Sums rebuilt from lines may stray from the stored totals by rounding, so each comparison
        // allows kCent either way through Abs.
        EXPECT_LE(Abs(net - netTotal), kCent) << no << ": lines " << net.ToString().toStdString();
        EXPECT_LE(Abs(tax - taxPayable), kCent) << no << ": line taxes " << tax.ToString().toStdString();
        EXPECT_LE(Abs(netTotal + taxPayable - grossTotal), kCent) << no;
        Currency paid;
        for (const pugi::xml_node& payment : totals.children("Payment"))
            paid += Amount(payment, "PaymentAmount");
        EXPECT_LE(paid, grossTotal) << no;
    }
}
