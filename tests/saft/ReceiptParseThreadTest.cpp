// Stored documents parsed ahead of their conversion come back in the order they went in, each with its
// own error, whether parsed on a thread of their own or on the caller's.
#include "ExportFixture.h"
#include "TestSupport.h"
#include "uSAFTPT_ReceiptParseThread.h"

#include <gtest/gtest.h>

namespace {
enum tTextKind { tk_Sale, tk_Broken, tk_Unfit };

QByteArray Text(tTextKind aKind, int aIndex)
{
    tReceiptDoc doc = SimpleSale(QStringLiteral("1"));
    doc.InvoiceNumber = QStringLiteral("FR 2024A/%1").arg(aIndex);
    if (aKind == tk_Unfit)
        doc.Extra = QStringLiteral("<Remark>bell &#7;</Remark>");
    const QByteArray text = doc.Xml().toUtf8();
    return aKind == tk_Broken ? text.left(text.size() / 2) : text;
}

tTextKind KindOf(int aIndex)
{
    return aIndex % 11 == 3 ? tk_Broken : aIndex % 13 == 5 ? tk_Unfit : tk_Sale;
}

void ExpectParsed(tkReceiptParseThread& aThread, int aIndex)
{
    SCOPED_TRACE(aIndex);
    tkParsedReceipt parsed = aThread.Pop();
    if (KindOf(aIndex) == tk_Broken) {
        ASSERT_TRUE(parsed.Error);
        EXPECT_FALSE(parsed.Receipt);
        EXPECT_TRUE(ErrorOf([&] { std::rethrow_exception(parsed.Error); }).startsWith("Receipt XML not valid"));
        return;
    }
    ASSERT_FALSE(parsed.Error);
    ASSERT_TRUE(parsed.Receipt);
    EXPECT_EQ(parsed.Receipt->InvoiceNumber(), QStringLiteral("FR 2024A/%1").arg(aIndex));
    EXPECT_EQ(parsed.HoldsUnfitText, KindOf(aIndex) == tk_Unfit);
    aThread.Recycle(std::move(parsed.Receipt));
}
}

TEST(ReceiptParseThread, ReceiptsComeBackInOrderWithTheirOwnErrors)
{
    constexpr int kTexts = 300;
    for (bool ownThread : {true, false}) {
        SCOPED_TRACE(ownThread ? "own thread" : "caller's thread");
        std::vector<QByteArray> texts;
        for (int i = 0; i < kTexts; ++i)
            texts.push_back(Text(KindOf(i), i));
        tkReceiptParseThread thread(ownThread);
        // Taken in bursts of every size, so that the taker waits for some and finds others ready.
        int popped = 0;
        for (int i = 0; i < kTexts; ++i) {
            thread.Push(texts[size_t(i)]);
            for (int burst = i % 5 == 0 ? i % 37 : 0; burst > 0 && popped <= i; --burst)
                ExpectParsed(thread, popped++);
        }
        while (popped < kTexts)
            ExpectParsed(thread, popped++);
    }
}

TEST(ReceiptParseThread, TextsNeverTakenAreDroppedWithTheThread)
{
    std::vector<QByteArray> texts;
    for (int i = 0; i < 200; ++i)
        texts.push_back(Text(tk_Sale, i));
    tkReceiptParseThread thread(true);
    for (const QByteArray& text : texts)
        thread.Push(text);
    ExpectParsed(thread, 0);
}
