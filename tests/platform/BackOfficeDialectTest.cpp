/*
 * Runs SQL Server-style statements against an SQLite file marked as a back office, checking that
 * the rewriting gives SQL Server's results. The fixture creates the file, stamps its
 * application_id, builds a small schema and reopens the connection. Rows reads every result row
 * through TDataset into one string for comparison, and ErrorOf reports a thrown statement as its
 * message. A second, unmarked file shows that its statements keep SQLite's own meaning. A separate
 * test calls MStr directly.
 */
#include "BackOfficeDialect.h"
#include "BackOfficeFunctions.h"
#include "Dataset.h"
#include "DbCommand.h"
#include "DbConnection.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A small back-office file, marked as one, opened through the connection layer: every statement
// below runs as the programs send it.
class BackOfficeDialectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        // The back-office id is what makes the dialect rewrite statements on this connection.
        Open(fBackOffice, QStringLiteral("backoffice.db"), BackOfficeDialect::kApplicationId);
        for (const char* sql : kSchema)
            Run(fBackOffice, QString::fromUtf8(sql));
        // The text columns are learnt when the file opens.
        fBackOffice.Close();
        fBackOffice.Open();
    }

    void Open(TDbConnection& aConnection, const QString& aName, int aApplicationId)
    {
        const QString file = fDir.filePath(aName);
        {
            // A new file: the first connection makes it, and marks it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        aConnection.SetConnectionString(QStringLiteral("Data Source=sqlite;Initial Catalog=%1").arg(file));
        aConnection.Open();
        Run(aConnection, QStringLiteral("PRAGMA application_id=%1").arg(aApplicationId));
    }

    // Executes with an empty parameter list and discards any result.
    static void Run(TDbConnection& aConnection, const QString& aSql) { TDbCommand(aConnection, aSql).Execute({}); }

    // The rows as "a|b;c|d".
    static QString Rows(TDbConnection& aConnection, const QString& aSql)
    {
        // Opens a fresh dataset on the connection for each call, so no state carries over between
        // queries.
        TDataset ds(aConnection);
        ds.SetSQL(aSql);
        ds.Open();
        QStringList rows;
        // Rows run until Eof, fields are joined with '|' and rows with ';'. An empty field
        // therefore shows as nothing between separators, as in "FRD|".
        for (; !ds.Eof(); ds.Next()) {
            QStringList fields;
            for (int i = 0; i < ds.FieldCount(); ++i)
                fields << ds.Fields(i).AsString();
            rows << fields.join(u'|');
        }
        return rows.join(u';');
    }

    // Columns declared collate nocase let lookups match names in any case. Rows with 'S' in
    // annullato are the deleted records that the rules must skip.
    static constexpr const char* kSchema[] = {
        "create table dotes00f (dtneg varchar(3) collate nocase, dttdo varchar(3) collate nocase, dtpdo varchar(4), "
        "dtndo integer, dttot numeric, dtnrf varchar(20), annullato char(1))",
        "create table doana00f (daneg varchar(3), datdo varchar(3), dapdo varchar(4), dando integer, "
        "dasiv varchar(2), daciv varchar(20), annullato char(1))",
        "create table tabel00f (Pkey integer primary key, tbtab varchar(5), tbkey varchar(30), tbdes varchar(60), "
        "annullato char(1))",
        "create table aplck00f (TYPE varchar(3), NAME varchar(30), IDENTIFIER integer, SPID integer, "
        "SPTM varchar(23), annullato char(1))",
        "create table elcfv00f (cvusr varchar(30), cvvar varchar(30) collate nocase, cvval varchar(250), "
        "annullato char(1))",
        "create table anper00f (aqarc varchar(10), aqkey varchar(30), aqspp integer, aqseq integer, "
        "aqval varchar(60), annullato char(1))",
        "insert into dotes00f values ('001', 'FRM', '2024', 15, 12.5, 'MAN2024/15', null)",
        "insert into dotes00f values ('001', 'FRM', '2024', 16, 3, '', 'S')",
        "insert into doana00f values ('001', 'FRM', '2024', 15, 'PT', '123456789', null)",
        "insert into tabel00f values (1, 'ALIV', 'M07  ', '00000   Isento          ', null)",
        "insert into tabel00f values (2, 'ALIV', '23', '02300   Normal  20240315', null)",
        "insert into tabel00f values (3, 'ALIV', '13', '01350   Intermed00000000', null)",
        "insert into tabel00f values (4, 'ALIV', '99', '09900', 'S')",
        "insert into elcfv00f values ('', 'Cfg_ModConCas', 'E', null)",
        "insert into elcfv00f values ('ANA', 'cfg_modconcas', 'S', null)",
        "insert into elcfv00f values ('', 'Cfg_IPACas', 'old', 'S')",
        "insert into anper00f values ('TBTDO00F', 'FRM', 1001, 1, 'M', null)",
        "insert into anper00f values ('TBTDO00F', 'FRD', 1001, 1, 'D', 'S')",
    };

    QTemporaryDir fDir;
    TDbConnection fBackOffice;
};

struct TQueryCase
{
    const char* fRule;
    const char* fSql;
    const char* fRows;
};

}

// fn_Cfg must prefer the user's own row: ANA's lowercase 'cfg_modconcas' matches through nocase.
// For BOB it falls back to the row with an empty user. A name whose only row is deleted gives
// empty text. fn_RtvAnper gives 'M' for FRM and empty text for FRD, which is deleted, and for FT,
// which is absent.
TEST_F(BackOfficeDialectTest, EachRuleGivesSqlServersResults)
{
    // + adds as soon as either side is a number: dtndo 15 plus 1 is 16 and dttot 12.5 doubled is
    // 25. SUBSTRING(tbkey,1,5) of 'M07  ' equals 'M07' because trailing blanks are ignored. '0'
    // joined to '01350', converted and divided by 100 gives 13.5. Characters 17 to 24 of the three
    // live descriptions are blank, 20240315 and 00000000, so both the blank and the zero date
    // become 1899-12-30. Row 4 is deleted and filtered out.
    const TQueryCase cases[] = {
        {"isnull", "select isnull(annullato,'-') as a, ISNULL (dtnrf,'x') as b from dotes00f where dtndo=15",
         "-|MAN2024/15"},
        {"isnull inside a literal stays", "select 'isnull(a)' as a", "isnull(a)"},
        {"dbo. and fn_MStr", "select dbo.fn_MStr(dtndo,7,0,'N','') as n from dotes00f where dtndo=15", "0000015"},
        {"dbo. inside a literal stays", "select 'dbo.x' as a", "dbo.x"},
        {"+ of text columns, literals and functions",
         "select dtneg+'-'+dttdo+'-'+dtpdo+'-'+dbo.fn_MStr(dtndo,7,0,'N','') as Id, dasiv+daciv as VatCode "
         "from dotes00f left join doana00f on dtneg=daneg and dttdo=datdo and dtpdo=dapdo and dtndo=dando "
         "and isnull(doana00f.annullato,'')<>'S' where isnull(dotes00f.annullato,'')<>'S'",
         "001-FRM-2024-0000015|PT123456789"},
        {"+ with a number adds", "select dtndo+1 as n, dttot + dttot as t, 2+dtndo as m from dotes00f where dtndo=15",
         "16|25|17"},
        {"+ inside a literal stays", "select 'a+b' as a", "a+b"},
        {"SUBSTRING compares without trailing blanks",
         "select count(*) as n from tabel00f where SUBSTRING(tbkey,1,5)='M07' and tbtab='ALIV'", "1"},
        {"CONVERT(VARCHAR) and CONVERT(DECIMAL)/100 divides as a decimal",
         "select CONVERT(VARCHAR(1),'') as a, convert(decimal(10,2),'0'+SUBSTRING(tbdes,1,5))/100 as r "
         "from tabel00f where tbkey='13'",
         "|13.5"},
        {"CONVERT(DateTime) of yyyymmdd, blank and zero dates",
         "select Case SUBSTRING(tbdes,17,8) WHEN '00000000' THEN Convert(DateTime,'18991230') "
         "WHEN ''         THEN Convert(DateTime,'18991230')                   "
         "ELSE Convert(DateTime,SUBSTRING(tbdes,17,8)) END as d from tabel00f where tbtab='ALIV' "
         "and isnull(annullato,'')<>'S' order by Pkey",
         "1899-12-30T00:00:00.000;2024-03-15T00:00:00.000;1899-12-30T00:00:00.000"},
        {"fn_Cfg: the user's value, else everybody's, never a deleted one",
         "select dbo.fn_Cfg('ANA','','CFG_MODCONCAS') as a, dbo.fn_Cfg('BOB','','Cfg_ModConCas') as b, "
         "dbo.fn_Cfg('ANA','','Cfg_IPACas') as c",
         "S|E|"},
        {"fn_RtvAnper: the attribute, empty when absent or deleted",
         "select tddoc, dbo.fn_RtvAnper('TBTDO00F',tddoc,1001,1) as DocType from (select 'FRM' as tddoc union all "
         "select 'FRD' union all select 'FT') order by tddoc",
         "FRD|;FRM|M;FT|"},
    };
    // An exception inside the lambda becomes its message, so a failing statement is reported with
    // its rule and the remaining cases still run.
    for (const TQueryCase& c : cases)
        EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(Rows(fBackOffice, QString::fromUtf8(c.fSql)), QString::fromUtf8(c.fRows)); }),
                  QStringLiteral("(no error)"))
            << c.fRule;
}

TEST_F(BackOfficeDialectTest, CodedListsDecodeIntoATemporaryTable)
{
    // The statement the proxy makes of a coded list's description, its columns named "name=expr".
    Run(fBackOffice, QStringLiteral("SELECT Pkey,CONVERT(VARCHAR(1),'') AS ANNULLATO,T_ALIV_IVA=SUBSTRING(tbkey,1,5),"
                                    "T_ALIV_PRC=convert(decimal(10,2),'0'+SUBSTRING(tbdes,1,5))/100,"
                                    "T_ALIV_DES=SUBSTRING(tbdes,9,8) into #ALIV from TABEL00F where "
                                    "ISNULL(ANNULLATO,'')<>'S' and tbtab='ALIV'"));
    // Row 4 is deleted, and row 3 (13.5) is neither 'M07' nor above 20. That leaves M07 at 0 (its
    // '00000' divided by 100) and 23. The eight-character description slices come back without
    // their trailing blanks.
    EXPECT_EQ(Rows(fBackOffice, QStringLiteral("select T_ALIV_IVA, T_ALIV_PRC, T_ALIV_DES from #ALIV where "
                                               "T_ALIV_IVA='M07' or T_ALIV_PRC > 20 order by Pkey")),
              QStringLiteral("M07|0|Isento;23|23|Normal"));
    // object_id on the tempdb name, brackets and all, must see the table made by SELECT ... INTO.
    EXPECT_EQ(Rows(fBackOffice, QStringLiteral("select case when object_id('tempdb..[#ALIV]') is null then 0 else 1 "
                                               "end as Value")),
              QStringLiteral("1"));
}

TEST_F(BackOfficeDialectTest, LockRowsGoInAndOutAndTheirHoldersAreTestedForLife)
{
    const qint64 pid = QCoreApplication::applicationPid();
    // INSERT without INTO is accepted, and @@SPID as a value becomes this process's id. The
    // literal '@@spid' in the next row is stored exactly as written.
    Run(fBackOffice, QStringLiteral("insert aplck00f (TYPE,NAME,IDENTIFIER,SPID,SPTM) values ('PGM','x(1)',0,@@SPID,"
                                    "'2024-01-01T00:00:00.000')"));
    Run(fBackOffice, QStringLiteral("INSERT aplck00f (TYPE,NAME,IDENTIFIER,SPID) values ('REC','@@spid',1,2)"));
    EXPECT_EQ(Rows(fBackOffice, QStringLiteral("select TYPE, NAME, SPID from aplck00f order by TYPE")),
              QStringLiteral("PGM|x(1)|%1;REC|@@spid|2").arg(pid));
    // DELETE without FROM, with the table name in upper case, removes only the PGM row.
    Run(fBackOffice, QStringLiteral("DELETE APLCK00F WHERE Type='PGM' and Name='x(1)' and Identifier=0"));
    EXPECT_EQ(Rows(fBackOffice, QStringLiteral("select count(*) from aplck00f")), QStringLiteral("1"));

    // This session is alive with its own login time only; another process when it runs here.
    const QString login = Rows(fBackOffice, QStringLiteral("select login_time,spid from master..sysprocesses "
                                                           "where spid=@@spid"))
                              .section(u'|', 0, 0);
    // Returns the spid when a process with that id and login time is listed, else 0, because an
    // empty result converts to 0.
    const auto alive = [&](qint64 aPid, const QString& aLogin) {
        return Rows(fBackOffice, QStringLiteral("select spid from master..sysprocesses where spid=%1 and "
                                                "login_time='%2'")
                                     .arg(aPid)
                                     .arg(aLogin))
            .toLongLong();
    };
    EXPECT_EQ(alive(pid, login), pid);
    // A matching pid with a different login time counts as not alive.
    EXPECT_EQ(alive(pid, QStringLiteral("2020-01-01T00:00:00.000")), 0);
    EXPECT_EQ(alive(1, QStringLiteral("2020-01-01T00:00:00.000")), 1);   // init always runs
    // An id that no process holds gives no row.
    EXPECT_EQ(alive(0x7FFFFFF0, QStringLiteral("2020-01-01T00:00:00.000")), 0);
}

TEST_F(BackOfficeDialectTest, StatementsNoRuleKnowsFailLoudly)
{
    // TOP has no rule, so a statement using it is expected to raise an error.
    EXPECT_NE(ErrorOf([&] { Rows(fBackOffice, QStringLiteral("select top 1 dtndo from dotes00f")); }),
              QStringLiteral("(no error)"));
}

TEST_F(BackOfficeDialectTest, AFileNotMarkedAsABackOfficeIsNeverRewritten)
{
    TDbConnection registry;
    Open(registry, QStringLiteral("registry.db"), 0);
    Run(registry, QStringLiteral("create table t (a varchar(3), b varchar(3))"));
    Run(registry, QStringLiteral("insert into t values ('x', 'y')"));
    // Unmarked, + adds the texts 'x' and 'y' as numbers and gives 0, || joins strings, and isnull
    // used as a function fails.
    EXPECT_EQ(Rows(registry, QStringLiteral("select a+b as s, 'a'||'b' as c from t")), QStringLiteral("0|ab"));
    EXPECT_NE(ErrorOf([&] { Rows(registry, QStringLiteral("select isnull(a,'') from t")); }),
              QStringLiteral("(no error)"));
}

// The width includes the sign and the separator, as in "-0003" and "00012,50". 'S' puts a plus on
// positive values. Unlike FormatZeroPadded, a value wider than the width is printed whole, so
// 1234567 in width 3 stays "1234567".
TEST(BackOfficeFunctions, MStrZeroPadsWithDecimalsSeparatorAndSign)
{
    struct
    {
        double fValue;
        int fWidth, fDecimals;
        const char *fSign, *fSeparator, *fText;
    } const cases[] = {
        {15, 7, 0, "N", "", "0000015"}, {12.5, 8, 2, "N", ",", "00012,50"}, {12.5, 6, 2, "N", "", "001250"},
        {-3, 5, 0, "N", "", "-0003"},   {3, 5, 0, "S", "", "+0003"},        {1234567, 3, 0, "N", "", "1234567"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackOfficeDialect::MStr(c.fValue, c.fWidth, c.fDecimals, QString::fromUtf8(c.fSign),
                                          QString::fromUtf8(c.fSeparator)),
                  QString::fromUtf8(c.fText))
            << c.fValue;
}
