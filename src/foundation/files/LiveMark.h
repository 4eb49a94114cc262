#pragma once

// The mark a piece of work that runs for a while leaves where other processes look (a save
// of a shared book, a run's work folders), so that they know whether it still runs. Locks
// tell that only where they reach: not across two mounts of one share, nor from another
// computer. The mark is a plain file naming the machine (host name and machine id), its
// boot, the process and when that process started; its modification time is refreshed for
// as long as the work runs. On the same machine and boot the process table tells whether
// it still runs; elsewhere only a mark that has not been refreshed for long is of work that
// has ended.

#include <QByteArray>
#include <QString>

#include <ctime>

namespace albumen {

// What a mark of this process holds: "machine=", "boot=", "pids=", "pid=" and "start="
// lines.
QByteArray LiveMarkText();

// Whether the work a mark with this text and modification time names has ended: on this
// machine and boot, its process is gone or the pid is another process's now; elsewhere (or
// for a mark that names no process, one of an earlier version or one half written), it has
// not been refreshed for `staleSeconds`.
bool LiveMarkTextHasEnded(
    const QByteArray& text, const struct timespec& modified, int staleSeconds);
// The same for the mark file at `path`; a mark that is gone, or is not a plain file, names
// no work that runs.
bool LiveMarkHasEnded(const QString& path, int staleSeconds);

// Keeps the modification time of the open mark fresh, every LiveMarkRefreshSeconds from one
// thread of the process, until StopRefreshingLiveMark. False when no thread can be had (a
// thread limit): the mark is then judged by its process alone on this machine, and goes
// stale elsewhere.
bool RefreshLiveMark(int descriptor);
void StopRefreshingLiveMark(int descriptor);
constexpr int LiveMarkRefreshSeconds = 5;

} // namespace albumen
