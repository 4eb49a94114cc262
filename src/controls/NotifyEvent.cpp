/*
 * Runs callbacks under a catch-all that passes whatever is thrown to the crash reporter and
 * returns false; an empty callback counts as success.
 */
#include "controls/NotifyEvent.h"

#include "platform/crash/CrashReporter.h"

namespace albumen {

bool Fire(const TNotifyEvent& handler, QObject* sender)
{
    if (!handler)
        return true;
    return FireGuarded([&] { handler(sender); });
}

bool FireGuarded(const std::function<void()>& call)
{
    try {
        if (call)
            call();
        return true;
    } catch (...) {
        crash::CrashReporter::HandleException(std::current_exception());
        return false;
    }
}

} // namespace albumen
