#pragma once

// Tells windows with a Paste command when the clipboard changes, in any program. While
// enabled it follows the system clipboard and fires OnChange on every change; switching it
// on fires one change notice at once, so the caller's Paste state starts right.

#include <QObject>

#include <functional>

namespace albumen {

class TClipboardMonitor : public QObject {
    Q_OBJECT
public:
    explicit TClipboardMonitor(QObject* owner = nullptr);
    ~TClipboardMonitor() override;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    std::function<void(QObject* sender)> OnChange;

Q_SIGNALS:
    void changed();

protected:
    // Fires OnChange; an exception from the handler goes to the crash reporter.
    virtual void Change();

private:
    bool m_enabled = false;
    bool m_noticePending = false;
    QMetaObject::Connection m_connection;
};

} // namespace albumen
