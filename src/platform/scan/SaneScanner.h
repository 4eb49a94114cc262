#pragma once

// Scanning over SANE: the devices are listed once, off the GUI thread, and kept; one picture
// is acquired in colour at 300 dpi into a BMP file.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QWidget;

namespace albumen::SaneScanner {

struct Source {
    QString Device;
};

// Starts listing the devices in the background (once per process); `onDone` runs on the
// worker thread when the list is there.
void StartEnumeration(std::function<void()> onDone = {});
// Waits at most that long for the list; true when it is there.
bool WaitForDevices(int milliseconds);
// The devices listed so far (empty while the list is still made).
QStringList Devices();
// "A scanner is available": at least one device was listed.
bool Available();
// Forgets the list (tests switch SANE_CONFIG_DIR between cases).
void ResetForTests();

// The small source dialog: device, colour, 300 dpi. False when cancelled.
bool SelectSource(QWidget* parent, Source& source);

// Acquires one picture into the file (BMP). Runs on a worker thread; reports 0..100 in
// `position`, stops when `stop` is set. False with a reason in `error` on failure.
bool Acquire(const Source& source, const QString& fileName, std::atomic<int>& position,
    std::atomic<bool>& stop, QString& error);

} // namespace albumen::SaneScanner
