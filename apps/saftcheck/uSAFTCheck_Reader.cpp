/*
 * Streams an audit file through libxml2's text reader, with the compiled schema attached, and
 * routes each element's text to the content checks when the element ends. TAuditFileReader keeps
 * the path of the element being read, its gathered text and the record under construction: a sales
 * document and its current line, a ledger account, a tax-table entry or the sales totals.
 * ReadAuditFile first takes the file's head for the encoding finding. ReadSource then replays that
 * head to the parser before the rest of the device, so the device is read once. During Read,
 * global libxml2 handlers send errors to the findings and refuse external entities, and they are
 * reset when Read returns.
 */
#include "uSAFTCheck_Reader.h"

#include "Exception.h"
#include "uSAFTCheck_Checks.h"
#include "uSAFTCheck_Files.h"
#include "uSAFTCheck_Findings.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <cstring>
#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>
#include <memory>
#include <vector>

namespace {
// OnError strips this namespace in braces from libxml2's messages, and Start requires it on the
// root element.
const QString kNamespace = QStringLiteral("urn:OECD:StandardAuditFile-Tax:PT_1.04_01");
// Compared with fPath, which holds local names only, so any namespace prefix in the file does not
// matter.
const QByteArray kInvoice = "AuditFile/SourceDocuments/SalesInvoices/Invoice";
const QByteArray kSales = "AuditFile/SourceDocuments/SalesInvoices";

// One call operator per libxml2 type, so each unique_ptr below frees its object with the matching
// libxml2 function.
struct Free
{
    void operator()(xmlTextReader* p) const { xmlFreeTextReader(p); }
    void operator()(xmlSchema* p) const { xmlSchemaFree(p); }
    void operator()(xmlSchemaParserCtxt* p) const { xmlSchemaFreeParserCtxt(p); }
    void operator()(xmlDoc* p) const { xmlFreeDoc(p); }
};

// Drops the schema's uniqueness and reference constraints over the documents and journal entries: a validator
// keeps every key they select until the end of the file, so memory would grow with the documents. The checks
// of saftcheck do that work for sales invoices in bounded memory; those over the master files stay.
void DropDocumentConstraints(xmlDoc* aSchema)
{
    // The constraints are gathered first and unlinked after the walk, because freeing a node
    // inside the loop would leave the loop reading a freed node's next pointer.
    std::vector<xmlNode*> dropped;
    // The walk covers two levels: the schema root's children, and the constraints declared
    // directly inside them.
    for (xmlNode* element = xmlDocGetRootElement(aSchema)->children; element; element = element->next) {
        for (xmlNode* node = element->type == XML_ELEMENT_NODE ? element->children : nullptr; node; node = node->next) {
            // The node name is the local name, so "xs:unique" compares as "unique".
            const QByteArray name = reinterpret_cast<const char*>(node->name);
            if (node->type != XML_ELEMENT_NODE || (name != "unique" && name != "keyref" && name != "key"))
                continue;
            for (xmlNode* selector = node->children; selector; selector = selector->next) {
                xmlChar* path = selector->type == XML_ELEMENT_NODE ? xmlGetProp(selector, BAD_CAST "xpath") : nullptr;
                const QByteArray xpath = path ? reinterpret_cast<const char*>(path) : "";
                xmlFree(path);
                // A constraint is dropped when a selector or field of it starts at SourceDocuments
                // or GeneralLedgerEntries; constraints over the master files do not match and are
                // compiled as usual.
                if (xpath.startsWith("ns:SourceDocuments") || xpath.startsWith("ns:GeneralLedgerEntries"))
                    dropped.push_back(node);
            }
        }
    }
    for (xmlNode* node : dropped) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
}

// The compiled schema, from the copy the program carries, with the document it was compiled from.
struct tCompiledSchema
{
    std::unique_ptr<xmlDoc, Free> Document;
    std::unique_ptr<xmlSchema, Free> Schema;
};

tCompiledSchema LoadSchema()
{
    // The schema is read from the program's Qt resources, not from disk or the network.
    QFile file(QStringLiteral(":/saft/schema/SAFTPT_1_04_01_xsd10.xsd"));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The program's copy of the schema is missing"));
    const QByteArray text = file.readAll();
    std::unique_ptr<xmlDoc, Free> document(
        xmlReadMemory(text.constData(), int(text.size()), "SAFTPT_1_04_01_xsd10.xsd", nullptr, XML_PARSE_NONET));
    if (!document)
        throw Exception(QStringLiteral("The program's copy of the schema is not XML"));
    // The constraints must be removed from the tree before it is compiled, because the compiled
    // schema is built from this document.
    DropDocumentConstraints(document.get());
    std::unique_ptr<xmlSchemaParserCtxt, Free> parser(xmlSchemaNewDocParserCtxt(document.get()));
    std::unique_ptr<xmlSchema, Free> schema(parser ? xmlSchemaParse(parser.get()) : nullptr);
    if (!schema)
        throw Exception(QStringLiteral("The program's copy of the schema does not compile"));
    return {std::move(document), std::move(schema)};
}

// The file as libxml2 reads it: the beginning, read already for its encoding, then the rest of the device.
struct tSource
{
    QIODevice& File;
    QByteArray Head;
    qsizetype HeadRead = 0;
};

// libxml2's read callback. It hands out the head first and never mixes head and device bytes in
// one call. For example, with a 200-byte head and aLength 4000, the first call returns 200 and
// later calls read the device. A failing QIODevice::read returns -1, which libxml2 takes as a read
// error.
int ReadSource(void* aSource, char* aBuffer, int aLength)
{
    auto& source = *static_cast<tSource*>(aSource);
    if (source.HeadRead == source.Head.size())
        return int(source.File.read(aBuffer, aLength));
    const int length = int(qMin<qsizetype>(aLength, source.Head.size() - source.HeadRead));
    std::memcpy(aBuffer, source.Head.constData() + source.HeadRead, size_t(length));
    source.HeadRead += length;
    return length;
}

// What a DOCTYPE names outside the file is never read.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    // Returning no input means the entity is not loaded.
    return nullptr;
}

// libxml2's remarks on its own workings ("Unimplemented block" for an entity it did not read); the findings
// come through the structured handler.
void IgnoreRemark(void*, const char*, ...)
{
}

QString Text(const xmlChar* aText)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(aText));
}

// The fields of a document and of its lines, by their path below the Invoice element.
using InvoiceText = QString tkCheckedInvoice::*;
using InvoiceAmount = std::optional<Currency> tkCheckedInvoice::*;
using LineText = QString tkCheckedLine::*;
using LineAmount = std::optional<Currency> tkCheckedLine::*;

// GrossTotal is in both this table and kInvoiceAmounts, so the document keeps its text as written
// as well as its parsed amount.
const QHash<QByteArray, InvoiceText> kInvoiceTexts{{"InvoiceNo", &tkCheckedInvoice::InvoiceNo},
                                                   {"ATCUD", &tkCheckedInvoice::ATCUD},
                                                   {"DocumentStatus/InvoiceStatus", &tkCheckedInvoice::InvoiceStatus},
                                                   {"DocumentStatus/SourceBilling", &tkCheckedInvoice::SourceBilling},
                                                   {"Hash", &tkCheckedInvoice::Hash},
                                                   {"HashControl", &tkCheckedInvoice::HashControl},
                                                   {"InvoiceDate", &tkCheckedInvoice::InvoiceDate},
                                                   {"SystemEntryDate", &tkCheckedInvoice::SystemEntryDate},
                                                   {"CustomerID", &tkCheckedInvoice::CustomerID},
                                                   {"DocumentTotals/GrossTotal", &tkCheckedInvoice::GrossTotalText}};
const QHash<QByteArray, InvoiceAmount> kInvoiceAmounts{{"DocumentTotals/TaxPayable", &tkCheckedInvoice::TaxPayable},
                                                       {"DocumentTotals/NetTotal", &tkCheckedInvoice::NetTotal},
                                                       {"DocumentTotals/GrossTotal", &tkCheckedInvoice::GrossTotal}};
const QHash<QByteArray, LineText> kLineTexts{{"LineNumber", &tkCheckedLine::LineNumber},
                                             {"ProductCode", &tkCheckedLine::ProductCode},
                                             {"Tax/TaxType", &tkCheckedLine::TaxType},
                                             {"Tax/TaxCountryRegion", &tkCheckedLine::TaxCountryRegion},
                                             {"Tax/TaxCode", &tkCheckedLine::TaxCode}};
const QHash<QByteArray, LineAmount> kLineAmounts{{"UnitPrice", &tkCheckedLine::UnitPrice},
                                                 {"TaxBase", &tkCheckedLine::TaxBase},
                                                 {"DebitAmount", &tkCheckedLine::DebitAmount},
                                                 {"CreditAmount", &tkCheckedLine::CreditAmount},
                                                 {"Tax/TaxPercentage", &tkCheckedLine::TaxPercentage},
                                                 {"Tax/TaxAmount", &tkCheckedLine::TaxAmount}};

// Holds the state of one pass over one file. Start and End must be called in matching pairs so
// that fPath follows the element tree.
class TAuditFileReader
{
public:
    TAuditFileReader(kAuditFileChecks& aChecks, kFindings& aFindings) : fChecks(aChecks), fFindings(aFindings) {}

    bool Read(tSource& aSource, const QString& aFileName, const tkReadProgress& aProgress);

private:
    // Static because libxml2 takes a plain function. aSelf is the reader registered in Read.
    static void OnError(void* aSelf, xmlError* aError);
    void ReportDoctype();
    void Start();
    void End();
    void EndMasterFile(const QByteArray& aPath, const QString& aValue);
    void EndInvoiceField(const QByteArray& aPath, const QString& aValue);

    kAuditFileChecks& fChecks;
    kFindings& fFindings;
    xmlTextReader* fReader = nullptr;
    // For example, "AuditFile/SourceDocuments/SalesInvoices/Invoice/Line/Tax/TaxCode".
    QByteArray fPath;   // local names from the root, joined by "/"
    // Gathers every text and CDATA node of the element, since the parser may split one element's
    // text into several nodes. It is cleared at each Start and End.
    QByteArray fText;   // the text of the element being read
    qint64 fTextLine = 0;
    qint64 fStartLine = 0;
    tkCheckedInvoice fInvoice;
    tkCheckedLine fLine;
    tkCheckedAccount fAccount;
    tkTaxKey fTaxEntry;
    // NumberOfEntries, TotalDebit and TotalCredit are held here until SalesInvoices ends and are
    // then passed together to SetSalesTotals.
    qint64 fSalesLine = 0;
    QString fEntries, fDebit, fCredit;
    // Set by OnError on a fatal error. Read then adds no second "cannot be read" finding.
    bool fFatal = false;
    bool fDoctype = false;
};

// Parser and schema errors, with the line where the parser found them.
void TAuditFileReader::OnError(void* aSelf, xmlError* aError)
{
    auto* self = static_cast<TAuditFileReader*>(aSelf);
    // Warnings never become findings.
    if (!aError || aError->level == XML_ERR_WARNING)
        return;
    QString message = QString::fromUtf8(aError->message).trimmed();
    // For example, "{urn:...}InvoiceNo" becomes "InvoiceNo".
    message.remove(QLatin1Char('{') + kNamespace + QLatin1Char('}'));
    const bool schema = aError->domain == XML_FROM_SCHEMASV;
    if (aError->level == XML_ERR_FATAL)
        self->fFatal = true;
    self->fFindings.Error(aError->line, {},
                          (schema ? QStringLiteral("schema: ") : QStringLiteral("not well-formed XML: ")) + message);
}

bool TAuditFileReader::Read(tSource& aSource, const QString& aFileName, const tkReadProgress& aProgress)
{
    // The schema is compiled anew on each call.
    const auto schema = LoadSchema();
    // While the file is read, errors come through the thread's handler (the reader's own receives the wrong
    // context once the schema is plugged into the parser), libxml2's remarks are dropped, and no external
    // entity is loaded, whatever the file declares.
    const struct Handler
    {
        // The current entity loader is saved so that the destructor can put it back. The error
        // functions are reset to none instead.
        explicit Handler(TAuditFileReader* aSelf) : fLoader(xmlGetExternalEntityLoader())
        {
            xmlSetStructuredErrorFunc(aSelf, &TAuditFileReader::OnError);
            xmlSetGenericErrorFunc(nullptr, &IgnoreRemark);
            xmlSetExternalEntityLoader(&RefuseExternalEntity);
        }
        ~Handler()
        {
            xmlSetExternalEntityLoader(fLoader);
            xmlSetGenericErrorFunc(nullptr, nullptr);
            xmlSetStructuredErrorFunc(nullptr, nullptr);
        }
        xmlExternalEntityLoader fLoader;
    } handler(this);
    // Declared before the reader so that the reader is destroyed first. Once it is taken from the
    // reader, the reader no longer frees the document, and it is freed here after the reader is
    // done with it.
    std::unique_ptr<xmlDoc, Free> document;   // taken from the reader only when the file fails
    // XML_PARSE_BIG_LINES lets text nodes carry line numbers past 65535. End relies on this for
    // elements past that line.
    std::unique_ptr<xmlTextReader, Free> reader(xmlReaderForIO(&ReadSource, nullptr, &aSource,
                                                               QFile::encodeName(aFileName).constData(), nullptr,
                                                               XML_PARSE_NONET | XML_PARSE_BIG_LINES));
    if (!reader)
        throw Exception(QStringLiteral("Unable to read \"%1\"").arg(aFileName));
    fReader = reader.get();
    // The schema has to be attached before the first xmlTextReaderRead.
    xmlTextReaderSetSchema(fReader, schema.Schema.get());

    // Pipes and standard input have no size. A size of 0 turns progress reporting off.
    const qint64 size = aSource.File.isSequential() ? 0 : aSource.File.size();
    int reported = 0;
    qint64 steps = 0;
    int status = 0;
    // xmlTextReaderRead returns 1 for each node, 0 at a clean end and -1 on an error.
    while ((status = xmlTextReaderRead(fReader)) == 1) {
        switch (xmlTextReaderNodeType(fReader)) {
        case XML_READER_TYPE_DOCUMENT_TYPE: ReportDoctype(); break;
        case XML_READER_TYPE_ELEMENT:
            Start();
            // An empty element such as <Hash/> produces no end node, so End is called here to keep
            // fPath balanced and to record its empty value.
            if (xmlTextReaderIsEmptyElement(fReader))
                End();
            break;
        case XML_READER_TYPE_END_ELEMENT: End(); break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
            // Only the first text node gives the line.
            if (fTextLine == 0)
                fTextLine = xmlGetLineNo(xmlTextReaderCurrentNode(fReader));
            fText += reinterpret_cast<const char*>(xmlTextReaderConstValue(fReader));
            break;
        default: break;
        }
        // Every 100,000 nodes, progress is reported only when the percentage changes, and it is
        // capped at 99. For example, 50 MB consumed of a 200 MB file gives 25.
        if (aProgress && ++steps % 100000 == 0 && size > 0) {
            const int percent = int(qMin<qint64>(99, xmlTextReaderByteConsumed(fReader) * 100 / size));
            if (percent != reported)
                aProgress(reported = percent);
        }
    }
    if (status != 0 || fFatal) {
        // A file that fails near its beginning may fail before the reader hands over its DOCTYPE.
        document.reset(xmlTextReaderCurrentDoc(fReader));
        if (document && (document->intSubset || document->extSubset))
            ReportDoctype();
        if (!fFatal)
            fFindings.Error(0, {}, QStringLiteral("not well-formed XML: the file cannot be read to its end"));
        return false;
    }
    // Each schema error has already been reported with its line. This general finding is added
    // only when no other error was found at all, including an encoding error.
    if (xmlTextReaderIsValid(fReader) != 1 && fFindings.Valid())
        fFindings.Error(0, {}, QStringLiteral("schema: the file does not follow the schema"));
    return true;
}

// An audit file has no business declaring a DOCTYPE: its content might then depend on declarations that are
// not read. The rest is read with every entity left unexpanded.
void TAuditFileReader::ReportDoctype()
{
    if (!fDoctype)
        fFindings.Error(1, {}, QStringLiteral("the file declares a DOCTYPE"));
    fDoctype = true;
}

void TAuditFileReader::Start()
{
    if (!fPath.isEmpty())
        fPath += '/';
    fPath += reinterpret_cast<const char*>(xmlTextReaderConstLocalName(fReader));
    fText.clear();
    fTextLine = 0;
    fStartLine = xmlGetLineNo(xmlTextReaderCurrentNode(fReader));
    // Only the root element has no '/' in its path.
    if (fPath == "AuditFile" || !fPath.contains('/')) {
        const QString space = Text(xmlTextReaderConstNamespaceUri(fReader));
        if (fPath != "AuditFile" || space != kNamespace)
            fFindings.Error(fStartLine, {},
                            QStringLiteral("the root element is %1 in the namespace \"%2\", not AuditFile in \"%3\"")
                                .arg(QString::fromUtf8(fPath), space, kNamespace));
    } else if (fPath == kInvoice) {
        // Each record is reset when its element starts, so no field carries over from the previous
        // document, line, account or entry.
        fInvoice = tkCheckedInvoice();
        fInvoice.SourceLine = fStartLine;
    } else if (fPath == kInvoice + "/Line") {
        fLine = tkCheckedLine();
        fLine.SourceLine = fStartLine;
    } else if (fPath == "AuditFile/MasterFiles/GeneralLedgerAccounts/Account") {
        fAccount = tkCheckedAccount();
        fAccount.SourceLine = fStartLine;
    } else if (fPath == "AuditFile/MasterFiles/TaxTable/TaxTableEntry") {
        fTaxEntry = tkTaxKey();
    }
}

void TAuditFileReader::End()
{
    // The text arrives from libxml2 as UTF-8.
    const QString value = QString::fromUtf8(fText);
    // Elements past line 65535 learn their line from their text.
    const qint64 line = fTextLine > 0 ? fTextLine : fStartLine;
    // The path is handed over relative to Invoice. For example, ".../Invoice/Line/TaxBase" becomes
    // "Line/TaxBase", and the Invoice element itself becomes the empty path.
    if (fPath.startsWith(kInvoice))
        EndInvoiceField(fPath.mid(kInvoice.size() + 1), value);
    else if (fPath == "AuditFile/Header/AuditFileVersion")
        fChecks.CheckAuditFileVersion(line, value);
    else if (fPath.startsWith("AuditFile/MasterFiles/"))
        EndMasterFile(fPath.mid(22), value);
    else if (fPath == kSales + "/NumberOfEntries") {
        fEntries = value;
        fSalesLine = line;
    } else if (fPath == kSales + "/TotalDebit")
        fDebit = value;
    else if (fPath == kSales + "/TotalCredit")
        fCredit = value;
    else if (fPath == kSales)
        fChecks.SetSalesTotals(fSalesLine, fEntries, fDebit, fCredit);
    // Drops the last name. At the root, lastIndexOf gives -1, which qMax turns into 0, and the
    // path becomes empty.
    fPath.truncate(qMax(0, int(fPath.lastIndexOf('/'))));
    // Cleared so that a parent element does not receive text gathered for its child.
    fText.clear();
    fTextLine = 0;
}

void TAuditFileReader::EndMasterFile(const QByteArray& aPath, const QString& aValue)
{
    const qint64 line = fTextLine > 0 ? fTextLine : fStartLine;
    if (aPath == "Customer/CustomerID")
        fChecks.AddCustomer(line, aValue);
    else if (aPath == "Supplier/SupplierID")
        fChecks.AddSupplier(line, aValue);
    else if (aPath == "Product/ProductCode")
        fChecks.AddProduct(line, aValue);
    else if (aPath == "TaxTable/TaxTableEntry/TaxType")
        fTaxEntry.TaxType = aValue;
    else if (aPath == "TaxTable/TaxTableEntry/TaxCountryRegion")
        fTaxEntry.TaxCountryRegion = aValue;
    else if (aPath == "TaxTable/TaxTableEntry/TaxCode")
        fTaxEntry.TaxCode = aValue;
    else if (aPath == "TaxTable/TaxTableEntry/TaxPercentage")
        fTaxEntry.TaxPercentage = ParseAmount(aValue);
    else if (aPath == "TaxTable/TaxTableEntry")
        fChecks.AddTaxEntry(fStartLine, fTaxEntry);
    else if (aPath == "GeneralLedgerAccounts/Account/AccountID") {
        fAccount.AccountID = aValue;
        // The account's line moves to its AccountID from the line where the Account element
        // started.
        fAccount.SourceLine = line;
    } else if (aPath == "GeneralLedgerAccounts/Account/GroupingCategory")
        fAccount.GroupingCategory = aValue;
    else if (aPath == "GeneralLedgerAccounts/Account/GroupingCode")
        fAccount.HasGroupingCode = true;
    else if (aPath == "GeneralLedgerAccounts/Account/TaxonomyCode")
        fAccount.HasTaxonomyCode = true;
    else if (aPath == "GeneralLedgerAccounts/Account")
        fChecks.AddAccount(fAccount);
}

void TAuditFileReader::EndInvoiceField(const QByteArray& aPath, const QString& aValue)
{
    const qint64 line = fTextLine > 0 ? fTextLine : fStartLine;
    // The empty path is the end of Invoice, so the whole document is handed over with all of its
    // lines.
    if (aPath.isEmpty()) {
        fChecks.AddInvoice(fInvoice);
        return;
    }
    if (aPath == "InvoiceNo")
        fInvoice.SourceLine = line;
    if (const auto text = kInvoiceTexts.constFind(aPath); text != kInvoiceTexts.cend())
        fInvoice.*text.value() = aValue;
    if (const auto amount = kInvoiceAmounts.constFind(aPath); amount != kInvoiceAmounts.cend())
        fInvoice.*amount.value() = ParseAmount(aValue);
    // Every field below this point belongs to the current line.
    if (!aPath.startsWith("Line"))
        return;
    if (aPath == "Line") {
        // The line is moved into the document, and Start resets fLine at the next Line.
        fInvoice.Lines.push_back(std::move(fLine));
        return;
    }
    // Strips "Line/".
    const QByteArray field = aPath.mid(5);
    if (field == "LineNumber")
        fLine.SourceLine = line;
    else if (field == "TaxExemptionReason")
        fLine.HasTaxExemptionReason = true;
    else if (field == "TaxExemptionCode")
        fLine.HasTaxExemptionCode = true;
    if (const auto text = kLineTexts.constFind(field); text != kLineTexts.cend())
        fLine.*text.value() = aValue;
    if (const auto amount = kLineAmounts.constFind(field); amount != kLineAmounts.cend())
        fLine.*amount.value() = ParseAmount(aValue);
}
}

QString EncodingFinding(const QByteArray& aHead)
{
    // A byte-order mark in either order, or "<" paired with a zero byte, marks UTF-16 with or
    // without a byte-order mark.
    if (aHead.startsWith("\xFF\xFE") || aHead.startsWith("\xFE\xFF") || aHead.startsWith(QByteArray("<\0", 2))
        || aHead.startsWith(QByteArray("\0<", 2)))
        return QStringLiteral("the file is in UTF-16; an audit file is in windows-1252");
    if (aHead.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("the file begins with a UTF-8 byte-order mark; an audit file is in windows-1252");
    // Matches only a declaration at the very start. The head is decoded as Latin-1 so that each
    // byte becomes one character whatever the encoding.
    static const QRegularExpression declaration(QStringLiteral("^<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const auto match = declaration.match(QString::fromLatin1(aHead.left(200)));
    // This covers both a missing declaration and a declaration without an encoding attribute.
    if (!match.hasMatch())
        return QStringLiteral("the XML declaration names no encoding, which makes the file UTF-8; an audit file is "
                              "in windows-1252");
    const QString encoding = match.captured(1);
    // The comparison ignores case, so "WINDOWS-1252" passes, while another name such as "cp1252"
    // is reported.
    if (encoding.compare(QStringLiteral("windows-1252"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("the file declares the encoding \"%1\"; an audit file is in windows-1252").arg(encoding);
    return {};
}

bool ReadAuditFile(QIODevice& aFile, const QString& aFileName, kAuditFileChecks& aChecks, kFindings& aFindings,
                   const tkReadProgress& aProgress)
{
    // ReadSource replays this head to the parser, so the device is read only once.
    tSource source{aFile, ReadUpTo(aFile, 200)};
    const QString encoding = EncodingFinding(source.Head);
    if (!encoding.isEmpty())
        aFindings.Error(1, {}, encoding);
    TAuditFileReader reader(aChecks, aFindings);
    const bool complete = reader.Read(source, aFileName, aProgress);
    // Finish, the checks over the whole file, runs only when the file was read to its end.
    if (complete)
        aChecks.Finish();
    return complete;
}
