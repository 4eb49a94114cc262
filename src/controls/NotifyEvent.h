#pragma once

// The kit's events are plain callbacks with the sender first, as the windows install
// them. They run inside Qt's event handlers, so an exception must not leave them: Fire()
// hands it to the crash reporter and returns.

#include <QObject>

#include <functional>

namespace albumen {

using TNotifyEvent = std::function<void(QObject* sender)>;

// Calls the handler when one is set; false when it threw (the error is reported).
bool Fire(const TNotifyEvent& handler, QObject* sender);
// Any callback, guarded the same way.
bool FireGuarded(const std::function<void()>& call);

} // namespace albumen
