#pragma once

// The base of the program's drop-down windows (the gauge drop-down, the library item
// picker, the colour palette): a frameless window opened at a screen point below a
// control, running its own event loop until the user picks something or dismisses it,
// answering OK or Cancel like a modal dialog. Only one drop-down is open at a time.
//
// OK comes from CloseUp() (a descendant's double click or Enter) or from closing the
// window; Esc, a click outside, hiding it and the program losing the activation answer
// Cancel. A click outside is swallowed, so it never reaches the window below. A press
// that starts inside and is released outside (a drag on the drop-down's own gauge or
// list) never dismisses it.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class QEventLoop;

namespace albumen {

// Modal results as the dialogs use them.
enum DropDownResult : int {
    DropDownNone = 0, // no owner: nothing shown
    DropDownOK = 1,
    DropDownCancel = 2,
};

// Where a drop-down of `size` opened at `anchor` goes in the available screen area: below
// the anchor, upward (its bottom edge at the anchor) when there is no room below, and in
// any case inside the area at every edge.
QPoint DropDownPlacement(const QRect& available, const QPoint& anchor, const QSize& size);

class TfmDropDown : public QWidget {
    Q_OBJECT

public:
    // Bits of PopupState(), kept for descendants.
    enum PopupStateBit : int {
        PopupClosed = 1,
        PopupPreparing = 2,
        PopupOpen = 4,
    };

    explicit TfmDropDown(QWidget* parent = nullptr);
    ~TfmDropDown() override;

    // Shows the drop-down at the screen point (x, y) for the owner window and returns when
    // it is dismissed: DropDownOK or DropDownCancel; DropDownNone without an owner.
    int Popup(QWidget* ownerForm, int x, int y);
    // Ends the drop-down with OK once control returns to its loop.
    void CloseUp();

    int PopupState() const { return m_popupState; }
    // The drop-down open at the moment, none when none is.
    static TfmDropDown* Current();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(int result);
    bool ownsWidget(const QObject* object) const;

    QEventLoop* m_loop = nullptr;
    int m_result = DropDownCancel;
    int m_popupState = PopupClosed;
    QPointer<QWidget> m_owner;
};

} // namespace albumen
