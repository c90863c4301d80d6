/*
 * Checks the proxy's number sources: the internal counter batch, document numbers from the
 * numbering procedure with its retries, purchase-order numbers that skip taken ones, receipt
 * barcodes, document series and numbering lists, limit dates and the node. Each test scripts the
 * exact SQL text the proxy must send, in order, with the rows it gets back. Tests that only the
 * scripted server can play skip on the real server. The fixture's SetUp creates the counter table
 * before connecting, so every test starts with an empty counter.
 */
#include "ProxyFixture.h"

namespace {

// The current year as four digits, e.g. "2024", which the proxy passes as the period of a document
// number.
QString Year()
{
    return TDateTime::Today().Format(QStringLiteral("yyyy"));
}

// The exact batch the proxy sends for a document number of this type in the current year; the
// caller must already have doubled any quote in the type.
QString DocumentBatch(const QString& aDocType)
{
    return QStringLiteral("declare @Number int\r\nexec dbo.SP_NextNumDoc '%1','%2','','S','',@Number OUTPUT\r\n"
                          "SELECT @Number as Number")
        .arg(aDocType, Year());
}

// On an empty table the first UPDATE touches no row, so the INSERT seeds a 0 under an exclusive
// table lock and the second UPDATE yields 1.
const QString kInternalBatch = QStringLiteral(
    "declare @Number decimal(9,0)\r\nupdate NUMER00F set @Number=NMPRG=NMPRG+1 \r\nIF @@ROWCOUNT=0\r\nBEGIN\r\n"
    "  INSERT NUMER00F (NMPRG) select 0 where not exists (select * from NUMER00F with (tablockx,holdlock))\r\n"
    "  update NUMER00F set @Number=NMPRG=NMPRG+1 \r\nEND\r\nSELECT @Number as Number\r\n");

// A one-column, one-row answer, as the numbering batches return it.
TScriptedRows Number(const char* aColumn, const QVariant& aValue)
{
    return {{aColumn}, {{aValue}}};
}

QString StoreRead(const QString& aStore)
{
    return QStringLiteral("select * from anmag00f where agmag='%1' and isnull(annullato,'')<>'S' order by agmag")
        .arg(aStore);
}

// A single row for the given store with an empty AGMN2, so only AGMN1 can supply a numbering.
TScriptedRows Store(const QString& aStore, const QString& aSerie, const QString& aCompany, const QString& aMn1)
{
    return {{"agmag", "AGSER", "AGSOC", "AGMN1", "AGMN2"}, {{aStore, aSerie, aCompany, aMn1, QString()}}};
}

// A result with a column but no rows, for "not found" answers.
const TScriptedRows kNoRow{{"x"}, {}};

class NumberingTest : public ProxyTest
{
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        // GTEST_SKIP in the base SetUp only leaves that function, so this check keeps a skipped
        // real-server run from creating the table or connecting.
        if (IsSkipped())
            return;
        // Created before ConnectProxy so the internal counter batch finds the table, and finds it
        // empty.
        fServer.Table("NUMER00F", "NMPRG decimal(9,0) not null");
        ConnectProxy();
    }
};

}

TEST_P(NumberingTest, TheInternalCounterStartsAtOneOnAnEmptyTableAndCountsOn)
{
    // Three calls in a row prove that the counter goes on from its stored value and is not
    // reseeded.
    for (int expected : {1, 2, 3}) {
        fServer.Expect(kInternalBatch, Number("Number", expected));
        EXPECT_EQ(fProxy.AssignInternalNumber(), expected);
    }
}

TEST_P(NumberingTest, DocumentNumbersComeFromTheProcedureAndANullIsNoNumber)
{
    SKIP_WHEN_REAL_SERVER("the numbering procedure belongs to the back-office database");
    fServer.Expect(DocumentBatch("FT"), Number("Number", 17));
    EXPECT_EQ(fProxy.AssignDocumentNumber("FT"), 17);
    // The quote in the type is doubled in the SQL but shown as given in the error; a null answer
    // is an error, not a number 0.
    fServer.Expect(DocumentBatch("O''K"), Number("Number", QVariant(QMetaType::fromType<int>())));
    EXPECT_EQ(ErrorOf([&] { fProxy.AssignDocumentNumber("O'K"); }), "Unable to get new document number [O'K]");
    // A failure from the server comes through with the server's own text, unchanged.
    fServer.ExpectFailure(DocumentBatch("FT"), "Deadlock victim");
    EXPECT_EQ(ErrorOf([&] { fProxy.AssignDocumentNumber("FT"); }), "Deadlock victim");
}

TEST_P(NumberingTest, NextNumberTriesThreeTimesWhileTheAnswerIsZero)
{
    SKIP_WHEN_REAL_SERVER("the numbering procedure belongs to the back-office database");
    // A different batch from DocumentBatch: a decimal(7,0) variable, the given period and store,
    // and 'N' for the last argument false.
    const QString batch = QStringLiteral("declare @n decimal(7,0)\r\nexec SP_NextNumDoc 'FT','2024/1','001','N','',"
                                         "@n output\r\nselect @n As NextNum");
    // Zero, a time-out and zero again use up all three tries, so the time-out counts as a try and
    // the error names the type.
    fServer.Expect(batch, Number("NextNum", 0));
    fServer.ExpectFailure(batch, "Timeout expired");
    fServer.Expect(batch, Number("NextNum", 0));
    EXPECT_EQ(ErrorOf([&] { fProxy.GetNextNumber("FT", "2024/1", "001", false); }),
              "Unable to get new document number [FT]");

    // With the last argument true the flag becomes 'S'.
    const QString zeroBased = QStringLiteral("declare @n decimal(7,0)\r\nexec SP_NextNumDoc '*CL','****','','S','',"
                                             "@n output\r\nselect @n As NextNum");
    fServer.ExpectFailure(zeroBased, "Timeout expired");
    // After a time-out the second try returns the text "12", which still converts to the number
    // 12.
    fServer.Expect(zeroBased, Number("NextNum", "12"));
    EXPECT_EQ(fProxy.GetNextNumber("*CL", "****", "", true), 12);
}

TEST_P(NumberingTest, PurchaseOrderNumbersSkipTakenOnesAndStopWhenTheCounterStandsStill)
{
    SKIP_WHEN_REAL_SERVER("the numbering procedure belongs to the back-office database");
    auto order = [](int aNumber) {
        return QStringLiteral("select * from omtes00f where omnod='N1' and omper='2024' and omnum=%1 and "
                              "isnull(annullato,'')<>'S' order by omnod,omper,omnum")
            .arg(aNumber);
    };
    // Any row returned for a number means that number is already taken.
    const TScriptedRows taken{{"omnum"}, {{1}}};
    // 4 is taken, so the procedure is asked again; 5 has no order, so 5 is returned.
    fServer.Expect(DocumentBatch("*OM"), Number("Number", 4));
    fServer.Expect(order(4), taken);
    fServer.Expect(DocumentBatch("*OM"), Number("Number", 5));
    fServer.Expect(order(5), kNoRow);
    EXPECT_EQ(fProxy.AssignDocumentNumberPO("N1", "2024"), 5);

    // 7 is taken and the next answer is 7 again; as the counter did not move, the proxy stops with
    // an error instead of looping.
    fServer.Expect(DocumentBatch("*OM"), Number("Number", 7));
    fServer.Expect(order(7), taken);
    fServer.Expect(DocumentBatch("*OM"), Number("Number", 7));
    EXPECT_EQ(ErrorOf([&] { fProxy.AssignDocumentNumberPO("N1", "2024"); }), "Unable to get new document number [*OM]");
}

TEST_P(NumberingTest, ReceiptBarcodesJoinPrefixCounterAndCheckDigit)
{
    SKIP_WHEN_REAL_SERVER("configuration variables are scripted here");
    // A numeric variable of width 4 with value 0012 becomes the barcode prefix.
    ExpectConfiVar("Cfg_PreBarTck", "N", 4, 0, "0012");
    fServer.Expect(kInternalBatch, Number("Number", 345));
    // Prefix 0012, then the counter 345 padded to eight digits (00000345), then a check digit 5:
    // thirteen characters.
    EXPECT_EQ(fProxy.GetReceiptBarcode(), "0012000003455");

    // A prefix of 0 uses no number of the counter.
    ExpectConfiVar("Cfg_PreBarTck", "N", 4, 0, "0000");
    EXPECT_EQ(fProxy.GetConfiVar("Cfg_PreBarTck", true), QVariant::fromValue(Currency(0)));
    EXPECT_EQ(fProxy.GetReceiptBarcode(), "");

    // A character variable whose value is not a number makes the barcode fail with the conversion
    // error.
    ExpectConfiVar("Cfg_PreBarTck", "C", 4, 0, "12a");
    fProxy.GetConfiVar("Cfg_PreBarTck", true);
    EXPECT_EQ(ErrorOf([&] { fProxy.GetReceiptBarcode(); }), "'12a' is not a valid integer value");
}

TEST_P(NumberingTest, SeriesAndNumberingFallBackStepByStepToTheStoreCode)
{
    SKIP_WHEN_REAL_SERVER("coded lists are scripted here");
    // An unknown store is an error before anything else is read.
    fServer.Expect(StoreRead("009"), kNoRow);
    EXPECT_EQ(ErrorOf([&] { fProxy.GetDocumentSerie("009", "FT"); }), "Store [009] not found");
    fServer.Expect(StoreRead("001"), Store("001", "A", "S1", ""));
    EXPECT_EQ(fProxy.GetDocumentSerie("001", "FT"), "A");
    // An empty store series falls back to the series of the document type FT.
    fServer.Expect(StoreRead("002"), Store("002", "", "S1", ""));
    fServer.Expect("select * from tbtdo00f where tddoc='FT' and isnull(annullato,'')<>'S' order by tddoc",
                   {{"TdSer"}, {{"B"}}});
    EXPECT_EQ(fProxy.GetDocumentSerie("002", "FT"), "B");

    // The NDOR list is decoded once; then its three readings, the store's column, the store code.
    const QString exists = "select case when object_id('tempdb..[#NDOR]') is null then 0 else 1 end as Value";
    const TScriptedRows description{{"P4Fie", "P4FiR"},
                                    {{"TBKEY", "T_NDoR_NEG"}, {"TBKEY", "T_NDoR_TDO"}, {"TBKEY", "T_NDoR_SOC"}}};
    const QString byStore = "select * from #NDOR where T_NDoR_NEG=:T_NDoR_NEG and T_NDoR_TDO=:T_NDoR_TDO ";
    const QString byCompany =
        "select * from #NDOR where T_NDoR_NEG=:T_NDoR_NEG and T_NDoR_TDO=:T_NDoR_TDO and T_NDoR_SOC=:T_NDoR_SOC ";
    // Three spaces in T_NDoR_MN1 count as no numbering, so the lookup goes on to the next reading.
    const TScriptedRows blank{{"T_NDoR_MN1", "T_NDoR_MN2"}, {{"   ", "X"}}};
    bool described = false;
    auto expectList = [&](const QString& aSql, const TScriptedRows& aRows) {
        fServer.Expect(exists, {{"Value"}, {{1}}});
        // std::exchange returns the old flag and sets it, so the description read is scripted only
        // for the first list reading of the whole test.
        if (!std::exchange(described, true))
            fServer.Expect("select * from pgupr01f where p4arc='TABEL00F' and p4frm='NDOR' and "
                           "isnull(annullato,'')<>'S' order by p4arc,p4frm,p4seq",
                           description);
        fServer.Expect(aSql, aRows);
    };
    // Both company readings return blank, so the result comes from the store's AGMN1, with its
    // trailing spaces trimmed, or from the store code "003" when AGMN1 is empty.
    for (const char* own : {"", "M1  "}) {
        fServer.Expect(StoreRead("003"), Store("003", "", "S1", own));
        expectList(byStore, kNoRow);
        expectList(byCompany, blank);
        expectList(byCompany, blank);
        EXPECT_EQ(fProxy.GetDocumentStoreNumbering("003", "FT", ntDoc1), *own ? "M1" : "003");
    }
    // The last reading is for any store and any company.
    EXPECT_EQ(fServer.Calls().back().fBindings[2].value, QVariant(""));

    fServer.Expect(StoreRead("003"), Store("003", "", "S1", ""));
    // The first reading already matches, and ntDoc2 selects the second column, so "P2 " trimmed
    // gives "P2".
    expectList(byStore, {{"T_NDoR_MN1", "T_NDoR_MN2"}, {{"P1 ", "P2 "}}});
    EXPECT_EQ(fProxy.GetDocumentStoreNumbering("003", "FT", ntDoc2), "P2");
}

TEST_P(NumberingTest, TheLimitDateIsTheLaterOfTheInstallationsAndTheCompanys)
{
    SKIP_WHEN_REAL_SERVER("configuration variables are scripted here");
    // The installation limit date, read as an eight-character date value.
    ExpectConfiVar("Cfg_DatLim", "D", 8, 0, "20240131");
    const TDateTime installation = TDateTime::EncodeDate(2024, 1, 31);
    EXPECT_EQ(fProxy.GetLimitTransactionDate(""), installation);
    // Without a store, or with an unknown one, only the installation date applies.
    fServer.Expect(StoreRead("009"), kNoRow);
    EXPECT_EQ(fProxy.GetLimitTransactionDate("009"), installation);

    const QString company = "select * from ansoc00f where assoc='S1' and isnull(annullato,'')<>'S' order by assoc";
    // 1 March 2024 is later than 31 January 2024 and wins; 1 March 2023 is earlier, so the
    // installation date stays.
    for (TDateTime own : {TDateTime::EncodeDate(2024, 3, 1), TDateTime::EncodeDate(2023, 3, 1)}) {
        fServer.Expect(StoreRead("001"), {{"agmag", "agsoc"}, {{"001", "S1"}}});
        fServer.Expect(company, {{"assoc", "asdlm"}, {{"S1", QVariant::fromValue(own)}}});
        EXPECT_EQ(fProxy.GetLimitTransactionDate("001"), std::max(own, installation));
    }
}

TEST_P(NumberingTest, TheNodeIsAskedOfTheDatabaseEachTime)
{
    SKIP_WHEN_REAL_SERVER("configuration function scripted here");
    const QString query = "select dbo.fn_Cfg('','','Cfg_NodoR1')+dbo.fn_Cfg('','','Cfg_NodoR2')+"
                          "dbo.fn_Cfg('','','Cfg_NodoR3') as Nodo";
    // Two different answers to the same query show that the node is read again on each call, not
    // cached.
    fServer.Expect(query, {{"Nodo"}, {{"N01"}}});
    fServer.Expect(query, {{"Nodo"}, {{"N02"}}});
    EXPECT_EQ(fProxy.Nodo(), "N01");
    EXPECT_EQ(fProxy.Nodo(), "N02");
}

// Instantiates every test above twice, as "Scripted" and "Real".
RUN_ON_BOTH_SERVERS(NumberingTest);

namespace {

// One customer or supplier range and what the table holds in it.
struct TCodeCase
{
    // Passed to SCOPED_TRACE so that a failing case can be identified.
    const char* name;
    // u'C' reads the cfg_cli* variables; any other letter reads cfg_for*.
    QChar type;
    // Empty means no range, so no maximum is queried and the expected code is empty.
    const char* min;
    // Empty is sent as the upper bound 999999.
    const char* max;
    QVariant maxCode;       // the highest code in the range; null for none
    bool candidateExists;   // the next code is already taken (outside the range, say)
    const char* expected;   // the code, or the error
};

class CustomerCodeTest : public ProxyTest
{};

}

TEST_P(CustomerCodeTest, NextCodesOfARange)
{
    const QVariant none(QMetaType::fromType<QString>());
    // The "wide" case has a 20-digit numeric part, beyond a 64-bit integer, and still expects its
    // increment.
    const TCodeCase cases[] = {
        {"first", u'C', "C00001", "C00500", none, false, "C00001"},
        {"next", u'C', "C00001", "C00500", "C00041", false, "C00042"},
        {"full", u'C', "C00001", "C00500", "C00500", false, "Customer/Supplier coding range is full"},
        {"nines", u'C', "C00001", "C99999", "C99999", false, "Unable to calculate next customer or supplier code"},
        {"exists", u'C', "C00001", "C00500", "C00007", true, "Customer C00008 already exists"},
        {"quote", u'F', "O'001", "O'999", "O'099", false, "O'100"},
        {"no maximum", u'F', "000001", "", "000041", false, "000042"},
        {"wide", u'F', "F", "G", "F99999999999999999998", false, "F99999999999999999999"},
        {"none", u'C', "", "C00500", none, false, ""},
    };
    for (const TCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and proxy for each case, so no configuration value read in one case is
        // reused in the next.
        TScriptedSqlServer server;
        tTK_MercaltoProxy proxy;
        proxy.SetDataSource("SRV1");
        // The connection reads only the session's process id here.
        server.Expect("select login_time,spid from master..sysprocesses where spid=@@spid", {{"spid"}, {{1}}});
        ASSERT_TRUE(proxy.Connect());
        const bool customer = c.type == u'C';
        // Both range limits are read as configuration variables, each with its description query
        // first and then its value.
        for (const auto& [name, value] : {std::pair{customer ? "cfg_climin" : "cfg_formin", c.min},
                                          std::pair{customer ? "cfg_climax" : "cfg_formax", c.max}}) {
            server.Expect(
                QStringLiteral("select * from elcfg01f where ecvar='%1' and isnull(annullato,'')<>'S' ").arg(name),
                {{"ectip", "eclen", "ecnde"}, {{"C", 10, 0}}});
            server.Expect(QStringLiteral("select dbo.fn_Cfg('','','%1') as Value").arg(name), {{"Value"}, {{value}}});
        }
        // Matches the upper bound the proxy uses when the maximum is empty.
        const QString max = *c.max ? QString(c.max) : QStringLiteral("999999");
        // For the "exists" case the expected text is an error, so the code the proxy checks is
        // C00008.
        const QString candidate = QString(c.expected).startsWith(u"Customer C") ? "C00008" : QString(c.expected);
        // The MAX query is sent only when there is a minimum; a null MaxCod means the range is
        // still empty, so the minimum itself is the first code.
        if (*c.min) {
            server.Expect(QStringLiteral("SELECT MAX(anana) as MaxCod FROM ANCLF00F WHERE AnTip='%1' And anana between "
                                         "%2 and %3 and isnull(annullato,'')<>'S' ")
                              .arg(c.type)
                              .arg(SqlStr(c.min), SqlStr(max)),
                          {{"MaxCod"}, {{c.maxCode}}});
        }
        // The existence check is expected only when a code could be computed; the "nines" case
        // fails before it.
        const bool calculated = *c.min && !QString(c.expected).startsWith(u"Unable");
        if (calculated) {
            // For the "full" case the proxy still checks C00501, one past the maximum, before
            // reporting the range full.
            const QString next = QString(c.expected).contains(u"full") ? QStringLiteral("C00501") : candidate;
            server.Expect(QStringLiteral("select * from anclf00f where antip='%1' and anana=%2 and "
                                         "isnull(annullato,'')<>'S' order by antip,anana")
                              .arg(c.type)
                              .arg(SqlStr(next)),
                          c.candidateExists ? TScriptedRows{{"anana"}, {{next}}} : kNoRow);
        }
        QString result;
        const QString error = ErrorOf([&] { result = proxy.GetNextCustomerSupplierCode(c.type); });
        // ErrorOf yields "(no error)" when nothing is thrown, so one comparison covers both codes
        // and errors.
        EXPECT_EQ(error == "(no error)" ? result : error, QString(c.expected));
    }
}

// Only the scripted server, since every case scripts its own answers.
INSTANTIATE_TEST_SUITE_P(Scripted, CustomerCodeTest, ::testing::Values(false));
