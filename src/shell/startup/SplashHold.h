#pragma once

// The splash stays at least this long after the moment just before it was asked for, while
// the main window is built and events go on being processed.

#include <QtGlobal>

#include <functional>

namespace albumen {

constexpr qint64 kSplashHoldMilliseconds = 3000;

// Milliseconds still to wait when `elapsed` have passed since the start tick; never
// negative.
qint64 SplashRemainingMilliseconds(qint64 elapsed);

// Waits out the rest of the hold. `elapsed` answers the milliseconds since the start tick
// from a monotonic clock (so nothing ends the wait early when a tick counter wraps);
// `processEvents` runs pending events for at most the given milliseconds.
void HoldSplash(const std::function<qint64()>& elapsed,
    const std::function<void(int maximumMilliseconds)>& processEvents);

// True while the start-up's splash is on the screen. The main window's first idle waits for
// it, as it did when the first idle came only with the event loop after the splash.
bool StartupSplashShown();
void SetStartupSplashShown(bool shown);

} // namespace albumen
