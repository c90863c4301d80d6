// The back office's tables, coded lists, configuration and stores.
#include "uSampleBackOffice.h"

#include "BackOfficeDialect.h"
#include "DbCommand.h"
#include "DbConnection.h"
#include "uSampleBackOffice_Internal.h"
#include "uSampleRegistry_Internal.h"

#include <vector>

namespace {

// Texts compare as the server compares them, ignoring letter case; money is kept as its exact text.
const char* const kTables[] = {
    "create table tbtdo00f (tddoc varchar(3) collate nocase primary key, tddes varchar(40) collate nocase, "
    "tdrfe varchar(4) collate nocase, annullato char(1) collate nocase)",
    "create table anper00f (aqarc varchar(10) collate nocase, aqkey varchar(40) collate nocase, aqspp integer, "
    "aqseq integer, aqval varchar(60) collate nocase, annullato char(1) collate nocase, "
    "primary key (aqarc, aqkey, aqspp, aqseq))",
    "create table dotes00f (dtneg varchar(3) collate nocase, dttdo varchar(3) collate nocase, "
    "dtpdo varchar(4) collate nocase, dtndo integer, dtdat varchar(23), dttot varchar(24), "
    "dtnrf varchar(30) collate nocase, dtope varchar(10) collate nocase, dtval varchar(3) collate nocase, "
    "dtsta varchar(2) collate nocase, annullato char(1) collate nocase, primary key (dtneg, dttdo, dtpdo, dtndo))",
    "create table doana00f (daneg varchar(3) collate nocase, datdo varchar(3) collate nocase, "
    "dapdo varchar(4) collate nocase, dando integer, daraf varchar(60) collate nocase, "
    "dainf varchar(60) collate nocase, dacaf varchar(10) collate nocase, dalof varchar(40) collate nocase, "
    "daprf varchar(40) collate nocase, danaf varchar(3) collate nocase, dasiv varchar(2) collate nocase, "
    "daciv varchar(20) collate nocase, annullato char(1) collate nocase, primary key (daneg, datdo, dapdo, dando))",
    "create table dorig00f (drneg varchar(3) collate nocase, drtdo varchar(3) collate nocase, "
    "drpdo varchar(4) collate nocase, drndo integer, drtri varchar(3) collate nocase, drnri integer, "
    "drtsr varchar(3) collate nocase, drnsr integer, drqta varchar(24), driva varchar(2) collate nocase, "
    "drean varchar(20) collate nocase, drdes varchar(60) collate nocase, drum varchar(3) collate nocase, "
    "drprl varchar(24), drimn varchar(24), annullato char(1) collate nocase, "
    "primary key (drneg, drtdo, drpdo, drndo, drtri, drnri, drtsr, drnsr))",
    "create table anmag00f (agmag varchar(3) collate nocase primary key, agdes varchar(40) collate nocase, "
    "agnaz varchar(3) collate nocase, agfia varchar(3) collate nocase, agsoc varchar(3) collate nocase, "
    "annullato char(1) collate nocase)",
    "create table ansoc00f (assoc varchar(3) collate nocase primary key, asdes varchar(60) collate nocase, "
    "asciv varchar(20) collate nocase, annullato char(1) collate nocase)",
    "create table tabel00f (Pkey integer primary key, tbtab varchar(5) collate nocase, "
    "tbkey varchar(30) collate nocase, tbdes varchar(250) collate nocase, annullato char(1) collate nocase)",
    "create table pgupr01f (p4arc varchar(10) collate nocase, p4frm varchar(10) collate nocase, p4seq integer, "
    "p4tip char(1) collate nocase, p4fir varchar(30) collate nocase, p4fie varchar(10) collate nocase, "
    "p4pos integer, p4len integer, p4dec integer, p4des varchar(40) collate nocase, "
    "annullato char(1) collate nocase, primary key (p4arc, p4frm, p4seq))",
    "create table elcfg00f (ecvar varchar(30) collate nocase primary key, ectip char(1) collate nocase, "
    "eclen integer, ecnde integer, ecdes varchar(60) collate nocase, annullato char(1) collate nocase)",
    "create table elcfg01f (ecvar varchar(30) collate nocase primary key, ectip char(1) collate nocase, "
    "eclen integer, ecnde integer, ecdes varchar(60) collate nocase, annullato char(1) collate nocase)",
    "create table elcfv00f (cvusr varchar(30) collate nocase, cvvar varchar(30) collate nocase, "
    "cvval varchar(250) collate nocase, annullato char(1) collate nocase, primary key (cvusr, cvvar))",
    "create table aplck00f (TYPE varchar(3) collate nocase, NAME varchar(30) collate nocase, IDENTIFIER integer, "
    "TIMELCK varchar(23), SPID integer, SPTM varchar(23), MERCUSER varchar(30) collate nocase, "
    "PCNAME varchar(30) collate nocase, PGMNAME varchar(30) collate nocase, PGMPARAM varchar(60) collate nocase, "
    "annullato char(1) collate nocase, primary key (TYPE, NAME, IDENTIFIER))",
    // Internal numbers, document counters, announced GF movements and text notes.
    "create table NUMER00F (NMPRG integer)",
    "create table numdoc00f (ndtdo varchar(3) collate nocase, ndper varchar(10) collate nocase, "
    "ndneg varchar(3) collate nocase, ndnum integer, primary key (ndtdo, ndper, ndneg))",
    "create table gfmon00f (gnnod varchar(3) collate nocase, gnper varchar(4) collate nocase, gnnum integer, "
    "gncod varchar(20) collate nocase, gncau varchar(10) collate nocase, gndes varchar(60) collate nocase, "
    "gnimp varchar(24), gnimv varchar(24), gnval varchar(3) collate nocase, gnneg varchar(3) collate nocase, "
    "gndts integer, gnors varchar(6), gncas varchar(10) collate nocase, gnnsc varchar(20) collate nocase, "
    "gnrsc varchar(20) collate nocase, gnnau varchar(20) collate nocase, gndta integer, "
    "gnope varchar(10) collate nocase, gntip varchar(3) collate nocase, annullato char(1) collate nocase)",
    "create table tbcoa00f (CANET varchar(3) collate nocase, CAARC varchar(10) collate nocase, "
    "CAKEY varchar(40) collate nocase, CAPRG integer, CATXT varchar(250) collate nocase, CAFLO char(1) collate "
    "nocase, CAFLD char(1) collate nocase, CAFLF char(1) collate nocase, CAFLP char(1) collate nocase, "
    "CAFLE char(1) collate nocase, CAFPT char(1) collate nocase, annullato char(1) collate nocase)",
};

// The field layout of a coded list: sequence, type, field, column, position, length, decimals.
struct TListField
{
    // Order of the layout row in its list. The ALIV list starts at 0 with a row that describes no
    // field.
    int fSeq;
    const char* fType;
    const char* fName;
    // The tabel00f column the field is cut from: tbkey or tbdes.
    const char* fColumn;
    // The field is cut from its column at fPos (1-based) for fLen characters. fDec decimals are
    // implied in numeric ("N") fields, so "02300" with 2 decimals reads 23.00.
    int fPos, fLen, fDec;
};

// Writes the list's field layout into pgupr01f under the table name TABEL00F, with the field name
// also as description. The entries go into tabel00f as (key, packed text).
void CodedList(TDbConnection& aConnection, const QString& aList, const std::vector<TListField>& aFields,
               const std::vector<std::pair<QString, QString>>& aEntries, int& aPkey)
{
    for (const TListField& f : aFields)
        InsertRow(aConnection, QStringLiteral("pgupr01f"),
                  {QStringLiteral("TABEL00F"), aList, f.fSeq, QString::fromUtf8(f.fType), QString::fromUtf8(f.fName),
                   QString::fromUtf8(f.fColumn), f.fPos, f.fLen, f.fDec, QString::fromUtf8(f.fName), QVariant()});
    for (const auto& [key, packed] : aEntries)
        InsertRow(aConnection, QStringLiteral("tabel00f"), {++aPkey, aList, key, packed, QVariant()});
}

// A rate as the packed VAT entry holds it: five digits, two of them decimals.
QString VatEntry(int aPercent, const QString& aNature, const QString& aDescription)
{
    // VatEntry(23, {}, "IVA 23%") gives "02300" + five blanks + "IVA 23%", matching the ALIV
    // layout at positions 1, 6 and 11. leftJustified pads but does not cut, so a nature longer
    // than 5 characters would shift the description.
    return QStringLiteral("%1").arg(aPercent * 100, 5, 10, QChar(u'0')) + aNature.leftJustified(5, u' ') + aDescription;
}

void CodedLists(TDbConnection& aConnection)
{
    // Starts at 0 so the first entry's key is 1.
    int pkey = 0;
    // Entry "EUREuro" splits by the layout into code "EUR" and description "Euro". The key column
    // holds the code again.
    CodedList(
        aConnection, QStringLiteral("VALU"),
        {{1, "C", "T_Valu_Cod", "tbkey", 1, 3, 0},
         {2, "C", "T_Valu_Cin", "tbdes", 1, 3, 0},
         {3, "C", "T_Valu_Des", "tbdes", 4, 30, 0}},
        {{QStringLiteral("EUR"), QStringLiteral("EUREuro")}, {QStringLiteral("USD"), QStringLiteral("USDDollar")}},
        pkey);
    // The sequence 0 row describes no field; the exempt rate's nature is stored blank-padded.
    CodedList(
        aConnection, QStringLiteral("ALIV"),
        {{0, "C", "T_ALIV_NIL", "tbdes", 1, 1, 0},
         {1, "C", "T_ALIV_IVA", "tbkey", 1, 2, 0},
         {2, "N", "T_ALIV_PRC", "tbdes", 1, 5, 2},
         {3, "C", "T_ALIV_NAT", "tbdes", 6, 5, 0},
         {4, "C", "T_ALIV_DES", "tbdes", 11, 40, 0}},
        {{QStringLiteral("23"), VatEntry(23, {}, QStringLiteral("IVA 23%"))},
         {QStringLiteral("13"), VatEntry(13, {}, QStringLiteral("IVA 13%"))},
         {QStringLiteral("06"), VatEntry(6, {}, QStringLiteral("IVA 6%"))},
         {QStringLiteral("E7"), VatEntry(0, QStringLiteral(" M07"), QStringLiteral("Isento artigo 9.º do CIVA"))}},
        pkey);
}

// The document types: the four kinds docregister registers, and two ordinary ones it passes over.
void DocumentTypes(TDbConnection& aConnection)
{
    // fKind is written to tdrfe. fClass, when non-empty, gets a row in anper00f keyed by TBTDO00F
    // and the code. FT and NC have none.
    const struct
    {
        const char *fCode, *fName, *fKind, *fClass;
    } types[] = {
        {"FRM", "Fatura manual", "TD01", "M"},
        {"NCM", "Nota de crédito manual", "TD04", "M"},
        {"FRD", "Fatura de recuperação", "TD01", "D"},
        {"NCD", "Nota de crédito de recuperação", "TD04", "D"},
        {"FT", "Fatura", "TD01", ""},
        {"NC", "Nota de crédito", "TD04", ""},
    };
    for (const auto& t : types) {
        InsertRow(aConnection, QStringLiteral("tbtdo00f"),
                  {QString::fromUtf8(t.fCode), QString::fromUtf8(t.fName), QString::fromUtf8(t.fKind), QVariant()});
        // Only the four classed types get the extra row. The two ordinary types are written to
        // tbtdo00f alone.
        if (*t.fClass)
            InsertRow(aConnection, QStringLiteral("anper00f"),
                      {QStringLiteral("TBTDO00F"), QString::fromUtf8(t.fCode), 1001, 1, QString::fromUtf8(t.fClass),
                       QVariant()});
    }
}

void Configuration(TDbConnection& aConnection, const QString& aRegistryFileName)
{
    // Each name is both declared in elcfg01f (type C, length 250) and given its value in elcfv00f
    // with an empty user column.
    const std::pair<const char*, QString> values[] = {
        {"Cfg_ModConCas", QStringLiteral("T")},
        {"Cfg_IPACas", QStringLiteral("127.0.0.1:9100")},
        {"Cfg_AuthCas", QStringLiteral("N")},
        {"Cfg_UsrCas", QStringLiteral("caixa")},
        {"Cfg_PwdCas", QStringLiteral("demo-password")},
        {"Cfg_ComCas", QStringLiteral("0")},
        {"Cfg_SplCas", QString()},
        {"Cfg_BitCas", QString()},
        {"Cfg_ParCas", QString()},
        {"Cfg_StpCas", QString()},
        {"CFG_NAMSTPSCNF", QStringLiteral("FP1")},
        {"Cfg_ParAddGPCsh", QStringLiteral("FP=RefFiscalDriver;FPRegistry=%1;FPLayout=R1;FPDeviceName=REF01;"
                                           "FPConnectTimeout=5;FPReadTimeout=10")
                                .arg(aRegistryFileName)},
    };
    for (const auto& [name, value] : values) {
        InsertRow(aConnection, QStringLiteral("elcfg01f"),
                  {QString::fromUtf8(name), QStringLiteral("C"), 250, 0, QString::fromUtf8(name), QVariant()});
        InsertRow(aConnection, QStringLiteral("elcfv00f"),
                  {QStringLiteral(""), QString::fromUtf8(name), value, QVariant()});
    }
}

// The sample registry's companies and stores.
void Stores(TDbConnection& aConnection)
{
    // Companies are written first. Each branch's Company field indexes the Companies list, and
    // that company's Code is stored as the store's company.
    const auto& companies = kSampleCatalogue::Companies();
    for (const tkSampleCompany& c : companies)
        InsertRow(aConnection, QStringLiteral("ansoc00f"), {c.Code, c.Name, c.VATId, QVariant()});
    for (const tkSampleBranch& b : kSampleCatalogue::Branches())
        InsertRow(aConnection, QStringLiteral("anmag00f"),
                  {b.Code, b.Name, QStringLiteral("PT"), QStringLiteral("PT"), companies[b.Company].Code, QVariant()});
}

}

// No column list is given, so aValues must hold exactly one value per column, in table order. Four
// values give "insert into tbtdo00f values (:p0,:p1,:p2,:p3)", and every value is bound with type
// ftString.
void InsertRow(TDbConnection& aConnection, const QString& aTable, const QVariantList& aValues)
{
    QStringList marks;
    TDbParams params;
    for (qsizetype i = 0; i < aValues.size(); ++i) {
        marks << QStringLiteral(":p%1").arg(i);
        params.push_back({QStringLiteral("p%1").arg(i), aValues[i], ftString});
    }
    // aTable is put into the SQL text itself, not bound.
    TDbCommand(aConnection, QStringLiteral("insert into %1 values (%2)").arg(aTable, marks.join(u','))).Execute(params);
}

// The tables must exist before any rows, and AddSampleDocuments needs the tables made here. The
// coded lists, types, configuration and stores fill separate tables and do not depend on one
// another.
void CreateBackOfficeSchema(TDbConnection& aConnection, const QString& aRegistryFileName)
{
    // Marks the file as a back office by its application id before anything else is written.
    TDbCommand(aConnection, QStringLiteral("PRAGMA application_id=%1").arg(BackOfficeDialect::kApplicationId))
        .Execute({});
    // One statement per table, run in array order.
    for (const char* sql : kTables)
        TDbCommand(aConnection, QString::fromUtf8(sql)).Execute({});
    CodedLists(aConnection);
    DocumentTypes(aConnection);
    Configuration(aConnection, aRegistryFileName);
    Stores(aConnection);
}
