// The export window, offscreen.
#include "Exception.h"
#include "RegistryFixture.h"
#include "TestSupport.h"
#include "uSAFTPT01.h"
#include "uSAFTPT_Period.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {
// Builds a one-line cash sale whose line amount, total and payment are all 1.23. The line and its
// tax row carry the same code "2300", so the stored document agrees with itself for the export.
tReceiptDoc Sale()
{
    tReceiptDoc doc;
    doc.Total = "1.23";
    doc.Lines = SaleLine("P1", "Pão", "1", "1.23", "2300");
    doc.Taxes = TaxLine("2300", "IVA", "23");
    doc.Payments = PaymentLine("cash", "1.23");
    return doc;
}

// Keeps only the texts of Error messages, in the order the presenter recorded them, so a test can
// compare the exact errors and ignore messages of other kinds.
std::vector<QString> ErrorsShown(const TRecordingPresenter& aShown)
{
    std::vector<QString> texts;
    for (const auto& [kind, text] : aShown.Messages())
        if (kind == TMessagePresenter::Kind::Error)
            texts.push_back(text);
    return texts;
}
}

// Each case resolves either to its period, written as yyyyMMdd-yyyyMMdd, or to the first problem
// found. The checks run year, then starting month, then ending month, then their order, so a bad
// year hides bad months. February ends on the 29th in 2024 but on the 28th in 2023.
TEST(Period, PagesGiveTheirPeriodOrTheFirstProblem)
{
    struct Case
    {
        tkPeriodPage page;
        const char* year;
        const char* from;
        const char* to;
        const char* result;
    };
    const Case cases[] = {
        {tkPeriodPage::ByYear, "2023", "", "", "20230101-20231231"},
        {tkPeriodPage::ByYear, "", "", "", "Please enter a valid year"},
        {tkPeriodPage::ByMonth, "2024", "2", "2", "20240201-20240229"},
        {tkPeriodPage::ByMonth, "2023", "2", "2", "20230201-20230228"},
        {tkPeriodPage::ByMonth, "x", "1", "2", "Please enter a valid year"},
        {tkPeriodPage::ByMonth, "2024", "", "2", "Please enter a valid starting month"},
        {tkPeriodPage::ByMonth, "2024", "1", "13", "Please enter a valid ending month"},
        {tkPeriodPage::ByMonth, "2024", "5", "3", "\"From Date\" cannot be greater than \"To Date\""},
    };
    for (const Case& c : cases) {
        tkPeriodInput input;
        input.Page = c.page;
        input.Year = c.year;
        input.FromMonth = c.from;
        input.ToMonth = c.to;
        TDateTime start, end;
        QString problem = ResolvePeriod(input, start, end);
        // An empty problem means the period resolved, so only then are the dates formatted;
        // otherwise the problem text itself is compared.
        QString result = problem.isEmpty() ? start.Format("yyyyMMdd") + "-" + end.Format("yyyyMMdd") : problem;
        EXPECT_EQ(result, c.result) << c.year << " " << c.from << " " << c.to;
    }
    // The proposed name joins the store code and both dates: store "001" with 2022-01-01 to
    // 2022-03-31 gives SAFT-PT_001_20220101_20220331.xml.
    EXPECT_EQ(ProposedFileName("001", TDateTime::EncodeDate(2022, 1, 1), TDateTime::EncodeDate(2022, 3, 31)),
              "SAFT-PT_001_20220101_20220331.xml");
}

// With the fixture's single store, 001 Baixa, the store list holds it as "code - name" and is
// disabled because there is nothing to choose. No year is preselected, and the custom range page
// starts on today.
TEST(ExportWindow, OneStoreIsSelectedAndFixed)
{
    TRegistryFixture registry;
    TForm1 form;
    ASSERT_TRUE(form.Started());
    EXPECT_EQ(form.cbStore->count(), 1);
    EXPECT_EQ(form.cbStore->currentText(), "001 - Baixa");
    EXPECT_FALSE(form.cbStore->isEnabled());
    EXPECT_TRUE(form.btProcess->isEnabled());
    EXPECT_TRUE(form.btProcess->isDefault());
    EXPECT_EQ(form.pcPeriod->currentWidget(), form.tsCustomRange);
    const int year = QDate::currentDate().year();
    // Both year lists hold twelve years ending with the current one: item 0 is the current year
    // minus 11 and item 11 is the current year.
    ASSERT_EQ(form.cbYear1->count(), 12);
    EXPECT_EQ(form.cbYear1->itemText(0), QString::number(year - 11));
    EXPECT_EQ(form.cbYear2->itemText(11), QString::number(year));
    EXPECT_EQ(form.cbYear1->currentIndex(), -1);
    EXPECT_EQ(form.edFromDate->date(), QDate::currentDate());
}

TEST(ExportWindow, NoStoreDisablesProcessAndSeveralAreLeftToChoose)
{
    TRegistryFixture registry;
    // With every store deleted, the form in the inner block has none and Process is disabled. The
    // block destroys that form before stores are added back.
    registry.Execute("delete from BranchRecord");
    {
        TForm1 form;
        EXPECT_FALSE(form.btProcess->isEnabled());
    }
    // 002 is added before 001, yet 001 is the first item, so the list does not follow the order of
    // adding.
    for (const char* store : {"002 Porto", "001 Baixa"}) {
        tkRegistryBranch branch;
        // "002 Porto" gives Id and Code "002" and, skipping the space, Name "Porto".
        branch.Id = branch.Code = QString::fromLatin1(store).left(3);
        branch.Name = QString::fromLatin1(store).mid(4);
        registry.Writer().AddBranch(branch);
    }
    TForm1 form;
    ASSERT_EQ(form.cbStore->count(), 2);
    EXPECT_EQ(form.cbStore->itemText(0), "001 - Baixa");
    EXPECT_TRUE(form.cbStore->isEnabled());
    TRecordingPresenter shown;
    // With several stores none is preselected, so validation fails with exactly one error.
    EXPECT_FALSE(form.ValidateParameters());
    EXPECT_EQ(ErrorsShown(shown), std::vector<QString>{"You must select a store"});
}

TEST(ExportWindow, ValidationChoosesThePeriodOfTheActivePage)
{
    TRegistryFixture registry;
    TForm1 form;
    TRecordingPresenter shown;
    form.pcPeriod->setCurrentWidget(form.tsByMonth);
    form.cbYear2->setCurrentText(QString::number(QDate::currentDate().year()));
    // Month lists are zero-based: index 4 is May and index 2 is March, so from is after to and the
    // first validation fails.
    form.cbFromMonth->setCurrentIndex(4);
    form.cbToMonth->setCurrentIndex(2);
    EXPECT_FALSE(form.ValidateParameters());
    form.cbToMonth->setCurrentIndex(11);
    // Index 11 is December, so the period runs from May 1 to December 31 of the current year.
    EXPECT_TRUE(form.ValidateParameters());
    EXPECT_EQ(form.StartDate().Date(), QDate(QDate::currentDate().year(), 5, 1));
    EXPECT_EQ(form.EndDate().Date(), QDate(QDate::currentDate().year(), 12, 31));
    // Only the active page is read. The year page's own list has no selection, so the year chosen
    // on the month page does not help and the year error is shown.
    form.pcPeriod->setCurrentWidget(form.tsByYear);
    EXPECT_FALSE(form.ValidateParameters());
    form.pcPeriod->setCurrentWidget(form.tsCustomRange);
    form.edFromDate->setDate(QDate(2024, 3, 2));
    form.edToDate->setDate(QDate(2024, 3, 1));
    EXPECT_FALSE(form.ValidateParameters());
    // The three failures are listed in order; the successful validation added no error.
    EXPECT_EQ(ErrorsShown(shown),
              (std::vector<QString>{"\"From Date\" cannot be greater than \"To Date\"", "Please enter a valid year",
                                    "\"From Date\" cannot be greater than \"To Date\""}));
}

TEST(ExportWindow, ProcessShowsTheDocumentAndSavesItWhereTheUserSays)
{
    TRegistryFixture registry;
    TRegistryFixture::tStored stored;
    stored.Xml = Sale().Xml();
    stored.ReceiptNumber = "FR 2024A/1";
    // The receipt falls in March 2024, the period the month page selects below.
    stored.DateTime = TDateTime::EncodeDateTime(2024, 3, 15, 10, 0, 0, 0);
    registry.AddReceipt(stored);
    TForm1 form;
    QString proposed;
    // Stands in for the save dialog: it records the proposed name and answers with a path in the
    // fixture's folder, so no window is shown.
    form.AskSaveFileName = [&](const QString& aProposed) {
        proposed = aProposed;
        return registry.Path("chosen.xml");
    };
    form.pcPeriod->setCurrentWidget(form.tsByMonth);
    form.cbYear2->addItem("2024");   // the sample is older than the year list may reach
    form.cbYear2->setCurrentText("2024");
    form.cbFromMonth->setCurrentText("3");
    form.cbToMonth->setCurrentText("3");
    form.btProcessClick();
    EXPECT_EQ(proposed, "SAFT-PT_001_20240301_20240331.xml");
    const QString shown = form.meLog->toPlainText();
    EXPECT_TRUE(shown.startsWith("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"));
    EXPECT_TRUE(shown.contains("<InvoiceNo>FR 2024A/1</InvoiceNo>"));
    const QByteArray saved = ReadFileBytes(registry.Path("chosen.xml"));
    // The saved file uses CRLF line ends and indents nested elements.
    EXPECT_TRUE(saved.contains("\r\n        <ATCUD>ABCD1234-1</ATCUD>\r\n"));
    // ã is written as the single byte 0xE3, as windows-1252 encodes it, not as its two UTF-8
    // bytes.
    EXPECT_TRUE(saved.contains("<ProductDescription>P\xE3o</ProductDescription>"));
    EXPECT_TRUE(saved.endsWith("</AuditFile>\r\n"));
    EXPECT_EQ(form.lvProgress->item(0)->text(), "Process is Starting...");
    EXPECT_EQ(form.lvProgress->item(form.lvProgress->count() - 1)->text(), "Process Complete");
    // No two consecutive progress entries are equal, the same rule the repeated-message test
    // checks directly.
    for (int i = 1; i < form.lvProgress->count(); ++i)
        EXPECT_NE(form.lvProgress->item(i)->text(), form.lvProgress->item(i - 1)->text());

    // Declining the dialog writes nothing.
    form.AskSaveFileName = [](const QString&) { return QString(); };
    // The file is removed first, so its absence afterwards shows the declined run wrote nothing.
    QFile::remove(registry.Path("chosen.xml"));
    form.btProcessClick();
    EXPECT_FALSE(QFile::exists(registry.Path("chosen.xml")));
}

TEST(ExportWindow, AProgressMessageRepeatedIsListedOnce)
{
    TRegistryFixture registry;
    TForm1 form;
    // The same message twice is listed once, and an empty message adds no entry, so three calls
    // leave one item.
    form.UpdateProgress(pp_Loading, 10, "Loading Receipts");
    form.UpdateProgress(pp_Loading, 20, "Loading Receipts");
    form.UpdateProgress(pp_Processing, 30, "");
    EXPECT_EQ(form.lvProgress->count(), 1);
}

TEST(ExportWindow, AFailedConnectionSaysWhyAndTheWindowDoesNotStart)
{
    TRegistryFixture registry;
    // The ini file in the fixture's folder points the connection at a database file that does not
    // exist, so connecting fails while the form is built.
    QFile ini(registry.Path("auditexport.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("DataSource=sqlite\r\nDBName=missing.db\r\n");
    ini.close();
    TRecordingPresenter shown;
    TForm1 form;
    EXPECT_FALSE(form.Started());
    ASSERT_EQ(ErrorsShown(shown).size(), 1u);
    const QString message = ErrorsShown(shown)[0];
    // The message opens with a fixed line ended by CRLF and goes on with the connection's error,
    // which names the database.
    EXPECT_TRUE(message.startsWith("Unable to Init Controller\r\n")) << message.toStdString();
    EXPECT_TRUE(message.contains("missing.db")) << message.toStdString();
}

TEST(ExportWindow, UnreadableStoresAreShownAndTheWindowDoesNotStart)
{
    // Before, the error escaped the window's construction and the program aborted without a word.
    TRegistryFixture registry;
    // With the table gone, reading the stores fails during construction. The form reports this as
    // one error naming the table, and Started is false.
    registry.Execute("drop table BranchRecord");
    TRecordingPresenter shown;
    TForm1 form;
    EXPECT_FALSE(form.Started());
    ASSERT_EQ(ErrorsShown(shown).size(), 1u);
    EXPECT_TRUE(ErrorsShown(shown)[0].contains("BranchRecord")) << ErrorsShown(shown)[0].toStdString();
}

TEST(ExportWindow, TheSaveDialogProposesTheNameAndAddsTheExtension)
{
    // NewSaveDialog is static and takes the parent, here none, and the proposed name.
    // selectedFiles gives a full path, so only its end is compared.
    auto dialog = TForm1::NewSaveDialog(nullptr, "SAFT-PT_001_20240101_20241231.xml");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), "xml");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"SAFT-PT files (*.xml)"});
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith("/SAFT-PT_001_20240101_20241231.xml"));
}
