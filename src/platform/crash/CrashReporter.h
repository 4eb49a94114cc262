#pragma once

// Our crash reporter. Three roads lead here:
//   - an exception that reaches the event loop (TGuardedApplication::notify catches it);
//   - std::terminate (an exception nobody caught outside the event loop, or a noexcept
//     breach);
//   - a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT).
// Every road builds a crash record and writes its log text. Then the attached-files handler
// that the program installed gathers its diagnostics files, on the main thread, and the
// exception-notify handler decides what to tell the user.
//
// The signal road is careful: the handler first writes the record and a backtrace into the
// crash folder with async-signal-safe calls only (so it survives whatever follows). Only
// then, when the fault happened on the main thread, it restores the default signal actions,
// arms a watchdog alarm and runs the attached-files handler as a last-chance step: a second
// fault or a hang there simply ends the process, with the safe report already on disk.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace albumen::crash {

enum class CrashKind {
    Exception, // reached the event loop
    Terminate, // std::terminate
    Signal, // fatal signal
    HandledError, // reported by the program without being raised
};

struct CrashRecord {
    CrashKind kind = CrashKind::Exception;
    QString className; // exception type or signal name
    QString message;
    QString threadName;
    bool mainThread = true;
    QString backtrace;
    QDateTime time;
    // The code address of the fault: an exception's throw site (its first frame in the
    // program itself); 0 when unknown.
    quintptr address = 0;
};

// The name of the log file the crash reporter writes into the crash folder.
inline constexpr const char* CrashLogFileName = "eurekalog.elf";

class CrashReporter {
public:
    using AttachedFilesHandler
        = std::function<void(const CrashRecord& record, QStringList& attachments)>;
    using ExceptionNotifyHandler
        = std::function<void(const CrashRecord& record, const QStringList& attachments)>;

    // Installs the terminate handler and the fatal-signal handlers (on an alternate stack,
    // so a stack overflow is reported too). Idempotent.
    static void Install();
    // Restores the previous terminate handler and signal actions.
    static void Uninstall();
    static bool Installed();

    // Where the signal handler writes its log; the folder must exist.
    static void SetCrashFolder(const QString& folder);
    static QString CrashFolder();

    static void SetAttachedFilesHandler(AttachedFilesHandler handler);
    static void SetExceptionNotifyHandler(ExceptionNotifyHandler handler);

    // An exception reached the event loop (or another catch-all of the program): the
    // record is built from it and the handlers run. Never throws.
    static void HandleException(std::exception_ptr exception);
    // A general error handed over without being raised.
    static void ReportHandledError(const QString& message);

    // The crash reporter's log text of a record.
    static QString LogText(const CrashRecord& record);
    // A picture of the screen, or of the program's visible windows where the screen cannot
    // be read; false when there is nothing to save or it cannot be written.
    static bool SaveScreenshot(const QString& fileName);
    // The present call stack, one frame a line.
    static QString CurrentBacktrace();

    // Builds a record for an exception (its class name demangled).
    static CrashRecord RecordFor(std::exception_ptr exception, CrashKind kind);
    // Runs the attached-files and notify handlers for the record, on the main thread;
    // from another thread the work is queued to the main thread.
    static void Dispatch(const CrashRecord& record);
};

} // namespace albumen::crash
