#pragma once

// Disks that fail on purpose, and what a program asked of the file system: for the tests of the writers.

#include "TestSupport.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// For as long as it lives, the process makes files with aMask as its umask.
class TUmaskScope
{
public:
    explicit TUmaskScope(unsigned aMask);
    ~TUmaskScope();

private:
    unsigned fPrevious;
};

// A small file system of its own (a tmpfs in a mount namespace of the run) mounted over Dir for one run of a
// program. It starts with copies of Dir's files and, when Full, with no room left; After receives copies of
// what the run left in it.
struct tSmallFileSystem
{
    QString Size;   // as mount takes it: "2m"
    bool Full = false;
    QString Dir;
    QString After;
};
// Runs aProgram in the current folder with tmpfs mounted. False when the system lets no such file system be
// made (no user namespaces, no unshare): the test skips then.
bool RunOnSmallFileSystem(const tSmallFileSystem& aDisk, const QString& aProgram, const QStringList& aArguments,
                          tProgramRun& aRun);

// The environment of a program run under the system-call shim (tests/support/SysCallShim.cpp) with
// aSettings ("SHIM_LOG=<file>", ...).
QStringList ShimEnvironment(const QStringList& aSettings);

// Reads the shim's log: the file now at aFileName was written out to the disk before it got that name, and
// the name was written out (its folder synced) after it.
::testing::AssertionResult WrittenOutBeforeNamed(const QString& aLog, const QString& aFileName);
