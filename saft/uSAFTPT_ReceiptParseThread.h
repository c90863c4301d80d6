#pragma once

// Stored documents parsed into receipts on a thread of their own, while the thread that hands them in
// converts the ones before: parsing is most of the work of reading a period. Receipts come back in the
// order their texts went in, each with what parsing it raised.

#include "uTkReceipt.h"

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

struct tkParsedReceipt
{
    // SupportSpecialChars on, its lines' net amounts calculated; null when parsing raised Error.
    std::unique_ptr<kReceipt> Receipt;
    // The text holds characters the audit file cannot carry (see HoldsUnfitText).
    bool HoldsUnfitText = false;
    std::exception_ptr Error;
};

class tkReceiptParseThread
{
public:
    tkReceiptParseThread();
    // Stops the thread once the document in hand is parsed; the rest are dropped.
    ~tkReceiptParseThread();
    tkReceiptParseThread(const tkReceiptParseThread&) = delete;
    tkReceiptParseThread& operator=(const tkReceiptParseThread&) = delete;

    // Queues a stored document's UTF-8 text.
    void Push(QByteArray aUtf8);
    // The receipt of the oldest text not yet taken, waiting for it; only after a Push it answers.
    tkParsedReceipt Pop();

private:
    void Run();

    std::mutex fMutex;
    std::condition_variable fTextsCome, fReceiptsCome;
    std::deque<QByteArray> fTexts;
    std::deque<tkParsedReceipt> fReceipts;
    // How many receipts a waiting Pop waits to be ready: waking it for each one would cost more than
    // parsing a small one.
    size_t fAwaited = 0;
    size_t fInHand = 0;   // texts taken by the thread, receipts not yet queued
    bool fStopping = false;
    std::thread fThread;   // last: starts once everything above is ready
};
