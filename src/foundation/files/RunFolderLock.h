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
// Whether a run folder that cannot be held may still be used. Unheld, no other start ever
// takes it, but neither does one after a crash: for folders a run cannot do without where
// the file system may keep no locks (a home on an old network share).
enum class RunFolderHold { Required, WhereTheSystemAllows };
// Makes a new folder "<parent>/<prefix><number>" (mode 0700, its parents as needed) and
// holds it for this run; empty when none could be made.
QString CreateRunFolder(const QString& parent, const QString& prefix, RunFolderHold hold);
// Removes every work folder directly below `root` that no running process holds, and the
// work folders of earlier versions (which held none) untouched for a day. Only a root that
// is this user's alone is swept, and in it only folders and lock files of this user: in a
// folder others may write, a name could be another user's, or planted by one. Gives how
// many went.
int RemoveStaleRunFolders(const QString& root);

} // namespace albumen
