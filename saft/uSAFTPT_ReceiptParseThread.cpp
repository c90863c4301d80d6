#include "uSAFTPT_ReceiptParseThread.h"

#include "uSAFTPT_UnfitText.h"
#include "uTkReceipt_Parser.h"

#include <algorithm>

namespace {
// A waiting Pop wakes when this many receipts are ready, or all it handed in.
constexpr size_t kWakeBatch = 16;

tkParsedReceipt ParseReceipt(tkReceiptParser& aParser, const QByteArray& aUtf8)
{
    tkParsedReceipt parsed;
    try {
        const pugi::xml_document& xml = aParser.Parse(aUtf8);
        parsed.Receipt = std::make_unique<kReceipt>();
        parsed.Receipt->SetSupportSpecialChars(true);
        parsed.Receipt->Deserialize(xml);
        parsed.Receipt->CalcLinesNetAmount();
        parsed.HoldsUnfitText = HoldsUnfitText(aUtf8, xml);
    } catch (...) {
        parsed.Receipt.reset();
        parsed.Error = std::current_exception();
    }
    return parsed;
}
}

tkReceiptParseThread::tkReceiptParseThread() : fThread([this] { Run(); })
{
}

tkReceiptParseThread::~tkReceiptParseThread()
{
    {
        std::lock_guard lock(fMutex);
        fStopping = true;
    }
    fTextsCome.notify_one();
    fThread.join();
}

void tkReceiptParseThread::Push(QByteArray aUtf8)
{
    {
        std::lock_guard lock(fMutex);
        fTexts.push_back(std::move(aUtf8));
    }
    fTextsCome.notify_one();
}

tkParsedReceipt tkReceiptParseThread::Pop()
{
    std::unique_lock lock(fMutex);
    if (fReceipts.empty()) {
        fAwaited = std::clamp(fTexts.size() + fInHand, size_t(1), kWakeBatch);
        fReceiptsCome.wait(lock, [this] { return fReceipts.size() >= fAwaited; });
        fAwaited = 0;
    }
    tkParsedReceipt parsed = std::move(fReceipts.front());
    fReceipts.pop_front();
    return parsed;
}

void tkReceiptParseThread::Run()
{
    tkReceiptParser parser;
    std::unique_lock lock(fMutex);
    for (;;) {
        fTextsCome.wait(lock, [this] { return fStopping || !fTexts.empty(); });
        if (fStopping)
            return;
        const QByteArray text = std::move(fTexts.front());
        fTexts.pop_front();
        fInHand = 1;
        lock.unlock();
        tkParsedReceipt parsed = ParseReceipt(parser, text);
        lock.lock();
        fInHand = 0;
        fReceipts.push_back(std::move(parsed));
        if (fAwaited != 0 && fReceipts.size() >= fAwaited)
            fReceiptsCome.notify_one();
    }
}
