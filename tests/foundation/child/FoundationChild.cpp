// A program that plays the part of the real one in child processes of the foundation
// tests: a start with its checks, a crash of either kind, a printer search against the
// CUPS server of its environment, a clipboard watch.
//
//   foundation_child start <program file> [argument]   run the start-up checks; with
//                                                      ALBUMEN_CHILD_STAY set, stay as the
//                                                      running instance until a hand-over
//   foundation_child throw|segfault|terminate <program file>
//                                                      crash after the full environment
//   foundation_child printers <program file>           print the printer search's result
//   foundation_child clipboard <text>                  set the clipboard with xclip and
//                                                      report the change notice
//   foundation_child workfolder <program file>         make a work folder of the run, as an
//                                                      order build does, report it and wait
//   foundation_child sweep <root>                      remove the work folders of ended runs
//                                                      below the root, report how many went
//   foundation_child write <program file> <file>       replace the file as a save does and
//                                                      report why it failed, in words

#include "foundation/files/FileUtils.h"
#include "foundation/files/RunFolderLock.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/startup/StartupChecks.h"
#include "foundation/startup/StartupSequence.h"
#include "foundation/ui/ClipMon.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/WriteFailureText.h"
#include "platform/crash/CrashReporter.h"
#include "platform/crash/GuardedApplication.h"
#include "platform/files/SafeFileWriter.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <stdexcept>

using namespace albumen;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int runStart(const QStringList& arguments)
{
    TStartupMessages messages;
    messages.showError = [](const QString& text) { say("error:" + text); };
    messages.askSystemConfig = [](const QString& text, const QString&) {
        say("ask:" + text);
        return int(mrCancel);
    };
    const TStartupOutcome outcome = RunStartupChecks(arguments, messages);
    if (!outcome.proceed)
        return outcome.exitCode;
    say("proceed");
    if (qEnvironmentVariableIsEmpty("ALBUMEN_CHILD_STAY")) {
        // as the program ends
        CleanupEnvironment();
        return 0;
    }
    // What a run works on while it stays: a book's working copy, the order archive being
    // packed and an order build's rendered page.
    QStringList work = {ExpandToNativePath(QStringLiteral("{_tmp}\\photo000.jpg")),
        ExpandToNativePath(QStringLiteral("{wtmp}\\_$tmp$_")),
        CreateUniqueTempFolder(QStringLiteral("Brisolo")) + QStringLiteral("/page1.jpg")};
    for (const QString& file : work) {
        QFile made(file);
        if (!made.open(QIODevice::WriteOnly) || made.write("in use") != 6)
            return 2;
    }
    say("work:" + work.join(';'));
    SetHandOverListener([](const QString& argument) {
        say("handed:" + argument);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(9); });
    say("listening");
    const int code = QCoreApplication::exec();
    CleanupEnvironment();
    return code;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
void failWithoutHandler() noexcept
{
    // Nothing may leave a noexcept function: the run time calls std::terminate.
    throw std::logic_error("nobody catches this");
}
#pragma GCC diagnostic pop

enum class CrashWay { Throw, Segfault, Terminate };

// A real fault: in a sanitizer build the undefined-behaviour check would otherwise end the
// program before the signal handler under test sees anything.
__attribute__((no_sanitize("undefined"))) void writeThroughNull()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

int runCrash(CrashWay way)
{
    if (!InitEnvironment(EnvironmentPass::First) || !InitEnvironment(EnvironmentPass::Full))
        return 7;
    crash::CrashReporter::Install();
    crash::CrashReporter::SetExceptionNotifyHandler(
        [](const crash::CrashRecord& record, const QStringList& files) {
            say("reported:" + record.className + ":" + record.message + ":"
                + QString::number(files.size()));
        });
    QLabel window(QStringLiteral("A window for the screenshot"));
    window.resize(200, 80);
    window.show();
    DebugLog(QStringLiteral("Load: \tholiday.bri"));
    say("debug:" + DebugFolder());
    if (way == CrashWay::Terminate)
        failWithoutHandler();
    QTimer::singleShot(10, qApp, [way] {
        if (way == CrashWay::Segfault)
            writeThroughNull();
        throw std::runtime_error("thrown from a slot");
    });
    // The loop goes on after the guarded exception; the program ends normally later.
    QTimer::singleShot(400, qApp, [] {
        say("alive");
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

int runPrinters()
{
    InitEnvironment(EnvironmentPass::First);
    std::unique_ptr<QPrinter> device;
    QString name;
    int resolution = 0;
    const int result = FindReferencePrinter(device, name, resolution);
    say(QStringLiteral("result=%1 name=%2 resolution=%3 dpi=%4 virtual=%5")
            .arg(result)
            .arg(name)
            .arg(resolution)
            .arg(device ? device->logicalDpiX() : 0)
            .arg(VirtualPrinterInstalled() ? 1 : 0));
    return 0;
}

int runClipboard(const QString& text)
{
    TClipboardMonitor monitor;
    int notices = 0;
    monitor.OnChange = [&](QObject*) {
        ++notices;
        if (notices == 1) {
            // The notice of joining: now another program changes the clipboard.
            QProcess::startDetached(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                    QStringLiteral("printf %s \"$0\" | xclip -selection clipboard"), text});
            return;
        }
        const QString now = QGuiApplication::clipboard()->text();
        say(QStringLiteral("change:%1").arg(now));
        if (now == text)
            QCoreApplication::quit();
    };
    QTimer::singleShot(15000, qApp, [] { QCoreApplication::exit(9); });
    return QCoreApplication::exec();
}

int runWorkFolder()
{
    const QString folder = CreateUniqueTempFolder(QStringLiteral("Brisolo"));
    QFile photo(folder + QStringLiteral("/page1.jpg"));
    if (folder.isEmpty() || !photo.open(QIODevice::WriteOnly) || photo.write("rendered") != 8)
        return 2;
    photo.close();
    say("folder:" + folder);
    QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

int runWrite(const QString& file)
{
    if (SafeFileWriter::writeFile(file, "saved by another user")) {
        say("written");
        return 0;
    }
    say("reason:" + WriteFailureReason(LatestWriteFailure()));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    crash::GuardedApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return 64;
    const QString mode = arguments.at(1);
    if (mode == QLatin1String("clipboard"))
        return runClipboard(arguments.at(2));
    if (mode == QLatin1String("sweep")) {
        say(QStringLiteral("removed:%1").arg(RemoveStaleRunFolders(arguments.at(2))));
        return 0;
    }
    SetProgramFile(arguments.at(2));
    if (mode == QLatin1String("start"))
        return runStart(arguments.mid(3));
    if (mode == QLatin1String("throw"))
        return runCrash(CrashWay::Throw);
    if (mode == QLatin1String("segfault"))
        return runCrash(CrashWay::Segfault);
    if (mode == QLatin1String("terminate"))
        return runCrash(CrashWay::Terminate);
    if (mode == QLatin1String("printers"))
        return runPrinters();
    if (mode == QLatin1String("workfolder"))
        return runWorkFolder();
    if (mode == QLatin1String("write") && arguments.size() > 3)
        return runWrite(arguments.at(3));
    return 64;
}
