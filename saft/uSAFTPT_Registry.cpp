/*
 * Writes the registry. It builds the schema from the script embedded for each engine and sets the
 * embedded engine's journal mode. kRegistryWriter inserts companies, branches, series and receipts
 * through commands built once on the connection. Small helpers turn values into named parameters,
 * binding empty texts and zero date-times as nulls, and operator+ joins parameter lists so that
 * the address and last-document groups are spelled out once. AdvanceSeries checks the new number
 * locally, then relies on the update's where clause to find the series unchanged and open.
 * tkRegistryConnection moves between the settings file, a connection string and the text a
 * connection opens.
 */
#include "uSAFTPT_Registry.h"

#include "Dataset.h"
#include "DbConnection.h"
#include "Exception.h"
#include "uSAFTPT_Settings.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The placeholders drop the Company_ prefix; AddCompany and AddressParams supply exactly these
// names.
const QString kInsertCompany = QStringLiteral(
    "insert into CompanyRecord (Id, Company_VATId, Company_TaxRegistrationNumber, Company_Name, "
    "Company_BusinessName, Company_AddressDetail, Company_City, Company_PostalCode, Company_Region, Company_Country) "
    "values (:Id, :VATId, :TaxRegistrationNumber, :Name, :BusinessName, :AddressDetail, :City, :PostalCode, "
    ":Region, :Country)");
// Branch_Company takes :Company, bound from the branch's CompanyId.
const QString kInsertBranch = QStringLiteral(
    "insert into BranchRecord (Id, Branch_Code, Branch_Name, Branch_AddressDetail, Branch_City, Branch_PostalCode, "
    "Branch_Region, Branch_Country, Branch_Company, InvoiceDocumentType, CreditNoteDocumentType, "
    "InvoiceSerieTemplate, CreditNoteSerieTemplate, TaxCountryRegion) "
    "values (:Id, :Code, :Name, :AddressDetail, :City, :PostalCode, :Region, :Country, :Company, "
    ":InvoiceDocumentType, :CreditNoteDocumentType, :InvoiceSerieTemplate, :CreditNoteSerieTemplate, "
    ":TaxCountryRegion)");
const QString kInsertSeries = QStringLiteral(
    "insert into Series (Id, Serie_Code, Serie_Validation_Code, Serie_LastNumber, Serie_Closed, Serie_LastDate, "
    "Serie_LastHash, Serie_LastBranch_Code, Serie_LastTill_Code) "
    "values (:Id, :Code, :ValidationCode, :LastNumber, :Closed, :LastDate, :LastHash, :LastBranchCode, :LastTillCode)");
// No Id is bound here; the statement sets only the listed columns.
const QString kInsertReceipt = QStringLiteral(
    "insert into Receipts (ReceiptDateTime, ReceiptNumber, Serie, Number, Status, SystemEntryDateTime, "
    "LastReceiptStatusOperator, LastStatusDateTime, DocumentType, SourceBilling, ManualDocumentNumber, FiscalId, "
    "Hash, Receipt) "
    "values (:ReceiptDateTime, :ReceiptNumber, :Serie, :Number, :Status, :SystemEntryDateTime, "
    ":LastReceiptStatusOperator, :LastStatusDateTime, :DocumentType, :SourceBilling, :ManualDocumentNumber, "
    ":FiscalId, :Hash, :Receipt)");
// The series must still hold the number it was read with, a missing one read as 0, and be open.
const QString kAdvanceSeries = QStringLiteral(
    "update Series set Serie_LastNumber=:LastNumber, Serie_LastDate=:LastDate, Serie_LastHash=:LastHash, "
    "Serie_LastBranch_Code=:LastBranchCode, Serie_LastTill_Code=:LastTillCode "
    "where Id=:Id and coalesce(Serie_LastNumber, 0)=:ReadNumber and Serie_Closed=0");

// An empty string binds a null QVariant, still tagged as a wide string.
TDbParam Text(const char* aName, const QString& aValue)
{
    return {QString::fromLatin1(aName), aValue.isEmpty() ? QVariant() : QVariant(aValue), ftWideString};
}

// A zero date-time binds null, tagged as a date-time.
TDbParam Time(const char* aName, TDateTime aValue)
{
    return {QString::fromLatin1(aName), aValue.IsZero() ? QVariant() : QVariant::fromValue(aValue), ftDateTime};
}

// Integers are always bound as given: a LastNumber of 0 is written as 0, not as null.
TDbParam Integer(const char* aName, int aValue)
{
    return {QString::fromLatin1(aName), aValue, ftInteger};
}

TDbParams AddressParams(const kAddress& aAddress)
{
    return {Text("AddressDetail", aAddress.AddressDetail), Text("City", aAddress.City),
            Text("PostalCode", aAddress.PostalCode), Text("Region", aAddress.Region),
            Text("Country", aAddress.Country)};
}

// Shared by AddSeries, which inserts these values, and AdvanceSeries, which updates them; both
// take the series' Id from here.
TDbParams LastDocumentParams(const tkRegistrySeries& aSeries)
{
    return {Text("Id", aSeries.Id),
            Integer("LastNumber", aSeries.LastNumber),
            Time("LastDate", aSeries.LastDate),
            Text("LastHash", aSeries.LastHash),
            Text("LastBranchCode", aSeries.LastBranchCode),
            Text("LastTillCode", aSeries.LastTillCode)};
}

// aFirst is taken by value, so appending to it leaves the caller's list untouched.
TDbParams operator+(TDbParams aFirst, const TDbParams& aSecond)
{
    aFirst.insert(aFirst.end(), aSecond.begin(), aSecond.end());
    return aFirst;
}

}

// Comment lines are dropped, then the script is cut at each ";" on the embedded engine and at each
// line "GO" on SQL Server.
QStringList RegistrySchemaStatements(bool aEmbedded)
{
    // Both scripts are read from the program's Qt resources.
    const QString name =
        aEmbedded ? QStringLiteral(":/saft/sql/registry.sqlite.sql") : QStringLiteral(":/saft/sql/registry.mssql.sql");
    QFile script(name);
    if (!script.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The registry schema is missing from the program"));
    QString text;
    // Only whole lines whose trimmed text starts with "--" are dropped; a comment after code on
    // the same line stays, and so would a ";" inside it.
    for (const QString& line : QString::fromUtf8(script.readAll()).split(u'\n'))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            text += line + u'\n';
    // GO counts only when it stands alone on its line, in any case, with surrounding spaces
    // allowed; the expression is static, so it is compiled once.
    static const QRegularExpression go(QStringLiteral("^\\s*GO\\s*$"),
                                       QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    for (const QString& statement : aEmbedded ? text.split(u';') : text.split(go))
        if (!statement.trimmed().isEmpty())
            statements << statement.trimmed();
    return statements;
}

void CreateRegistrySchema(TDbConnection& aConnection)
{
    // The engine is judged from the connection string, not from the server.
    const bool embedded = TDbConnectionSettings::Parse(aConnection.ConnectionString()).IsEmbedded();
    // The statements run in script order, each as its own command.
    for (const QString& statement : RegistrySchemaStatements(embedded))
        TDbCommand(aConnection, statement).Execute();
}

void SetRegistryJournal(TDbConnection& aConnection, tkRegistryJournal aJournal)
{
    if (!TDbConnectionSettings::Parse(aConnection.ConnectionString()).IsEmbedded())
        return;
    const QString mode = aJournal == rj_Wal ? QStringLiteral("wal") : QStringLiteral("delete");
    TDataset set(aConnection);
    set.SetSQL(QStringLiteral("PRAGMA journal_mode=") + mode);
    set.Open();
    // The mode is compared without regard to case; an answer other than the mode asked for raises
    // with both names.
    if (set.Fields(0).AsString().compare(mode, Qt::CaseInsensitive) != 0)
        throw Exception(
            QStringLiteral("The registry keeps the journal mode %1, not %2").arg(set.Fields(0).AsString(), mode));
}

// Each command is constructed here against the connection the writer keeps using.
kRegistryWriter::kRegistryWriter(TDbConnection& aConnection)
    : fCompany(aConnection, kInsertCompany), fBranch(aConnection, kInsertBranch), fSeries(aConnection, kInsertSeries),
      fReceipt(aConnection, kInsertReceipt), fAdvance(aConnection, kAdvanceSeries)
{
}

void kRegistryWriter::AddCompany(const tkRegistryCompany& aCompany)
{
    fCompany.Execute(TDbParams{Text("Id", aCompany.Id), Text("VATId", aCompany.VATId),
                               Text("TaxRegistrationNumber", aCompany.TaxRegistrationNumber),
                               Text("Name", aCompany.Name), Text("BusinessName", aCompany.BusinessName)}
                     + AddressParams(aCompany.Address));
}

void kRegistryWriter::AddBranch(const tkRegistryBranch& aBranch)
{
    fBranch.Execute(TDbParams{Text("Id", aBranch.Id), Text("Code", aBranch.Code), Text("Name", aBranch.Name),
                              Text("Company", aBranch.CompanyId),
                              Text("InvoiceDocumentType", aBranch.InvoiceDocumentType),
                              Text("CreditNoteDocumentType", aBranch.CreditNoteDocumentType),
                              Text("InvoiceSerieTemplate", aBranch.InvoiceSerieTemplate),
                              Text("CreditNoteSerieTemplate", aBranch.CreditNoteSerieTemplate),
                              Text("TaxCountryRegion", aBranch.TaxCountryRegion)}
                    + AddressParams(aBranch.Address));
}

void kRegistryWriter::AddSeries(const tkRegistrySeries& aSeries)
{
    // Closed is bound as 1 or 0; the Id, last number, date, hash, branch and till come from
    // LastDocumentParams.
    fSeries.Execute(TDbParams{Text("Code", aSeries.Code), Text("ValidationCode", aSeries.ValidationCode),
                              Integer("Closed", aSeries.Closed ? 1 : 0)}
                    + LastDocumentParams(aSeries));
}

void kRegistryWriter::AddReceipt(const tkRegistryReceipt& aReceipt)
{
    fReceipt.Execute({Time("ReceiptDateTime", aReceipt.ReceiptDateTime), Text("ReceiptNumber", aReceipt.ReceiptNumber),
                      Text("Serie", aReceipt.Serie), Integer("Number", aReceipt.Number),
                      Text("Status", aReceipt.Status), Time("SystemEntryDateTime", aReceipt.SystemEntryDateTime),
                      Text("LastReceiptStatusOperator", aReceipt.LastReceiptStatusOperator),
                      Time("LastStatusDateTime", aReceipt.LastStatusDateTime),
                      Text("DocumentType", aReceipt.DocumentType), Text("SourceBilling", aReceipt.SourceBilling),
                      Text("ManualDocumentNumber", aReceipt.ManualDocumentNumber), Text("FiscalId", aReceipt.FiscalId),
                      Text("Hash", aReceipt.Hash), Text("Receipt", aReceipt.Receipt)});
}

void kRegistryWriter::AdvanceSeries(const tkRegistrySeries& aSeries, int aReadNumber)
{
    // This rejects a negative read number, INT32_MAX (adding one to it would overflow), and any
    // new number other than read plus one. Read 41 with LastNumber 42 passes; 43 or 41 raises
    // before the database is touched.
    if (aReadNumber < 0 || aReadNumber == INT32_MAX || aSeries.LastNumber != aReadNumber + 1)
        throw Exception(QStringLiteral("Document number %1 does not follow number %2 of series [%3]")
                            .arg(aSeries.LastNumber)
                            .arg(aReadNumber)
                            .arg(aSeries.Code.isEmpty() ? aSeries.Id : aSeries.Code));
    // Zero rows changed means the Id matched nothing, the series is closed, or its last number is
    // no longer the one read; the update changed nothing, and the error names the series by Code,
    // else by Id.
    if (fAdvance.Execute(LastDocumentParams(aSeries) + TDbParams{Integer("ReadNumber", aReadNumber)}) == 0)
        throw Exception(QStringLiteral("Series [%1] was closed or has moved on since it was read")
                            .arg(aSeries.Code.isEmpty() ? aSeries.Id : aSeries.Code));
}

std::optional<tkRegistryConnection> tkRegistryConnection::FromSettingsFile()
{
    // A missing auditexport.ini yields nothing rather than an empty connection.
    tkAuditExportSettings ini;
    if (!ini.Exists())
        return std::nullopt;
    // Provider keeps its default, since the settings file does not name one.
    tkRegistryConnection connection;
    connection.DataSource = ini.Value(QStringLiteral("DataSource"));
    connection.DbName = ini.Value(QStringLiteral("DBName"));
    connection.DBUserName = ini.Value(QStringLiteral("DBUserName"));
    connection.DbUserPwd = ini.Value(QStringLiteral("DbUserPwd"));
    return connection;
}

tkRegistryConnection tkRegistryConnection::FromConnectionString(const QString& aConnectionString,
                                                                const QString& aDataSource, const QString& aDbName)
{
    const TDbConnectionSettings settings = TDbConnectionSettings::Parse(aConnectionString);
    tkRegistryConnection connection;
    // The provider is replaced only when the connection string names one.
    if (!settings.fProvider.isEmpty())
        connection.Provider = settings.fProvider;
    connection.DataSource = aDataSource.isEmpty() ? settings.fDataSource : aDataSource;
    connection.DbName = aDbName.isEmpty() ? settings.fDatabase : aDbName;
    // Under integrated security the user and password stay empty, so ConnectionString writes
    // integrated security again.
    if (!settings.fIntegratedSecurity) {
        connection.DBUserName = settings.fUserId;
        connection.DbUserPwd = settings.fPassword;
    }
    return connection;
}

QString tkRegistryConnection::ConnectionString() const
{
    // Each value passes through QuoteValue before it is placed after its key.
    QString s = QStringLiteral("Provider=") + TDbConnectionSettings::QuoteValue(Provider)
                + QStringLiteral(";Data Source=") + TDbConnectionSettings::QuoteValue(DataSource)
                + QStringLiteral(";Initial Catalog=") + TDbConnectionSettings::QuoteValue(DbName)
                + QStringLiteral(";Persist Security Info=True;");
    // An empty user name selects integrated security, and the password is then left out even when
    // it is set.
    if (DBUserName.isEmpty())
        return s + QStringLiteral("Integrated Security=SSPI;");
    return s + QStringLiteral("User ID=") + TDbConnectionSettings::QuoteValue(DBUserName) + QStringLiteral(";Password=")
           + TDbConnectionSettings::QuoteValue(DbUserPwd) + u';';
}
