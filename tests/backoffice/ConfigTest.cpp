/*
 * Tests how the proxy reads configuration variables. A variable's type, length and decimals come
 * from catalogue elcfg01f, or from elcfg00f when elcfg01f does not list it. Its value for the user
 * comes from dbo.fn_Cfg over cfgval00f. The fixture builds all three tables and the function from
 * the Variables() list in SetUp. ExpectRead then scripts the statements one read sends, so each
 * test calls it before any GetConfiVar that must reach the server. The last tests cover
 * CiphersText and DeCiphersText, which encipher the stored mail password as decimal digits.
 */
#include "ProxyFixture.h"

#include "Cp1252.h"
#include "DbValues.h"

namespace {

// Shared by both catalogues. SetUp writes each row as name, type, length, decimals and a null
// annullato, so row texts must keep this column order.
const QString kCatalogueColumns =
    QStringLiteral("ecvar varchar(30), ectip char(1), eclen int, ecnde int, annullato char(1) null");

// Decides which catalogue queries ExpectRead scripts and whether a value query follows them.
enum TListed { kCurrent, kOlder, kNowhere };

// A variable as the catalogues list it, and its value for the user of the tests.
struct TVariable
{
    QString name;
    TListed listed;   // elcfg01f, elcfg00f only, neither
    QString type;
    // Written into eclen and ecnde, and echoed back by the scripted catalogue row in ExpectRead.
    int length;
    int decimals;
    QVariant value;   // null: the function has no value for the user
};

// The user of SetUp's cfgval00f rows and of fProxy.SetUser. ExpectRead and SetValue also write
// 'luigi' literally, so a new name must change those texts too.
const QString kUser = QStringLiteral("luigi");
// Cp1252 bytes, so the enciphered cfg_smtppw value and the text the test expects back both derive
// from the same bytes.
const QByteArray kMailPassword = Cp1252::Encode(QStringLiteral("P\u00E4sswort"));

const std::vector<TVariable>& Variables()
{
    // Built once, on the first call; that is also when CiphersText runs for cfg_smtppw. Values are
    // stored as text, as in cfgval00f. For example, "04250" with length 5 and 2 decimals is
    // expected to read as 42.50. The bad entries hold text the proxy must reject, and null values
    // get no cfgval00f row.
    static const std::vector<TVariable> kVariables{
        {"cfg_modconcas", kCurrent, "C", 1, 0, "S"},
        {"cfg_olddate", kOlder, "D", 8, 0, "20240131"},
        {"cfg_amount", kCurrent, "N", 5, 2, "04250"},
        {"cfg_wide", kCurrent, "N", 7, 2, "0001250"},
        {"cfg_count", kCurrent, "N", 3, 0, "-12"},
        {"cfg_since", kCurrent, "D", 8, 0, "19991231"},
        {"cfg_badamount", kCurrent, "N", 5, 2, "04a50"},
        {"cfg_baddate", kCurrent, "D", 8, 0, "20241301"},
        {"cfg_textdate", kCurrent, "D", 8, 0, "2024Jan1"},
        {"cfg_unset", kCurrent, "C", 10, 0, QVariant()},
        {"cfg_smtppt", kCurrent, "C", 5, 0, QVariant()},
        {"cfg_smtppw", kCurrent, "C", 48, 0, QString::fromLatin1(tTK_MercaltoProxy::CiphersText(kMailPassword))},
        {"cfg_paraddgpcsh", kCurrent, "C", 100, 0, "PRINTER=A1;Mode=2"},
        {"cfg_nothere", kNowhere, "C", 1, 0, QVariant()},
    };
    return kVariables;
}

// Exact, case-sensitive lookup. An unknown name throws, so a misspelt test name stops the test
// instead of scripting nothing.
const TVariable& Variable(const QString& aName)
{
    for (const TVariable& v : Variables())
        if (aName == v.name)
            return v;
    throw std::logic_error("no such test variable");
}

// The proxy's statement must match this text exactly, including the trailing space. The annullato
// filter is what hides deleted catalogue rows on the real server.
QString CatalogueQuery(const QString& aCatalogue, const QString& aName)
{
    return QStringLiteral("select * from %1 where ecvar='%2' and isnull(annullato,'')<>'S' ").arg(aCatalogue, aName);
}

// A value with its type, for comparing and printing.
QString Shown(const QVariant& aValue)
{
    // Prefixing the type name makes a value with the right text but the wrong type, such as a
    // string instead of a Currency or date, show as a mismatch.
    return QString::fromLatin1(aValue.typeName()) + u' ' + DbValues::ToString(aValue);
}

// The two catalogues, the values of the user (and a value of another user), and the function that
// answers them; elcfg01f also lists a deleted row of the variable only elcfg00f holds.
class ConfigTest : public ProxyTest
{
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        // A skipped run has no server to fill, so nothing else is built.
        if (IsSkipped())
            return;
        QStringList current, older, values;
        for (const TVariable& v : Variables()) {
            // For cfg_amount this gives 'cfg_amount','N',5,2,null.
            const QString row =
                QStringLiteral("'%1','%2',%3,%4,null").arg(v.name, v.type).arg(v.length).arg(v.decimals);
            // kNowhere variables go into neither catalogue, so both catalogue queries come back
            // empty.
            if (v.listed != kNowhere)
                (v.listed == kCurrent ? current : older) << row;
            // Only non-null values get a row. For the others fn_Cfg finds no row and answers null.
            if (!v.value.isNull())
                values << QStringLiteral("'%1','%2','%3'").arg(kUser, v.name, v.value.toString());
        }
        // A deleted row for cfg_olddate listed as type C. The annullato filter must hide it so
        // that elcfg00f's type D applies.
        current << "'cfg_olddate','C',8,0,'S'";
        // A value of another user for cfg_unset. fn_Cfg filters on cvusr, so luigi must still read
        // it as unset.
        values << "'mario','cfg_unset','other user'";
        fServer.Table("elcfg01f", kCatalogueColumns, current);
        fServer.Table("elcfg00f", kCatalogueColumns, older);
        fServer.Table("cfgval00f", "cvusr varchar(30), cvvar varchar(30), cvval varchar(200) null", values);
        // The second argument is never used. The function answers the one cvval matching the user
        // and variable, or null when no row matches.
        fServer.Function("dbo.fn_Cfg", "(@user varchar(30), @unused varchar(30), @var varchar(30)) "
                                       "returns varchar(200) as begin "
                                       "return (select cvval from cfgval00f where cvusr=@user and cvvar=@var) end");
        // Connects once the tables and function are declared, then names the user whose values
        // fn_Cfg is asked for.
        ConnectProxy();
        fProxy.SetUser(kUser);
    }

    // The statements that read the variable aName, which the user's value aValue answers.
    void ExpectRead(const QString& aName, const QVariant& aValue)
    {
        // Order matters. elcfg01f is asked first, and elcfg00f only when the variable is not
        // current. The value query follows only when a catalogue lists the variable, so
        // cfg_nothere ends after two empty catalogue answers.
        const TVariable& v = Variable(aName);
        const QStringList columns{"ecvar", "ectip", "eclen", "ecnde", "annullato"};
        // The scripted catalogue row repeats the type and width from Variables(); on the real
        // server the tables give the same answer.
        const TScriptedRows listed{columns, {{aName, v.type, v.length, v.decimals, QVariant()}}};
        const TScriptedRows none{columns, {}};
        fServer.Expect(CatalogueQuery("elcfg01f", aName), v.listed == kCurrent ? listed : none);
        if (v.listed != kCurrent)
            fServer.Expect(CatalogueQuery("elcfg00f", aName), v.listed == kOlder ? listed : none);
        if (v.listed != kNowhere)
            fServer.Expect(QStringLiteral("select dbo.fn_Cfg('luigi','','%1') as Value").arg(aName),
                           {{"Value"}, {{aValue}}});
    }
    void ExpectRead(const QString& aName) { ExpectRead(aName, Variable(aName).value); }

    // Runs only on the real server. aValueLiteral is raw SQL, so text needs its quotes ("'N'") and
    // null is written bare.
    void SetValue(const QString& aName, const QString& aValueLiteral)
    {
        fServer.Setup(QStringLiteral("update cfgval00f set cvval=%1 where cvusr='luigi' and cvvar='%2'")
                          .arg(aValueLiteral, aName));
    }
};

}

// Spellings that differ only in case share one cache entry. A non-forced second read sends
// nothing, while a forced read (true) goes back to the server.
TEST_P(ConfigTest, OneEntryServesEverySpellingOfAName)
{
    ExpectRead("cfg_modconcas");
    EXPECT_EQ(fProxy.GetConfiVar("Cfg_ModConCas", false), QVariant("S"));
    EXPECT_EQ(fProxy.GetConfiVar("cfg_modconcas", false), QVariant("S"));   // from the entry, no statement

    // The stored value changes before a forced read, so the read must really reach the server to
    // see 'N'.
    SetValue("cfg_modconcas", "'N'");
    ExpectRead("cfg_modconcas", "N");
    EXPECT_EQ(fProxy.GetConfiVar("CFG_MODCONCAS", true), QVariant("N"));

    // A value gone for the user leaves the one read before.
    SetValue("cfg_modconcas", "null");
    ExpectRead("cfg_modconcas", QVariant());
    EXPECT_EQ(fProxy.GetConfiVar("cfg_modconcas", true), QVariant("N"));
}

// The deleted elcfg01f row is filtered out, so elcfg00f's type D turns "20240131" into a date.
// Shown compares the value together with its type.
TEST_P(ConfigTest, AVariableListedOnlyInTheOlderCatalogueIsReadFromIt)
{
    ExpectRead("cfg_olddate");
    EXPECT_EQ(Shown(fProxy.GetConfiVar("Cfg_OldDate", false)),
              Shown(QVariant::fromValue(TDateTime::EncodeDate(2024, 1, 31))));
}

// A variable in neither catalogue raises an error naming both. The failure leaves an empty string
// cached: a plain read returns it without any statement, while a forced read asks both catalogues
// again and fails again.
TEST_P(ConfigTest, AVariableInNeitherCatalogueFailsAndStaysCachedEmpty)
{
    const char* const kError = "cfg_nothere not found in ELCFG01F nor in ELCFG00F.";
    ExpectRead("cfg_nothere");
    EXPECT_EQ(ErrorOf([&] { fProxy.GetConfiVar("Cfg_NotHere", false); }), kError);
    EXPECT_EQ(fProxy.GetConfiVar("cfg_nothere", false), QVariant(QString()));
    ExpectRead("cfg_nothere");
    EXPECT_EQ(ErrorOf([&] { fProxy.GetConfiVar("cfg_nothere", true); }), kError);
}

// Each read converts the stored text by the catalogue's type and decimals. cfg_wide "0001250" with
// 2 decimals gives 12.50, and "-12" with 0 decimals gives Currency -12. The error for "04a50"
// shows the point placed before the last two digits before parsing. "2024Jan1" fails on the month
// characters "Ja". A null value reads as an empty QString.
TEST_P(ConfigTest, ValuesAreReadByTheTypeAndWidthOfTheCatalogue)
{
    struct Case
    {
        const char* name;
        QVariant value;
        const char* error;
    };
    const Case cases[] = {
        {"cfg_amount", QVariant::fromValue(Currency::Parse(u"42.50")), nullptr},
        {"cfg_wide", QVariant::fromValue(Currency::Parse(u"12.50")), nullptr},
        {"cfg_count", QVariant::fromValue(Currency(-12)), nullptr},
        {"cfg_since", QVariant::fromValue(TDateTime::EncodeDate(1999, 12, 31)), nullptr},
        {"cfg_unset", QString(), nullptr},
        {"cfg_badamount", {}, "'04a.50' is not a valid floating point value"},
        {"cfg_baddate", {}, "Invalid argument to date encode"},
        {"cfg_textdate", {}, "'Ja' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        ExpectRead(c.name);
        if (c.error) {
            EXPECT_EQ(ErrorOf([&] { fProxy.GetConfiVar(c.name, false); }), c.error) << c.name;
        } else {
            EXPECT_EQ(Shown(fProxy.GetConfiVar(c.name, false)), Shown(c.value)) << c.name;
        }
    }
}

// cfg_smtppw comes back deciphered and decoded from Cp1252. cfg_smtppt has no value for the user
// and yields "25", until a row is inserted and a forced read returns "587".
TEST_P(ConfigTest, TheMailPasswordIsDecipheredAndThePortDefaults)
{
    ExpectRead("cfg_smtppw");
    EXPECT_EQ(fProxy.GetConfiVar("Cfg_SmtpPw", false), QVariant(Cp1252::Decode(kMailPassword)));
    ExpectRead("cfg_smtppt");
    EXPECT_EQ(fProxy.GetConfiVar("Cfg_SmtpPt", false), QVariant("25"));

    // Adds the missing row on the real server; for the scripted run, ExpectRead answers "587"
    // directly.
    fServer.Setup("insert cfgval00f values ('luigi','cfg_smtppt','587')");
    ExpectRead("cfg_smtppt", "587");
    EXPECT_EQ(fProxy.GetConfiVar("cfg_smtppt", true), QVariant("587"));
}

// Only one read is scripted, so all three lookups must come from it. The value is split at ';'
// into name=value pairs, names match ignoring case, and an absent name gives "".
TEST_P(ConfigTest, AdditionalParametersComeFromOneVariableReadOnce)
{
    ExpectRead("cfg_paraddgpcsh");
    EXPECT_EQ(fProxy.GetAdditionalParams(), (QStringList{"PRINTER=A1", "Mode=2"}));
    EXPECT_EQ(fProxy.GetAdditionalParam("mode"), "2");
    EXPECT_EQ(fProxy.GetAdditionalParam("Printer"), "A1");
    EXPECT_EQ(fProxy.GetAdditionalParam("Port"), "");
}

RUN_ON_BOTH_SERVERS(ConfigTest);

// Lengths are three digits per enciphered byte, in whole 8-byte blocks. "" gives 0 digits, and
// "abc" and "1234567" give one block (24 digits). Eight bytes give two blocks (48 digits), so a
// full block still grows by one. All 256 bytes give 264 bytes, which is 792 digits.
TEST(ConfigCipher, WritesThreeDigitsPerEncipheredByteAndReadsThemBack)
{
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += char(b);
    struct Case
    {
        QByteArray text;
        int digits;
    };
    const Case cases[] = {{"", 0}, {"abc", 24}, {"1234567", 24}, {"12345678", 48}, {everyByte, 3 * 264}};
    for (const Case& c : cases) {
        const QByteArray digits = tTK_MercaltoProxy::CiphersText(c.text);
        EXPECT_EQ(digits.size(), c.digits) << c.text.toStdString();
        EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; }));
        // Every digit string must decipher back to the exact input, including the zero and high
        // bytes of everyByte.
        EXPECT_EQ(tTK_MercaltoProxy::DeCiphersText(digits), c.text);
    }
    // Digits past the last group of three are ignored.
    EXPECT_EQ(tTK_MercaltoProxy::DeCiphersText(tTK_MercaltoProxy::CiphersText("abc") + "12"), "abc");
}

// Pins the digits for one fixed input, so any change to the key or the padding fails this test.
TEST(ConfigCipher, KeepsTheKeyOfTheValuesAlreadyStored)
{
    // Passwords enciphered by the installed programs must keep deciphering.
    EXPECT_EQ(tTK_MercaltoProxy::CiphersText("secret"), "108254108006169018232094");
}

// Each group of three digits must be a decimal number from 0 to 255. Twenty-one digits make seven
// groups and fail the 8-byte length rule. A bad group ('0a1' or '256') names itself in the error.
TEST(ConfigCipher, DamagedDigitsRaiseTheirError)
{
    const QByteArray valid = tTK_MercaltoProxy::CiphersText("secret");
    struct Case
    {
        QByteArray digits;
        const char* error;
    };
    const Case cases[] = {
        {"12", "Ciphertext is not a multiple of 8 bytes."},
        {valid.left(21), "Ciphertext is not a multiple of 8 bytes."},
        {"0a1" + valid.mid(3), "'0a1' is not a valid integer value"},
        {valid.left(21) + "256", "'256' is not a valid byte value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { tTK_MercaltoProxy::DeCiphersText(c.digits); }), c.error) << c.digits.toStdString();
}
