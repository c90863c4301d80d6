#pragma once

// The real program run as a scheduled export runs it, and what every audit file it writes must pass.

#include "TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

using tRun = tProgramRun;

// Runs auditexport in the current directory; aEnvironment holds further NAME=value variables.
tRun RunAuditExport(const QStringList& aArguments, const QStringList& aEnvironment = {});

// Every invoice of the file adds up: no negative quantity or unit price, one amount side per line, the
// lines' net amounts and taxes agree with the document's totals within a cent, and the payments stay
// within the gross total.
void ExpectInvoicesAddUp(const QByteArray& aAuditFile);
