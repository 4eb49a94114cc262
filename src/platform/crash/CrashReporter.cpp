/*
 * Turns fatal signals, exceptions and errors reported by the program into a text log and two
 * callbacks. Ordinary reports become a CrashRecord that Dispatch brings to the main thread, where
 * runHandlers writes the log, collects attachments and then notifies. A fatal signal goes another
 * way: onFatalSignal first writes the log without allocating, and only in the main thread does it
 * then build a record from that log and run the same handlers. Folder and handlers are guarded by
 * one mutex, while the signal handler reads a plain copy of the log path that SetCrashFolder
 * prepares. Install must run before signals and std::terminate are caught; Uninstall puts the
 * previous handlers back.
 */
#include "platform/crash/CrashReporter.h"

#include "platform/crash/ThrowSite.h"
#include "platform/files/SafeFileWriter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

namespace albumen::crash {

namespace {

// The position in this list is also the index into previousActions, so Install and Uninstall have
// to walk it in the same way.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int fatalSignalCount = int(sizeof(fatalSignals) / sizeof(fatalSignals[0]));
constexpr int maximumFrames = 128;
// Seconds the last-chance gathering after a fatal signal may take before the alarm ends it.
constexpr unsigned lastChanceSeconds = 10;

struct State {
    std::mutex mutex;
    QString folder;
    CrashReporter::AttachedFilesHandler attachedFiles;
    CrashReporter::ExceptionNotifyHandler notify;
};

// Created on first use, so handlers and folder can be set before main, whatever the order of
// static initialisation.
State& state()
{
    static State instance;
    return instance;
}

// Read by the signal handler: plain storage, written before the handler can run.
char signalLogPath[4096] = {0};
struct sigaction previousActions[fatalSignalCount];
std::terminate_handler previousTerminate = nullptr;
std::atomic<bool> installed{false};
std::atomic<bool> inSignalHandler{false};
std::atomic<bool> inTerminate{false};
// Stays allocated after Uninstall, because the kernel keeps the address given to sigaltstack.
std::unique_ptr<char[]> alternateStack;
// Per thread: it stops a handler from starting a second round in its own thread without holding
// back another thread.
thread_local bool dispatching = false;

bool onMainThread()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    // Without an application object the kernel's ids decide: in a Linux process the first thread
    // has the process id as its thread id.
    return ::syscall(SYS_gettid) == ::getpid();
}

QString currentThreadName()
{
    if (onMainThread())
        return QStringLiteral("main");
    const QString name
        = QThread::currentThread() ? QThread::currentThread()->objectName() : QString();
    // A thread without an object name is shown by its kernel id, for example "thread 4711".
    return name.isEmpty() ? QStringLiteral("thread %1").arg(qint64(::syscall(SYS_gettid))) : name;
}

QString demangled(const char* name)
{
    int status = 0;
    // The demangler allocates its result with malloc, so it is released with free. A name it
    // cannot read is returned as it came; "St13runtime_error" becomes "std::runtime_error".
    std::unique_ptr<char, decltype(&std::free)> result(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && result ? result.get() : name);
}

// Returns literals and allocates nothing, so the signal handler can use it.
const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// ---- async-signal-safe output

void safeWrite(int fd, const char* text)
{
    size_t left = std::strlen(text);
    // write may take only part of the text, so the rest is offered again. On an error the
    // remainder is dropped, as there is nobody to tell inside a signal handler.
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

void safeWriteNumber(int fd, unsigned long long value, int base)
{
    char digits[32];
    int n = 0;
    // Digits come out lowest first and are turned round below: 26 in base 16 gives 'a', then '1',
    // and prints "0x1a". The loop runs at least once so that 0 prints a digit.
    do {
        const int digit = int(value % unsigned(base));
        digits[n++] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= unsigned(base);
    } while (value != 0 && n < int(sizeof(digits)));
    // Room for the prefix, 32 digits and the closing zero, 35 characters in all.
    char text[36];
    int at = 0;
    if (base == 16) {
        text[at++] = '0';
        text[at++] = 'x';
    }
    while (n > 0)
        text[at++] = digits[--n];
    text[at] = 0;
    safeWrite(fd, text);
}

void restoreDefaultSignalActions()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals)
        ::sigaction(signal, &action, nullptr);
}

// Uses the labels of LogText, so both kinds of log read alike. The line "Backtrace:" must stay as
// it is, since lastChanceGathering searches for it.
void writeSignalReport(int fd, int signal, const siginfo_t* info, bool mainThread)
{
    safeWrite(fd, "Albumen crash report\nKind: signal\nClass: ");
    safeWrite(fd, signalName(signal));
    safeWrite(fd, "\nMessage: fault address ");
    safeWriteNumber(fd, info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0ull, 16);
    safeWrite(fd, "\nThread: ");
    if (mainThread) {
        safeWrite(fd, "main");
    } else {
        safeWrite(fd, "thread ");
        safeWriteNumber(fd, static_cast<unsigned long long>(::syscall(SYS_gettid)), 10);
    }
    safeWrite(fd, "\nProcess: ");
    safeWriteNumber(fd, static_cast<unsigned long long>(::getpid()), 10);
    safeWrite(fd, "\nBacktrace:\n");
    void* frames[maximumFrames];
    // The symbols go straight to the descriptor because the variant that returns strings calls
    // malloc, which may be the very thing that crashed.
    const int count = ::backtrace(frames, maximumFrames);
    ::backtrace_symbols_fd(frames, count, fd);
}

void runHandlers(const CrashRecord& record);

// After the safe report: gather what the program wants, in the faulting (main) thread.
void lastChanceGathering(int signal, const siginfo_t* info)
{
    CrashRecord record;
    record.kind = CrashKind::Signal;
    record.className = QString::fromLatin1(signalName(signal));
    record.message
        = QStringLiteral("fault address 0x%1").arg(quintptr(info ? info->si_addr : nullptr), 0, 16);
    record.threadName = QStringLiteral("main");
    record.mainThread = true;
    record.time = QDateTime::currentDateTime();
    // The backtrace is fetched from the log just written, as one taken now would show this
    // function. It has to happen before runHandlers, which replaces the file.
    QFile log(QString::fromLocal8Bit(signalLogPath));
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        // The 11 added below is the length of "Backtrace:" with its line break, so the text starts
        // at the first frame. If the log is missing, the backtrace stays empty.
        const int at = text.indexOf("Backtrace:\n");
        if (at >= 0)
            record.backtrace = QString::fromLocal8Bit(text.mid(at + 11));
    }
    runHandlers(record);
}

void onFatalSignal(int signal, siginfo_t* info, void*)
{
    // A second fault, in another thread or while this one is being handled, gets no report of its
    // own: the default action ends the process.
    if (inSignalHandler.exchange(true)) {
        restoreDefaultSignalActions();
        ::raise(signal);
        return;
    }
    // Asks the kernel instead of calling onMainThread, which would go through Qt objects that may
    // be broken by now.
    const bool mainThread = ::syscall(SYS_gettid) == ::getpid();
    // An empty path means that no folder is set; the short line on stderr is then all that the
    // safe part leaves.
    if (signalLogPath[0] != 0) {
        const int fd = ::open(signalLogPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeSignalReport(fd, signal, info, mainThread);
            ::close(fd);
        }
    }
    safeWrite(STDERR_FILENO, "albumen: fatal ");
    safeWrite(STDERR_FILENO, signalName(signal));
    safeWrite(STDERR_FILENO, "\n");
    // From here on ordinary code may run, and a new fault in it should end the process at once.
    restoreDefaultSignalActions();
    // The gathering may hang, for instance on a lock the crashed code held; the alarm's default
    // action then ends the process after 10 seconds. Other threads skip this step, because the
    // handlers belong to the main thread.
    if (mainThread) {
        ::alarm(lastChanceSeconds);
        lastChanceGathering(signal, info);
    }
    // The default action is back in place: the signal ends the process once we return.
    ::raise(signal);
}

[[noreturn]] void onTerminate()
{
    // If building the record or a handler ends in terminate again, the second call goes straight
    // to abort.
    if (!inTerminate.exchange(true)) {
        // Otherwise the SIGABRT from the abort below would enter onFatalSignal, which would
        // overwrite this log with a poorer one.
        restoreDefaultSignalActions();
        CrashRecord record
            = CrashReporter::RecordFor(std::current_exception(), CrashKind::Terminate);
        if (onMainThread()) {
            runHandlers(record);
        } else {
            // The process is about to end, so nothing can be queued for the main thread; another
            // thread writes the log and leaves the handlers out.
            const QString folder = CrashReporter::CrashFolder();
            if (!folder.isEmpty()) {
                QFile file(folder + QLatin1Char('/') + QLatin1String(CrashLogFileName));
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(CrashReporter::LogText(record).toUtf8());
            }
        }
    }
    std::abort();
}

void writeLogFile(const CrashRecord& record)
{
    const QString folder = CrashReporter::CrashFolder();
    const QString text = CrashReporter::LogText(record);
    // Printed before the folder is looked at, so the report reaches stderr even when no file is
    // written.
    std::fputs(text.toLocal8Bit().constData(), stderr);
    if (folder.isEmpty())
        return;
    SafeFileWriter::writeFile(
        folder + QLatin1Char('/') + QLatin1String(CrashLogFileName), text.toUtf8());
}

void runHandlers(const CrashRecord& record)
{
    // A fault inside a handler must not start another round.
    if (dispatching)
        return;
    dispatching = true;
    CrashReporter::AttachedFilesHandler attachedFiles;
    CrashReporter::ExceptionNotifyHandler notify;
    {
        // The handlers are copied under the lock and called without it. writeLogFile asks for
        // CrashFolder, which takes the same mutex, and a handler may do so too.
        std::lock_guard lock(state().mutex);
        attachedFiles = state().attachedFiles;
        notify = state().notify;
    }
    // Each step has its own catch, so a log that cannot be written does not keep the handlers from
    // running, and the flag is reset at the end in any case.
    try {
        writeLogFile(record);
    } catch (...) {
    }
    // Filled by the first handler and passed to the second. If the first one throws, the files it
    // had already added are still passed on.
    QStringList attachments;
    if (attachedFiles) {
        try {
            attachedFiles(record, attachments);
        } catch (...) {
        }
    }
    if (notify) {
        try {
            notify(record, attachments);
        } catch (...) {
        }
    }
    dispatching = false;
}

} // namespace

void CrashReporter::Install()
{
    if (installed.exchange(true))
        return;
    // backtrace() loads its unwinder on first use, which is not safe inside a handler.
    void* frames[2];
    ::backtrace(frames, 2);

    // Roomy: after the safe report the last-chance gathering runs ordinary code on it.
    const size_t stackSize = std::max<size_t>(SIGSTKSZ, 1024 * 1024);
    // At least 1 MiB. sigaltstack applies to the calling thread, so Install belongs in the main
    // thread, the one that runs the gathering.
    alternateStack = std::make_unique<char[]>(stackSize);
    stack_t stack{};
    stack.ss_sp = alternateStack.get();
    stack.ss_size = stackSize;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK lets the handler run after a stack overflow, when the normal stack has no room
    // left. SA_RESETHAND puts the signal's default action back on entry, so the same fault cannot
    // loop.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < fatalSignalCount; ++i)
        ::sigaction(fatalSignals[i], &action, &previousActions[i]);
    previousTerminate = std::set_terminate(onTerminate);
}

// Does nothing unless installed. The folder and the handlers stay set, so exceptions and handled
// errors are still reported.
void CrashReporter::Uninstall()
{
    if (!installed.exchange(false))
        return;
    for (int i = 0; i < fatalSignalCount; ++i)
        ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
    std::set_terminate(previousTerminate);
}

bool CrashReporter::Installed()
{
    return installed;
}

void CrashReporter::SetCrashFolder(const QString& folder)
{
    std::lock_guard lock(state().mutex);
    state().folder = folder;
    // "/tmp/crash//" becomes "/tmp/crash", while a lone "/" is kept as the root.
    while (state().folder.endsWith(QLatin1Char('/')) && state().folder.size() > 1)
        state().folder.chop(1);
    // The path is built here because the signal handler may not allocate. An empty folder gives an
    // empty path, which switches the signal log off.
    const QByteArray path = folder.isEmpty()
        ? QByteArray()
        : QFile::encodeName(state().folder + QLatin1Char('/') + QLatin1String(CrashLogFileName));
    // Strictly smaller, so at least one zero byte always ends the path: 4095 bytes fit in the
    // 4096. Clearing first removes the tail of a longer earlier path.
    if (size_t(path.size()) < sizeof(signalLogPath)) {
        std::memset(signalLogPath, 0, sizeof(signalLogPath));
        std::memcpy(signalLogPath, path.constData(), size_t(path.size()));
    }
}

QString CrashReporter::CrashFolder()
{
    std::lock_guard lock(state().mutex);
    return state().folder;
}

// An empty handler switches this step off. A report already running keeps the copy it took.
void CrashReporter::SetAttachedFilesHandler(AttachedFilesHandler handler)
{
    std::lock_guard lock(state().mutex);
    state().attachedFiles = std::move(handler);
}

void CrashReporter::SetExceptionNotifyHandler(ExceptionNotifyHandler handler)
{
    std::lock_guard lock(state().mutex);
    state().notify = std::move(handler);
}

CrashRecord CrashReporter::RecordFor(std::exception_ptr exception, CrashKind kind)
{
    CrashRecord record;
    // First, before anything else here can throw and catch on its own.
    record.address = exception ? LastThrowSiteAddress() : 0;
    record.kind = kind;
    record.time = QDateTime::currentDateTime();
    record.mainThread = onMainThread();
    record.threadName = currentThreadName();
    // Shows where the exception is being handled, not where it was thrown; the address taken above
    // is for the latter.
    record.backtrace = CurrentBacktrace();
    if (!exception) {
        record.className = QStringLiteral("std::terminate");
        record.message = QStringLiteral("terminate called without an active exception");
        return record;
    }
    // Throwing it again is the way to reach the object behind an exception_ptr; typeid then gives
    // its real class, not just std::exception.
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        record.className = demangled(typeid(e).name());
        record.message = QString::fromUtf8(e.what());
    } catch (...) {
        // For a thrown value that is no std::exception the type name is all there is: throw 42
        // gives the class "int" and an empty message.
        const std::type_info* type = abi::__cxa_current_exception_type();
        record.className = type ? demangled(type->name()) : QStringLiteral("unknown exception");
    }
    return record;
}

void CrashReporter::HandleException(std::exception_ptr exception)
{
    // Callers are already handling an error, so a failure while reporting is dropped and not
    // thrown at them.
    try {
        Dispatch(RecordFor(exception, CrashKind::Exception));
    } catch (...) {
    }
}

// Takes the same way as an exception, but the message comes from the caller and the throw address
// keeps its default.
void CrashReporter::ReportHandledError(const QString& message)
{
    try {
        CrashRecord record;
        record.kind = CrashKind::HandledError;
        record.className = QStringLiteral("general error");
        record.message = message;
        record.time = QDateTime::currentDateTime();
        record.mainThread = onMainThread();
        record.threadName = currentThreadName();
        record.backtrace = CurrentBacktrace();
        Dispatch(record);
    } catch (...) {
    }
}

void CrashReporter::Dispatch(const CrashRecord& record)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no event loop to pass the record to, so it is handled in the
    // calling thread.
    if (onMainThread() || !app) {
        runHandlers(record);
        return;
    }
    // The open book and the widgets belong to the main thread: gather there.
    QMetaObject::invokeMethod(
        app, [record] { runHandlers(record); }, Qt::QueuedConnection);
}

QString CrashReporter::LogText(const CrashRecord& record)
{
    // Indexed by the value of CrashKind, so a new kind needs an entry here at the same position.
    static const char* const kinds[] = {"exception", "terminate", "signal", "handled error"};
    QString text = QStringLiteral("Albumen crash report\n");
    text += QStringLiteral("Kind: ") + QLatin1String(kinds[int(record.kind)]) + QLatin1Char('\n');
    text += QStringLiteral("Class: ") + record.className + QLatin1Char('\n');
    text += QStringLiteral("Message: ") + record.message + QLatin1Char('\n');
    text += QStringLiteral("Thread: ") + record.threadName + QLatin1Char('\n');
    text += QStringLiteral("Process: ") + QString::number(qint64(::getpid())) + QLatin1Char('\n');
    if (record.time.isValid())
        text += QStringLiteral("Time: ") + record.time.toString(Qt::ISODate) + QLatin1Char('\n');
    if (QCoreApplication* app = QCoreApplication::instance())
        text += QStringLiteral("Program: ") + app->applicationName() + QLatin1Char(' ')
            + app->applicationVersion() + QLatin1Char('\n');
    text += QStringLiteral("Backtrace:\n") + record.backtrace;
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}

QString CrashReporter::CurrentBacktrace()
{
    void* frames[maximumFrames];
    const int count = ::backtrace(frames, maximumFrames);
    // Names and pointers lie in one malloc block, so freeing the outer pointer is enough. If it
    // could not be allocated, the bare addresses are printed.
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        ::backtrace_symbols(frames, count), &std::free);
    QString text;
    for (int i = 0; i < count; ++i) {
        QString line = symbols ? QString::fromLocal8Bit(symbols.get()[i])
                               : QStringLiteral("0x%1").arg(quintptr(frames[i]), 0, 16);
        // "module(mangled+0x12) [0x...]": show the function's readable name.
        const int open = line.indexOf(QLatin1Char('('));
        const int plus = line.indexOf(QLatin1Char('+'), open);
        // "albumen(_ZN3FooC1Ev+0x12)" becomes "albumen(Foo::Foo()+0x12)". A frame without a
        // symbol, such as "albumen(+0x1a2b)", has nothing between the two signs and stays as it
        // is.
        if (open >= 0 && plus > open + 1)
            line.replace(open + 1, plus - open - 1,
                demangled(line.mid(open + 1, plus - open - 1).toLatin1().constData()));
        text += QStringLiteral("#%1 ").arg(i) + line + QLatin1Char('\n');
    }
    return text;
}

bool CrashReporter::SaveScreenshot(const QString& fileName)
{
    // Screens and windows need a GUI application; with a plain core application, or none, there is
    // no picture to take.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QImage image;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        image = screen->grabWindow(0).toImage();
    if (image.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No readable screen (offscreen or a protected display): the program's own windows.
        QRect area;
        const auto windows = QApplication::topLevelWidgets();
        // The area covers all visible windows with their frames. Windows at (100,100) sized
        // 200x100 and at (250,150) sized 200x200 give 350x250, and without frames the second is
        // drawn at (150,50).
        for (QWidget* window : windows)
            if (window->isVisible())
                area = area.united(window->frameGeometry());
        if (!area.isEmpty()) {
            image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, and the gaps between the windows are never
            // painted.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            for (QWidget* window : windows)
                if (window->isVisible())
                    painter.drawPixmap(
                        window->geometry().topLeft() - area.topLeft(), window->grab());
        }
    }
    if (image.isNull())
        return false;
    SafeFileWriter file(fileName);
    // The order matters: commit is reached only after the file was opened and the PNG was written
    // completely.
    return file.open() && image.save(&file.device(), "PNG") && file.commit();
}

} // namespace albumen::crash
