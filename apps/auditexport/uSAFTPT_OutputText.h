#pragma once

#include <QString>

class kSAFTPTController;

// Writes the export's text as the window shows it: lines ended by CR LF, windows-1252, no byte-order
// mark. A regular file is written beside the target and renamed into place, so a failed write leaves any
// earlier file intact; a device or a pipe is written in place. Raises an error naming the file when it
// cannot be written, and refuses the registry database of the controller as the target.
void SaveOutputText(const kSAFTPTController& aController, const QString& aFileName, const QString& aText);
