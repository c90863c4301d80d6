// GF movements announced to the central service, and the text notes of tbcoa00f.
#include "uTK_Mercalto.h"

#include "DbValues.h"
#include "Exception.h"
#include "uTK_Base.h"

#include <QLocale>
#include <cmath>

namespace {

// The six flag columns of a note, in the order of the |-separated tokens of its first text line:
// TBCOA_Load joins them in this order and TBCOA_Write puts token i+1 into the i-th column.
const QStringList kFlagColumns{"CAFLO", "CAFLD", "CAFLF", "CAFLP", "CAFLE", "CAFPT"};

// Drops the fraction of the value toward zero, so 45000.75 gives 45000; gfmon00f stores dates as
// this whole number, while the service gets them as yyyyMMdd text.
qint64 WholeDays(TDateTime aDate)
{
    return qint64(std::trunc(aDate.Value()));
}

// The time as one hhmmss integer with milliseconds dropped: 14:05:09.500 gives 140509.
int TimeDigits(TDateTime aTime)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    aTime.DecodeTime(hour, minute, second, msec);
    return hour * 10000 + minute * 100 + second;
}

// The amount as the user's locale writes it: shortest form, the locale's decimal separator.
QString LocaleAmount(Currency aValue)
{
    // The default QLocale; with one whose separator is a comma, a text of -12.5 becomes -12,5.
    const QLocale locale;
    return aValue.ToString().replace(u'.', locale.decimalPoint()).replace(u'-', locale.negativeSign());
}

QString ConfiText(tTK_MercaltoProxy& aProxy, const QString& aName)
{
    return DbValues::ToString(aProxy.GetConfiVar(aName, false));
}

// Binds each movement field to the placeholder of the same name in AddGFMOV's insert; dates go as
// WholeDays, the time as TimeDigits, and both amounts are wrapped with QVariant::fromValue.
tTK_SQLParams GFMOVParams(const kGFMOV& m)
{
    return {MakeSQLParam("gnnod", m.Nod()),
            MakeSQLParam("gnper", m.Per()),
            MakeSQLParam("gnnum", m.Num()),
            MakeSQLParam("gncod", m.Cod()),
            MakeSQLParam("gncau", m.Cau()),
            MakeSQLParam("gndes", m.Des()),
            MakeSQLParam("gnimp", QVariant::fromValue(m.Imp())),
            MakeSQLParam("gnimv", QVariant::fromValue(m.ImV())),
            MakeSQLParam("gnval", m.Val()),
            MakeSQLParam("gnneg", m.Neg()),
            MakeSQLParam("gndts", WholeDays(m.DtS())),
            MakeSQLParam("gnors", TimeDigits(m.OrS())),
            MakeSQLParam("gncas", m.Cas()),
            MakeSQLParam("gnnsc", m.NSc()),
            MakeSQLParam("gnrsc", m.RSc()),
            MakeSQLParam("gnnau", m.NAu()),
            MakeSQLParam("gndta", WholeDays(m.Dta())),
            MakeSQLParam("gnope", m.Ope()),
            MakeSQLParam("gntip", m.Tip())};
}

// The key=value lines sent as ParamN attributes to service 1005; unlike the table row they leave
// out Num, Imp and RSc, and they add the back-office user, the OS user, the host name and
// action=0.
QStringList GFMOVServiceLines(const kGFMOV& m, const QString& aUser)
{
    const QString date = QStringLiteral("yyyyMMdd");
    return {"GmNod=" + m.Nod(),
            "GmPer=" + m.Per(),
            "GmCod=" + m.Cod(),
            "GmCau=" + m.Cau(),
            "GmDes=" + m.Des(),
            "GmImV=" + LocaleAmount(m.ImV()),
            "GmVal=" + m.Val(),
            "GmNeg=" + m.Neg(),
            "GmDtS=" + m.DtS().Format(date),
            "GmOrS=" + m.OrS().Format(QStringLiteral("hhmmss")),
            "GmCas=" + m.Cas(),
            "GmNSc=" + QString::number(m.NSc()),
            "GmNAu=" + QString::number(m.NAu()),
            "GmDtA=" + m.Dta().Format(date),
            "GmOpe=" + m.Ope(),
            "GmTip=" + m.Tip(),
            "merusr=" + aUser,
            "winusr=" + GetUserNameEnv(),
            "host=" + GetComputerNameEnv(),
            QStringLiteral("action=0")};
}

// The error of a movement the service did not confirm: its number first, for the operator to look
// it up, then why and what became of it.
QString MovementError(const kGFMOV& m, const QString& aReason, const QString& aFate)
{
    // %1 takes Num, then the two-argument arg fills %2 with Per and %3 with Nod; an empty reason
    // is replaced by the fixed text, so the message always has a reason part.
    return QStringLiteral("GF movement %1/%2 of node %3: ").arg(m.Num()).arg(m.Per(), m.Nod())
           + (aReason.isEmpty() ? QStringLiteral("Unknow error in GetInfoFromService call") : aReason)
           + QStringLiteral(". ") + aFate;
}

}

// Gives the movement this node, the current year as period and a new *GF number, then records it
// in gfmon00f and announces it to the service; returns true only when the service answers with no
// Error line and with Status 1.
bool tTK_MercaltoProxy::AddGFMOV(kGFMOV& aGFMOV)
{
    aGFMOV.SetNod(Nodo());
    aGFMOV.SetPer(TDateTime::Today().Format(QStringLiteral("yyyy")));
    aGFMOV.SetNum(AssignDocumentNumber(QStringLiteral("*GF")));
    // The row is written before the service is called, and nothing in this method removes it when
    // the call fails.
    ExecuteSQLCommand(QStringLiteral("insert gfmon00f (gnnod,gnper,gnnum,gncod,gncau,gndes,gnimp,gnimv,gnval,gnneg,"
                                     "gndts,gnors,gncas,gnnsc,gnrsc,gnnau,gndta,gnope,gntip) values(:gnnod,:gnper,"
                                     ":gnnum,:gncod,:gncau,:gndes,:gnimp,:gnimv,:gnval,:gnneg,:gndts,:gnors,:gncas,"
                                     ":gnnsc,:gnrsc,:gnnau,:gndta,:gnope,:gntip)"),
                      GFMOVParams(aGFMOV));

    const QStringList input = GFMOVServiceLines(aGFMOV, User());
    QStringList output;
    // attempt counts repeats only: with Cfg_CltRpy 2, three connection failures in a row make
    // calls 1, 2 and 3, and the third throws because 3 > 2.
    for (int attempt = 0;;) {
        // CallService appends to the list, so each try starts empty and the Error line of a failed
        // try cannot reach the next one.
        output.clear();
        const QString password = ConfiText(*this, QStringLiteral("Cfg_CltPwd"));
        const QString environment = ConfiText(*this, QStringLiteral("Cfg_CltEnv"));
        const QString user = ConfiText(*this, QStringLiteral("Cfg_CltUsr"));
        TDateTime serverTime;
        const tTK_ServiceOutcome outcome =
            CallService(QStringLiteral("1005"), user, password, environment, input, output, nullptr, serverTime);
        if (outcome == so_Done)
            break;
        // The service cannot tell a repeat from a new movement: post again only when no
        // connection was made, so that this one surely did not reach it.
        const bool again = outcome == so_NotSent
                           && ++attempt <= DbValues::ToLargeInt(GetConfiVar(QStringLiteral("Cfg_CltRpy"), false));
        // Any outcome other than refused or not sent means the post may have arrived, hence the
        // warning not to enter it again.
        if (!again) {
            const QString fate = outcome == so_Refused ? QStringLiteral("The service refused it.")
                                 : outcome == so_NotSent
                                     ? QStringLiteral("It did not reach the service.")
                                     : QStringLiteral("The service may have recorded it: check there before "
                                                      "entering it again.");
            throw Exception(MovementError(aGFMOV, LineValue(output, QStringLiteral("Error")), fate));
        }
    }
    // A completed call can still carry an Error line; it is thrown as the service wrote it,
    // without the movement's number.
    const QString error = LineValue(output, QStringLiteral("Error"));
    if (!error.isEmpty())
        throw Exception(error);
    return LineValue(output, QStringLiteral("Status")) == u"1";
}

// Marks line aStartLine and every later line of one note as deleted instead of removing them; rows
// already marked are left alone, and a start of 1 takes the whole note.
void tTK_MercaltoProxy::TBCOA_Delete(const QString& aType, const QString& aKeyValue, int aStartLine)
{
    ExecuteSQLCommand(QStringLiteral("update TBCOA00F set annullato='S' where caarc=") + SqlStr(aType)
                      + QStringLiteral("  and cakey=") + SqlStr(aKeyValue) + QStringLiteral("  and caprg>=")
                      + QString::number(aStartLine) + QStringLiteral("  and isnull(annullato,'')<>'S' "));
}

void tTK_MercaltoProxy::TBCOA_Load(const QString& aType, const QString& aKeyValue, QStringList& aText, bool aAddFlags)
{
    // The list is emptied first, so a note with no rows gives an empty list even when flags are
    // asked for.
    aText.clear();
    auto lines = Get(nt_tbcoa, {aType, aKeyValue});
    if (lines->Eof())
        return;
    // The flags line comes from the first row only and takes index 0, which is the shape
    // TBCOA_Write expects.
    if (aAddFlags) {
        QStringList flags;
        for (const QString& column : kFlagColumns)
            flags << lines->FieldByName(column).AsString();
        aText << flags.join(u'|');
    }
    for (; !lines->Eof(); lines->Next())
        aText << lines->FieldByName(QStringLiteral("CATXT")).AsString();
}

// aText[0] holds the flags line and aText[k] becomes line k; returns the new key when one had to
// be made, and an empty text otherwise.
QString tTK_MercaltoProxy::TBCOA_Write(const QString& aType, const QString& aKeyValue, const QStringList& aText)
{
    if (aText.isEmpty()) {
        TBCOA_Delete(aType, aKeyValue, 1);
        return {};
    }
    const QString node = Nodo();
    QString result;
    QString key = aKeyValue;
    // With no key, one is made from the node followed by the next number of the *type series,
    // padded to width 7 by FormatZeroPadded.
    if (key.isEmpty()) {
        const int number = GetNextNumber(u'*' + aType, QStringLiteral("****"), QString(), false);
        key = result = node + FormatZeroPadded(double(number), 7, 0, QString(), false);
    }
    QStringList flags;
    // GetToken is 1-based: with the flags line A|B|C|D|E|F the columns get CAFLO=A up to CAFPT=F.
    for (int i = 0; i < kFlagColumns.size(); ++i)
        flags << kFlagColumns[i] + u'=' + GetToken(aText[0], i + 1, u'|');

    // The lines and the trailing delete go together: a failure leaves the note as it was.
    const bool own = !Connection().InTransaction();
    // Only a transaction opened here is committed or rolled back here; inside a caller's
    // transaction, the caller decides.
    if (own)
        Connection().BeginTrans();
    try {
        for (int k = 1; k < aText.size(); ++k)
            WriteNoteLine(aType, key, k, {QStringLiteral("CANET=") + node, QStringLiteral("CATXT=") + aText[k]}, flags);
        TBCOA_Delete(aType, key, int(aText.size()));
        if (own)
            Connection().CommitTrans();
    } catch (...) {
        if (own && Connection().InTransaction())
            Connection().RollbackTrans();
        throw;
    }
    return result;
}

// aNodeAndText must hold the CANET assignment at index 0 and the CATXT one at index 1, as
// TBCOA_Write passes them; every entry of both lists is a NAME=value text.
void tTK_MercaltoProxy::WriteNoteLine(const QString& aType, const QString& aKey, int aLine,
                                      const QStringList& aNodeAndText, const QStringList& aFlags)
{
    if (!Get(nt_tbcoa, {aType, aKey, aLine})->Eof()) {
        UpdateRecord(nt_tbcoa, aNodeAndText + aFlags, {aType, aKey, aLine});
        return;
    }
    // A line marked deleted by a shorter version comes back to life: inserting it again would
    // hit the key of the row still there.
    QStringList assignments;
    for (const QString& field : aNodeAndText + aFlags) {
        // The split is at the first =, so a text that itself holds = keeps it: CATXT=a=b sets
        // CATXT to a=b.
        const qsizetype eq = field.indexOf(u'=');
        assignments << field.left(eq) + u'=' + SqlStr(field.mid(eq + 1));
    }
    const int revived = ExecuteCounted(QStringLiteral("update TBCOA00F set ") + assignments.join(u',')
                                       + QStringLiteral(",annullato='' where caarc=") + SqlStr(aType)
                                       + QStringLiteral(" and cakey=") + SqlStr(aKey) + QStringLiteral(" and caprg=")
                                       + QString::number(aLine) + QStringLiteral(" and annullato='S'"));
    // No deleted row came back, so the line is new and is inserted with its full key.
    if (revived == 0)
        InsertRecord(nt_tbcoa,
                     QStringList{aNodeAndText[0], QStringLiteral("CAARC=") + aType, QStringLiteral("CAKEY=") + aKey,
                                 QStringLiteral("CAPRG=") + QString::number(aLine), aNodeAndText[1]}
                         + aFlags);
}
