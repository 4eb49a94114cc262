#pragma once

// Work folders of one run of the program in our temporary root (an order being built, a
// save's staging, the open dialog's preview). A run that is killed or crashes never removes
// its own; the next start does, telling them from those of a run still going by a lock the
// run holds on a file of its own, and by the mark that file holds. The system drops the
// lock when the process ends, however it ends; but a lock does not reach a start through
// another mount of the same home, or on another computer sharing it. So the file also
// holds where the run is (machine, boot, process and its start), refreshed while it runs
// (LiveMark.h): a folder goes only when its process is gone on this machine, or its mark
// has not been refreshed for a day. The lock file lies beside the folder, so that nothing
// packing the folder packs it too.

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
// Removes every work folder directly below `root` whose run has ended (see above), and the
// work folders of earlier versions (which held none) untouched for a day. Only a root that
// is this user's alone is swept, and in it only folders and lock files of this user: in a
// folder others may write, a name could be another user's, or planted by one. Gives how
// many went.
int RemoveStaleRunFolders(const QString& root);

} // namespace albumen
