/*
 * Keeps the splash up for its minimum time by handling events in short slices, and holds the flag
 * that tells whether it is shown.
 */
#include "shell/startup/SplashHold.h"

#include <algorithm>

namespace albumen {

namespace {

bool& splashShown()
{
    static bool shown = false;
    return shown;
}

} // namespace

qint64 SplashRemainingMilliseconds(qint64 elapsed)
{
    // 1200 elapsed leaves 1800, 3500 leaves 0, and a negative reading counts as 0.
    return std::max<qint64>(0, kSplashHoldMilliseconds - std::max<qint64>(0, elapsed));
}

void HoldSplash(const std::function<qint64()>& elapsed,
    const std::function<void(int maximumMilliseconds)>& processEvents)
{
    for (qint64 rest = SplashRemainingMilliseconds(elapsed()); rest > 0;
         rest = SplashRemainingMilliseconds(elapsed()))
        processEvents(int(std::min<qint64>(rest, 20)));
}

bool StartupSplashShown()
{
    return splashShown();
}

void SetStartupSplashShown(bool shown)
{
    splashShown() = shown;
}

} // namespace albumen
