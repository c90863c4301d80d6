#pragma once

// The audit file written as it is produced: elements, texts, amounts and dates go straight to
// windows-1252 bytes, laid out as the file has always been: one element a line, two spaces a level,
// an element holding only text on one line, CR LF after every line.

#include "Currency.h"
#include "TDateTime.h"

#include <QByteArrayView>
#include <QStringView>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where the bytes go: a file, a spool, memory. May raise; the writer then stops where it was.
using tkSaftByteSink = std::function<void(QByteArrayView aBytes)>;

// How an element without content is spelled: <Name/>, or <Name></Name> as SaveToFile has it.
enum tkSaftEmptyElements : uint8_t { ee_SelfClosing, ee_Expanded };

class kSaftXmlWriter
{
public:
    // aDepth is the nesting level the first element is written at: a part of the file written on
    // its own (the invoices of a spool) is indented as it will stand in the whole file.
    explicit kSaftXmlWriter(tkSaftByteSink aSink, tkSaftEmptyElements aEmpty = ee_SelfClosing, int aDepth = 0);
    // Bytes not yet flushed are dropped: a writer left by an error writes nothing more.
    ~kSaftXmlWriter();
    kSaftXmlWriter(const kSaftXmlWriter&) = delete;
    kSaftXmlWriter& operator=(const kSaftXmlWriter&) = delete;

    // The declaration line naming windows-1252.
    void Declaration();
    // Opens an element; its attributes follow, then its children, then End.
    void Start(std::string_view aName);
    void Attribute(std::string_view aName, QStringView aValue);
    void End();

    // An element holding only a text; empty when the text is empty. The characters "&", "<", ">" and
    // '"' are escaped, control characters other than tab, LF and CR (and U+FFFE, U+FFFF) are left out, and a character the
    // code page lacks becomes "?" (a character outside the basic plane is one "?").
    void Element(std::string_view aName, QStringView aText);
    // Fixed notation with "." and exactly aDecimals decimals (0 to 4), halves away from zero.
    void Amount(std::string_view aName, int aDecimals, Currency aValue);
    void Integer(std::string_view aName, qint64 aValue);
    void Date(std::string_view aName, TDateTime aValue);       // yyyy-mm-dd
    void DateTime(std::string_view aName, TDateTime aValue);   // yyyy-mm-ddThh:nn:ss
    void Flag(std::string_view aName, bool aValue);            // 1 or 0

    // Hands what is buffered to the sink. The writer flushes by itself past a megabyte.
    void Flush();
    // Bytes written so far, flushed or not.
    qint64 Size() const { return fFlushed + fUsed; }

private:
    // A line is written in place: room for all of it is made once, then its bytes go in unchecked.
    // StartLine closes a start tag left open, makes room for the indent and aBytes more and writes
    // the indent; EndLine ends the line at aOut.
    char* StartLine(qsizetype aBytes);
    void EndLine(char* aOut);
    // An element holding only text: room for its line with up to aTextBytes of text, which aWriteText
    // writes at the pointer it is given, returning the text's end.
    template <typename WriteText>
    void Leaf(std::string_view aName, qsizetype aTextBytes, WriteText aWriteText);
    void DateElement(std::string_view aName, TDateTime aValue, bool aWithTime);
    void AsciiElement(std::string_view aName, const char* aFirst, const char* aLast);
    // Writes the text's bytes at aOut, at most six a code unit ("&quot;"); returns their end.
    static char* PutText(char* aOut, QStringView aText);
    // Room for aBytes more after what is written, the buffer grown if need be.
    char* Room(qsizetype aBytes)
    {
        if (fUsed + aBytes > qsizetype(fBuffer.size())) [[unlikely]]
            Grow(aBytes);
        return fBuffer.data() + fUsed;
    }
    void Grow(qsizetype aBytes);

    tkSaftByteSink fSink;
    tkSaftEmptyElements fEmpty;
    int fDepth;
    bool fStartTagOpen = false;
    // The text of the last date written without time and with it; no text while Size is 0.
    struct tkDateText
    {
        double Value = 0;
        int Size = 0;
        char Text[20];   // yyyy-mm-ddThh:nn:ss
    };
    tkDateText fLastDates[2];
    std::vector<std::string> fOpen;   // names of the open elements, innermost last
    std::vector<char> fBuffer;        // the first fUsed bytes are written, not yet flushed
    qsizetype fUsed = 0;
    qint64 fFlushed = 0;
};
