// The export of the sample registry, with every kind of document it makes, passes every check, the
// signature chains included, with the public key the generator writes beside the registry.
#include "TestSupport.h"
#include "uSAFTCheck.h"
#include "uSAFTPT_Controller.h"
#include "uSampleRegistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

TEST(SampleExportCheck, EveryStoreOfTheSampleRegistryExportsAValidFile)
{
    QTemporaryDir dir;
    tkSampleRegistryOptions options;
    options.FileName = dir.filePath(QStringLiteral("registry.db"));
    options.ReceiptCount = 400;
    const tkSampleRegistrySummary summary = MakeSampleRegistry(options);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        kSAFTPTController controller;
        auto branches = controller.LoadBranches();
        for (int i = 0; i < branches->Count(); ++i) {
            ASSERT_TRUE(controller.Process(branches->Items(i), options.FirstDay, options.LastDay));
            const QString fileName = dir.filePath(QStringLiteral("audit%1.xml").arg(i));
            ASSERT_TRUE(controller.SaveToFile(fileName));
            QString report, err;
            QTextStream out(&report), errors(&err);
            EXPECT_EQ(RunSaftCheck({QStringLiteral("--saft"), fileName, QStringLiteral("--publicKey"),
                                    summary.PublicKeyFileName},
                                   out, errors),
                      sce_Valid);
            out.flush();
            EXPECT_TRUE(report.contains(QStringLiteral(" 0 errors, 0 warnings: valid"))) << report.toStdString();
        }
    }
    QDir::setCurrent(previous);
}
