#pragma once

// Stored documents parsed into receipts on a thread of their own, while the thread that hands them in
// converts the ones before: parsing is most of the work of reading a period. Receipts come back in the
// order their texts went in, each with what parsing it raised. On a machine with one processor the
// texts are parsed as they are handed in, on the caller's thread.

#include "uTkReceipt.h"
#include "uTkReceipt_Parser.h"

#include <QByteArrayView>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
    // Whether a thread of its own pays: when the machine has more than one processor.
    static bool OwnThreadPays() { return std::thread::hardware_concurrency() > 1; }
    // aOwnThread: parse on a thread of its own, else as the texts are pushed.
    explicit tkReceiptParseThread(bool aOwnThread = OwnThreadPays());
    // Stops the thread once the document in hand is parsed; the rest are dropped.
    ~tkReceiptParseThread();
    tkReceiptParseThread(const tkReceiptParseThread&) = delete;
    tkReceiptParseThread& operator=(const tkReceiptParseThread&) = delete;

    // Queues a stored document's UTF-8 text, which the caller keeps until its receipt is popped.
    void Push(QByteArrayView aUtf8);
    // The receipt of the oldest text not yet taken, waiting for it; only after a Push it answers.
    tkParsedReceipt Pop();
    // Hands a receipt done with back, to be let go on the thread that made it: its memory then goes
    // back where it came from, instead of the two threads taking turns at each other's heap.
    void Recycle(std::unique_ptr<kReceipt> aReceipt);

private:
    void Run();
    tkParsedReceipt Parse(QByteArrayView aUtf8);

    tkReceiptParser fParser;   // used by the one thread that parses
    std::mutex fMutex;
    std::condition_variable fTextsCome, fReceiptsCome;
    std::deque<QByteArrayView> fTexts;
    std::deque<tkParsedReceipt> fReceipts;
    std::vector<std::unique_ptr<kReceipt>> fDone;   // recycled, to be let go
    // How many receipts a waiting Pop waits for, and how many texts a waiting parser: waking a thread
    // for each one would cost more than parsing a small one.
    size_t fAwaited = 0;
    size_t fInHand = 0;   // texts taken by the thread, receipts not yet queued
    bool fParserWaiting = false;
    bool fStopping = false;
    std::thread fThread;   // last: starts once everything above is ready
};
