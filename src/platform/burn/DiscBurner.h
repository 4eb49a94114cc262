#pragma once

// Writing one file to a CD or DVD: the drives that can write, whether a blank medium is
// in, an ISO 9660 image with Joliet and Rock Ridge names holding the file in its root,
// writing it in libburn's own thread, and reading the file back through the drive to
// compare it byte for byte. Every call may block: callers run them off the UI thread.
//
// Pseudo-drives ("stdio:<file>") write into a file, so all of this runs without
// hardware; tests add them by call, a program run through ALBUMEN_BURN_PSEUDO_DRIVES
// (paths separated by ":").

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

namespace albumen::disc {

struct DriveInfo {
    QString Address; // "/dev/sr0" or "stdio:/path"
    QString Description; // vendor and product
    bool Pseudo = false;
};

// Starts libburn and libisofs once; false when either cannot start.
bool Start();
void AddPseudoDrive(const QString& imageFile);
void ClearPseudoDrives();
// The drives that can write CD or DVD media, then the pseudo-drives. The system's drives
// are scanned in libburn's own thread, which this waits for at most `wait`: a drive that
// never answers, or a scan thread that cannot be made (a thread or memory limit), must not
// hold the caller. `complete` tells whether the scan answered in that time; a later call
// takes up a scan still running.
QList<DriveInfo> ScanWriters(
    std::chrono::milliseconds wait = std::chrono::seconds(10), bool* complete = nullptr);

enum class Readiness { Ready, NotBlank, NoMedium, Busy, Failed };
// Grabs the drive for a moment and looks at its medium.
Readiness CheckDrive(const QString& address);

// The volume id of a title: at most 32 characters (Joliet shows 16 of them).
QString VolumeIdFor(const QString& title);

struct WriteRequest {
    QString Drive;
    QString File; // the local file
    QString NameOnDisc; // its name in the image's root
    QString VolumeId;
};

enum class Phase { Writing, Comparing };
// Bytes done and the total of the current phase.
using ProgressEvent = std::function<void(Phase phase, qint64 done, qint64 total)>;

enum class WriteResult { Done, Cancelled, WriteError, CompareError, NotReady };

// Writes the image (closed disc, underrun protection, no simulation, no power
// calibration), then reads the file back through the drive in blocks of 32 sectors and
// compares it. `abort` may be set from any thread. `error` gets the reason on failure.
WriteResult WriteAndVerify(const WriteRequest& request, const ProgressEvent& progress,
    const std::atomic_bool& abort, QString& error);

// Test seam: called between writing and comparing with the drive address, so a test can
// damage the written image.
void SetBeforeCompareHook(std::function<void(const QString& drive)> hook);

} // namespace albumen::disc
