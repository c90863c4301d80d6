#pragma once

// The one object that makes a SAF-T (PT) audit file: it connects to the registry, converts the receipts
// of one store and period into the SAF-T data model and writes the audit file as it goes: each invoice
// is written to a spool and let go, so that memory holds only the customers, products and tax entries.

#include "uSAFTPT_DataModel.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class tTK_MercaltoDataset;
class tTK_MercaltoProxy;
class kReceipt;
struct tkReceiptRow;
class kReceiptLineProductSale;
class kSaftXmlWriter;
class tkSaftSpool;

enum tkProgressPhase : uint8_t { pp_Loading, pp_Processing };
// Called synchronously with a percentage from 0 to 100 and a message.
using tkOnProgress = std::function<void(tkProgressPhase aPhase, int aPercent, const QString& aMessage)>;

// Whom a document is filed under: the key of its customer in the file and that customer's tax number.
struct tkCustomerKey
{
    QString CustomerId;
    QString TaxId;
};

// Reports a loop's progress: item i of n gives round(i / n * 100) (halves to even), and only a
// percentage that differs from the last one reported is passed on.
class tkProgressCounter
{
public:
    tkProgressCounter(int aCount, std::function<void(int aPercent)> aReport);
    void Next();

private:
    int fCount;
    int fDone = 0;
    int fLastPercent = 0;
    std::function<void(int)> fReport;
};

class kSAFTPTController
{
public:
    static inline const QString IniFileName = QStringLiteral("auditexport.ini");

    // Connects to the registry: with auditexport.ini in the current directory when there is one,
    // otherwise through the back-office configuration. Raises "Unable to Init Controller".
    kSAFTPTController();
    ~kSAFTPTController();

    // Why the last connection attempt failed, as the database driver put it; empty when it did not.
    static QString ConnectionError();

    const tkOnProgress& OnProgress() const { return fOnProgress; }
    void SetOnProgress(tkOnProgress aHandler) { fOnProgress = std::move(aHandler); }

    // --- Loading from the registry.
    std::unique_ptr<kBranchList> LoadBranches();
    std::unique_ptr<kCompany> GetCompanyById(const QString& aCompanyId);
    // Fills the model with every stored document of the current period. When one of them cannot be
    // converted its error goes on unchanged, after a line naming the stored receipt in the log.
    bool LoadData();
    // "The stored receipt <number> cannot be exported" (the row's Id when it has no number) for the
    // document the last load stopped at; empty when it stopped at none.
    const QString& FailedDocument() const { return fFailedDocument; }
    // Converts one stored receipt, read and parsed off its row, into an invoice (with its customer,
    // products and tax entries) and, during Process, writes it to the spool; the invoice is kept in
    // SalesInvoices only when KeepInvoices is on. Raises what reading or parsing the row raised.
    bool LoadReceipt(const tkReceiptRow& aStored);
    // The printed number and date of the stored document with that number and time; false when none.
    // A number that is not a plain integer raises an error and is never sent to the database.
    bool GetInvoice(const QString& aDeviceSerial, const QString& aNumber, TDateTime aDateTime, QString& aInvoiceNumber,
                    TDateTime& aInvoiceDate);
    // The document's tax number without a country prefix is its customer's key; no tax number reads as
    // the final consumer's. Without a name, or named "CONSUMIDOR FINAL", the consumer's number is the
    // generic customer; a named customer with it gets a customer of the document's own, keyed by its
    // printed number without blanks and "/".
    static tkCustomerKey CustomerKey(const kReceipt& aReceipt);

    // --- Making the audit file.
    // Loads the period of the branch (which the caller keeps alive) and writes the whole audit file, to be
    // read with Output, OutputStart and OutputSize and saved with SaveOutput or SaveToFile. Each invoice
    // goes to a spool as its receipt is converted; then header, master files and totals are written and the
    // spool is copied in after them. The spool and the file wait beside the output target when it is a
    // regular file, else beside the embedded registry's file, else in the current folder. An error leaves
    // no file behind, nor the audit file of an earlier Process.
    bool Process(kBranch* aBranch, TDateTime aFromDate, TDateTime aToDate);
    // The file the audit file will be saved to, when it is known before Process; empty when not.
    const QString& OutputTarget() const { return fOutputTarget; }
    void SetOutputTarget(const QString& aFileName) { fOutputTarget = aFileName; }
    // Where Process keeps its spool and the finished file: the folder of the file the output target names
    // when that is a regular file (or none yet), else the embedded registry's folder, else the current one.
    // Where the system allows, the files have no name there and vanish with the process.
    QString SpoolFolder() const;
    // Keeps every invoice in SalesInvoices after the load, for tests; off, only their totals are kept.
    bool KeepInvoices() const { return fKeepInvoices; }
    void SetKeepInvoices(bool aValue) { fKeepInvoices = aValue; }

    // --- Output of the last Process.
    // The audit file as text (CR LF between lines, two spaces a level) declared as windows-1252, with every
    // character the code page lacks turned into "?"; for small files and tests. Empty before a Process.
    QString Output() const;
    // The number of characters of Output, and its first aMaxChars characters, without reading it all.
    qint64 OutputSize() const;
    QString OutputStart(qsizetype aMaxChars) const;
    // Writes the audit file as Output has it, each line ended by CR LF, in windows-1252: the file of the
    // window and of the command line. SaveToFile writes it with empty elements spelled as start and end tag.
    // A regular file is written beside the target and renamed into place: a failed save leaves any earlier
    // file intact. A device or a pipe is written in place. The registry's file is refused (CheckOutputTarget).
    void SaveOutput(const QString& aFileName) const;
    bool SaveToFile(const QString& aFileName) const;
    // Lets go of the audit file of the last Process: its waiting file goes, unless a save put it in place.
    void ReleaseOutput();
    // Refuses a target that is the registry's own database file: "The audit file cannot be written over
    // the registry database <path>".
    void CheckOutputTarget(const QString& aFileName) const;

    // --- Formatting of values in the document.
    // Fixed notation with "." and exactly aDecimals decimals, halves away from zero.
    static QString FormatAmount(int aDecimals, Currency aValue);
    static QString FormatSaftDate(TDateTime aValue);       // yyyy-mm-dd
    static QString FormatSaftDateTime(TDateTime aValue);   // yyyy-mm-ddThh:nn:ss
    static QString FormatFlag(bool aValue);                // "1" or "0"
    // The document's GrossTotal as the export writes it: the sum of its product lines, VAT included.
    static Currency GrossTotalOf(const kReceipt& aReceipt);
    // Standard CRC-32 of the text taken one code unit a byte (units above 127 as "?"), 8 hex digits.
    static QString TextCrc32Hex(const QString& aText);

    // The model of the last export (its invoices only with KeepInvoices).
    const kCustomerList& Customers() const { return *fCustomers; }
    const kProductList& Products() const { return *fProducts; }
    const kTaxTable& TaxTable() const { return *fTaxTable; }
    const kInvoiceList& SalesInvoices() const { return *fSalesInvoices; }

private:
    // The printed number and date of the document a credit note refers to; empty when none.
    struct tkReference
    {
        QString InvoiceNo;
        TDateTime InvoiceDate;
    };

    // Where the spool of the invoices of one percentage of the load begins.
    struct tkProgressMark
    {
        qint64 Offset;
        int Percent;
    };

    bool InitConnection();
    bool ReadIniSettings();
    // The invoice of one stored receipt, its customer, products and tax entries added to the model; raises
    // what reading or parsing the row raised.
    std::unique_ptr<kInvoice> ConvertReceipt(const tkReceiptRow& aStored);
    // The steps of ConvertReceipt that meet the model's lists or the registry.
    tkReference ReferencedInvoice(const kReceipt& aReceipt);
    void LoadCustomer(const kReceipt& aReceipt, const tkCustomerKey& aKey);
    // The invoice lines of the document's products, and the tax they carry.
    void LoadLines(const kReceipt& aReceipt, const tkReference& aReference, kInvoice& aInvoice);
    std::unique_ptr<kInvoiceLine> LoadSaleLine(const kReceipt& aReceipt, const kReceiptLineProductSale& aSale,
                                               int aLineNumber, const tkReference& aReference,
                                               const kInvoice& aInvoice);
    void LoadProduct(const kInvoiceLine& aLine, bool aService);
    void NameFailedDocument(const QString& aName);
    // Counts the converted invoice into the totals and writes it to the spool of a running Process.
    void AddInvoice(std::unique_ptr<kInvoice> aInvoice);

    // The parts of the audit file, in the order it holds them.
    void WriteDocument(tkSaftSpool& aDocument, tkSaftSpool& aInvoices);
    bool ProcessHeader(kSaftXmlWriter& aWriter);
    bool ProcessCustomers(kSaftXmlWriter& aWriter);
    bool ProcessProducts(kSaftXmlWriter& aWriter);
    bool ProcessTaxTable(kSaftXmlWriter& aWriter);
    bool ProcessSalesInvoices(kSaftXmlWriter& aWriter, tkSaftSpool& aDocument, tkSaftSpool& aInvoices);
    void WriteInvoice(kSaftXmlWriter& aWriter, const kInvoice& aInvoice) const;
    // A credit note books a line worth nothing on its debit side, any other document on its credit side.
    void WriteInvoiceLine(kSaftXmlWriter& aWriter, const kInvoiceLine& aLine, bool aCreditNote) const;
    void WriteDocumentTotals(kSaftXmlWriter& aWriter, const kInvoice& aInvoice) const;
    void Save(const QString& aFileName, bool aExpandEmptyElements) const;
    kTaxTableEntry* GetTaxTableEntry(const QString& aCode, Currency aRate, const QString& aDescription);
    // The tax country or region of the branch being exported (empty before the first export).
    QString CurrentTaxCountryRegion() const;
    void Progress(tkProgressPhase aPhase, int aPercent, const QString& aMessage) const;

    tkOnProgress fOnProgress;
    std::unique_ptr<tTK_MercaltoProxy> fProxy;   // also the program's global MercaltoProxy
    kBranch* fCurrentBranch = nullptr;
    TDateTime fCurrentPeriodStart;
    TDateTime fCurrentPeriodEnd;
    std::unique_ptr<kCustomerList> fCustomers;
    std::unique_ptr<kTaxTable> fTaxTable;
    std::unique_ptr<kProductList> fProducts;
    std::unique_ptr<kInvoiceList> fSalesInvoices;
    QString fFailedDocument;

    QString fOutputTarget;
    bool fKeepInvoices = false;
    // While Process loads: the writer of the invoices' spool and the percentages of the invoices.
    kSaftXmlWriter* fInvoiceWriter = nullptr;
    std::unique_ptr<tkProgressCounter> fInvoiceProgress;
    std::vector<tkProgressMark> fInvoiceMarks;
    int fNumberOfEntries = 0;
    Currency fTotalDebit;
    Currency fTotalCredit;
    std::unique_ptr<tkSaftSpool> fDocument;   // the audit file of the last Process
};
