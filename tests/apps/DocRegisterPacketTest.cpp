// The packet header: its connection's guarded fields and its exact text.
#include "TestSupport.h"
#include "uSAFTPTManualDocs01.h"

#include <gtest/gtest.h>

// Each row pairs a setter with its getter through member pointers. The good word, in whatever
// case, is stored as given. The bad one throws with the exact message and leaves the field
// unchanged, and an empty string is accepted and clears it. HTTPS is refused though http passes,
// and " NONE" is not trimmed, so the message keeps both spaces.
TEST(DocRegisterConnection, SettersTakeTheirWordsInAnyCaseAndRefuseOthers)
{
    kVKDConnection c;
    const struct
    {
        void (kVKDConnection::*fSet)(const QString&);
        const QString& (kVKDConnection::*fGet)() const;
        const char *fGood, *fBad, *fMessage;
    } cases[] = {
        {&kVKDConnection::SetType, &kVKDConnection::Type, "Spool", "USB", "Type USB not valid"},
        {&kVKDConnection::SetType, &kVKDConnection::Type, "http", "HTTPS", "Type HTTPS not valid"},
        {&kVKDConnection::SetParity, &kVKDConnection::Parity, "even", "MARK", "Parity MARK not valid"},
        {&kVKDConnection::SetParity, &kVKDConnection::Parity, "ODD", "N", "Parity N not valid"},
        {&kVKDConnection::SetAuthType, &kVKDConnection::AuthType, "Basic", "NTLM", "AuthType NTLM not valid"},
        {&kVKDConnection::SetAuthType, &kVKDConnection::AuthType, "digest", " NONE", "AuthType  NONE not valid"},
    };
    for (const auto& k : cases) {
        const QString good = QString::fromUtf8(k.fGood);
        (c.*k.fSet)(good);
        EXPECT_EQ((c.*k.fGet)(), good);   // stored as given
        EXPECT_EQ(ErrorOf([&] { (c.*k.fSet)(QString::fromUtf8(k.fBad)); }), QString::fromUtf8(k.fMessage));
        EXPECT_EQ((c.*k.fGet)(), good) << "a refused value leaves the field";
        (c.*k.fSet)(QString());
        EXPECT_EQ((c.*k.fGet)(), QString());
    }
}

// Every connection element is written in a fixed order, with LibraryName empty though never set.
// In the password, <, & and > are escaped while the quote stays. Each parameter splits at its
// first =, so REGISTRY=a=b.db gives a=b.db and EMPTY= gives an empty element. The argument of
// Serialize becomes Handle.
TEST(DocRegisterPacket, SerializesEveryFieldInOrderEscapedWithTheParameters)
{
    kVKDPacketHeader header;
    header.SetType("FISCALPRINTER");
    header.SetDriver("RefFiscalDriver");
    header.SetLogId("SAFTManual");
    header.SetMethod("PRINTFR");
    kVKDConnection& c = header.Connection();
    c.SetType("TCP");
    c.SetSerialPort("COM3");
    c.SetSpeed(9600);
    c.SetDataBits(8);
    c.SetParity("even");
    c.SetStopBits(1);
    c.SetURL("http://fp:8080");
    c.SetAuthType("Basic");
    c.SetUser("caixa");
    c.SetPassword("p<&>\"w");
    c.SetAddress("fp");
    c.SetPort(8080);
    c.SetDeviceName("Impressão 1");
    c.SetPrinterName("FP1");
    c.SetConnectTimeout(2000);
    c.SetReadTimeout(10000);
    header.SetParameters({"LAYOUT=R1", "REGISTRY=a=b.db", "EMPTY="});
    EXPECT_EQ(header.Serialize(17),
              QString::fromUtf8(
                  "<?xml version=\"1.0\"?><ReceiptPrinterManager Version=\"1.0\"><Type>FISCALPRINTER</Type>"
                  "<Driver>RefFiscalDriver</Driver><LogId>SAFTManual</LogId><Method>PRINTFR</Method><Connection>"
                  "<Type>TCP</Type><SerialPort>COM3</SerialPort><Speed>9600</Speed><DataBits>8</DataBits>"
                  "<Parity>even</Parity><StopBits>1</StopBits><URL>http://fp:8080</URL><AuthType>Basic</AuthType>"
                  "<User>caixa</User><Password>p&lt;&amp;&gt;\"w</Password><Address>fp</Address><Port>8080</Port>"
                  "<DeviceName>Impressão 1</DeviceName><LibraryName></LibraryName><PrinterName>FP1</PrinterName>"
                  "<ConnectTimeout>2000</ConnectTimeout><ReadTimeout>10000</ReadTimeout></Connection><Parameters>"
                  "<LAYOUT>R1</LAYOUT><REGISTRY>a=b.db</REGISTRY><EMPTY></EMPTY></Parameters><Handle>17</Handle>"
                  "</ReceiptPrinterManager>"));
}

// A default header still writes each connection element, empty or 0, but an empty parameter list
// becomes the self-closing <Parameters/>.
TEST(DocRegisterPacket, AnEmptyHeaderStillWritesEveryElement)
{
    const QString text = kVKDPacketHeader().Serialize(0);
    EXPECT_TRUE(text.contains("<Connection><Type></Type><SerialPort></SerialPort><Speed>0</Speed>"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("<Parameters/><Handle>0</Handle></ReceiptPrinterManager>")) << text.toStdString();
}

TEST(DocRegisterPacket, AParameterNameThatCannotNameAnElementIsRefused)
{
    // A leading digit, a space, a '<' or an empty name cannot form an XML element name.
    // SetParameters accepts such a name and Serialize throws.
    for (const char* name : {"1ST", "A B", "X<Y", ""}) {
        kVKDPacketHeader header;
        header.SetParameters({QString::fromUtf8(name) + "=1"});
        EXPECT_EQ(ErrorOf([&] { header.Serialize(0); }),
                  QStringLiteral("Parameter %1 is not a valid element name").arg(QString::fromUtf8(name)));
    }
}

TEST(DocRegisterPacket, TheCopyMasksThePasswordAndEverySecretParameterAndKeepsTheRest)
{
    // %1 is the escaped password and %2 the secret values. Password, DEVICEPASSWORD, PIN, ApiKey
    // and TOKEN become eight asterisks whatever their length or the case of their name. User,
    // LAYOUT, REGISTRY, Handle, Receipt and the empty self-closing SECRET stay as they are.
    const QString packet = QStringLiteral(
        "<?xml version=\"1.0\"?><ReceiptPrinterManager Version=\"1.0\"><Type>FISCALPRINTER</Type><Connection>"
        "<User>caixa</User><Password>%1</Password></Connection><Parameters><LAYOUT>R1</LAYOUT>"
        "<DEVICEPASSWORD>%2</DEVICEPASSWORD><PIN>%2</PIN><ApiKey>%2</ApiKey><TOKEN>%2</TOKEN><SECRET/>"
        "<REGISTRY>r.db</REGISTRY></Parameters><Handle>17</Handle><Receipt><Number>0</Number></Receipt>"
        "</ReceiptPrinterManager>");
    EXPECT_EQ(QString::fromUtf8(MaskedPacketCopy(packet.arg("p&lt;&amp;&gt;w", "s1").toUtf8())),
              packet.arg("********", "********"));
}
