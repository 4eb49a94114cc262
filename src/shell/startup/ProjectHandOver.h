#pragma once

// A second start of the program hands its first argument to the running instance, which
// brings its main window forward (the instance layer does that) and opens a handed-over
// book once it can: after the main window's first idle, with no modal window and no
// progress window open. Anything but an existing ".bri" file only activates.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace albumen {

class TProjectHandOver : public QObject {
    Q_OBJECT
public:
    // `ready`: the main window can open a book now. `open`: opens it, asking about the
    // changed book first.
    TProjectHandOver(std::function<bool()> ready, std::function<void(const QString& file)> open,
        QObject* parent = nullptr);

    // Queues the argument when it names an existing project file; true when queued.
    bool HandOver(const QString& argument);
    QStringList Pending() const { return m_queue; }

    // Milliseconds between looks at whether the main window is ready.
    static constexpr int kPollMilliseconds = 100;

private:
    void poll();

    std::function<bool()> m_ready;
    std::function<void(const QString&)> m_open;
    QStringList m_queue;
    QTimer m_timer;
    bool m_opening = false;
};

// No modal window and no progress window is open.
bool NoModalWindowOpen();

} // namespace albumen
