/*
 * Checks how the proxy reads a coded list such as ALIV. On first use in a connection, the proxy
 * reads the list's field layout from pgupr01f. It then rebuilds the temporary table #ALIV by
 * cutting each packed tabel00f row into typed columns, and selects from that table by the key
 * fields. SetUp seeds both source tables and connects; each test then scripts, in call order,
 * every statement the proxy is expected to send.
 */
#include "ProxyFixture.h"

namespace {

// Column list for pgupr01f, in the same order as the rows of kDescription and the literals SetUp
// inserts.
const QString kColumns = QStringLiteral(
    "p4arc varchar(10), p4frm varchar(10), p4seq int, p4tip char(1), p4fir varchar(20), p4fie varchar(10), "
    "p4pos int, p4len int, p4dec int, p4des varchar(40) null, annullato char(1) null");

// The layout of the VAT list: a character key, two numbers (with and without decimals), a date,
// and two rows that describe no field (sequence 0, an unknown type).
const TScriptedRows kDescription{
    {"p4arc", "p4frm", "p4seq", "P4Tip", "P4FiR", "P4Fie", "P4Pos", "P4Len", "P4Dec", "p4des", "annullato"},
    {{"TABEL00F", "ALIV", 0, "C", "T_ALIV_OLD", "tbdes", 1, 9, 0, "old", QVariant()},
     {"TABEL00F", "ALIV", 1, "C", "T_ALIV_COD", "TBKEY", 1, 3, 0, "code", QVariant()},
     {"TABEL00F", "ALIV", 2, "N", "T_ALIV_PRC", "tbdes", 1, 5, 2, "rate", QVariant()},
     {"TABEL00F", "ALIV", 3, "N", "T_ALIV_NUM", "tbdes", 6, 2, 0, "number", QVariant()},
     {"TABEL00F", "ALIV", 4, "D", "T_ALIV_DAT", "tbdes", 8, 8, 0, "since", QVariant()},
     {"TABEL00F", "ALIV", 5, "X", "T_ALIV_ODD", "tbdes", 1, 1, 0, "odd", QVariant()}}};

// Rows marked S in annullato are left out, so the seventh layout row SetUp seeds never takes part;
// ordering by p4seq keeps the fields in sequence order.
const char* const kDescriptionQuery =
    "select * from pgupr01f where p4arc='TABEL00F' and p4frm='ALIV' and isnull(annullato,'')<>'S' "
    "order by p4arc,p4frm,p4seq";
// Answers one row with 0 or 1 in Value: on 0 the proxy builds #ALIV, on 1 it goes straight to the
// keyed select.
const char* const kExists = "select case when object_id('tempdb..[#ALIV]') is null then 0 else 1 end as Value";
// Only sequences 1 to 4 become columns; sequence 0 and the unknown type X give none. Traced on
// NOR, whose tbdes is 023000720240131: the rate takes characters 1 to 5, 02300, prefixed with 0
// and divided by 100 for its two decimals, giving 23.00. The number takes 07, giving 7, and the
// date takes 20240131. All-zero or blank date text turns into one fixed date instead of a failed
// conversion; RED's trailing spaces take the blank branch, since SQL Server comparisons ignore
// trailing spaces.
const char* const kDecode = "SELECT Pkey,CONVERT(VARCHAR(1),'') AS ANNULLATO,T_ALIV_COD=SUBSTRING(TBKEY,1,3),"
                            "T_ALIV_PRC=convert(decimal(10,2),'0'+SUBSTRING(tbdes,1,5))/100,"
                            "T_ALIV_NUM=convert(decimal(7,0),'0'+SUBSTRING(tbdes,6,2))/1,"
                            "T_ALIV_DAT=Case SUBSTRING(tbdes,8,8) WHEN '00000000' THEN Convert(DateTime,'18991230') "
                            "WHEN ''         THEN Convert(DateTime,'18991230')                   "
                            "ELSE Convert(DateTime,SUBSTRING(tbdes,8,8)) END"
                            " into #ALIV from TABEL00F where ISNULL(ANNULLATO,'')<>'S' and tbtab='ALIV'";
// The key value is bound as the :T_ALIV_COD parameter, not written into the statement text.
const char* const kSelect = "select * from #ALIV where T_ALIV_COD=:T_ALIV_COD ";

// One #ALIV row as the scripted server answers it; the real server builds its own from tabel00f.
TScriptedRows Entry(const char* aCode, const char* aRate, int aNumber, TDateTime aSince)
{
    return {{"Pkey", "ANNULLATO", "T_ALIV_COD", "T_ALIV_PRC", "T_ALIV_NUM", "T_ALIV_DAT"},
            {{1, "", aCode, aRate, aNumber, QVariant::fromValue(aSince)}}};
}

class TabelTest : public ProxyTest
{
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        // A skipped test seeds nothing and does not connect.
        if (IsSkipped())
            return;
        // Seven layout rows; the last carries S in annullato, so the layout query must skip it.
        fServer.Table("pgupr01f", kColumns,
                      {"'TABEL00F','ALIV',0,'C','T_ALIV_OLD','tbdes',1,9,0,'old',null",
                       "'TABEL00F','ALIV',1,'C','T_ALIV_COD','TBKEY',1,3,0,'code',null",
                       "'TABEL00F','ALIV',2,'N','T_ALIV_PRC','tbdes',1,5,2,'rate',null",
                       "'TABEL00F','ALIV',3,'N','T_ALIV_NUM','tbdes',6,2,0,'number',null",
                       "'TABEL00F','ALIV',4,'D','T_ALIV_DAT','tbdes',8,8,0,'since',null",
                       "'TABEL00F','ALIV',5,'X','T_ALIV_ODD','tbdes',1,1,0,'odd',null",
                       "'TABEL00F','ALIV',6,'C','T_ALIV_DEL','tbdes',1,1,0,'deleted','S'"});
        // OLD is marked S, so the decode drops it and ExistsTabel on it answers false; the CAUS
        // row belongs to another list and the tbtab filter leaves it out.
        fServer.Table("tabel00f",
                      "Pkey int, tbtab varchar(10), tbkey varchar(20), tbdes varchar(60), annullato char(1) null",
                      {"1,'ALIV','NOR','023000720240131',null", "2,'ALIV','ESE','000000000000000',null",
                       "3,'ALIV','RED','0060001        ',null", "4,'ALIV','OLD','0130000        ','S'",
                       "5,'CAUS','NOR','x',null"});
        // Connects only after seeding, so the proxy meets the seeded tables.
        ConnectProxy();
    }
};

}

TEST_P(TabelTest, DecodesAListOncePerConnectionAndReadsItByKey)
{
    // First read on the connection: #ALIV is absent, so the layout is read, any old table is
    // dropped and the decode runs.
    fServer.Expect(kExists, {{"Value"}, {{0}}});
    fServer.Expect(kDescriptionQuery, kDescription);
    // SELECT INTO fails when its target table exists, hence this guarded drop before the decode.
    fServer.Expect("if not object_id('tempdb..[#ALIV]') is null\r\ndrop table [#ALIV]");
    fServer.Expect(kDecode);
    fServer.Expect(kDescriptionQuery, kDescription);   // the key, once per proxy
    fServer.Expect(kSelect, Entry("NOR", "23.00", 7, TDateTime::EncodeDate(2024, 1, 31)));
    // Later reads find #ALIV present and go straight to the select, the proxy already holding the
    // key fields.
    fServer.Expect(kExists, {{"Value"}, {{1}}});
    fServer.Expect(kSelect, Entry("ESE", "0.00", 0, TDateTime()));
    fServer.Expect(kExists, {{"Value"}, {{1}}});
    fServer.Expect(kSelect, Entry("RED", "6.00", 1, TDateTime()));
    fServer.Expect(kExists, {{"Value"}, {{1}}});
    // An empty answer is how OLD looks once the decode has left it out.
    fServer.Expect(kSelect, {{"Pkey"}, {}});

    auto normal = fProxy.GetTabel("ALIV", {"NOR"});
    ASSERT_FALSE(normal->Eof());
    EXPECT_EQ(normal->FieldByName("T_ALIV_PRC").AsCurrency(), Currency(23));
    EXPECT_EQ(normal->FieldByName("T_ALIV_NUM").AsInteger(), 7);
    EXPECT_EQ(normal->FieldByName("T_ALIV_DAT").AsDateTime(), TDateTime::EncodeDate(2024, 1, 31));
    // The sequence 0 row gives no column.
    EXPECT_TRUE(normal->FindField("T_ALIV_OLD") == std::nullopt);

    auto exempt = fProxy.GetTabel("ALIV", {"ESE"});
    EXPECT_EQ(exempt->FieldByName("T_ALIV_PRC").AsCurrency(), Currency());
    // ESE's all-zero date text must read back as a zero date.
    EXPECT_TRUE(exempt->FieldByName("T_ALIV_DAT").AsDateTime().IsZero());
    EXPECT_TRUE(fProxy.ExistsTabel("ALIV", {"RED"}));
    EXPECT_FALSE(fProxy.ExistsTabel("ALIV", {"OLD"}));

    // Recorded calls exist only on the scripted server; the call checked must carry no timeout of
    // its own and the code NOR as its one binding.
    if (!fServer.IsReal()) {
        const auto& calls = fServer.Calls();
        EXPECT_EQ(calls[6].fTimeout, 0);   // the coded-table query keeps the driver's default
        ASSERT_EQ(calls[6].fBindings.size(), 1u);
        EXPECT_EQ(calls[6].fBindings[0].value, QVariant("NOR"));
    }
}

TEST_P(TabelTest, AListWithoutKeyFieldsGivesTheServersError)
{
    // Needs a layout the seeded server does not have.
    SKIP_WHEN_REAL_SERVER("an incomplete list description");
    // #CAUS is reported present, so the layout is read only for its key fields.
    fServer.Expect("select case when object_id('tempdb..[#CAUS]') is null then 0 else 1 end as Value",
                   {{"Value"}, {{1}}});
    // The layout has no TBKEY field, so the select gets no key condition; the proxy must pass the
    // server's message on unchanged.
    fServer.Expect("select * from pgupr01f where p4arc='TABEL00F' and p4frm='CAUS' and isnull(annullato,'')<>'S' "
                   "order by p4arc,p4frm,p4seq",
                   {{"P4Fie", "P4FiR"}, {{"tbdes", "T_CAUS_DES"}}});
    fServer.ExpectFailure("select * from #CAUS wh", "Incorrect syntax near 'wh'.");
    EXPECT_EQ(ErrorOf([&] { fProxy.GetTabel("CAUS", {}); }), "Incorrect syntax near 'wh'.");
}

TEST_P(TabelTest, FieldNamesOfTheDescriptionThatAreNoIdentifiersAreRefused)
{
    SKIP_WHEN_REAL_SERVER("damaged list descriptions");
    const QStringList columns{"P4Seq", "P4Tip", "P4FiR", "P4Fie", "P4Pos", "P4Len", "P4Dec"};
    struct Case
    {
        const char* name;
        bool decoded;   // the list's temporary table is there: only its key fields are read
        QVariantList row;
        const char* field;
    };
    // Each case puts a bad name in one place: the target column, the source column, an empty name,
    // a name starting with a digit (refused though made only of letters and digits), and a key
    // field read while #ALIV already exists.
    const Case cases[] = {
        {"target", false, {1, "C", "T_ALIV_COD=1,X", "tbkey", 1, 3, 0}, "T_ALIV_COD=1,X"},
        {"source", false, {1, "N", "T_ALIV_PRC", "tbdes,1,1)+(select 1", 1, 5, 2}, "tbdes,1,1)+(select 1"},
        {"empty", false, {1, "D", "", "tbdes", 8, 8, 0}, ""},
        {"leading digit", false, {1, "C", "1T", "tbdes", 1, 1, 0}, "1T"},
        {"key", true, {1, "C", "T_ALIV_COD;drop table x", "TBKEY", 1, 3, 0}, "T_ALIV_COD;drop table x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With decoded false the layout is read ahead of a decode; with true it is read only for
        // its key fields. Either way the refusal must come before any further statement, since
        // none is scripted.
        fServer.Expect(kExists, {{"Value"}, {{c.decoded ? 1 : 0}}});
        fServer.Expect(kDescriptionQuery, {columns, {c.row}});
        // The message quotes the name as read, in square brackets.
        EXPECT_EQ(ErrorOf([&] { fProxy.GetTabel("ALIV", {"NOR"}); }),
                  QStringLiteral("Coded table ALIV: the field name [%1] read from pgupr01f is not made of letters, "
                                 "digits and _")
                      .arg(c.field));
    }
}

// Runs each test against both the real and the scripted server.
RUN_ON_BOTH_SERVERS(TabelTest);
