#pragma once

// Bytes of one open file copied into another without passing through the program, where the system can
// (the kernel copies them, or the file system shares them); elsewhere a plain read and write.

#include <QString>

class QFileDevice;

// Copies aLength bytes of aFrom, from aFromOffset, to aTo at aToOffset. Both files stay where they were
// read or written last; what either buffers is flushed first. False, with the system's reason in aReason,
// when a read or a write fails: aTo then holds part of the bytes.
bool CopyFileRange(QFileDevice& aFrom, qint64 aFromOffset, QFileDevice& aTo, qint64 aToOffset, qint64 aLength,
                   QString& aReason);

// Gives aLength bytes of aFile from aOffset back to the system, the file keeping its size: read afterwards
// they are zeros, and what of them was not yet written out to the disk never is. False where the system
// cannot (Linux file systems that punch holes can); nothing changes then.
bool ReleaseFileRange(QFileDevice& aFile, qint64 aOffset, qint64 aLength);
