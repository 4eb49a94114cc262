/*
 * Shows the screen around the mouse enlarged two to four times in a small square window that stays
 * on top. A timer runs while the window is visible; each tick works out which square of the screen
 * to take, grabs it through a replaceable hook, scales it into the view image and draws an arrow
 * over it, and the paint event only copies that image. The free functions hold the arithmetic for
 * sampling, placing and sizing, so they need no window. One instance at most is held in a
 * file-wide pointer that its destructor clears, and place and factor go through the user's ini
 * file.
 */
#include "editors/image/Magnifier.h"

#include "foundation/settings/UserIni.h"
#include "foundation/ui/Language.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace albumen {

namespace {

TfrmMagnifier* g_instance = nullptr;

QRect desktopRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

QImage grabScreen(const QRect& square)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0, square.x(), square.y(), square.width(), square.height()).toImage();
}

// Our own arrow: the picture of the system cursor is not to be had from X, so the point
// is drawn as a plain arrow with its tip on the cursor's place.
void drawArrow(QPainter& painter, QPoint tip)
{
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 16);
    arrow.lineTo(4, 12);
    arrow.lineTo(7, 18);
    arrow.lineTo(9, 17);
    arrow.lineTo(6, 11);
    arrow.lineTo(11, 11);
    arrow.closeSubpath();
    painter.save();
    painter.translate(tip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
    painter.restore();
}

// A missing field comes back from section() as empty text, which fails the conversion and counts
// as 10: "300" alone gives 300 for the left and 10 for the top.
int fieldOrTen(const QString& text, int index)
{
    bool ok = false;
    const int value = text.section(u';', index, index).trimmed().toInt(&ok);
    return ok ? value : 10;
}

bool dialogsAreSaved()
{
    return ReadUserIniString(QStringLiteral("settings"), QStringLiteral("savedialogs"))
        == QStringLiteral("1");
}

} // namespace

// At the edge of the desktop the square stops and the arrow moves off centre instead. With a
// client of 192 and factor 2 the square has a side of 96 and a half of 48; a cursor at x = 20 on a
// desktop starting at 0 gives origin 0 and offset -28, so the arrow is drawn at 96 - 28 * 2 = 40,
// which is 20 screen pixels enlarged twice.
TMagnifierSample MagnifierSampleAt(QPoint cursor, const QRect& desktop, QSize client, int factor)
{
    TMagnifierSample sample;
    // A factor below 1 is raised to 1, which rules out a division by zero.
    const int s = client.width() / std::max(factor, 1);
    const int h = s / 2;
    const auto axis = [&](int position, int start, int extent, int& origin, int& offset) {
        if (position - h < start) {
            origin = start;
            offset = position - h - start;
        } else if (position + h > start + extent) {
            origin = start + extent - s;
            offset = position + h - (start + extent);
        } else {
            origin = position - h;
            offset = 0;
        }
    };
    int x = 0, y = 0, dx = 0, dy = 0;
    axis(cursor.x(), desktop.left(), desktop.width(), x, dx);
    axis(cursor.y(), desktop.top(), desktop.height(), y, dy);
    sample.Square = QRect(x, y, s, s);
    sample.CursorOffset = QPoint(dx, dy);
    sample.CursorPoint
        = QPoint(client.width() / 2 + dx * factor, client.height() / 2 + dy * factor);
    return sample;
}

std::optional<QPoint> MagnifierPositionFromSetting(
    const QString& stored, QSize screen, QSize client)
{
    if (stored.trimmed().isEmpty())
        return std::nullopt;
    // a position from another screen set-up must not hide the window left of or above the
    // screen either
    const int left
        = std::clamp(fieldOrTen(stored, 0), 0, std::max(0, screen.width() - client.width()));
    // The inner max keeps the upper bound from falling below 0 when the window is larger than the
    // screen; std::clamp needs its bounds in order. On a screen of 1920 x 1080, "5000;50" puts a
    // window of 192 at 1728, 50.
    const int top
        = std::clamp(fieldOrTen(stored, 1), 0, std::max(0, screen.height() - client.height()));
    return QPoint(left, top);
}

QPoint MagnifierDefaultPosition(const QRect& owner, const QRect& screen, QSize window)
{
    // An owner whose right edge is at 999 places a window of 192 at x = 999 - 192 - 40 = 767. The
    // clamps below matter for an owner that is narrow or partly off the screen.
    QPoint at(owner.right() - window.width() - 40, owner.top() + 110);
    at.setX(std::clamp(
        at.x(), screen.left(), std::max(screen.left(), screen.right() - window.width())));
    at.setY(std::clamp(
        at.y(), screen.top(), std::max(screen.top(), screen.bottom() - window.height())));
    return at;
}

int MagnifierSide(int titleWidth)
{
    // The title bar holds the title, the close button and the window manager's margins.
    return std::max(TfrmMagnifier::ClientSize, titleWidth + 72);
}

int MagnifierFactorFromSetting(const QString& stored)
{
    bool ok = false;
    const int factor = stored.trimmed().toInt(&ok);
    return ok && factor >= 2 && factor <= 4 ? factor : 2;
}

std::function<QImage(const QRect&)>& TfrmMagnifier::GrabHook()
{
    // A reference to this one function object is handed out, so assigning to the result of
    // GrabHook() replaces the grab for later ticks.
    static std::function<QImage(const QRect&)> hook = grabScreen;
    return hook;
}

TfrmMagnifier* TfrmMagnifier::Instance()
{
    return g_instance;
}

TfrmMagnifier* TfrmMagnifier::ShowInstance()
{
    // The place is worked out at creation only, and only if no stored position was applied; a
    // window that already exists stays where the user put it and is just raised.
    if (!g_instance) {
        g_instance = new TfrmMagnifier();
        const QWidget* owner = QApplication::activeWindow();
        const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        if (!g_instance->FPlaced && owner && screen)
            g_instance->move(MagnifierDefaultPosition(
                owner->frameGeometry(), screen->availableGeometry(), g_instance->size()));
    }
    g_instance->show();
    g_instance->raise();
    return g_instance;
}

void TfrmMagnifier::FreeInstance()
{
    // Deleting a null pointer does nothing, and the destructor sets the instance pointer back to
    // null.
    delete g_instance;
}

bool TfrmMagnifier::Available()
{
    // Tried once with a single pixel and remembered, so a hook set after the first call no longer
    // changes the answer.
    static const bool available = !GrabHook()(QRect(0, 0, 1, 1)).isNull();
    return available;
}

TfrmMagnifier::TfrmMagnifier()
    : QWidget(nullptr,
        Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmMagnifier"));
    // paintEvent covers the whole window with the view image, so Qt need not erase the background
    // before each of the frequent repaints.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(ClientSize, ClientSize);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto* group = new QActionGroup(this);
    QAction** items[] = {&pmnuZoom2, &pmnuZoom3, &pmnuZoom4};
    for (int i = 0; i < 3; ++i) {
        QAction* item = PopupMenu->addAction(QStringLiteral("%1x").arg(i + 2));
        item->setObjectName(QStringLiteral("pmnuZoom%1").arg(i + 2));
        item->setProperty("tag", i + 2);
        item->setCheckable(true);
        group->addAction(item);
        *items[i] = item;
    }
    connect(group, &QActionGroup::triggered, this, &TfrmMagnifier::zoomClick);
    FTimer = new QTimer(this);
    FTimer->setInterval(10);
    connect(FTimer, &QTimer::timeout, this, &TfrmMagnifier::UpdateView);
    FView = QImage(width(), height(), QImage::Format_RGB32);
    FView.fill(Qt::black);
    TLanguageSource::Attach(this);
    // Square, and wide enough for its whole title.
    QFont titleFont = font();
    titleFont.setBold(true);
    // Measured after the language source is attached, so that the title in use counts. The view
    // image is made again for the final side, because paintEvent draws it without scaling.
    const int side = MagnifierSide(QFontMetrics(titleFont).horizontalAdvance(windowTitle()));
    setFixedSize(side, side);
    FView = QImage(width(), height(), QImage::Format_RGB32);
    FView.fill(Qt::black);
    // Comes last: the stored position is limited by the final window size, and SetFactor() checks
    // one of the menu items made above.
    readSettings();
}

TfrmMagnifier::~TfrmMagnifier()
{
    // Position and factor are read while the window still stands. The instance pointer is cleared
    // before OnHide runs, so a handler that asks Instance() already finds none.
    writeSettings();
    FTimer->stop();
    if (g_instance == this)
        g_instance = nullptr;
    if (!FHideReported && OnHide) {
        FHideReported = true;
        OnHide();
    }
}

void TfrmMagnifier::readSettings()
{
    const QString position
        = ReadUserIniString(QStringLiteral("magnifier"), QStringLiteral("position"));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(ClientSize, ClientSize);
    if (const auto at = MagnifierPositionFromSetting(position, screenSize, size())) {
        move(*at);
        FPlaced = true;
    }
    SetFactor(MagnifierFactorFromSetting(
        ReadUserIniString(QStringLiteral("magnifier"), QStringLiteral("factor"))));
}

void TfrmMagnifier::writeSettings()
{
    if (!dialogsAreSaved())
        return;
    WriteUserIniValue(QStringLiteral("magnifier"), QStringLiteral("position"),
        QStringLiteral("%1;%2").arg(x()).arg(y()));
    WriteUserIniValue(QStringLiteral("magnifier"), QStringLiteral("factor"), FFactor);
}

void TfrmMagnifier::SetFactor(int factor)
{
    FFactor = std::clamp(factor, 2, 4);
    QAction* items[] = {pmnuZoom2, pmnuZoom3, pmnuZoom4};
    // Checking an item from code does not emit the group's triggered signal, so zoomClick() is not
    // run from here.
    items[FFactor - 2]->setChecked(true);
}

void TfrmMagnifier::zoomClick(QAction* item)
{
    item->setChecked(true);
    FFactor = item->property("tag").toInt();
    UpdateView();
}

void TfrmMagnifier::UpdateView()
{
    // a slow grab must not let ticks pile up behind it
    const bool running = FTimer->isActive();
    FTimer->stop();
    try {
        const TMagnifierSample sample
            = MagnifierSampleAt(QCursor::pos(), desktopRect(), size(), FFactor);
        const QImage grabbed = GrabHook()(sample.Square);
        QPainter painter(&FView);
        if (grabbed.isNull())
            painter.fillRect(FView.rect(), Qt::black);
        else
            painter.drawImage(FView.rect(), grabbed);
        drawArrow(painter, sample.CursorPoint);
        painter.end();
        update();
    } catch (...) {
    }
    // The timer starts again even after an exception above, which leaves the last view standing; a
    // window that is hidden and had no running timer stays quiet.
    if (running || isVisible())
        FTimer->start();
}

void TfrmMagnifier::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FTimer->start();
}

void TfrmMagnifier::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FTimer->stop();
}

void TfrmMagnifier::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // closing by the user frees the window once the current event is done
    deleteLater();
}

void TfrmMagnifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, FView);
}

void TfrmMagnifier::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu->exec(event->globalPos());
}

} // namespace albumen
