// A store's code changed and a series created in the setup window reach the export.
#include "RegistryAdminSupport.h"
#include "uSAFTPT_Controller.h"
#include "uSampleRegistry.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The window changes store 003's code to 103 and adds a series, and the export controller, run
// after the window is gone, must find both in the registry.
TEST(RegistryAdminExport, ANewStoreCodeAndSeriesReachTheAuditFile)
{
    QTemporaryDir dir;
    tkSampleRegistryOptions options;
    options.FileName = dir.filePath(QStringLiteral("registry.db"));
    options.ReceiptCount = 200;
    MakeSampleRegistry(options);
    // The setup window opens registry.db in the current directory, so the directory is switched to
    // the temporary one that holds the sample registry.
    TCurrentDirScope here(dir.path());

    QString seriesId;
    {
        // The window is scoped to this block, so its form is destroyed before the controller reads
        // the database. seriesId is declared outside the block so it outlives the window.
        TSetupWindowScope window;
        window.Form().btnBranchesClick();
        window.SelectRow(QStringLiteral("Branch_Code"), QStringLiteral("003"));
        ASSERT_TRUE(window.Type(QStringLiteral("Branch_Code"), QStringLiteral("103")));
        window.Form().btnSeriesClick();   // posts the store first
        // An empty LastError means posting the store code 103 showed no error before the series
        // view is used.
        ASSERT_EQ(window.LastError(), QString());
        QTest::keyClick(&window.Grid(), Qt::Key_Insert);
        ASSERT_TRUE(window.Type(QStringLiteral("Serie_Code"), QStringLiteral("fr2025c")));
        ASSERT_TRUE(window.Type(QStringLiteral("Serie_Validation_Code"), QStringLiteral("zzzzzzzz9")));
        window.Form().close();   // posts the new series
        ASSERT_EQ(window.LastError(), QString());
        // The code was typed as "fr2025c" but is looked up as "FR2025C", because typed letters are
        // stored in capitals.
        window.SelectRow(QStringLiteral("Serie_Code"), QStringLiteral("FR2025C"));
        seriesId = window.Form().quSeries.FieldByName(QStringLiteral("Id")).AsString();
        EXPECT_EQ(window.Stored(QStringLiteral("Series"), seriesId, QStringLiteral("Serie_Closed")), "0");
    }
    // The Id is a braced GUID. That is 38 characters: the braces around 36 hex digits and hyphens.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\{[0-9A-Fa-f-]{36}\}$)")).match(seriesId).hasMatch());

    kSAFTPTController controller;
    auto branches = controller.LoadBranches();
    QStringList codes;
    kBranch* renamed = nullptr;
    // Codes are collected in the order LoadBranches returns them, and the branch that now reads
    // 103 is kept for the export.
    for (int i = 0; i < branches->Count(); ++i) {
        codes << branches->Items(i)->Code();
        if (codes.back() == u"103")
            renamed = branches->Items(i);
    }
    EXPECT_EQ(codes, QStringList({"001", "002", "103"}));
    // This assert stops the test before Process could receive a null branch.
    ASSERT_TRUE(renamed);
    ASSERT_TRUE(controller.Process(renamed, options.FirstDay, options.LastDay));
    // The file name is made from the branch code and the year.
    const QString fileName = dir.filePath(QStringLiteral("SAFT-PT_103_2024.xml"));
    ASSERT_TRUE(controller.SaveToFile(fileName));
    ExpectValidAuditFile(fileName);
}

}
