/*
 * Tests two proxy writers on the scripted server. AddGFMOV takes the node (three fn_Cfg parts) and
 * a number from SP_NextNumDoc for the current year. It inserts the movement into gfmon00f with
 * bound values, then posts it as an XML request to an HTTP service. Its errors tell apart a post
 * that never reached the service, one the service refused, and one it may have recorded.
 * TBCOA_Write stores a note's lines in tbcoa00f by key and line number: it updates existing lines,
 * revives deleted rows or inserts new ones, and marks the lines past the end as deleted. It wraps
 * this in its own transaction unless the caller already has one.
 */
#include "ServiceFixture.h"

#include <QLocale>
#include <QTcpServer>
#include <pugixml.hpp>

namespace {

// Numbers are asked per year, so the expected statements and texts are built with the current year
// at run time.
QString Year()
{
    return TDateTime::Today().Format(QStringLiteral("yyyy"));
}

// The node is three configuration values for an empty user, joined into one text; scripted answers
// give "N01".
const QString kNodeQuery = QStringLiteral("select dbo.fn_Cfg('','','Cfg_NodoR1')+dbo.fn_Cfg('','','Cfg_NodoR2')+"
                                          "dbo.fn_Cfg('','','Cfg_NodoR3') as Nodo");

// Status 1 means accepted. The cases below show status 0 giving false without an error.
const QByteArray kAccepted = "<NSResponse><Response><Status>1</Status></Response></NSResponse>";

// Nod, Per and Num are left unset for AddGFMOV to fill. The time 14:05:09 is expected as 140509
// both in the binding and in GmOrS.
kGFMOV Movement()
{
    kGFMOV m;
    m.SetCod("C1");
    m.SetCau("CA");
    m.SetDes("Carico");
    m.SetImp(Currency::Parse(u"10.25"));
    m.SetImV(Currency::Parse(u"12.5"));
    m.SetVal("EUR");
    m.SetNeg("001");
    m.SetDtS(TDateTime::EncodeDate(2024, 1, 31));
    m.SetOrS(TDateTime::EncodeTime(14, 5, 9, 0));
    m.SetCas("T1");
    m.SetNSc(7);
    m.SetRSc(8);
    m.SetNAu(9);
    m.SetDta(TDateTime::EncodeDate(2024, 2, 1));
    m.SetOpe("OP");
    m.SetTip("G");
    return m;
}

class AddGFMOVTest : public ServiceTest
{
protected:
    // The numbering and the insert of one movement.
    void ExpectNumberAndInsert()
    {
        fServer.Expect(kNodeQuery, {{"Nodo"}, {{"N01"}}});
        fServer.Expect(QStringLiteral("declare @Number int\r\nexec dbo.SP_NextNumDoc '*GF','%1','','S','',"
                                      "@Number OUTPUT\r\nSELECT @Number as Number")
                           .arg(Year()),
                       {{"Number"}, {{42}}});
        fServer.Expect("insert gfmon00f (gnnod,gnper,gnnum,gncod,gncau,gndes,gnimp,gnimv,gnval,gnneg,gndts,gnors,"
                       "gncas,gnnsc,gnrsc,gnnau,gndta,gnope,gntip) values(:gnnod,:gnper,:gnnum,:gncod,:gncau,:gndes,"
                       ":gnimp,:gnimv,:gnval,:gnneg,:gndts,:gnors,:gncas,:gnnsc,:gnrsc,:gnnau,:gndta,:gnope,:gntip)");
    }
    // The first attempt reads the service's user, password, environment and address.
    void ExpectServiceSettings()
    {
        ExpectConfiVar("Cfg_CltPwd", "C", 20, 0, "pw");
        ExpectConfiVar("Cfg_CltEnv", "C", 20, 0, "PROD");
        ExpectConfiVar("Cfg_CltUsr", "C", 20, 0, "ugo");
        ExpectHost(fService.BaseUrl());
    }
};

}

// Under a Portuguese default locale, the service text writes GmImV as "12,5" while the bound
// values stay typed. The service gets no GmNum, GmImp or GmRSc. The default is restored before any
// assertion so a failure cannot leak the locale.
TEST_P(AddGFMOVTest, InsertsTheMovementAndAnnouncesItInTheUsersLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    fProxy.SetUser("luigi");
    ExpectNumberAndInsert();
    ExpectServiceSettings();
    fService.Answer(200, kAccepted);
    kGFMOV m = Movement();
    const bool accepted = fProxy.AddGFMOV(m);
    QLocale::setDefault(previous);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(m.Nod(), "N01");
    EXPECT_EQ(m.Per(), Year());
    EXPECT_EQ(m.Num(), 42);

    // The insert is the fourth statement the server received; its bindings hold the values in
    // column order.
    const TScriptedCall& insert = fServer.Calls()[3];
    ASSERT_EQ(insert.fBindings.size(), 19u);
    const QVariantList expected{"N01",
                                Year(),
                                42,
                                "C1",
                                "CA",
                                "Carico",
                                QVariant::fromValue(Currency::Parse(u"10.25")),
                                QVariant::fromValue(Currency::Parse(u"12.5")),
                                "EUR",
                                "001",
                                qint64(TDateTime::EncodeDate(2024, 1, 31).Value()),
                                140509,
                                "T1",
                                7,
                                8,
                                9,
                                qint64(TDateTime::EncodeDate(2024, 2, 1).Value()),
                                "OP",
                                "G"};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(insert.fBindings[i].value, expected[i]) << insert.fBindings[i].name.toStdString();
    // The date binding must be a qint64 holding TDateTime::Value(), not only compare equal.
    EXPECT_EQ(insert.fBindings[10].value.metaType(), QMetaType::fromType<qint64>());

    const auto requests = fService.Requests();
    ASSERT_EQ(requests.size(), 1u);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(requests[0].fXml.toStdString().c_str()));
    const pugi::xml_node service = doc.child("NSRequest").child("Request").child("Service");
    QStringList params;
    for (int i = 0; i < 20; ++i)
        params << QString::fromUtf8(service.attribute(("Param" + std::to_string(i)).c_str()).value());
    EXPECT_EQ(params, QStringList({"GmNod=N01",  "GmPer=" + Year(), "GmCod=C1",     "GmCau=CA",       "GmDes=Carico",
                                   "GmImV=12,5", "GmVal=EUR",       "GmNeg=001",    "GmDtS=20240131", "GmOrS=140509",
                                   "GmCas=T1",   "GmNSc=7",         "GmNAu=9",      "GmDtA=20240201", "GmOpe=OP",
                                   "GmTip=G",    "merusr=luigi",    "winusr=mario", "host=PC01",      "action=0"}));
    // Service 1005, with the head user taken from Cfg_CltUsr.
    EXPECT_STREQ(service.attribute("Name").value(), "1005");
    EXPECT_STREQ(doc.child("NSRequest").child("Head").child("User").attribute("Name").value(), "ugo");
}

TEST_P(AddGFMOVTest, PostsAgainOnlyWhatNeverLeftAndNamesTheMovementOtherwise)
{
    QTcpServer nobody;
    // Port 0 gets a free port. Closing it right away leaves a port nobody listens on, so
    // connecting to it is refused.
    ASSERT_TRUE(nobody.listen(QHostAddress::LocalHost, 0));
    const QString closedPort = QStringLiteral("http://127.0.0.1:%1/").arg(nobody.serverPort());
    nobody.close();

    const QString movement = QStringLiteral("GF movement 42/%1 of node N01: ").arg(Year());
    const QString mayBeRecorded = QStringLiteral(". The service may have recorded it: check there before entering it "
                                                 "again.");
    struct Case
    {
        const char* name;
        std::function<void()> script;   // a second post would get "500 Unscripted"
        int posts;
        QString outcome;   // "true", "false" or the error
    };
    // Errors start with the movement's number and node. HTTP errors, a cut connection and silence
    // add that the service may have recorded it. An Error element is reported as refused. Status 0
    // returns false with no error. A refused connection says it never reached the service.
    const Case cases[] = {
        {"http error", [&] { fService.Answer(500, ""); }, 1,
         movement + "HTTP 500 Internal Server Error" + mayBeRecorded},
        {"unavailable", [&] { fService.Answer(503, ""); }, 1,
         movement + "HTTP 503 Service Unavailable" + mayBeRecorded},
        {"refused", [&] { fService.Answer(200, "<a><Response><Error>Busy</Error></Response></a>"); }, 1,
         movement + "Busy. The service refused it."},
        {"refused without a reason", [&] { fService.Answer(200, "<a><Response><Error/></Response></a>"); }, 1,
         movement + "Unknow error in GetInfoFromService call. The service refused it."},
        {"cut before the answer", [&] { fService.CloseWithoutAnswer(); }, 1,
         movement + "The connection closed after the request was sent, before an answer" + mayBeRecorded},
        {"silence", [&] { fService.Silence(); }, 1,
         movement + "The service did not answer within 1 seconds" + mayBeRecorded},
        {"status 0", [&] { fService.Answer(200, "<a><Response><Status>0</Status></Response></a>"); }, 1, "false"},
        {"no connection, twice more",
         [&] {
             // Points the host at the closed port. The forced read makes the proxy drop its cached
             // host before posting.
             ExpectHost(closedPort);
             fProxy.GetConfiVar("Cfg_CltHst", true);
         },
         0, movement + "Connection refused. It did not reach the service."},
    };
    // One second keeps the silence case short, and it appears in that case's message.
    fProxy.SetServiceTimeout(1);
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        ExpectNumberAndInsert();
        // std::exchange yields true only on the first pass.
        if (std::exchange(first, false))
            ExpectServiceSettings();
        if (c.posts == 0)   // the retries are read after the first failure
            ExpectConfiVar("Cfg_CltRpy", "N", 1, 0, "2");
        const size_t before = fService.Requests().size();
        kGFMOV m = Movement();
        bool accepted = false;
        const QString error = ErrorOf([&] { accepted = fProxy.AddGFMOV(m); });
        // ErrorOf's "(no error)" means nothing was thrown, so result and error fold into one
        // comparable text.
        EXPECT_EQ(error == "(no error)" ? QString(accepted ? "true" : "false") : error, c.outcome);
        EXPECT_EQ(fService.Requests().size() - before, size_t(c.posts));
    }
}

// The first post's connection drops mid-answer while a second answer is queued. Only one request
// arrives, so a dropped answer raises an error and is not posted again.
TEST_P(AddGFMOVTest, ADroppedAnswerIsNotPostedAgain)
{
    ExpectNumberAndInsert();
    ExpectServiceSettings();
    fService.CloseMidAnswer(kAccepted).Answer(200, kAccepted);
    kGFMOV m = Movement();
    EXPECT_NE(ErrorOf([&] { fProxy.AddGFMOV(m); }), "(no error)");
    EXPECT_EQ(fService.Requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Scripted, AddGFMOVTest, ::testing::Values(false));

namespace {

const QString kFlags = QStringLiteral("1|0|0|1|0|1");
// The answer to the sys.columns query, listing tbcoa00f's columns in order.
const TScriptedRows kColumns{{"name"},
                             {{"canet"},
                              {"caarc"},
                              {"cakey"},
                              {"caprg"},
                              {"catxt"},
                              {"caflo"},
                              {"cafld"},
                              {"caflf"},
                              {"caflp"},
                              {"cafle"},
                              {"cafpt"},
                              {"annullato"}}};
// Node N01 followed by number 5 padded to seven digits, as ExpectNewKey scripts.
const QString kKey = QStringLiteral("N010000005");
const QString kFlagValues = QStringLiteral("CAFLO='1',CAFLD='0',CAFLF='0',CAFLP='1',CAFLE='0',CAFPT='1'");

class NotesTest : public ProxyTest
{
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        if (!IsSkipped())
            ConnectProxy();
    }

    QString LineRead(int aLine) const
    {
        return QStringLiteral("select * from tbcoa00f where caarc='NOTE' and cakey='%1' and caprg=%2 and "
                              "isnull(annullato,'')<>'S' order by caarc,cakey,caprg")
            .arg(kKey)
            .arg(aLine);
    }
    void ExpectColumns()
    {
        fServer.Expect("select name from sys.columns where object_id=object_id('tbcoa00f') order by column_id",
                       kColumns);
    }
    // A line found by the keyed read is updated in place, after the column list is read.
    void ExpectUpdate(int aLine, const QString& aText)
    {
        fServer.Expect(LineRead(aLine), {{"caprg"}, {{aLine}}});
        ExpectColumns();
        fServer.Expect(QStringLiteral("update tbcoa00f set CANET='N01',CATXT='%1',%2 where caarc='NOTE' and "
                                      "cakey='%3' and caprg=%4 and isnull(annullato,'')<>'S' ")
                           .arg(aText, kFlagValues, kKey)
                           .arg(aLine));
    }
    // A line not seen by the keyed read: revived when a deleted row is there, else inserted.
    void ExpectNewLine(int aLine, const QString& aText, bool aRevived)
    {
        fServer.Expect(LineRead(aLine), {{"caprg"}, {}});
        // Revives a deleted row for this line. One row in the answer means it was revived; no rows
        // lead to the column read and a fresh insert.
        fServer.Expect(QStringLiteral("update TBCOA00F set CANET='N01',CATXT='%1',%2,annullato='' where caarc='NOTE' "
                                      "and cakey='%3' and caprg=%4 and annullato='S'")
                           .arg(aText, kFlagValues, kKey)
                           .arg(aLine),
                       {{"n"}, aRevived ? std::vector<QVariantList>{{1}} : std::vector<QVariantList>{}});
        if (aRevived)
            return;
        ExpectColumns();
        fServer.Expect(QStringLiteral("INSERT tbcoa00f (CANET,CAARC,CAKEY,CAPRG,CATXT,CAFLO,CAFLD,CAFLF,CAFLP,CAFLE,"
                                      "CAFPT) VALUES('N01','NOTE','%1','%2','%3','1','0','0','1','0','1')")
                           .arg(kKey)
                           .arg(aLine)
                           .arg(aText));
    }
    // Marks every live line from aLine onward as deleted, dropping what a longer earlier note
    // left. The double spaces are part of the expected text.
    void ExpectDeleteFrom(int aLine, const QString& aKey = kKey)
    {
        fServer.Expect(QStringLiteral("update TBCOA00F set annullato='S' where caarc='NOTE'  and cakey='%1'  and "
                                      "caprg>=%2  and isnull(annullato,'')<>'S' ")
                           .arg(aKey)
                           .arg(aLine));
    }
    void ExpectNode() { fServer.Expect(kNodeQuery, {{"Nodo"}, {{"N01"}}}); }
    // An empty key gets a new one from the node and SP_NextNumDoc '*NOTE'.
    void ExpectNewKey()
    {
        ExpectNode();
        fServer.Expect("declare @n decimal(7,0)\r\nexec SP_NextNumDoc '*NOTE','****','','N','',@n output\r\n"
                       "select @n As NextNum",
                       {{"NextNum"}, {{5}}});
    }
};

}

// A write with an empty key returns the new key; writes with a key return "". The node is read on
// every write. TBCOA_Load replaces the list with the flags line (its 1 and 0 integers joined as
// kFlags) followed by the texts.
TEST_P(NotesTest, ANoteGrowsShrinksAndGrowsAgainInOneTransactionEach)
{
    SKIP_WHEN_REAL_SERVER("the numbering procedure belongs to the back-office database");
    ExpectNewKey();
    fServer.Expect(TScriptedSqlServer::kBegin);
    for (int k = 1; k <= 3; ++k)
        ExpectNewLine(k, QStringLiteral("line %1").arg(k), false);
    ExpectDeleteFrom(4);
    fServer.Expect(TScriptedSqlServer::kCommit);
    EXPECT_EQ(fProxy.TBCOA_Write("NOTE", "", {kFlags, "line 1", "line 2", "line 3"}), kKey);

    ExpectNode();
    fServer.Expect(TScriptedSqlServer::kBegin);
    ExpectUpdate(1, "only");
    ExpectDeleteFrom(2);
    fServer.Expect(TScriptedSqlServer::kCommit);
    EXPECT_EQ(fProxy.TBCOA_Write("NOTE", kKey, {kFlags, "only"}), "");

    fServer.Expect("select * from tbcoa00f where caarc='NOTE' and cakey='N010000005' and isnull(annullato,'')<>'S' "
                   "order by caarc,cakey,caprg",
                   {{"CATXT", "CAFLO", "CAFLD", "CAFLF", "CAFLP", "CAFLE", "CAFPT"}, {{"only", 1, 0, 0, 1, 0, 1}}});
    QStringList loaded{"old"};
    fProxy.TBCOA_Load("NOTE", kKey, loaded, true);
    EXPECT_EQ(loaded, QStringList({kFlags, "only"}));

    // Lines 2 and 3 come back on their deleted rows rather than hitting their key.
    ExpectNode();
    fServer.Expect(TScriptedSqlServer::kBegin);
    ExpectUpdate(1, "one");
    ExpectNewLine(2, "two", true);
    ExpectNewLine(3, "three", true);
    ExpectDeleteFrom(4);
    fServer.Expect(TScriptedSqlServer::kCommit);
    EXPECT_EQ(fProxy.TBCOA_Write("NOTE", kKey, {kFlags, "one", "two", "three"}), "");
}

// A failing revival inside TBCOA_Write's own transaction rolls back and rethrows the server's
// message, leaving no transaction open. Inside a transaction the caller began, the write neither
// begins nor commits.
TEST_P(NotesTest, AFailingLineRollsTheWholeWriteBack)
{
    SKIP_WHEN_REAL_SERVER("the failure is scripted");
    ExpectNode();
    fServer.Expect(TScriptedSqlServer::kBegin);
    ExpectUpdate(1, "one");
    fServer.Expect(LineRead(2), {{"caprg"}, {}});
    fServer.ExpectFailure(QStringLiteral("update TBCOA00F set CANET='N01',CATXT='two',%1,annullato='' where "
                                         "caarc='NOTE' and cakey='%2' and caprg=2 and annullato='S'")
                              .arg(kFlagValues, kKey),
                          "Lock request time out period exceeded.");
    fServer.Expect(TScriptedSqlServer::kRollback);
    EXPECT_EQ(ErrorOf([&] {
                  fProxy.TBCOA_Write("NOTE", kKey, {kFlags, "one", "two"});
              }),
              "Lock request time out period exceeded.");
    EXPECT_FALSE(fProxy.Connection().InTransaction());

    // Inside the caller's transaction the caller decides.
    fServer.Expect(TScriptedSqlServer::kBegin);
    fProxy.Connection().BeginTrans();
    ExpectNode();
    ExpectUpdate(1, "one");
    ExpectDeleteFrom(2);
    fProxy.TBCOA_Write("NOTE", kKey, {kFlags, "one"});
    EXPECT_TRUE(fProxy.Connection().InTransaction());
    fServer.Expect(TScriptedSqlServer::kRollback);
    fProxy.Connection().RollbackTrans();
}

TEST_P(NotesTest, AnEmptyListDeletesTheWholeNote)
{
    SKIP_WHEN_REAL_SERVER("scripted statements only");
    ExpectDeleteFrom(1);
    EXPECT_EQ(fProxy.TBCOA_Write("NOTE", kKey, {}), "");
}

INSTANTIATE_TEST_SUITE_P(Scripted, NotesTest, ::testing::Values(false));
