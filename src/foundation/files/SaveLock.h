#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace albumen {

// An exclusive lock on a place that several programs may write (a book and its " Files"
// folder), held by every copy of the program and every user that saves there, for as long
// as the object lives. It is an flock on a hidden lock file beside the place: the kernel
// lets go of it when its holder dies, so a killed save never blocks the next one, and the
// file may be taken by any user who can read it. The last holder removes the file when it
// is one this program made, so no lock file stays behind a finished save and a person's
// own file of that name stays.
//
// The lock only keeps saves in order: saves are sound without it (where flock does not
// reach, across two mounts of a share, or where the name cannot be a lock file at all).
// So a name that cannot be proven held is never "busy": a file nobody may open for
// reading, a folder, FIFO or link of that name, a file with a second name is no lock
// (Unlockable), and opening it never waits. The mode of a file is changed only when this
// object made it: a person's own file, or one linked here from elsewhere, is never opened
// to others.
class SaveLock {
public:
    enum class State {
        Held, // this object holds the lock
        Busy, // another save held it for the whole wait, or the wait was stopped
        Unlockable, // no lock file can be made or opened here (a read-only folder, another
                    // user's unreadable file, something other than a file): no lock
    };

    // The lock for `lockFile`. Tries until `wait` has passed; `keepWaiting`, asked between
    // tries, may stop the wait early.
    SaveLock(QString lockFile, std::chrono::milliseconds wait,
        const std::function<bool()>& keepWaiting = {});
    ~SaveLock(); // removes the lock file and lets go
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    State state() const { return m_state; }

private:
    // One try: Held, Busy or Unlockable.
    State tryOnce();

    QString m_file;
    int m_fd = -1;
    State m_state = State::Busy;
};

} // namespace albumen
