#pragma once

// Work folders of one run of the program in our temporary root (an order being built, a
// save's staging, the open dialog's preview). A run that is killed or crashes never removes
// its own; the next start does, telling them from those of a run still going by a lock the
// run holds on a file of its own. The system drops that lock when the process ends,
// however it ends, so no process id is guessed. The lock file lies beside the folder, so
// that nothing packing the folder packs it too.

#include <QString>

namespace albumen {

// Marks a folder just made as this run's: false when the mark cannot be made.
bool HoldRunFolder(const QString& folder);
// Drops this run's hold on the folder (its removal does so too).
void ReleaseRunFolder(const QString& folder);
// Removes every work folder directly below `root` that no running process holds, and the
// work folders of earlier versions (which held none) untouched for a day. Gives how many
// went.
int RemoveStaleRunFolders(const QString& root);

} // namespace albumen
