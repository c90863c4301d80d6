#pragma once

// The audit file as the export made it before it wrote as it went: a DOM of the whole model, printed
// line by line. Tests hold the streaming export against it, byte for byte.

#include "uSAFTPT_Controller.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <pugixml.hpp>

// The document of the model of the controller's last Process (with KeepInvoices on), for the company and
// period it exported.
std::unique_ptr<pugi::xml_document> DomOfModel(const kSAFTPTController& aController, const kCompany& aCompany,
                                               TDateTime aPeriodStart, TDateTime aPeriodEnd);

// Walks the document and hands out its text line by line in UTF-8, without line ends: the declaration naming
// windows-1252 first, then every element on a line of its own, indented two spaces a level; an element
// holding only text stays on one line, an empty one is written self-closing.
void WriteIndentedXml(const pugi::xml_document& aDocument, const std::function<void(const QByteArray&)>& aLine);

// Rewrites every self-closing tag as a start tag followed by an end tag. On each line the rewritten part
// runs from the line's first "<" to its last "/>", as the indented text has one empty tag on such a line.
QString ExpandEmptyElements(const QString& aText);

// What the printed document gave: the text of Output, and the bytes of SaveToFile (empty elements
// expanded) and of the window's and command line's file.
QString DomOutput(const pugi::xml_document& aDocument);
QByteArray DomSavedFile(const pugi::xml_document& aDocument);
QByteArray DomOutputFile(const pugi::xml_document& aDocument);
