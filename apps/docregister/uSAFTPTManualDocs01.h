#pragma once

// docregister: the registration of hand-written and data-recovery documents of the back office
// through the fiscal processor driver. The packet header that every exchange with the driver
// carries, the driver's calling interface, and the window that lists the documents waiting, loads
// the driver and builds the receipt of each document sent.

#include "Currency.h"
#include "DataSource.h"
#include "DriverString.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class TDBGrid;
class TLibrary;
class tTK_MercaltoDataset;
class tTK_MercaltoProxy;

// How the driver reaches its device. The three enumerated fields accept their words in any letter
// case, or nothing; any other text is refused and leaves the field as it was.
class kVKDConnection
{
public:
    const QString& Type() const { return fType; }
    // One of SERIAL, HTTP, TCP, DLL, OPOS, COM, SPOOL; raises "Type <value> not valid".
    void SetType(const QString& aValue);
    const QString& SerialPort() const { return fSerialPort; }
    void SetSerialPort(const QString& aValue) { fSerialPort = aValue; }
    int32_t Speed() const { return fSpeed; }
    void SetSpeed(int32_t aValue) { fSpeed = aValue; }
    int16_t DataBits() const { return fDataBits; }
    void SetDataBits(int16_t aValue) { fDataBits = aValue; }
    const QString& Parity() const { return fParity; }
    // One of NONE, EVEN, ODD; raises "Parity <value> not valid".
    void SetParity(const QString& aValue);
    int16_t StopBits() const { return fStopBits; }
    void SetStopBits(int16_t aValue) { fStopBits = aValue; }
    const QString& URL() const { return fURL; }
    void SetURL(const QString& aValue) { fURL = aValue; }
    const QString& AuthType() const { return fAuthType; }
    // One of NONE, BASIC, DIGEST; raises "AuthType <value> not valid".
    void SetAuthType(const QString& aValue);
    const QString& User() const { return fUser; }
    void SetUser(const QString& aValue) { fUser = aValue; }
    const QString& Password() const { return fPassword; }
    void SetPassword(const QString& aValue) { fPassword = aValue; }
    const QString& Address() const { return fAddress; }
    void SetAddress(const QString& aValue) { fAddress = aValue; }
    int32_t Port() const { return fPort; }
    void SetPort(int32_t aValue) { fPort = aValue; }
    const QString& DeviceName() const { return fDeviceName; }
    void SetDeviceName(const QString& aValue) { fDeviceName = aValue; }
    const QString& LibraryName() const { return fLibraryName; }
    void SetLibraryName(const QString& aValue) { fLibraryName = aValue; }
    const QString& PrinterName() const { return fPrinterName; }
    void SetPrinterName(const QString& aValue) { fPrinterName = aValue; }
    int32_t ConnectTimeout() const { return fConnectTimeout; }
    void SetConnectTimeout(int32_t aValue) { fConnectTimeout = aValue; }
    int32_t ReadTimeout() const { return fReadTimeout; }
    void SetReadTimeout(int32_t aValue) { fReadTimeout = aValue; }

private:
    QString fType;
    QString fSerialPort;
    int32_t fSpeed = 0;
    int16_t fDataBits = 0;
    QString fParity;
    int16_t fStopBits = 0;
    QString fURL;
    QString fAuthType;
    QString fUser;
    QString fPassword;
    QString fAddress;
    int32_t fPort = 0;
    QString fDeviceName;
    QString fLibraryName;
    QString fPrinterName;
    int32_t fConnectTimeout = 0;
    int32_t fReadTimeout = 0;
};

// The packet header: which driver, for which operation, over which connection, with which free
// parameters ("name=value" lines).
class kVKDPacketHeader
{
public:
    kVKDPacketHeader();
    ~kVKDPacketHeader();

    const QString& Type() const { return fType; }
    void SetType(const QString& aValue) { fType = aValue; }
    const QString& Driver() const { return fDriver; }
    void SetDriver(const QString& aValue) { fDriver = aValue; }
    const QString& LogId() const { return fLogId; }
    void SetLogId(const QString& aValue) { fLogId = aValue; }
    const QString& Method() const { return fMethod; }
    void SetMethod(const QString& aValue) { fMethod = aValue; }
    const QStringList& Parameters() const { return fParameters; }
    QStringList& Parameters() { return fParameters; }
    void SetParameters(const QStringList& aValue) { fParameters = aValue; }
    kVKDConnection& Connection() const { return *fConnection; }

    // The packet text: ReceiptPrinterManager Version="1.0" with the header's fields, the connection,
    // one element per parameter and the handle. Raises "Parameter <name> is not a valid element
    // name" for a parameter whose name cannot name an element.
    QString Serialize(int aHandle) const;

private:
    QString fType;
    QString fDriver;
    QString fLogId;
    QString fMethod;
    std::unique_ptr<kVKDConnection> fConnection;
    QStringList fParameters;
};

// The packet as the operator's copy keeps it: the device's password and every free parameter whose name
// speaks of a secret (a password, a PIN, a key, a token) masked, so that the copy is no second store of
// the device's credentials.
QByteArray MaskedPacketCopy(const QByteArray& aPacket);

// A driver entry point: the packet in, the answer and the error text out (see DriverString.h for
// who allocates and releases them); 0 is success.
using tkFP_DriverMethod = int16_t(DRIVER_CALL*)(const char16_t* aXmlIn, char16_t** aXmlOut, char16_t** aErrorMessage);

// The VAT of one tax code, summed over the lines of a receipt while they are written.
struct tkTax
{
    QString Code;
    QString Description;
    Currency Rate;
    Currency TaxableAmount;
    Currency TaxAmount;
    Currency TotalAmount;
};

// The top-level element aName of a driver's answer, which may hold several, as trimmed text; nothing when
// the answer holds no such element or is no XML.
std::optional<QString> DriverAnswerElement(const QString& aXmlOut, const char* aName);

// What the driver did with a document handed to it: the driver's answer tells a document it registered
// before (AlreadyRegistered true) from one it registers now, and the answer of its opening a driver that
// only validates (Mode VALIDATE).
enum tkDocumentOutcome { do_Refused, do_Registered, do_AlreadyRegistered, do_Validated };

// What the last press of "Process" did.
struct tkPassResult
{
    bool Opened = false;         // the driver was loaded and opened
    bool Validating = false;     // the driver only validates: nothing is registered
    int Registered = 0;          // documents registered by this pass
    int AlreadyRegistered = 0;   // documents registered before, answered with their number
    int Validated = 0;           // documents a validating driver took
    int Refused = 0;             // documents the driver refused, or gone from the back office
};

// The counts of a pass, as the window shows them and a batch run ends with: "<n> registered, <n> already
// registered, <n> refused", or "<n> validated, not registered, <n> refused" from a driver that only
// validates.
QString PassSummary(const tkPassResult& aPass);

// The document selection window: lists the back office's hand-written and data-recovery documents
// waiting for registration and registers the ticked ones through the driver. The back-office proxy
// is the program's MercaltoProxy.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Tillary SAFT-PT Manual and Data Recovery Documents");
    static inline const QString ConnectError = QStringLiteral("Unable to connect to Mercalto");

    // The window with its grid and button, not connected yet: FormCreate does that.
    explicit TfrmMain(QWidget* aParent = nullptr);
    ~TfrmMain() override;

    // The window's start: creates the program's proxy and connects it holding the program lock (a
    // second copy is refused with the lock's message, then "Unable to connect to Mercalto"; the list
    // stays empty and "Process" disabled), reads the document types and lists the documents waiting for registration,
    // oldest first, every box clear. Raises what the back office raises.
    void FormCreate();
    // The list was read.
    bool Loaded() const { return fDataSet != nullptr; }
    // The type codes of the manual invoice and credit note and of the recovery invoice and credit
    // note, from the back office's document types; a kind without type stays empty.
    void ReadDocumentTypes();
    // The statement of the list: the documents of those four types waiting for registration.
    QString SelectionQuery() const;

    // Only the check boxes can be changed, and none while a pass runs.
    bool grdMainCanEditCell(int aRow, int aCol);
    // The header's box ticks or clears every row, a row's box its row; a ticked row is selected.
    void grdMainCheckBoxClick(int aCol, int aRow, bool aState);
    // "Process": opens the driver and hands it the documents of the ticked rows, top to bottom. A
    // document the driver took is unticked at once. "Process" and the boxes are disabled while the
    // pass runs; at its end lblPass shows its counts (PassSummary). An exception ends the pass and
    // reaches the caller; the rows not reached stay ticked.
    void Button1Click();
    const tkPassResult& LastPass() const { return fLastPass; }
    bool Processing() const { return fProcessing; }

    // A new packet header for aMethod, filled from the back-office configuration; raises what the
    // configuration or a connection setter raises.
    void BuildHeader(const QString& aMethod);
    void DestroyHeader();
    kVKDPacketHeader* PacketHeader() const { return fPacketHeader.get(); }

    // Loads the driver library that FP= of Cfg_ParAddGPCsh names and opens it; true with the driver's
    // handle in Handle(), and in Validating() whether its answer says that it only validates. The name
    // must be a bare library name (no folder, no "..", no drive), and the library is looked for only in
    // DriverFolders of the program's folder: whoever can write the configuration must not choose the
    // code that every user runs. Otherwise the user is told why, nothing is loaded, and the driver of
    // the last successful loading stays.
    bool LoadPrinterDriver();
    int32_t Handle() const { return fHandle; }
    bool Validating() const { return fValidating; }

    // The driver's file: the configured name with the platform's library extension.
    static QString DriverFileName(const QString& aDriver);
    // The folders a driver is loaded from, in order: the program's folder aProgramDir, then its drivers
    // folder, <program folder>/../lib/saftpt/drivers on Linux and <program folder>\drivers on Windows.
    static QStringList DriverFolders(const QString& aProgramDir);

    // Reads the document of that key from the back office, writes it as a receipt into a PRINTFR
    // packet for the opened driver, keeps a masked copy of the packet (PacketCopyFileName,
    // MaskedPacketCopy) and hands it to the driver; answers what the driver did. A refusal is told to
    // the user ("Error in Processing Receipt: " and the driver's text), and so is a document no longer
    // there ("Document <neg>-<tdo>-<pdo>-<ndo> not found"): nothing is sent then. Database errors and a
    // copy that cannot be written whole ("Unable to write the file <path>: <reason>") raise before the
    // driver is called.
    tkDocumentOutcome BuildReceiptXml(const QString& aNeg, const QString& aTDo, const QString& aPDo, int aNDo);
    // xml.xml in the program's log folder, written owner-only (WritePrivateFile); empty, and no copy
    // kept, when the program has no log folder (or no application object).
    static QString PacketCopyFileName();

    TDBGrid* grdMain;
    QPushButton* Button1;
    QLabel* lblPass;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;

private:
    void BuildLayout();
    void PlaceControls();
    // Sends the document of the current record.
    tkDocumentOutcome SendCurrentDocument();
    void Count(tkDocumentOutcome aOutcome);

    std::unique_ptr<tTK_MercaltoProxy> fProxy;
    std::unique_ptr<tTK_MercaltoDataset> fDataSet;
    TDataSource fDataSource;
    std::unique_ptr<TLibrary> fDLLHandle;
    tkFP_DriverMethod fPrintReceipt = nullptr;
    tkFP_DriverMethod fOpenDriver = nullptr;
    tkFP_DriverMethod fCloseDriver = nullptr;
    std::unique_ptr<kVKDPacketHeader> fPacketHeader;
    int32_t fHandle = 0;
    bool fValidating = false;
    QString fTdoFatMan;
    QString fTdoCrNMan;
    QString fTdoFatRec;
    QString fTdoCrNRec;
    bool fProcessing = false;
    tkPassResult fLastPass;
};

// Calls a driver entry point with aXmlIn; the answer and error text come back in aXmlOut and
// aErrorMessage, and every string is released whatever the result.
int16_t CallDriver(tkFP_DriverMethod aMethod, const QString& aXmlIn, QString& aXmlOut, QString& aErrorMessage);
