#pragma once

// The info-bar stack at the top of the main window: one-line tips and warnings, each with
// an optional picture and a close button, newest on top. A bar with a settings section
// and key can be suppressed for good: closing it writes "0" there, and a later AddMessage
// for that key shows nothing.

#include "controls/NotifyEvent.h"
#include "controls/ZTPanel.h"

#include <QList>
#include <QPointer>

namespace albumen {

class TImageList;
class TZTMessageBar;

class TZTMessageBarContainer : public TZTPanel {
    Q_OBJECT

public:
    explicit TZTMessageBarContainer(QWidget* parent = nullptr);
    ~TZTMessageBarContainer() override;

    // The hint of the close button of bars created afterwards.
    QString ButtonHint;
    // The pictures of the bars (not owned).
    const TImageList* ImageList = nullptr;
    // Fired by a click on a bar's text, with the bar as sender.
    TNotifyEvent OnClick;

    // A new bar on top of the others, or none when a bar with this id (ignoring case) is
    // shown or the message is suppressed in the user settings ([section] key = "0").
    TZTMessageBar* AddMessage(const QString& caption, const QString& section, const QString& key,
        const QString& id, int height, int imageIndex);
    bool HasMessage(const QString& id) const;
    int GetBarCount() const { return static_cast<int>(m_bars.size()); }
    // The bars from the top; none outside the range.
    TZTMessageBar* Bar(int index) const;
    // Height = the bars' heights together; hidden when that is 0.
    void UpdateHeight();
    // Removes every bar.
    void Clear();
    // Handles a bar's close request: the bar goes, unless it is gone already.
    void CloseRequest(QPointer<TZTMessageBar> bar);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBars();

    QList<QPointer<TZTMessageBar>> m_bars; // top to bottom
};

} // namespace albumen
