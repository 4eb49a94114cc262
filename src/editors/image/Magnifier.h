#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QAction;
class QTimer;

namespace albumen {

// Where one tick samples the screen: the square of side client width div factor around the
// cursor, kept inside the desktop, and how far the cursor lies from the square's centre
// because of that (in screen pixels).
struct TMagnifierSample {
    QRect Square;
    QPoint CursorOffset;
    // Where the cursor's point is drawn into the window.
    QPoint CursorPoint;
};
TMagnifierSample MagnifierSampleAt(QPoint cursor, const QRect& desktop, QSize client, int factor);

// The stored "left;top" placed on the screen: missing or unreadable fields count as 10, the
// window stays wholly on the screen. No value: none (the window keeps its default place).
std::optional<QPoint> MagnifierPositionFromSetting(
    const QString& stored, QSize screen, QSize client);
// Without a stored place: the top right of the owner window, below its menu and tool bar,
// clear of the tabs at its bottom; kept wholly on the screen.
QPoint MagnifierDefaultPosition(const QRect& owner, const QRect& screen, QSize window);
// The window's side: the client size, wider where its title needs it with the close button.
int MagnifierSide(int titleWidth);
// Only 2, 3 and 4 are offered; anything else reads as 2.
int MagnifierFactorFromSetting(const QString& stored);

// The small always-on-top window that shows the screen around the mouse enlarged. One
// instance at most, reachable through Instance(); closing it frees it.
class TfrmMagnifier : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClientSize = 192;

    static TfrmMagnifier* Instance();
    // Creates the instance when there is none and shows it.
    static TfrmMagnifier* ShowInstance();
    // Frees the instance, if any.
    static void FreeInstance();
    // False where a screen grab returns nothing (no X server): owners hide the entries.
    static bool Available();

    int Factor() const { return FFactor; }
    void SetFactor(int factor);
    const QImage& View() const { return FView; }
    // One tick: samples the screen around the cursor into the view and repaints.
    void UpdateView();
    // The owner's handler for the window going away (the owner unchecks its entry).
    std::function<void()> OnHide;

    // Tests supply the screen picture and the cursor here; by default the screen is grabbed.
    static std::function<QImage(const QRect& square)>& GrabHook();

    QMenu* PopupMenu = nullptr;
    QAction* pmnuZoom2 = nullptr;
    QAction* pmnuZoom3 = nullptr;
    QAction* pmnuZoom4 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TfrmMagnifier();
    ~TfrmMagnifier() override;
    void readSettings();
    void writeSettings();
    void zoomClick(QAction* item);

    int FFactor = 2;
    bool FPlaced = false; // a stored position was applied
    QImage FView;
    QTimer* FTimer = nullptr;
    bool FHideReported = false;
};

} // namespace albumen
