/*
 * Builds a sample back office in a temporary folder and points SAFT_WINDOWS_DIR at that folder. It
 * then starts a tTK_MercaltoProxy on it the same way docregister does, and checks what the proxy
 * reads. SetUp makes a fresh database for every test, so the number counters start at 1 and the
 * program lock is free. TearDown removes the variable so that later suites do not look in a
 * deleted folder. The last test checks the generator's refusal to overwrite a file and the error
 * text of its command-line parser.
 */
#include "Exception.h"
#include "TestSupport.h"
#include "uSampleBackOffice.h"
#include "uTK_Base.h"
#include "uTK_Mercalto.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A sample back office with two faulty documents, and mer.ini beside it in the folder that stands
// for the Windows directory.
class SampleBackOfficeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stop before the environment variable or any file is touched if the temporary folder
        // could not be made.
        ASSERT_TRUE(fDir.isValid());
        // The variable is set for the whole test, because each test starts its proxies later,
        // inside the test body.
        qputenv("SAFT_WINDOWS_DIR", QFile::encodeName(fDir.path()));
        fOptions.FileName = fDir.filePath(QStringLiteral("bo.db"));
        fOptions.RegistryFileName = QStringLiteral("shop-registry.db");
        fOptions.Faulty = 2;
        fSummary = MakeSampleBackOffice(fOptions);
    }
    void TearDown() override { qunsetenv("SAFT_WINDOWS_DIR"); }

    // A proxy started the way docregister starts it.
    std::unique_ptr<tTK_MercaltoProxy> StartProxy(bool aSingleInstance)
    {
        // Runs Init with an empty argument list, so the test runner's own arguments do not reach
        // the proxy.
        TCommandLineScope args({});
        auto proxy = std::make_unique<tTK_MercaltoProxy>();
        // This is EXPECT rather than ASSERT, so the proxy is still returned when Init fails; the
        // connection error is printed with the failure.
        EXPECT_TRUE(proxy->Init(aSingleInstance)) << proxy->ConnectionError().toStdString();
        return proxy;
    }

    // Consumes the dataset from its current row to Eof and gives one string per row, with the
    // named fields joined by '|'. For example, TdDoc FRM, TDRFE TD01 and DocType M give
    // "FRM|TD01|M".
    static QStringList Column(tTK_MercaltoDataset& aDataset, const QStringList& aFields)
    {
        QStringList rows;
        for (; !aDataset.Eof(); aDataset.Next()) {
            QStringList values;
            for (const QString& f : aFields)
                values << aDataset.FieldByName(f).AsString();
            rows << values.join(u'|');
        }
        return rows;
    }

    QTemporaryDir fDir;
    tkSampleBackOfficeOptions fOptions;
    tkSampleBackOfficeSummary fSummary;
    // The lock test reads the message that the refused second proxy leaves here.
    TRecordingPresenter fMessages;
};

}

TEST_F(SampleBackOfficeTest, TheSelectionListsTheWaitingDocumentsOfTheFourKinds)
{
    EXPECT_EQ(fSummary.Documents, 9);
    EXPECT_EQ(fSummary.Waiting, 6);
    auto proxy = StartProxy(false);
    // Keeps only the document types whose fn_RtvAnper value for 1001 is not empty, which should be
    // exactly the four kinds below.
    auto types =
        proxy->CreateDataset(QStringLiteral("select *,dbo.fn_RtvAnper('TBTDO00F',tddoc,1001,1) as DocType "
                                            "from tbtdo00f where dbo.fn_RtvAnper('TBTDO00F',tddoc,1001,1)<>''"));
    EXPECT_EQ(Column(*types, {QStringLiteral("TdDoc"), QStringLiteral("TDRFE"), QStringLiteral("DocType")}),
              (QStringList{"FRM|TD01|M", "NCM|TD04|M", "FRD|TD01|D", "NCD|TD04|D"}));

    // The Id joins dtneg, dttdo, dtpdo and dtndo, with the number padded to 7 digits, for example
    // 001-FRM-2024-0000001. Only documents with dtsta '00' that are not annulled are waiting.
    auto list = proxy->CreateDataset(
        QStringLiteral("select dtneg+'-'+dttdo+'-'+dtpdo+'-'+dbo.fn_MStr(dtndo,7,0,'N','') as Id,dtdat,daraf,dttot,"
                       "dtnrf, dasiv+daciv as VatCode, dtneg,dttdo,dtpdo,dtndo from dotes00f left join doana00f on "
                       "dtneg=daneg and dttdo=datdo and dtpdo=dapdo and dtndo=dando and "
                       "isnull(doana00f.annullato,'')<>'S' where dttdo in ('FRM','NCM','FRD','NCD') "
                       "and isnull(dotes00f.annullato,'')<>'S' and dtsta='00' order by dtdat"));
    EXPECT_EQ(list->RecordCount(), 6);
    // Only the first four rows, ordered by date, are compared.
    EXPECT_EQ(Column(*list, {QStringLiteral("Id"), QStringLiteral("dtnrf"), QStringLiteral("VatCode"),
                             QStringLiteral("dttot")})
                  .mid(0, 4),
              (QStringList{"001-FRM-2024-0000001|MAN2024/1|PT245368710|26.14",
                           "001-NCM-2024-0000001|NC MAN2024/1|PT508123453|6.49",
                           "001-FRD-2024-0000001|FR REC2024/1||48.98", "001-NCD-2024-0000001|NC REC2024/1||6.58"}));
}

TEST_F(SampleBackOfficeTest, ConfigurationNamesTheReferenceDriverAndItsRegistry)
{
    auto proxy = StartProxy(false);
    EXPECT_EQ(proxy->GetAdditionalParam(QStringLiteral("FP")), QStringLiteral("RefFiscalDriver"));
    EXPECT_EQ(proxy->GetAdditionalParam(QStringLiteral("FPRegistry")), QStringLiteral("shop-registry.db"));
    EXPECT_EQ(proxy->GetConfiVar(QStringLiteral("Cfg_ModConCas"), false).toString(), QStringLiteral("T"));
}

TEST_F(SampleBackOfficeTest, NumbersComeFromTheBackOfficesOwnCounters)
{
    auto proxy = StartProxy(false);
    // Each call moves a counter forward. The *GF and FT counters are separate, so FT still starts
    // at 1 after *GF has reached 2.
    EXPECT_EQ(proxy->AssignInternalNumber(), 1);
    EXPECT_EQ(proxy->AssignInternalNumber(), 2);
    EXPECT_EQ(proxy->AssignDocumentNumber(QStringLiteral("*GF")), 1);
    EXPECT_EQ(proxy->AssignDocumentNumber(QStringLiteral("*GF")), 2);
    EXPECT_EQ(proxy->AssignDocumentNumber(QStringLiteral("FT")), 1);
}

TEST_F(SampleBackOfficeTest, TheProgramLockKeepsASecondCopyOut)
{
    auto first = StartProxy(true);
    TCommandLineScope args({});
    tTK_MercaltoProxy second;
    // Refused because the first proxy still holds the single-instance lock.
    EXPECT_FALSE(second.Init(true));
    ASSERT_FALSE(fMessages.Messages().empty());
    EXPECT_TRUE(fMessages.Messages().back().second.contains(QString::fromUtf8("Programma già in uso")));
    first.reset();   // lets the lock go
    EXPECT_TRUE(second.Init(true));
}

TEST_F(SampleBackOfficeTest, ExistingFilesAreKeptAndBadOptionsNamed)
{
    // The file is read before the call so the test can show that the refused call left it byte for
    // byte unchanged.
    const QByteArray before = ReadFileBytes(fOptions.FileName);
    EXPECT_EQ(ErrorOf([&] { MakeSampleBackOffice(fOptions); }),
              fOptions.FileName + QStringLiteral(" exists already; --overwrite replaces it"));
    EXPECT_EQ(ReadFileBytes(fOptions.FileName), before);

    const struct
    {
        QStringList fArguments;
        const char* fError;
    } cases[] = {
        {{"--faulty", "x"}, "--faulty wants a whole number from 0 to 800, not \"x\""},
        {{"--faulty=-1"}, "--faulty wants a whole number from 0 to 800, not \"-1\""},
        {{"--registry", "a;b"}, "--registry wants a file name without \";\""},
        {{"--output"}, "--output wants a value"},
        {{"--overwrite=1"}, "--overwrite takes no value"},
        {{"--count", "3"}, "Unknown argument \"--count\""},
    };
    // Each bad command line must throw exactly its message; the arguments are printed with a
    // failure so the case can be found.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { ParseSampleBackOfficeCommandLine(c.fArguments); }), QString::fromUtf8(c.fError))
            << c.fArguments.join(u' ').toStdString();
    // A valid line mixing the short -o, the --faulty=3 form and two flags without values.
    const tkSampleBackOfficeCommand command =
        ParseSampleBackOfficeCommandLine({"-o", "x.db", "--faulty=3", "--overwrite", "--no-ini"});
    EXPECT_EQ(command.Options.FileName, QStringLiteral("x.db"));
    EXPECT_EQ(command.Options.Faulty, 3);
    EXPECT_TRUE(command.Options.Overwrite);
    EXPECT_FALSE(command.Options.WriteIniFile);
}
