#include "shell/main/ProgramEntry.h"

#include "controls/AltLetterGuard.h"
#include "controls/WindowReport.h"
#include "document/objects/FBObjectKinds.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/startup/StartupChecks.h"
#include "foundation/startup/StartupSequence.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/crash/CrashReporter.h"
#include "platform/crash/GuardedApplication.h"
#include "platform/system/ThreadRoom.h"
#include "platform/system/WorkerPool.h"
#include "shell/main/MainWindow.h"
#include "shell/startup/CrashHook.h"
#include "shell/startup/CrashReports.h"
#include "shell/startup/ProgramStartup.h"
#include "shell/startup/ProjectHandOver.h"
#include "shell/startup/Splash.h"
#include "shell/startup/SplashHold.h"
#include "shell/startup/StartupArguments.h"
#include "shell/update/UpdateEntryPoints.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleFactory>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace albumen {

int AutoCloseMilliseconds()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ALBUMEN_CLOSE_AFTER_MS", &ok);
    return ok && ms > 0 ? ms : 0;
}

namespace {

// The forms were laid out for the Windows fonts; these map them onto what Linux has.
void SubstituteFonts()
{
    const QStringList sans{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
        QStringLiteral("Noto Sans"), QStringLiteral("Sans Serif")};
    for (const char* name : {"Tahoma", "MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2",
             "Segoe UI", "Arial", "Verdana"})
        QFont::insertSubstitutions(QString::fromLatin1(name), sans);
}

// The timed close ends the windows that are open on top of the main window first (a
// start-up check's message, tips, the assistant, messages), one at a time, then the main
// window once the event loop runs.
void ArmAutoClose(const std::unique_ptr<TfrmMain>& window, QTimer& closer, int closeAfter)
{
    if (closeAfter <= 0)
        return;
    QObject::connect(&closer, &QTimer::timeout, &closer, [&window, &closer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            return;
        }
        if (!window || StartupSplashShown())
            return;
        closer.stop();
        window->close();
    });
    QTimer::singleShot(closeAfter, &closer, [&closer] { closer.start(100); });
}

// The threads a start needs to show any window at all, its threads message included, besides
// its main thread: Qt's X event reader; Qt's D-Bus connection, which Qt's accessibility bridge
// opens with the first window shown (on X, Qt 6.4 makes that bridge unasked, with no switch to
// leave it off, and waits without end for a connection whose thread could not be made); one
// worker of the shared pool, which painting waits for; the refresher of the run folder's
// mark, which the environment starts before the start-up checks.
constexpr int kMessageThreads = 4;
// The main window's besides those: the folder trees' two file readers, two thumbnail makers
// and the thumbnail saver.
constexpr int kWindowThreads = 5;
// All the start needs at the same time, the main thread included: fewer, and the start-up
// checks stop it with the threads message.
constexpr int kNeededThreads = 1 + kMessageThreads + kWindowThreads;
// The address space the main window, a book and its photos take beyond the start's.
constexpr long long kWorkingRoom = 64LL << 20;
// What the message window takes beyond the start's, its threads' stacks aside.
constexpr long long kMessageRoom = 16LL << 20;

// The threads message where no window can be shown: on stderr, in English, as nothing of
// the language file can be read yet. `available` counts the main thread.
void ReportThreadShortage(int available)
{
    std::fprintf(stderr,
        "albumen cannot start: it needs %d threads at the same time, and the system lets it "
        "start only %d. A limit on memory or on processes (ulimit -v or -u, a container's "
        "limits) is set too low. Please raise the limit or end other programs, then start the "
        "program again.\n",
        kNeededThreads, available);
    std::fflush(stderr);
}

// Before Qt is set up: without the threads of a window, Qt's first window would wait for ever
// for one of them (the X event reader, the D-Bus connection), so the start ends here with the
// word on stderr. Creating the threads is the sure test: the limit on a user's processes
// counts the user's other programs too.
bool MessageWindowCanRun()
{
    const int room = ThreadsThatCanRun(kMessageThreads);
    if (room >= kMessageThreads)
        return true;
    ReportThreadShortage(1 + room);
    return false;
}

// The shared pool's workers are made now and kept, as many as the system lets run beside the
// threads the window needs; the start-up checks stop the start where there is no room for
// those and one worker. Answers false where there is no longer room even for the threads
// message's window (an address-space limit that Qt's set-up has nearly filled): the word
// has then been written on stderr.
bool PrepareSharedPool()
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int wanted = std::max(1, pool.maxThreadCount());
    // Qt's X event reader runs by now; besides the pool's workers come the D-Bus connection,
    // the mark's refresher and the main window's threads.
    const int others = kMessageThreads - 2 + kWindowThreads;
    int room = ThreadsThatCanRun(others + wanted);
    int messageRoom = room;
    // Under an address-space limit every thread's stack is taken from the room the windows,
    // the book and its photos need: the threads get what is left beyond that.
    if (const long long left = AddressSpaceLeft(); left >= 0) {
        const long long stack = DefaultThreadStack();
        room = int(std::clamp((left - kWorkingRoom) / stack, 0LL, (long long)room));
        messageRoom = int(std::clamp((left - kMessageRoom) / stack, 0LL, (long long)messageRoom));
    }
    if (messageRoom < kMessageThreads - 1) {
        ReportThreadShortage(2 + messageRoom);
        return false;
    }
    const int workers = std::clamp(room - others, 1, wanted);
    SetStartupThreadRoom({kNeededThreads, 2 + room});
    if (KeepPoolThreads(pool, workers, std::chrono::seconds(10)) == workers)
        return true;
    // Something else took the room meanwhile: a pool holding tasks that never run cannot be
    // waited for, not even at the end.
    std::fprintf(stderr,
        "albumen cannot start: the system did not let it start the %d threads it had room "
        "for a moment before. Please end other programs, then start the program again.\n",
        workers);
    std::fflush(stderr);
    std::_Exit(secThreads);
}

} // namespace

int ProgramEntry(int argc, char** argv)
{
    FitMallocArenasToAddressLimit();
    FitThreadStacksToAddressLimit();
    if (!MessageWindowCanRun())
        return secThreads;
    crash::GuardedApplication application(argc, argv);
    if (!PrepareSharedPool())
        return secThreads;
    crash::CrashReporter::Install();
    InstallCrashHook();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    SubstituteFonts();
    InstallAltLetterGuard(&application);
    InstallWindowReport(&application);

    // The start-up checks may show modal messages; a timed close ends those as well.
    const int closeAfter = AutoCloseMilliseconds();
    std::unique_ptr<TfrmSplash> splash;
    std::unique_ptr<TfrmMain> window;
    QTimer closer;
    QElapsedTimer clock;
    clock.start();

    // A second start's book waits here until the main window can open it.
    TProjectHandOver handOver(
        [&window] { return window && window->FirstIdleDone() && NoModalWindowOpen(); },
        [&window](const QString& file) {
            if (window)
                window->OpenProject(file, true);
        });
    SetHandOverListener([&handOver](const QString& argument) { handOver.HandOver(argument); });

    ArmAutoClose(window, closer, closeAfter);

    TProgramStartupSteps steps;
    steps.runChecks
        = [] { return RunStartupChecks(HandOverArguments(QApplication::arguments().mid(1))); };
    steps.offerPendingReports = [] { OfferPendingCrashReports(); };
    steps.updateWanted = StartupUpdateWanted;
    steps.startupUpdate = ExecuteStartupUpdate;
    steps.clock = [&clock] { return clock.elapsed(); };
    steps.splashWanted = SplashWanted;
    steps.showSplash = [&splash] {
        splash = ShowSplash();
        return splash != nullptr;
    };
    steps.createMainWindow = [&] {
        RegisterObjectKinds();
        window = std::make_unique<TfrmMain>();
        // Without a window manager (a bare X server) nothing maximises the window: it gets
        // the screen's working area itself, which a window manager then maximises anyway.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->setGeometry(screen->availableGeometry());
        window->showMaximized();
        if (splash)
            splash->raise();
    };
    steps.processEvents = [](int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    };
    steps.freeSplash = [&splash] { splash.reset(); };
    steps.runLoop = [] { return QApplication::exec(); };
    steps.log = [](const QString& line) { DebugLog(line); };

    const int result = RunProgramStartup(steps);
    // Once the windows are closed the program is ending: a second start from now on must not
    // hand its book over to this one but open it itself, and no worker may keep the process
    // alive decoding a picture nobody will see (the windows below wait for their workers).
    StopInstanceServer();
    DecodeWatch::endEveryDecode();
    SetHandOverListener({});
    closer.stop();
    splash.reset();
    window.reset();
    CleanupEnvironment();
    UninstallCrashHook();
    crash::CrashReporter::Uninstall();
    // Everything the person made and set is written by now. A worker left stuck in a read of
    // an outside file (a FIFO, a device, a dead share) may wake at any time and touch what the
    // application's end and the static destructors take down, and Qt's end would wait for
    // its threads: the process ends here without them.
    if (WorkerPool::WorkersLeftBehind() > 0) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}

} // namespace albumen
