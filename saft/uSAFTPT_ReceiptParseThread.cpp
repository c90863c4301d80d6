/*
 * Parses UTF-8 receipt texts into kReceipt objects, either inline in Push or on a worker thread
 * that Push feeds and Pop drains in push order. Only views of the texts are queued, so each buffer
 * must outlive its parsing. Pop waits when nothing is ready, so it needs a matching earlier Push.
 * Receipts passed to Recycle are freed on the worker, outside the lock.
 */
#include "uSAFTPT_ReceiptParseThread.h"

#include "uSAFTPT_UnfitText.h"

#include <algorithm>

namespace {
// A waiting Pop wakes when this many receipts are ready, or all it handed in; a waiting parser when this
// many texts are queued, or when Pop waits for them.
constexpr size_t kWakeBatch = 48;
}

tkReceiptParseThread::tkReceiptParseThread(bool aOwnThread)
{
    if (aOwnThread)
        fThread = std::thread([this] { Run(); });
}

tkReceiptParseThread::~tkReceiptParseThread()
{
    // Without a thread there is nothing to stop. Otherwise Run sees fStopping before the queue, so
    // texts still queued are dropped unparsed.
    if (!fThread.joinable())
        return;
    {
        std::lock_guard lock(fMutex);
        fStopping = true;
    }
    fTextsCome.notify_one();
    fThread.join();
}

void tkReceiptParseThread::Push(QByteArrayView aUtf8)
{
    if (!fThread.joinable()) {
        // Inline mode parses on the caller's thread and needs no lock.
        fReceipts.push_back(Parse(aUtf8));
        return;
    }
    std::lock_guard lock(fMutex);
    fTexts.push_back(aUtf8);
    // A waiting parser is woken only once a batch is queued; a smaller queue waits until Pop asks
    // for it.
    if (fParserWaiting && fTexts.size() >= kWakeBatch)
        fTextsCome.notify_one();
}

tkParsedReceipt tkReceiptParseThread::Pop()
{
    std::unique_lock lock(fMutex);
    if (fReceipts.empty()) {
        if (fParserWaiting && !fTexts.empty())
            fTextsCome.notify_one();
        // Pop waits for the queued texts plus the one being parsed, from 1 to 48. With 3 queued
        // and 1 in hand it waits for 4; with 100 queued it waits for 48.
        fAwaited = std::clamp(fTexts.size() + fInHand, size_t(1), kWakeBatch);
        fReceiptsCome.wait(lock, [this] { return fReceipts.size() >= fAwaited; });
        fAwaited = 0;
    }
    tkParsedReceipt parsed = std::move(fReceipts.front());
    fReceipts.pop_front();
    return parsed;
}

void tkReceiptParseThread::Recycle(std::unique_ptr<kReceipt> aReceipt)
{
    if (!fThread.joinable())
        return;
    std::lock_guard lock(fMutex);
    fDone.push_back(std::move(aReceipt));
}

void tkReceiptParseThread::Run()
{
    std::vector<std::unique_ptr<kReceipt>> done;
    std::unique_lock lock(fMutex);
    for (;;) {
        fParserWaiting = true;
        fTextsCome.wait(lock, [this] { return fStopping || !fTexts.empty(); });
        fParserWaiting = false;
        if (fStopping)
            return;
        const QByteArrayView text = fTexts.front();
        fTexts.pop_front();
        // Counts the text being parsed so Pop's wait includes it.
        fInHand = 1;
        // Takes the recycled receipts and frees them after unlocking, so their destruction never
        // holds the mutex.
        done.swap(fDone);
        lock.unlock();
        done.clear();
        tkParsedReceipt parsed = Parse(text);
        lock.lock();
        fInHand = 0;
        fReceipts.push_back(std::move(parsed));
        if (fAwaited != 0 && fReceipts.size() >= fAwaited)
            fReceiptsCome.notify_one();
    }
}

tkParsedReceipt tkReceiptParseThread::Parse(QByteArrayView aUtf8)
{
    tkParsedReceipt parsed;
    try {
        // fParser is used by one thread only: the worker in threaded mode, the caller in inline
        // mode.
        const pugi::xml_document& xml = fParser.Parse(aUtf8);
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
