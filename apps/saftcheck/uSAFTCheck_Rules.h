#pragma once

// The rules that concern one record of the audit file alone: the schema's assertions that XML Schema 1.0
// cannot state, and the arithmetic of a document.

#include "uSAFTCheck_Document.h"

class kFindings;

// The assertions on a sales-invoice line: exemption reason against a zero tax percentage or amount,
// reason and code together, no TaxBase beside a price or an amount.
void CheckLineAssertions(const tkCheckedInvoice& aInvoice, const tkCheckedLine& aLine, kFindings& aFindings);
// The assertions on a general-ledger account: which grouping categories carry a TaxonomyCode and a
// GroupingCode.
void CheckAccountAssertions(const tkCheckedAccount& aAccount, kFindings& aFindings);
// NetTotal against the lines' amounts, TaxPayable against their taxes, GrossTotal against the two; each
// computed at four decimals and compared at two, within 0.01.
void CheckDocumentArithmetic(const tkCheckedInvoice& aInvoice, kFindings& aFindings);

// The signed amount of a line: credit positive, debit negative.
Currency LineAmount(const tkCheckedLine& aLine);
// True when the two amounts, each rounded to two decimals, are at most 0.01 apart.
bool AgreeAtTwoDecimals(Currency a, Currency b);
