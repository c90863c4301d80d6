// Making the registry file: the schema, the master data, the receipts and the series in one
// transaction, written beside the target and put in its place only once complete.
#include "uSampleRegistry.h"

#include "DbConnection.h"
#include "Exception.h"
#include "uSampleRegistry_Internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kIniFileName = QStringLiteral("auditexport.ini");
const QString kPublicKeyFileName = QStringLiteral("_PTPublicKey.pem");
// The shops are open from 09:00 to 21:00; receipts fall on whole seconds of those hours.
constexpr int kOpening = 9 * 3600;
constexpr int64_t kSecondsOpen = 12 * 3600;

void CheckOptions(const tkSampleRegistryOptions& aOptions)
{
    if (aOptions.FileName.isEmpty())
        throw Exception(QStringLiteral("No file name given for the registry"));
    if (aOptions.ReceiptCount < 1)
        throw Exception(QStringLiteral("The number of receipts must be at least 1, not %1").arg(aOptions.ReceiptCount));
    if (aOptions.FirstDay.IsZero() || aOptions.LastDay.IsZero() || aOptions.LastDay < aOptions.FirstDay)
        throw Exception(QStringLiteral("The last day (%1) comes before the first day (%2)")
                            .arg(aOptions.LastDay.Format(QStringLiteral("yyyy-MM-dd")),
                                 aOptions.FirstDay.Format(QStringLiteral("yyyy-MM-dd"))));
    const int64_t days = aOptions.FirstDay.Date().daysTo(aOptions.LastDay.Date()) + 1;
    if (aOptions.ReceiptCount > days * kSecondsOpen)
        throw Exception(QStringLiteral("%1 receipts do not fit between %2 and %3: a day takes at most %4")
                            .arg(aOptions.ReceiptCount)
                            .arg(aOptions.FirstDay.Format(QStringLiteral("yyyy-MM-dd")),
                                 aOptions.LastDay.Format(QStringLiteral("yyyy-MM-dd")))
                            .arg(kSecondsOpen));
}

// Refuses to replace a file unless asked to, and anything that is not a file.
void CheckTarget(const QString& aFileName, bool aOverwrite)
{
    const QFileInfo target(aFileName);
    if (!target.dir().exists())
        throw Exception(QStringLiteral("Folder \"%1\" not found").arg(QDir::toNativeSeparators(target.absolutePath())));
    if (target.exists() && !target.isFile())
        throw Exception(QStringLiteral("\"%1\" is not a file").arg(QDir::toNativeSeparators(aFileName)));
    if (target.exists() && !aOverwrite)
        throw Exception(QStringLiteral("\"%1\" exists already; it is replaced only when asked to (--overwrite)")
                            .arg(QDir::toNativeSeparators(aFileName)));
}

// Every address of the sample is in Portugal.
kAddress RegistryAddress(const tkSampleAddress& aAddress)
{
    return {aAddress.AddressDetail, aAddress.City, aAddress.PostalCode, aAddress.Region, QStringLiteral("PT")};
}

tkRegistryCompany RegistryCompany(const tkSampleCompany& aCompany)
{
    return {.Id = aCompany.Id,
            .VATId = aCompany.VATId,
            .TaxRegistrationNumber = aCompany.VATId,
            .Name = aCompany.Name,
            .BusinessName = aCompany.BusinessName,
            .Address = RegistryAddress(aCompany.Address)};
}

tkRegistryBranch RegistryBranch(const tkSampleBranch& aBranch)
{
    const QString serieTemplate = QStringLiteral("{{YYYY}}") + aBranch.SeriesSuffix;
    return {.Id = aBranch.Id,
            .Code = aBranch.Code,
            .Name = aBranch.Name,
            .Address = RegistryAddress(aBranch.Address),
            .CompanyId = kSampleCatalogue::Companies()[size_t(aBranch.Company)].Id,
            .InvoiceDocumentType = QStringLiteral("FR"),
            .CreditNoteDocumentType = QStringLiteral("NC"),
            .InvoiceSerieTemplate = serieTemplate,
            .CreditNoteSerieTemplate = serieTemplate,
            .TaxCountryRegion = QStringLiteral("PT")};
}

void InsertMasterData(kRegistryWriter& aWriter)
{
    for (const tkSampleCompany& c : kSampleCatalogue::Companies())
        aWriter.AddCompany(RegistryCompany(c));
    for (const tkSampleBranch& b : kSampleCatalogue::Branches())
        aWriter.AddBranch(RegistryBranch(b));
}

// The aIndex-th of aCount receipts gets a second of its own share of the opening hours, so the
// receipts keep their order and no two share a time.
TDateTime ReceiptTime(tkSampleRandom& aRandom, const tkSampleRegistryOptions& aOptions, int aIndex)
{
    const int64_t days = aOptions.FirstDay.Date().daysTo(aOptions.LastDay.Date()) + 1;
    const __int128 seconds = __int128(days) * kSecondsOpen;
    const int64_t from = int64_t(seconds * aIndex / aOptions.ReceiptCount);
    const int64_t to = int64_t(seconds * (aIndex + 1) / aOptions.ReceiptCount);
    const int64_t slot = from + aRandom.Below(to - from);
    const QDate date = aOptions.FirstDay.Date().addDays(slot / kSecondsOpen);
    const int second = kOpening + int(slot % kSecondsOpen);
    return TDateTime::EncodeDateTime(date.year(), date.month(), date.day(), second / 3600, second / 60 % 60,
                                     second % 60, 0);
}

void InsertReceipts(kRegistryWriter& aWriter, const tkSampleRegistryOptions& aOptions,
                    tkSampleRegistrySummary& aSummary)
{
    tkSampleRandom random(aOptions.Seed);
    kSampleDocuments documents(random, aOptions.FirstDay.Date().year(), aOptions.LastDay.Date().year());
    for (int i = 0; i < aOptions.ReceiptCount; ++i) {
        const TDateTime when = ReceiptTime(random, aOptions, i);
        const tkRegistryReceipt d = documents.Issue(kSamplePlanner::Plan(random, i), when);
        aWriter.AddReceipt(d);
        ++aSummary.Receipts;
        aSummary.CreditNotes += d.DocumentType == u"NC";
        aSummary.Cancelled += d.Status == u"A";
        aSummary.HandWritten += d.SourceBilling == u"M";
        aSummary.Recovered += d.SourceBilling == u"D";
        if (i == 0)
            aSummary.FirstReceipt = when;
        aSummary.LastReceipt = when;
    }
    for (const tkSampleSeries& series : documents.Series())
        aWriter.AddSeries(series);
    aSummary.Series = int(documents.Series().size());
}

// Fills the empty database file aFileName, which no one else has open yet: in the rollback journal,
// which writes the one large transaction once, then set to WAL, the registry's mode.
void Fill(const QString& aFileName, const tkSampleRegistryOptions& aOptions, tkSampleRegistrySummary& aSummary)
{
    TDbConnection connection;
    connection.SetConnectionString(QStringLiteral("Data Source=sqlite;Initial Catalog=")
                                   + TDbConnectionSettings::QuoteValue(aFileName) + u';');
    connection.Open();
    SetRegistryJournal(connection, rj_Rollback);
    connection.BeginTrans();
    try {
        CreateRegistrySchema(connection);
        kRegistryWriter writer(connection);
        InsertMasterData(writer);
        InsertReceipts(writer, aOptions, aSummary);
        connection.CommitTrans();
        SetRegistryJournal(connection, rj_Wal);
    } catch (...) {
        if (connection.InTransaction()) {
            try {
                connection.RollbackTrans();
            } catch (const Exception&) {
                // The file is removed anyway; the first error is the one to tell.
            }
        }
        throw;
    }
}

void WriteNewFile(const QString& aFileName, const QByteArray& aContent)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(aContent) != aContent.size()
        || !file.flush())
        throw Exception(
            QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(aFileName), file.errorString()));
}

// The logs an earlier registry may have left beside aFileName (a writer killed before it closed
// leaves them): they go with it, since the new registry would otherwise read them as its own.
void RemoveLogs(const QString& aFileName)
{
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        if (QFile::exists(aFileName + suffix) && !QFile::remove(aFileName + suffix))
            throw Exception(QStringLiteral("Cannot remove \"%1\"").arg(QDir::toNativeSeparators(aFileName + suffix)));
}

void Replace(const QString& aNewFile, const QString& aFileName)
{
    if ((QFile::exists(aFileName) && !QFile::remove(aFileName)) || !QFile::rename(aNewFile, aFileName)) {
        QFile::remove(aNewFile);
        throw Exception(QStringLiteral("Cannot replace \"%1\"").arg(QDir::toNativeSeparators(aFileName)));
    }
}

}

tkSampleRegistrySummary MakeSampleRegistry(const tkSampleRegistryOptions& aOptions)
{
    CheckOptions(aOptions);
    const QFileInfo target(aOptions.FileName);
    tkSampleRegistrySummary summary;
    summary.FileName = target.absoluteFilePath();
    // The settings file and the public key that checks the documents' signatures go together: they make
    // the registry ready for the export and its test mode.
    std::vector<std::pair<QString, QByteArray>> besides;
    if (aOptions.WriteIniFile) {
        summary.IniFileName = target.absoluteDir().filePath(kIniFileName);
        summary.PublicKeyFileName = target.absoluteDir().filePath(kPublicKeyFileName);
        besides = {
            {summary.IniFileName,
             QStringLiteral("[auditexport]\r\nDataSource=sqlite\r\nDBName=%1\r\n").arg(target.fileName()).toUtf8()},
            {summary.PublicKeyFileName, SampleKeyPem("demo-public-key.pem")}};
    }
    CheckTarget(summary.FileName, aOptions.Overwrite);
    for (const auto& [fileName, content] : besides)
        CheckTarget(fileName, aOptions.Overwrite);

    // Built under names of their own, so that a failure leaves an existing registry as it was.
    const QString newDatabase = summary.FileName + QStringLiteral(".new");
    WriteNewFile(newDatabase, {});
    try {
        Fill(newDatabase, aOptions, summary);
        for (const auto& [fileName, content] : besides)
            WriteNewFile(fileName + QStringLiteral(".new"), content);
        RemoveLogs(summary.FileName);
    } catch (...) {
        QFile::remove(newDatabase);
        for (const auto& [fileName, content] : besides)
            QFile::remove(fileName + QStringLiteral(".new"));
        throw;
    }
    Replace(newDatabase, summary.FileName);
    for (const auto& [fileName, content] : besides)
        Replace(fileName + QStringLiteral(".new"), fileName);

    for (const tkSampleBranch& branch : kSampleCatalogue::Branches())
        summary.StoreCodes << branch.Code;
    summary.Companies = int(kSampleCatalogue::Companies().size());
    return summary;
}
