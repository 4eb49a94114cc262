#pragma once

// An application-wide event filter is handed every object that gets an event, among them the
// web engine's Qt Quick items. Their classes come from a library built without type
// information: UndefinedBehaviorSanitizer cannot tell what they are and stops at the first
// member call on one, even the one that reads the widget flag. A filter that cares only for
// widgets asks here, and touches nothing of an object that is not one.

class QObject;
class QWidget;

namespace albumen {

// The watched object as a widget, or null when it is none (or null itself).
QWidget* WatchedWidget(QObject* watched);

} // namespace albumen
