// Requests to the central back-office web service.
#include "uTK_Mercalto.h"

#include "Cp1252.h"
#include "DbValues.h"
#include "Exception.h"
#include "HttpClient.h"
#include "PersistedRecordset.h"
#include "uTK_Base.h"

#include <pugixml.hpp>

#include <QUrl>
#include <iterator>
#include <sstream>
#include <string_view>

namespace {

const QString kServicePath = QStringLiteral("velmoraws/service.asmx/NativeLive");

std::string Utf8(const QString& aText)
{
    // Qt's toStdString gives UTF-8, which matches the encoding the request declares.
    return aText.toStdString();
}

QString Text(const char* aUtf8)
{
    return QString::fromUtf8(aUtf8);
}

// Builds the NSRequest document: Head with the environment and user, Requester with the local
// time, IP and computer name, and Request/Service with the service name and one ParamN attribute
// for each input line in list order, starting at Param0.
QString RequestText(const QString& aServiceName, const QString& aUserName, const QString& aUserPassword,
                    const QString& aEnvironment, const QStringList& aInputPars)
{
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("NSRequest");
    pugi::xml_node head = root.append_child("Head");
    head.append_child("Environment").append_attribute("Name") = Utf8(aEnvironment).c_str();
    pugi::xml_node user = head.append_child("User");
    user.append_attribute("Name") = Utf8(aUserName).c_str();
    // The password is passed through Cp1252::Encode and then CiphersText before it is sent.
    user.append_attribute("Password") =
        tTK_MercaltoProxy::CiphersText(Cp1252::Encode(aUserPassword)).toStdString().c_str();
    user.append_attribute("Language") = "";
    pugi::xml_node requester = root.append_child("Requester");
    requester.append_attribute("Time") = Utf8(TDateTime::Now().Format(QStringLiteral("yyyyMMddhhmmsszzz"))).c_str();
    requester.append_attribute("IPAddress") = Utf8(GetLocalIP()).c_str();
    requester.append_attribute("ComputerName") = Utf8(GetComputerNameEnv()).c_str();
    pugi::xml_node service = root.append_child("Request").append_child("Service");
    service.append_attribute("Name") = Utf8(aServiceName).c_str();
    for (qsizetype i = 0; i < aInputPars.size(); ++i)
        service.append_attribute(("Param" + std::to_string(i)).c_str()) = Utf8(aInputPars[i]).c_str();
    std::ostringstream out;
    // format_raw writes the XML with no indentation or line breaks.
    doc.save(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

// Cfg_CltHst joined to the service path with the "/" it may lack.
QUrl ServiceUrl(const QString& aHost)
{
    const QString address = aHost + (aHost.endsWith(u'/') ? QString() : QStringLiteral("/")) + kServicePath;
    const QUrl url(address, QUrl::StrictMode);
    // The scheme is checked first, so an address with no scheme fails as a protocol error rather
    // than as an invalid address.
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw Exception(QStringLiteral("Protocol must be http or https"));
    if (!url.isValid() || url.host().isEmpty())
        throw Exception(QStringLiteral("Invalid service address [") + address + u']');
    return url;
}

// yyyymmddhhnnsszzz, each part a number; 0 for an absent attribute.
TDateTime ServiceTimestamp(const pugi::xml_attribute& aAttribute)
{
    if (!aAttribute)
        return {};
    const QString text = Text(aAttribute.value());
    // Exactly 17 digits, cut into 4 for the year, 2 each for month, day, hour, minute and second,
    // and 3 for milliseconds; any other length, any non-digit or an impossible value throws.
    bool digits = text.size() == 17;
    for (QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    TDateTime value;
    if (!digits
        || !TDateTime::TryEncodeDateTime(text.mid(0, 4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt(),
                                         text.mid(8, 2).toInt(), text.mid(10, 2).toInt(), text.mid(12, 2).toInt(),
                                         text.mid(14, 3).toInt(), value))
        throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

std::unique_ptr<tTK_MercaltoDataset> RecordsetOf(const pugi::xml_node& aRs)
{
    try {
        // The persisted recordset is the text of the rs element's first child.
        return std::make_unique<tTK_MercaltoDataset>(ReadPersistedRecordset(Text(aRs.first_child().value())));
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Error in reading rs Node: ") + QString::fromUtf8(e.what()));
    }
}

void Log(tTK_MessageType aKind, const QString& aText)
{
    if (tTK_Application* app = TKApplication())
        app->Log(aKind, aText);
}

}

bool tTK_MercaltoProxy::GetInfoFromService(const QString& aServiceName, const QString& aUserName,
                                           const QString& aUserPassword, const QString& aEnvironment,
                                           const QStringList& aInputPars, QStringList& aOutputPars,
                                           tTK_MercaltoDatasetList* aObjList, TDateTime& aSvrTime)
{
    // True only for so_Done; a refused, unsent or unknown call gives false, with any Error line
    // left in aOutputPars.
    return CallService(aServiceName, aUserName, aUserPassword, aEnvironment, aInputPars, aOutputPars, aObjList,
                       aSvrTime)
           == so_Done;
}

tTK_MercaltoProxy::tTK_ServiceOutcome tTK_MercaltoProxy::CallService(
    const QString& aServiceName, const QString& aUserName, const QString& aUserPassword, const QString& aEnvironment,
    const QStringList& aInputPars, QStringList& aOutputPars, tTK_MercaltoDatasetList* aObjList, TDateTime& aSvrTime)
{
    // Posts the request as the form field xml. Lines and datasets are appended to the caller's
    // lists and never cleared there, and on success they are appended only after the whole answer
    // has been read.
    const QString request = RequestText(aServiceName, aUserName, aUserPassword, aEnvironment, aInputPars);
    const QUrl url = ServiceUrl(DbValues::ToString(GetConfiVar(QStringLiteral("Cfg_CltHst"), false)));

    THttpClient client;
    client.SetTimeoutSeconds(fServiceTimeout);
    client.SetResponseLimit(fServiceResponseLimit);
    const THttpResult answer = client.PostForm(url, {{QStringLiteral("xml"), request}});
    if (!answer.Ok()) {
        aOutputPars << QStringLiteral("Error=") + answer.fMessage;
        Log(let_error, QStringLiteral("After Post:") + answer.fMessage);
        // Only a failed connection means the request surely was not sent; any other transport
        // failure leaves it unknown whether the service got it.
        return answer.fFailure == THttpFailure::NotConnected ? so_NotSent : so_Unknown;
    }

    // The whole answer is read before anything reaches the caller's lists.
    QStringList lines;
    tTK_MercaltoDatasetList datasets;
    TDateTime begin, end;
    try {
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed = doc.load_buffer(answer.fBody.constData(), size_t(answer.fBody.size()));
        if (!parsed)
            throw Exception(QStringLiteral("%1 at offset %2").arg(Text(parsed.description())).arg(parsed.offset));
        const pugi::xml_node root = doc.document_element();
        const pugi::xml_node response = root.child("Response");
        // An Error element under Response makes the call refused, and it is checked before the
        // Head timestamps are read.
        if (const pugi::xml_node error = response.child("Error")) {
            aOutputPars << QStringLiteral("Error=") + Text(error.text().get());
            return so_Refused;
        }
        const pugi::xml_node server = root.child("Head").child("Server");
        begin = ServiceTimestamp(server.attribute("TimeProcessBegin"));
        end = ServiceTimestamp(server.attribute("TimeProcessEnd"));
        for (const pugi::xml_node child : response.children()) {
            if (child.type() != pugi::node_element)
                continue;
            // Each non-rs element becomes a name=text line, so <Status>1</Status> gives Status=1;
            // rs elements are decoded only when a list was given.
            if (std::string_view(child.name()) != "rs")
                lines << Text(child.name()) + u'=' + Text(child.text().get());
            else if (aObjList)
                datasets.push_back(RecordsetOf(child));
        }
    } catch (const std::exception& e) {
        // Bad XML, a bad timestamp or an unreadable recordset throws instead of returning an
        // outcome.
        throw Exception(QStringLiteral("Error in processing XML Response: ") + QString::fromUtf8(e.what()));
    }
    aOutputPars << lines;
    if (aObjList)
        std::move(datasets.begin(), datasets.end(), std::back_inserter(*aObjList));
    // The server's processing time, TimeProcessEnd minus TimeProcessBegin; with both attributes
    // absent it is 0.
    aSvrTime = TDateTime(end.Value() - begin.Value());
    return so_Done;
}
