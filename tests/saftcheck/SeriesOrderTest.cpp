// A series is checked in number order, whatever order the file lists it in.
#include "FileSystemSupport.h"
#include "uSAFTCheck_Findings.h"
#include "uSAFTCheck_Series.h"

#include "Exception.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {
// More documents than a series holds back in memory, several times over.
const qint64 kCount = 3 * qint64(kSeriesChecks::kMaxHeldBack) + 7;

// The dates rise with the numbers: a document checked out of number order is reported as going back.
void AddDocument(kSeriesChecks& aSeries, qint64 aNumber, qint64 aLine)
{
    // SourceLine is the position in the listing, counted from 1. Dates move forward by one day per
    // hundred numbers: 1 to 99 fall on 2024-01-01 and 100 to 199 on 2024-01-02. So in number order
    // a date never goes back.
    tkCheckedInvoice invoice;
    invoice.SourceLine = aLine;
    invoice.InvoiceNo = QStringLiteral("FR A/%1").arg(aNumber);
    invoice.InvoiceDate = QDate(2024, 1, 1).addDays(aNumber / 100).toString(Qt::ISODate);
    invoice.SourceBilling = QStringLiteral("P");
    aSeries.Add(invoice);
}

// The findings on the documents listed in that order, without their lines.
QStringList Findings(const std::vector<qint64>& aListed)
{
    // Findings are gathered only after Finish, which is what checks the documents still held back.
    kFindings findings;
    kSeriesChecks series(findings, nullptr);
    for (size_t i = 0; i < aListed.size(); ++i)
        AddDocument(series, aListed[i], qint64(i) + 1);
    series.Finish();
    QStringList lines;
    findings.WriteReport(
        [&](const QByteArray& aLine) {
            // The line numbers are stripped, so the same document gives the same finding wherever
            // it is listed; trimmed drops the line end.
            lines << QString::fromUtf8(aLine).trimmed().remove(QRegularExpression(QStringLiteral(", line \\d+")));
            return true;
        },
        QStringLiteral("audit.xml"), qint64(aListed.size()));
    // The first line written is the summary, which counts aListed.size() documents.
    lines.removeFirst();   // the summary
    return lines;
}

std::vector<qint64> Ascending()
{
    // Numbers run from 1 to kCount, with no gaps.
    std::vector<qint64> numbers(kCount);
    std::iota(numbers.begin(), numbers.end(), 1);
    return numbers;
}

std::vector<qint64> Reversed()
{
    std::vector<qint64> numbers = Ascending();
    std::reverse(numbers.begin(), numbers.end());
    return numbers;
}

std::vector<qint64> Without(std::vector<qint64> aNumbers, qint64 aNumber)
{
    // The number must be in the list.
    aNumbers.erase(std::find(aNumbers.begin(), aNumbers.end(), aNumber));
    return aNumbers;
}

std::vector<qint64> With(std::vector<qint64> aNumbers, qint64 aNumber)
{
    aNumbers.push_back(aNumber);
    return aNumbers;
}
}

TEST(SeriesOrder, ASeriesIsCheckedInNumberOrderWhateverOrderItIsListedIn)
{
    // All the odd numbers come first, then all the even ones, so each even number is listed about
    // kCount/2 places after its place in the series.
    std::vector<qint64> oddThenEven;
    for (const qint64 first : {1, 2})
        for (qint64 n = first; n <= kCount; n += 2)
            oddThenEven.push_back(n);
    std::vector<qint64> pairsSwapped = Ascending();
    // Neighbours are swapped in pairs: 2, 1, 4, 3 and so on. When kCount is odd, the last number
    // keeps its place.
    for (size_t i = 0; i + 1 < pairsSwapped.size(); i += 2)
        std::swap(pairsSwapped[i], pairsSwapped[i + 1]);
    struct Case
    {
        const char* order;
        std::vector<qint64> listed;
        QStringList findings;
    };
    const std::vector<Case> cases{
        {"in order", Ascending(), {}},
        {"pairs swapped", pairsSwapped, {}},
        {"reversed", Reversed(), {}},
        {"odd numbers, then even ones", oddThenEven, {}},
        {"in order, one missing", Without(Ascending(), 5), {"error, FR A/6: gap in the series: FR A/5 is missing"}},
        {"in order, from past the first number", Without(Without(Ascending(), 1), 2), {}},
        // Held back past what memory holds, a series listed in number order has a gap, or starts there.
        {"in order, the first two listed last",
         With(With(Without(Without(Ascending(), 1), 2), 1), 2),
         {"error, FR A/1: listed too far from its place in the series to be checked",
          "error, FR A/2: listed too far from its place in the series to be checked"}},
        {"reversed, one missing",
         Without(Reversed(), 1000),
         {"error, FR A/1001: gap in the series: FR A/1000 is missing"}},
        {"reversed, the first three missing",
         Without(Without(Without(Reversed(), 1), 2), 3),
         {}},   // a file may begin a series past its first number
        {"reversed, one listed again far from the first time",
         With(Reversed(), 5000),
         {"error, FR A/5000: the number appears more than once in the series"}},
    };
    for (const Case& c : cases) {
        const QStringList found = Findings(c.listed);
        EXPECT_EQ(found.size(), c.findings.size()) << c.order;
        // The counts must match in full, but only the first three findings are compared as text.
        EXPECT_EQ(found.mid(0, 3).join(u'\n'), c.findings.join(u'\n')) << c.order;
    }
}

TEST(SeriesOrder, DocumentsThatTemporarySpaceCannotHoldEndTheCheck)
{
    kFindings findings;
    kSeriesChecks series(findings, nullptr);
    // When the listing is reversed, every document waits for all the lower numbers after it. Under
    // a file size limit of 1024, the temporary space that takes the overflow past kMaxHeldBack
    // runs out, and an Exception ends the check instead of a finding.
    const std::vector<qint64> listed = Reversed();
    const TFileSizeLimit limit(1024);
    try {
        for (size_t i = 0; i < listed.size(); ++i)
            AddDocument(series, listed[i], qint64(i) + 1);
        series.Finish();
        // Reached only if neither Add nor Finish threw.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().endsWith("cannot hold the documents listed out of their series' order (File too "
                                         "large)"))
            << e.Message().toStdString();
    }
}
