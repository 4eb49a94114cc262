#pragma once

// The words for a failed write, in the interface language: every place that saves
// something tells the person its own message ("The project could not be saved.") and,
// beneath it, why and where, so that they know what to free, unlock or choose instead.

#include "platform/files/WriteFailure.h"

#include <QString>

namespace albumen {

// "There is no room left on the disk of <folder>.", "The folder <folder> is read-only.",
// "The file <file> belongs to another user ...", "The file <file> cannot be written.", ...;
// empty when no failure was noted.
QString WriteFailureReason(const WriteFailure& failure);
// The message, then the reason on a line of its own.
QString WithWriteFailureReason(const QString& message, const WriteFailure& failure);
// After an edit whose file could not be written: the message, the reason, and that the
// change is kept and written by the next save.
QString EditNotWrittenText(const QString& message, const WriteFailure& failure);

} // namespace albumen
