/*
 * Calls GetInfoFromService on a loopback HTTP server after scripting the statements that read the
 * service address. Each call posts an XML request and appends the answer's "Name=value" lines to
 * the output. It reads the server time from the answer head and, when a list is given, turns each
 * rs recordset into a dataset. Transport failures return false with a single "Error=" line. A bad
 * address or a malformed answer raises instead, adding neither lines nor datasets. An address
 * error is raised before anything is sent.
 */
#include "ServiceFixture.h"

#include "Cp1252.h"

#include <QTcpServer>
#include <pugixml.hpp>

namespace {

// Wraps a Response body in the answer envelope. The default begin and end timestamps are 500 ms
// apart.
QByteArray Answer(const QByteArray& aResponse, const QByteArray& aBegin = "20240506140307000",
                  const QByteArray& aEnd = "20240506140307500")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><NSResponse><Head><Server TimeProcessBegin=\"" + aBegin
           + "\" TimeProcessEnd=\"" + aEnd + "\"/></Head><Response>" + aResponse + "</Response></NSResponse>";
}

// Two recordsets: every column type, a row of values and a row of Nulls; and a small one.
const QByteArray kRecordsets =
    "<Status>1</Status><rs><![CDATA[<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
    "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' xmlns:rs='urn:schemas-microsoft-com:rowset' "
    "xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
    "<s:AttributeType name='c1' rs:number='1' rs:name='Code'><s:datatype dt:type='string' dt:maxLength='10'/>"
    "</s:AttributeType>"
    "<s:AttributeType name='Qty' rs:number='2'><s:datatype dt:type='int'/></s:AttributeType>"
    "<s:AttributeType name='Big' rs:number='3'><s:datatype dt:type='i8'/></s:AttributeType>"
    "<s:AttributeType name='Price' rs:number='4'><s:datatype dt:type='number' rs:dbtype='currency'/>"
    "</s:AttributeType>"
    "<s:AttributeType name='Ratio' rs:number='5'><s:datatype dt:type='number' rs:dbtype='numeric' rs:scale='6'/>"
    "</s:AttributeType>"
    "<s:AttributeType name='Weight' rs:number='6'><s:datatype dt:type='float'/></s:AttributeType>"
    "<s:AttributeType name='Active' rs:number='7'><s:datatype dt:type='boolean'/></s:AttributeType>"
    "<s:AttributeType name='Since' rs:number='8'><s:datatype dt:type='dateTime'/></s:AttributeType>"
    "<s:AttributeType name='Blob' rs:number='9'><s:datatype dt:type='bin.hex'/></s:AttributeType>"
    "<s:AttributeType name='Id' rs:number='10'><s:datatype dt:type='uuid'/></s:AttributeType>"
    "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema><rs:data>"
    "<z:row c1='A&amp;1' Qty='-3' Big='9000000000' Price='12.5' Ratio='0.1234567' Weight='1.25' Active='True' "
    "Since='2024-01-31T14:05:09.250' Blob='00ff10' Id='{6F9619FF-8B86-D011-B42D-00C04FC964FF}'/>"
    "<rs:insert><z:row c1='B2' Active='0'/></rs:insert></rs:data></xml>]]></rs>"
    "<Code>X</Code><rs>&lt;xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
    "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' xmlns:rs='urn:schemas-microsoft-com:rowset' "
    "xmlns:z='#RowsetSchema'&gt;&lt;s:Schema id='RowsetSchema'&gt;&lt;s:ElementType name='row'&gt;"
    "&lt;s:AttributeType name='N' rs:number='1'&gt;&lt;s:datatype dt:type='i4'/&gt;&lt;/s:AttributeType&gt;"
    "&lt;/s:ElementType&gt;&lt;/s:Schema&gt;&lt;rs:data&gt;&lt;z:row N='7'/&gt;&lt;/rs:data&gt;&lt;/xml&gt;</rs>";

// Each Call uses the same service name, user, password, environment and three parameters.
// fServerTime receives the time the server reports.
class GetInfoFromServiceTest : public ServiceTest
{
protected:
    // A null list means recordsets in the answer are not turned into datasets.
    bool Call(QStringList& aOutput, tTK_MercaltoDatasetList* aObjList = nullptr)
    {
        return fProxy.GetInfoFromService("1005", "ugo", "segreto", "PROD", {"a=1", "b=2", "c=3"}, aOutput, aObjList,
                                         fServerTime);
    }
    TDateTime fServerTime;
};

}

TEST_P(GetInfoFromServiceTest, PostsTheRequestAndReadsTheLinesAndServerTime)
{
    ExpectHost(fService.BaseUrl().chopped(1));   // the "/" is put in between
    fService.Answer(200, Answer("<Status>1</Status><Code>X</Code>"));
    QStringList output{"kept=1"};
    EXPECT_TRUE(Call(output));
    // Lines already in the output are kept, and the answer's elements are appended in document
    // order.
    EXPECT_EQ(output, QStringList({"kept=1", "Status=1", "Code=X"}));
    // The server time is end minus begin: 140307500 − 140307000 gives 500 ms, and the value stored
    // in days times MSecsPerDay is 500.
    EXPECT_EQ(qRound64(fServerTime.Value() * TDateTime::MSecsPerDay), 500);

    const auto requests = fService.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fPath, "/velmoraws/service.asmx/NativeLive");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(requests[0].fXml.toStdString().c_str()));
    const pugi::xml_node root = doc.child("NSRequest");
    EXPECT_STREQ(root.child("Head").child("Environment").attribute("Name").value(), "PROD");
    const pugi::xml_node user = root.child("Head").child("User");
    EXPECT_STREQ(user.attribute("Name").value(), "ugo");
    // The password is sent ciphered. DeCiphersText followed by a Cp1252 decode gives back the
    // plain text.
    EXPECT_EQ(Cp1252::Decode(tTK_MercaltoProxy::DeCiphersText(user.attribute("Password").value())), "segreto");
    EXPECT_STREQ(root.child("Requester").attribute("ComputerName").value(), "PC01");
    // The Time attribute has the same 17-character width as the timestamps in the answer head.
    EXPECT_EQ(std::strlen(root.child("Requester").attribute("Time").value()), 17u);
    EXPECT_STREQ(root.child("Requester").previous_sibling().name(), "Head");
    const pugi::xml_node service = root.child("Request").child("Service");
    EXPECT_STREQ(service.attribute("Name").value(), "1005");
    EXPECT_STREQ(service.attribute("Param0").value(), "a=1");
    EXPECT_STREQ(service.attribute("Param1").value(), "b=2");
    EXPECT_STREQ(service.attribute("Param2").value(), "c=3");
}

TEST_P(GetInfoFromServiceTest, FailedExchangesAnswerFalseWithTheReason)
{
    // Listening and then closing leaves a port on which a connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString closedPort = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();

    struct Case
    {
        const char* name;
        std::function<void()> script;
        QString host;
        QString error;
    };
    const Case cases[] = {
        {"refused", [&] { fService.Answer(200, Answer("<Error>Denied</Error><Status>1</Status>")); },
         fService.BaseUrl(), "Error=Denied"},
        {"http error", [&] { fService.Answer(500, "<html/>"); }, fService.BaseUrl(),
         "Error=HTTP 500 Internal Server Error"},
        {"closed port", [] {}, closedPort, "Error=Connection refused"},
        {"cut before the answer", [&] { fService.CloseWithoutAnswer(); }, fService.BaseUrl(),
         "Error=The connection closed after the request was sent, before an answer"},
        {"silence", [&] { fService.Silence(); }, fService.BaseUrl(),
         "Error=The service did not answer within 1 seconds"},
        {"too large", [&] { fService.StreamBody(16 * 1024 * 1024); }, fService.BaseUrl(),
         "Error=The service answer is larger than 1048576 bytes"},
    };
    // These limits match the messages expected above: a 1 second wait and a 1048576-byte answer,
    // which the 16 MiB body exceeds.
    fProxy.SetServiceTimeout(1);
    fProxy.SetServiceResponseLimit(1024 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectHost(c.host);
        // Reads the address against the statements just scripted, so each case runs on its own
        // host.
        fProxy.GetConfiVar("Cfg_CltHst", true);
        c.script();
        const size_t before = fService.Requests().size();
        QStringList output;
        tTK_MercaltoDatasetList datasets;
        EXPECT_FALSE(Call(output, &datasets));
        EXPECT_EQ(output.join(u'\n'), c.error);
        EXPECT_TRUE(datasets.empty());
        // A failed exchange is tried at most once.
        EXPECT_LE(fService.Requests().size() - before, 1u);   // never sent again behind the caller's back
    }
}

// The address cases script no answer and expect no request to be sent. The answer cases expect
// exactly one request before the answer is rejected. Month 13 in the timestamp case is what makes
// it invalid.
TEST_P(GetInfoFromServiceTest, BadAddressesAndAnswersRaiseAndAddNothing)
{
    fProxy.SetServiceTimeout(5);
    struct Case
    {
        const char* name;
        QString host;
        QByteArray answer;
        const char* error;
    };
    const Case cases[] = {
        {"ftp", "ftp://127.0.0.1/", {}, "Protocol must be http or https"},
        {"no host", "http:///", {}, "Invalid service address [http:///velmoraws/service.asmx/NativeLive]"},
        {"malformed", fService.BaseUrl(), "<NSResponse><Response><Status>1</Status>",
         "Error in processing XML Response: Start-end tags mismatch at offset"},
        {"timestamp", fService.BaseUrl(), Answer("<Status>1</Status>", "20241301140307000"),
         "Error in processing XML Response: '20241301140307000' is not a valid date and time"},
        {"rs", fService.BaseUrl(), Answer("<Status>1</Status><rs>&lt;xml&gt;&lt;s:Schema</rs>"),
         "Error in processing XML Response: Error in reading rs Node: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectHost(c.host);
        fProxy.GetConfiVar("Cfg_CltHst", true);
        const size_t before = fService.Requests().size();
        if (!c.answer.isEmpty())
            fService.Answer(200, c.answer);
        QStringList output;
        tTK_MercaltoDatasetList datasets;
        const QString error = ErrorOf([&] { Call(output, &datasets); });
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_TRUE(output.isEmpty());
        EXPECT_TRUE(datasets.empty());
        EXPECT_EQ(fService.Requests().size(), before + (c.answer.isEmpty() ? 0 : 1));
    }
}

// Two answers are scripted because Call runs twice: once with a list and once without.
TEST_P(GetInfoFromServiceTest, RecordsetsBecomeDatasetsOnlyWhenAListIsGiven)
{
    ExpectHost(fService.BaseUrl());
    fService.Answer(200, Answer(kRecordsets));
    fService.Answer(200, Answer(kRecordsets));
    QStringList output;
    tTK_MercaltoDatasetList datasets;
    EXPECT_TRUE(Call(output, &datasets));
    EXPECT_EQ(output, QStringList({"Status=1", "Code=X"}));
    ASSERT_EQ(datasets.size(), 2u);

    tTK_MercaltoDataset& all = *datasets[0];
    EXPECT_EQ(all.RecordCount(), 2);
    EXPECT_EQ(all.FieldNames(),
              QStringList({"Code", "Qty", "Big", "Price", "Ratio", "Weight", "Active", "Since", "Blob", "Id"}));
    EXPECT_EQ(all.FieldByName("Code").AsString(), "A&1");
    EXPECT_EQ(all.FieldByName("Qty").AsInteger(), -3);
    EXPECT_EQ(all.FieldByName("Big").AsLargeInt(), 9000000000LL);
    EXPECT_EQ(all.FieldByName("Price").AsCurrency(), Currency::Parse(u"12.5"));
    // The scale-6 numeric carries 7 decimals, more than a currency holds, so the text is kept as
    // it came.
    EXPECT_EQ(all.FieldByName("Ratio").AsString(), "0.1234567");   // beyond money's decimals, kept exact
    EXPECT_EQ(all.FieldByName("Weight").AsFloat(), 1.25);
    EXPECT_TRUE(all.FieldByName("Active").AsBoolean());
    EXPECT_EQ(all.FieldByName("Since").AsDateTime(), TDateTime::EncodeDateTime(2024, 1, 31, 14, 5, 9, 250));
    EXPECT_EQ(all.FieldByName("Blob").Value().toByteArray(), QByteArray::fromHex("00ff10"));
    EXPECT_EQ(all.FieldByName("Id").AsString(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    all.Next();
    EXPECT_EQ(all.FieldByName("Code").AsString(), "B2");
    // Attributes missing from a row read as Null, and Active='0' reads as false.
    EXPECT_FALSE(all.FieldByName("Active").AsBoolean());
    for (const char* name : {"Qty", "Big", "Price", "Ratio", "Weight", "Since", "Blob", "Id"})
        EXPECT_TRUE(all.FieldByName(name).IsNull()) << name;
    all.First();
    EXPECT_EQ(all.FieldByName("Code").AsString(), "A&1");
    // The second recordset is sent as escaped text rather than CDATA, and it is read the same way.
    EXPECT_EQ(datasets[1]->FieldByName("N").AsInteger(), 7);

    QStringList withoutList;
    EXPECT_TRUE(Call(withoutList));
    // Without a list, the rs nodes add no lines, so the output matches the earlier call.
    EXPECT_EQ(withoutList, QStringList({"Status=1", "Code=X"}));
}

TEST_P(GetInfoFromServiceTest, AHundredThousandRows)
{
    QByteArray rows;
    for (int i = 0; i < 100000; ++i)
        rows += "&lt;z:row N='" + QByteArray::number(i) + "'/&gt;";
    ExpectHost(fService.BaseUrl());
    fService.Answer(200, Answer("<rs>&lt;xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                                "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                                "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'&gt;"
                                "&lt;s:Schema&gt;&lt;s:ElementType name='row'&gt;&lt;s:AttributeType name='N' "
                                "dt:type='int'/&gt;&lt;/s:ElementType&gt;&lt;/s:Schema&gt;&lt;rs:data&gt;"
                                + rows + "&lt;/rs:data&gt;&lt;/xml&gt;</rs>"));
    QStringList output;
    tTK_MercaltoDatasetList datasets;
    ASSERT_TRUE(Call(output, &datasets));
    ASSERT_EQ(datasets.size(), 1u);
    EXPECT_EQ(datasets[0]->RecordCount(), 100000);
    qint64 sum = 0;
    for (; !datasets[0]->Eof(); datasets[0]->Next())
        sum += datasets[0]->FieldByName("N").AsLargeInt();
    // The sum 0 + … + 99999 is 4999950000, beyond a 32-bit int, which is why it is read with
    // AsLargeInt into a qint64.
    EXPECT_EQ(sum, 99999LL * 100000 / 2);
}

// The suite runs once, with the parameter false.
INSTANTIATE_TEST_SUITE_P(Scripted, GetInfoFromServiceTest, ::testing::Values(false));
