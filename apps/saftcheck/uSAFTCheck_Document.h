#pragma once

// The values of the audit file that the checks use, as the reader collects them: one sales document at a
// time, and the few master-file records that have rules of their own. Texts are kept as written.

#include "Currency.h"

#include <QString>
#include <optional>
#include <vector>

struct tkCheckedLine
{
    qint64 SourceLine = 0;
    QString LineNumber;
    QString ProductCode;
    std::optional<Currency> UnitPrice, TaxBase, DebitAmount, CreditAmount, TaxPercentage, TaxAmount;
    QString TaxType, TaxCountryRegion, TaxCode;
    bool HasTaxExemptionReason = false;
    bool HasTaxExemptionCode = false;
};

struct tkCheckedInvoice
{
    qint64 SourceLine = 0;
    QString InvoiceNo, ATCUD, InvoiceStatus, SourceBilling, Hash, HashControl;
    QString InvoiceDate, SystemEntryDate, CustomerID;
    QString GrossTotalText;
    std::optional<Currency> TaxPayable, NetTotal, GrossTotal;
    std::vector<tkCheckedLine> Lines;
};

struct tkCheckedAccount
{
    qint64 SourceLine = 0;
    QString AccountID, GroupingCategory;
    bool HasGroupingCode = false;
    bool HasTaxonomyCode = false;
};

// A TaxTableEntry, or the tax of a line: what makes the two meet.
struct tkTaxKey
{
    QString TaxType, TaxCountryRegion, TaxCode;
    std::optional<Currency> TaxPercentage;
    QString Text() const;
};

// A number of the file with at most four decimals; empty for text that is none (the schema reports it).
std::optional<Currency> ParseAmount(const QString& aText);
