#pragma once

// A file for its owner's eyes only, written whole or not at all, at a name that someone else may have
// taken first: whatever lies at the name is replaced, and never written through.

#include <QByteArray>
#include <QString>

// Writes aBytes to a new file of a name of its own beside aFileName, created readable and writable by the
// owner alone and never through a link, then puts it in place of whatever aFileName names: a file, or a
// link, which is replaced itself and leads nowhere any more. Raises "Unable to write the file <name>:
// <reason>" when a write, the flush or the replacement fails (a full disk included); aFileName is then as
// it was and nothing is left beside it.
void WritePrivateFile(const QString& aFileName, const QByteArray& aBytes);
