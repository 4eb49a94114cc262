#pragma once

// The start-up sequence of the program, steps 2 to 12, over replaceable steps so that its
// order, its ends and its timing can be shown without a real window or a real clock.

#include "foundation/startup/StartupSequence.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace albumen {

// A start that failed once the main window was on its way (an exception out of the
// splash, the main window's construction or the event loop). The foundation's check
// failures keep their own codes (StartupSequence.h).
constexpr int kExitStartupException = 5;

struct TProgramStartupSteps {
    // Steps 2 to 7: the foundation's checks.
    std::function<TStartupOutcome()> runChecks;
    // Crash reports left by an earlier run that ended in a fatal error, offered before the
    // main window.
    std::function<void()> offerPendingReports;
    // Step 8: the start-up update window; answers its modal result (2 ends the program).
    // Empty when the program has no update window.
    std::function<int()> startupUpdate;
    std::function<bool()> updateWanted;
    // Step 9: milliseconds from a monotonic clock, and the splash (true when one is shown).
    std::function<qint64()> clock;
    std::function<bool()> splashWanted;
    std::function<bool()> showSplash;
    // Step 10: the main window, built and shown.
    std::function<void()> createMainWindow;
    // Step 11.
    std::function<void(int maximumMilliseconds)> processEvents;
    std::function<void()> freeSplash;
    // Step 12: the event loop; answers the exit code.
    std::function<int()> runLoop;
    // A line for the debug log.
    std::function<void(const QString&)> log;
};

// Runs the sequence and answers the process's exit code: the checks' code when one ends
// the start, 0 when the user ended it (system requirements, update window), the loop's
// code, or kExitStartupException when an exception escaped steps 9 to 12 (the splash is
// freed first, and nothing more is shown).
int RunProgramStartup(const TProgramStartupSteps& steps);

} // namespace albumen
