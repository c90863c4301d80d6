#pragma once

// What a writer needs before it may say a file is written: every byte taken by the system, however many
// calls that takes, then the bytes on the disk, then the file's name in its folder on the disk. Without the
// last two a power cut soon after a "done" may leave an empty file, or none, under the name.

#include <QByteArrayView>
#include <QString>

class QFileDevice;
class QIODevice;

// Writes all of aBytes. False when the system takes no more; aFile's errorString then says why. A write the
// system takes in part tells no reason, so the rest is written again until it is taken or refused.
bool WriteFully(QIODevice& aFile, QByteArrayView aBytes);

// Flushes what aFile buffers and waits until the system has put the file's bytes on the disk. False, with the
// system's reason in aReason, when it cannot: on a full disk or a network share the bytes written so far may
// be lost. A device, a pipe or a terminal has nothing to put on a disk and passes.
bool SyncToDisk(QFileDevice& aFile, QString& aReason);

// Puts the entries of the folder that holds aFileName on the disk, so that a file just renamed into it keeps
// its name after a power cut. False, with the system's reason, when it cannot; a system or file system that
// keeps no such entries apart (Windows, which writes them with the rename) passes.
bool SyncFolderOf(const QString& aFileName, QString& aReason);
