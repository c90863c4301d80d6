#pragma once

// Inside the registering mode: what the driver knows of a document and the series it goes to.

#include "TDateTime.h"
#include "uRefFiscalDriver.h"
#include "uSAFTPT_Registry.h"

// A text parameter of the registry's statements.
inline TDbParam RegistryText(const char* aName, const QString& aValue)
{
    return {QString::fromLatin1(aName), aValue, ftWideString};
}

// Raises the refusal of a registry that cannot take the document (code 4): "Registry: " and aReason.
[[noreturn]] void RefuseRegistry(const QString& aReason);

// The facts of a checked receipt that decide where it is registered.
struct tkRefDocument
{
    bool Refund = false;        // a credit note
    bool HandWritten = false;   // written by hand (M); else recovered (D)
    QString Type;               // the document type of its store: FR, NC
    TDateTime Date;             // the document's own date
    QString Reference;          // its paper number as the audit file takes it: MAN2024/15, FR REC2024/7
};

// A series with its name as printed in its documents' numbers: 2024AM.
struct tkRefSeries : tkRegistrySeries
{
    QString Name;
};

// The series of the store for the document: the store's template for its type, resolved with the
// document's date, followed by M (written by hand) or R (recovered). Found by its name as code, else
// by the type and the name; opened when missing, with a new validation code. Raises a refusal (code 4)
// when the store has no template or the template gives no series code.
tkRefSeries ManualSeries(TDbConnection& aConnection, kRegistryWriter& aWriter, const tkRegistryBranch& aBranch,
                         const tkRefDocument& aDocument);
