#pragma once

// The application object of the program: every event is delivered inside a guard, so an
// exception thrown by a slot, a timer or an event handler never crosses the event loop.
// It goes to the crash reporter, and the loop goes on with the next event.

#include <QApplication>

namespace albumen::crash {

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace albumen::crash
