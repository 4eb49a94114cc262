/*
 * Carries the start through a fixed chain of replaceable steps: checks, crash reports left over,
 * update window, splash, main window, event loop. A step that ends the start returns its exit code
 * at once, so nothing after it runs. The clock is read before the splash is asked for, and the
 * splash's hold counts from that moment. An owner object frees the splash on the normal way as
 * well as on an exception.
 */
#include "shell/startup/ProgramStartup.h"

#include "shell/startup/SplashHold.h"

#include <exception>

namespace albumen {

namespace {

void logStartupLine(const TProgramStartupSteps& steps, const QString& text)
{
    if (!steps.log)
        return;
    // Called from catch blocks too, so an exception out of the log step is swallowed here.
    try {
        steps.log(text);
    } catch (...) {
    }
}

// Frees the splash at most once, also on the way out of an exception.
class SplashOwner {
public:
    explicit SplashOwner(const TProgramStartupSteps& steps) : m_steps(steps) {}
    ~SplashOwner()
    {
        try {
            free();
        } catch (...) {
        }
    }
    void shown()
    {
        m_shown = true;
        SetStartupSplashShown(true);
    }
    bool isShown() const { return m_shown; }
    void free()
    {
        if (!m_shown)
            return;
        // Cleared before the step runs: if freeSplash throws, the destructor's second call finds
        // nothing left to free.
        m_shown = false;
        SetStartupSplashShown(false);
        if (m_steps.freeSplash)
            m_steps.freeSplash();
    }

private:
    const TProgramStartupSteps& m_steps;
    bool m_shown = false;
};

} // namespace

int RunProgramStartup(const TProgramStartupSteps& steps)
{
    const TStartupOutcome outcome = steps.runChecks ? steps.runChecks() : TStartupOutcome{true};
    if (!outcome.proceed)
        return outcome.exitCode;

    if (steps.offerPendingReports) {
        try {
            steps.offerPendingReports();
        } catch (const std::exception& e) {
            logStartupLine(steps, QStringLiteral("Startup\tpending crash reports: ") + e.what());
        }
    }

    // A missing updateWanted counts as yes. Only the modal result 2 ends the program here; 0, 1 or
    // 6 go on to the splash.
    if (steps.startupUpdate && (!steps.updateWanted || steps.updateWanted())
        && steps.startupUpdate() == 2)
        return secNormal;

    SplashOwner splash(steps);
    try {
        const qint64 start = steps.clock();
        if (!steps.splashWanted || steps.splashWanted()) {
            bool shown = false;
            // A splash that cannot be made is no reason to stop the start.
            try {
                shown = steps.showSplash && steps.showSplash();
            } catch (...) {
                shown = false;
            }
            if (shown)
                splash.shown();
        }
        steps.createMainWindow();
        if (splash.isShown()) {
            HoldSplash([&] { return steps.clock() - start; }, steps.processEvents);
            splash.free();
        }
        return steps.runLoop();
    } catch (const std::exception& e) {
        splash.free();
        logStartupLine(steps,
            QStringLiteral("Startup\tended by an exception: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        splash.free();
        logStartupLine(steps, QStringLiteral("Startup\tended by an exception of unknown type"));
    }
    return kExitStartupException;
}

} // namespace albumen
