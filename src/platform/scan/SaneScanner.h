#pragma once

// Scanning over SANE: the devices are listed once, off the GUI thread, and kept; one picture
// is acquired in colour at 300 dpi into a BMP file.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QDialog;
class QWidget;

namespace albumen::SaneScanner {

struct Source {
    QString Device;
};

// Starts listing the devices in the background (once per process); `onDone` runs on the
// worker thread when the list is there (also for callers that ask while it runs), at once
// when it already is. With an application object, the search is
// waited for (StopEnumeration) when its event loop quits and, at the latest, when it is
// destroyed, while it still exists.
void StartEnumeration(std::function<void()> onDone = {});
// Waits for the search thread to end and joins it (the scanner library cannot be
// interrupted inside a search); nothing when none runs. Not from `onDone`.
void StopEnumeration();
// A search thread exists that StopEnumeration has not joined yet.
bool EnumerationRunning();
// Runs on the search thread before the scanner library is asked (tests make the search
// slow with it); applies to searches started afterwards.
void SetBeforeSearchForTests(std::function<void()> hook);
// Waits at most that long for the list; true when it is there.
bool WaitForDevices(int milliseconds);
// The devices listed so far (empty while the list is still made).
QStringList Devices();
// "A scanner is available": at least one device was listed.
bool Available();
// Forgets the list (tests switch SANE_CONFIG_DIR between cases).
void ResetForTests();

// The small source dialog: device, colour, 300 dpi. False when cancelled. Its window
// (objectName "frmScanSource") and its controls carry the names a language file finds them
// by (labDevice, cbDevice, labMode, labModeValue, btOK, btCancel): `translate` is given the
// dialog once it is built, so that it shows the program's language like every other window
// (no default: a caller without it would show English in every language).
bool SelectSource(QWidget* parent, Source& source, const std::function<void(QDialog&)>& translate);

// Acquires one picture into the file (BMP). Runs on a worker thread; reports 0..100 in
// `position`, stops when `stop` is set. False with a reason in `error` on failure.
bool Acquire(const Source& source, const QString& fileName, std::atomic<int>& position,
    std::atomic<bool>& stop, QString& error);

} // namespace albumen::SaneScanner
