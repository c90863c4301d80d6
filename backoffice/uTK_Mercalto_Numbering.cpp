// Numbers and codes handed out by the back-office database: document numbers, the internal
// counter, receipt barcodes, customer and supplier codes, series and numbering prefixes.
#include "uTK_Mercalto.h"

#include "DbValues.h"
#include "Exception.h"
#include "uTK_Base.h"

namespace {

// Separates the statements of one SQL batch.
const QString kCrLf = QStringLiteral("\r\n");

QString NoNumber(const QString& aDocType)
{
    return QStringLiteral("Unable to get new document number [") + aDocType + u']';
}

// The current year, used as the period of AssignDocumentNumber's numbers.
QString CurrentYear()
{
    return TDateTime::Today().Format(QStringLiteral("yyyy"));
}

// A configuration variable read as text.
QString ConfiText(tTK_MercaltoProxy& aProxy, const QString& aName)
{
    return DbValues::ToString(aProxy.GetConfiVar(aName, false));
}

// A whole number written in decimal digits, with an optional sign.
qint64 StrictInteger(const QString& aText)
{
    // Blanks around the number are allowed and nothing else is: " 12 " gives 12, while "12a" and
    // an empty text throw.
    bool ok = false;
    const qint64 value = aText.trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return value;
}

QString TrimRight(const QString& aText)
{
    // Only trailing whitespace is removed: "  AB  " gives "  AB".
    qsizetype end = aText.size();
    while (end > 0 && aText[end - 1].isSpace())
        --end;
    return aText.left(end);
}

// The first row's column, blanks on the right removed; empty without a row.
QString FirstValue(const tTK_MercaltoDataset& aRows, const QString& aColumn)
{
    return aRows.Eof() ? QString() : TrimRight(aRows.FieldByName(aColumn).AsString());
}

void Log(tTK_MessageType aKind, const QString& aText)
{
    // Writes nothing when there is no application object.
    if (tTK_Application* app = TKApplication())
        app->Log(aKind, aText);
}

}

// Calls SP_NextNumDoc for aDocType with the current year, an empty store and 'S' as the fourth
// argument; GetNextNumber calls the same procedure with its own period, store and flag.
int tTK_MercaltoProxy::AssignDocumentNumber(const QString& aDocType)
{
    auto ds =
        CreateDataset(QStringLiteral("declare @Number int") + kCrLf + QStringLiteral("exec dbo.SP_NextNumDoc ")
                      + SqlStr(aDocType) + u',' + SqlStr(CurrentYear()) + QStringLiteral(",'','S','',@Number OUTPUT")
                      + kCrLf + QStringLiteral("SELECT @Number as Number"));
    // A procedure that hands out nothing must not pass as number 0.
    if (ds->Eof() || ds->FieldByName(QStringLiteral("Number")).IsNull())
        throw Exception(NoNumber(aDocType));
    return ds->FieldByName(QStringLiteral("Number")).AsInteger();
}

int tTK_MercaltoProxy::GetNextNumber(const QString& aDocType, const QString& aDocPeriod, const QString& aStore,
                                     bool aZeroBased)
{
    // The fourth argument is 'S' when aZeroBased holds and 'N' otherwise; the number comes back
    // through the output variable as NextNum.
    const QString sql = QStringLiteral("declare @n decimal(7,0)") + kCrLf + QStringLiteral("exec SP_NextNumDoc ")
                        + SqlStr(aDocType) + u',' + SqlStr(aDocPeriod) + u',' + SqlStr(aStore) + u','
                        + (aZeroBased ? QStringLiteral("'S'") : QStringLiteral("'N'")) + QStringLiteral(",'',@n output")
                        + kCrLf + QStringLiteral("select @n As NextNum");
    // Three tries: a thrown std::exception is logged and retried, a missing row or a 0 counts as a
    // failure, and the first non-zero number wins, so a throw, then 0, then 15 returns 15.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            auto ds = CreateDataset(sql);
            const int number = ds->Eof() ? 0 : ds->FieldByName(QStringLiteral("NextNum")).AsInteger();
            if (number != 0)
                return number;
        } catch (const std::exception& e) {
            Log(let_error, QStringLiteral("GetNextNumber:") + QString::fromUtf8(e.what()));
        }
    }
    // Reached only when all three tries have failed.
    throw Exception(NoNumber(aDocType));
}

// Draws *OM numbers until one has no omtes row for aNodo and aPeriod: if 7 is taken and the next
// draw, 8, is free, 8 is returned. The numbers come from the current year's series whatever
// aPeriod is.
int tTK_MercaltoProxy::AssignDocumentNumberPO(const QString& aNodo, const QString& aPeriod)
{
    const QString docType = QStringLiteral("*OM");
    int previous = 0;
    for (;;) {
        const int number = AssignDocumentNumber(docType);
        // A counter that stands still or goes back would skip the same taken numbers for ever.
        if (previous != 0 && number <= previous)
            throw Exception(NoNumber(docType));
        if (Get(nt_omtes, {aNodo, aPeriod, number})->Eof())
            return number;
        previous = number;
    }
}

// Returns the NMPRG counter after adding one to it; on an empty table the batch inserts 0 and the
// second update raises it, so the first number handed out is 1.
int tTK_MercaltoProxy::AssignInternalNumber()
{
    // The table lock makes the seeding of an empty table a one-caller affair; every increment then
    // holds the row's exclusive lock, so no two callers read the same number.
    auto ds = CreateDataset(QStringLiteral("declare @Number decimal(9,0)\r\n"
                                           "update NUMER00F set @Number=NMPRG=NMPRG+1 \r\n"
                                           "IF @@ROWCOUNT=0\r\n"
                                           "BEGIN\r\n"
                                           "  INSERT NUMER00F (NMPRG) select 0 where not exists "
                                           "(select * from NUMER00F with (tablockx,holdlock))\r\n"
                                           "  update NUMER00F set @Number=NMPRG=NMPRG+1 \r\n"
                                           "END\r\n"
                                           "SELECT @Number as Number\r\n"));
    if (ds->Eof() || ds->FieldByName(QStringLiteral("Number")).IsNull())
        throw Exception(NoNumber(QStringLiteral("NUMER00F")));
    return ds->FieldByName(QStringLiteral("Number")).AsInteger();
}

// The Cfg_PreBarTck prefix padded to width 4, then the internal number padded to width 8, then the
// check digit GTINCheckDigit gives for those digits. A prefix of 0 or below gives an empty text
// and uses no number, and a prefix that is not an integer throws.
QString tTK_MercaltoProxy::GetReceiptBarcode()
{
    const qint64 prefix = StrictInteger(ConfiText(*this, QStringLiteral("Cfg_PreBarTck")));
    if (prefix <= 0)
        return {};
    const int number = AssignInternalNumber();
    const QString digits = FormatZeroPadded(double(prefix), 4, 0, QString(), false)
                           + FormatZeroPadded(double(number), 8, 0, QString(), false);
    return digits + GTINCheckDigit(digits);
}

// The store's AGSER is used when it is set, and otherwise the document type's TdSer; an unknown
// type then gives an empty series, while an unknown store throws.
QString tTK_MercaltoProxy::GetDocumentSerie(const QString& aStore, const QString& aDocumentType)
{
    auto store = Get(nt_anmag, {aStore});
    if (store->Eof())
        throw Exception(QStringLiteral("Store [") + aStore + QStringLiteral("] not found"));
    const QString serie = store->FieldByName(QStringLiteral("AGSER")).AsString();
    if (!serie.isEmpty())
        return serie;
    auto type = Get(nt_tbtdo, {aDocumentType});
    return type->Eof() ? QString() : type->FieldByName(QStringLiteral("TdSer")).AsString();
}

QString tTK_MercaltoProxy::GetDocumentStoreNumbering(const QString& aStore, const QString& aDocumentType,
                                                     tTK_DocumentNumberingType aNumberingType)
{
    // ntDoc1 picks the first numbering columns, and any other value picks the second.
    const QString listColumn = aNumberingType == ntDoc1 ? QStringLiteral("T_NDoR_MN1") : QStringLiteral("T_NDoR_MN2");
    const QString storeColumn = aNumberingType == ntDoc1 ? QStringLiteral("AGMN1") : QStringLiteral("AGMN2");
    auto store = Get(nt_anmag, {aStore});
    if (store->Eof())
        throw Exception(QStringLiteral("Store [") + aStore + QStringLiteral("] not found"));
    const QString company = store->FieldByName(QStringLiteral("AGSOC")).AsString();
    const QString ndor = QStringLiteral("NDOR");
    // The lookups go from the most to the least specific: this store and type, then any store of
    // the store's company, then any store of any company. The first non-empty value wins, so a
    // store with no row of its own but a company row gets the company's value.
    for (const QVariantList& keys :
         {QVariantList{aStore, aDocumentType}, QVariantList{QString(), aDocumentType, company},
          QVariantList{QString(), aDocumentType, QString()}}) {
        const QString value = FirstValue(*GetTabel(ndor, keys), listColumn);
        if (!value.isEmpty())
            return value;
    }
    // Next comes the store's own AGMN1 or AGMN2 and, when that is empty too, the store code
    // itself.
    const QString own = FirstValue(*store, storeColumn);
    return own.isEmpty() ? aStore : own;
}

QString tTK_MercaltoProxy::GetNextCustomerSupplierCode(QChar aType)
{
    // 'C' reads the customer range and any other value the supplier range; an empty minimum
    // switches codes off and returns an empty text, and an empty maximum means 999999.
    const bool customer = aType == u'C';
    const QString min = ConfiText(*this, customer ? QStringLiteral("Cfg_CliMin") : QStringLiteral("Cfg_ForMin"));
    QString max = ConfiText(*this, customer ? QStringLiteral("Cfg_CliMax") : QStringLiteral("Cfg_ForMax"));
    if (min.isEmpty())
        return {};
    if (max.isEmpty())
        max = QStringLiteral("999999");
    QString candidate;
    {
        // The highest non-deleted code of this type between the bounds; when there is none, the
        // minimum itself is the candidate.
        auto ds =
            CreateDataset(QStringLiteral("SELECT MAX(anana) as MaxCod FROM ANCLF00F WHERE AnTip=")
                          + SqlStr(QString(aType)) + QStringLiteral(" And anana between ") + SqlStr(min)
                          + QStringLiteral(" and ") + SqlStr(max) + QStringLiteral(" and isnull(annullato,'')<>'S' "));
        const TField maxCode = ds->FieldByName(QStringLiteral("MaxCod"));
        if (ds->Eof() || maxCode.IsNull())
            candidate = min;
        else
            IncrementNumericSuffix(maxCode.AsString(), candidate);
    }
    // Empty when the highest code has no trailing digits, or only 9s there.
    if (candidate.isEmpty())
        throw Exception(QStringLiteral("Unable to calculate next customer or supplier code"));
    if (!Get(nt_anclf, {QString(aType), candidate})->Eof())
        throw Exception(QStringLiteral("Customer ") + candidate + QStringLiteral(" already exists"));
    // Compared as QString text: with the range 100 to 199 and 199 taken, the next code 200 is
    // greater and the range is full.
    if (candidate > max)
        throw Exception(QStringLiteral("Customer/Supplier coding range is full"));
    return candidate;
}

// Adds one to the trailing run of digits and keeps its width: AB129 gives AB130 and AB0999 gives
// AB1000. A code with no trailing digit, or with only 9s there such as A99, returns false and
// leaves aNextCode unchanged.
bool tTK_MercaltoProxy::IncrementNumericSuffix(const QString& aCode, QString& aNextCode)
{
    qsizetype start = aCode.size();
    while (start > 0 && aCode[start - 1] >= u'0' && aCode[start - 1] <= u'9')
        --start;
    QString digits = aCode.mid(start);
    if (digits.isEmpty() || digits.count(u'9') == digits.size())
        return false;
    // Adds one on the text itself: any number of digits, the run's own width.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            break;
        }
        digits[i] = u'0';
    }
    aNextCode = aCode.left(start) + digits;
    return true;
}

// The later of Cfg_DatLim and the asdlm of the store's company; an empty store, an unknown store
// or an unknown company gives Cfg_DatLim.
TDateTime tTK_MercaltoProxy::GetLimitTransactionDate(const QString& aStore)
{
    const TDateTime limit = DbValues::ToDateTime(GetConfiVar(QStringLiteral("Cfg_DatLim"), false));
    if (aStore.isEmpty())
        return limit;
    QString company;
    {
        auto store = Get(nt_anmag, {aStore});
        // A store the database does not know has no company of its own: the installation's date holds.
        if (store->Eof())
            return limit;
        company = store->FieldByName(QStringLiteral("agsoc")).AsString();
    }
    auto row = Get(nt_ansoc, {company});
    if (row->Eof())
        return limit;
    const TDateTime own = row->FieldByName(QStringLiteral("asdlm")).AsDateTime();
    return own > limit ? own : limit;
}

QString tTK_MercaltoProxy::Nodo()
{
    // While fNodo is empty, the three Cfg_NodoR parts are read and joined on each call; this
    // method does not store the result in fNodo.
    if (!fNodo.isEmpty())
        return fNodo;
    auto ds = CreateDataset(QStringLiteral("select dbo.fn_Cfg('','','Cfg_NodoR1')+dbo.fn_Cfg('','','Cfg_NodoR2')+"
                                           "dbo.fn_Cfg('','','Cfg_NodoR3') as Nodo"));
    return ds->FieldByName(QStringLiteral("Nodo")).AsString();
}
