/*
 * Wraps Qt's event delivery in a catch-all: an exception from a handler is passed to CrashReporter
 * and the event counts as unhandled.
 */
#include "platform/crash/GuardedApplication.h"

#include "platform/crash/CrashReporter.h"

namespace albumen::crash {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        CrashReporter::HandleException(std::current_exception());
        return false;
    }
}

} // namespace albumen::crash
