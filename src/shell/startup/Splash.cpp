/*
 * Builds one frameless picture window that serves both as the start-up splash and as the about
 * box. The form reads the picture, draws the build text into its pixels and lays two transparent
 * click areas over it, placed by configuration texts. Picture and areas start disabled, so the
 * splash ignores clicks; the about box enables them before it runs modally. A click on an area
 * opens a web address through a replaceable opener, a press on the picture closes the box. A
 * picture that cannot be read throws out of the constructor, and both ways of showing the window
 * turn that into a log line.
 */
#include "shell/startup/Splash.h"

#include "foundation/files/ShellUtils.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/PictureLoaders.h"
#include "shell/commands/ShellEntryPoints.h"
#include "shell/startup/BuildIdentity.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <stdexcept>

namespace albumen {

namespace {

constexpr qint64 kSplashExposeWaitMs = 2000;

// A function's static, made on first use and handed out by reference, so that setting the opener
// and calling it reach the same object.
std::function<void(const QString&)>& addressOpener()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

void openAddress(const QString& address)
{
    if (address.isEmpty())
        return;
    if (addressOpener())
        addressOpener()(address);
    else
        OpenURL(address);
}

// The whole trimmed text must be a number: " 12 " gives 12, while "12px" and an empty text give
// the fallback.
int numberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

// ---------------------------------------------------------------- configuration values

bool TSplashLink::Clickable() const
{
    return left >= 0 && top >= 0 && right >= 0 && bottom >= 0 && right > left && bottom > top;
}

// Right and bottom lie just outside the area, but QRect's corner constructor includes both
// corners, hence the - 1: "10,20,110,50" gives 100 by 30 pixels.
QRect TSplashLink::Bounds() const
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

TSplashLink ParseSplashLink(const QString& text)
{
    // QStringList::value answers an empty text for a missing field, so "10,20,110" leaves bottom
    // at -1 and the area cannot be clicked. Fields after the fourth are ignored.
    const QStringList parts = text.split(QLatin1Char(','));
    TSplashLink link;
    link.left = numberOr(parts.value(0), -1);
    link.top = numberOr(parts.value(1), -1);
    link.right = numberOr(parts.value(2), -1);
    link.bottom = numberOr(parts.value(3), -1);
    return link;
}

TSplashVersion ParseSplashVersion(const QString& text, int pictureHeight)
{
    TSplashVersion place;
    place.y = pictureHeight - 16;
    if (text.trimmed().isEmpty())
        return place;
    // From here each field falls back on its own: "20;;Arial" for a picture 300 pixels high gives
    // x 20, y 284 and Arial at size 8.
    place.draw = true;
    const QStringList parts = text.split(QLatin1Char(';'));
    place.x = numberOr(parts.value(0), 8);
    place.y = numberOr(parts.value(1), pictureHeight - 16);
    place.fontName = parts.value(2).trimmed();
    place.fontSize = numberOr(parts.value(3), 8);
    place.colour = parts.value(4).trimmed();
    return place;
}

QString SplashBuildText(const QString& version)
{
    // The edition's version alone ("1") tells nobody which program they run.
    return version.isEmpty() ? BuildIdentity()
                             : version + QStringLiteral(" (") + BuildIdentity() + u')';
}

void DrawSplashVersion(QImage& picture, const TSplashVersion& place, const QString& version)
{
    if (!place.draw || picture.isNull())
        return;
    QPainter painter(&picture);
    // An empty font name takes the application's font. The default size of 8 becomes 8 * 96 / 72 =
    // 10.67, rounded to 11 pixels; the lower bound of 1 is there because Qt refuses a pixel size
    // of 0 or less.
    QFont font = place.fontName.isEmpty() ? QApplication::font() : QFont(place.fontName);
    // Point sizes of the forms are meant for 96 pixels per inch; the picture has no dpi.
    font.setPixelSize(std::max(1, int(std::lround(place.fontSize * 96.0 / 72.0))));
    painter.setFont(font);
    painter.setPen(ColorToQColor(HexToColor(place.colour, 0)));
    painter.setBackgroundMode(Qt::TransparentMode);
    // The box reaches 1000 pixels past the picture's right edge and is two lines high, so a long
    // text near the edge still has room to be laid out; what falls outside the picture is not
    // painted.
    painter.drawText(QRect(place.x, place.y, std::max(1, picture.width() - place.x + 1000),
                         painter.fontMetrics().height() * 2),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("Build: ") + version);
}

// ---------------------------------------------------------------- widgets

void TSplashImage::SetPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void TSplashImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Q_EMIT pressed();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TSplashImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

TSplashShape::TSplashShape(Shape shape, QWidget* parent) : QWidget(parent), m_shape(shape)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    hide();
}

void TSplashShape::SetBounds(const TSplashLink& link)
{
    if (!link.Clickable()) {
        hide();
        return;
    }
    // The geometry is set before the mask, which is built from rect() and so needs the final size.
    setGeometry(link.Bounds());
    // A mask limits mouse input as well as painting, so the corners around the ellipse take no
    // press.
    if (m_shape == Shape::Ellipse)
        setMask(QRegion(rect(), QRegion::Ellipse));
    show();
}

void TSplashShape::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TSplashShape::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a left press and a left release, both on this widget; moving off its rectangle
    // before letting go cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT clicked();
}

// ---------------------------------------------------------------- form

TfrmSplash::TfrmSplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(FormatTitle(QStringLiteral("%s")));
    // The picture covers the whole window: no background to erase first, so no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Picture and areas are disabled here and stay so for the start-up splash. Only EnableLinks
    // lets them take the mouse.
    imgSplash = new TSplashImage(this);
    imgSplash->setObjectName(QStringLiteral("imgSplash"));
    imgSplash->setEnabled(false);
    XShape = new TSplashShape(TSplashShape::Shape::Rectangle, this);
    XShape->setObjectName(QStringLiteral("XShape"));
    XShape->setEnabled(false);
    XShape1 = new TSplashShape(TSplashShape::Shape::Ellipse, this);
    XShape1->setObjectName(QStringLiteral("XShape1"));
    XShape1->setEnabled(false);
    connect(imgSplash, &TSplashImage::pressed, this, [this] { imgSplashMouseDown(); });
    connect(XShape, &TSplashShape::clicked, this, [this] { XShapeClick(XShape); });
    connect(XShape1, &TSplashShape::clicked, this, [this] { XShapeClick(XShape1); });
    // Comes last because it fills the widgets made above.
    FormCreate();
}

void TfrmSplash::FormCreate()
{
    const QString file = GetLocalizedDataFile(QStringLiteral("splash.jpg"));
    QImage picture = LoadPictureOrNone(file);
    if (picture.isNull())
        throw std::runtime_error("the splash picture cannot be read: " + file.toStdString());
    // QPainter cannot draw onto every image format, an indexed one for example; RGB32 takes the
    // build text and has no transparency, which suits a window that erases no background.
    picture = picture.convertToFormat(QImage::Format_RGB32);
    const TSplashVersion place
        = ParseSplashVersion(ReadConfigValue(QStringLiteral("splashversion")), picture.height());
    DrawSplashVersion(picture, place,
        SplashBuildText(ReadUserIniString(QStringLiteral("common"), QStringLiteral("version"))));
    // The pixmap is made after the build text was drawn, since it is a snapshot: later changes to
    // the image would not show.
    imgSplash->SetPicture(QPixmap::fromImage(picture));
    imgSplash->setGeometry(0, 0, picture.width(), picture.height());
    setFixedSize(picture.size());
    XShape1->SetBounds(ParseSplashLink(ReadConfigValue(QStringLiteral("splashlink1"))));
    XShape->SetBounds(ParseSplashLink(ReadConfigValue(QStringLiteral("splashlink2"))));
    // Both areas must lie above the picture to get the mouse. Where they overlap, XShape1 wins
    // because it is raised last.
    XShape->raise();
    XShape1->raise();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), picture.size());
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
}

void TfrmSplash::EnableLinks()
{
    imgSplash->setEnabled(true);
    XShape->setEnabled(true);
    XShape1->setEnabled(true);
}

void TfrmSplash::imgSplashMouseDown()
{
    done(2);
}

// Appends the language with whichever separator the configured address still needs: "page" becomes
// "page?lng=", "page?a=1" becomes "page?a=1&lng=", and "page?" gets no second mark. An empty
// setting gives an empty address, for which a click opens nothing.
QString TfrmSplash::LanguagePageAddress()
{
    QString address = ReadConfigValue(QStringLiteral("languagepage")).trimmed();
    if (address.isEmpty())
        return {};
    if (!address.contains(QLatin1Char('?')))
        address += QLatin1Char('?');
    else if (!address.endsWith(QLatin1Char('?')) && !address.endsWith(QLatin1Char('&')))
        address += QLatin1Char('&');
    return address + QStringLiteral("lng=")
        + ReadUserIniString(QStringLiteral("common"), QStringLiteral("language"));
}

void TfrmSplash::XShapeClick(QObject* sender)
{
    if (sender == XShape)
        openAddress(LanguagePageAddress());
    else if (sender == XShape1)
        openAddress(FormattedUrl(ReadConfigValue(QStringLiteral("homepage"))));
}

std::unique_ptr<TfrmSplash> ShowSplash()
{
    try {
        auto splash = std::make_unique<TfrmSplash>();
        splash->show();
        splash->raise();
        // The start goes on on this thread at once and makes the main window, which on a
        // busy machine takes seconds: a splash not yet painted by then stays an empty box for
        // all of them and may close unseen. The server's word that it is on the screen comes
        // when it comes, so it is waited for (within a bound: a server that never says it
        // holds no start up), and the picture is painted as it arrives.
        QElapsedTimer waited;
        waited.start();
        // The native window exists only after show(), so the handle is fetched here; a null handle
        // skips the wait.
        const QWindow* handle = splash->windowHandle();
        while (handle && !handle->isExposed() && waited.elapsed() < kSplashExposeWaitMs) {
            // Each round runs a real event loop for about 10 ms instead of sleeping, because the
            // expose event can only arrive while events are handled. Then the condition and the
            // time limit are tested again.
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QCoreApplication::processEvents();
        // The events handled above may have closed the window; an empty pointer tells the caller
        // that no splash is up.
        if (!splash->isVisible())
            return {};
        return splash;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Splash\t") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return {};
}

void SetSplashAddressOpener(std::function<void(const QString& address)> opener)
{
    addressOpener() = std::move(opener);
}

void ShowAboutBox()
{
    std::unique_ptr<TfrmSplash> box;
    try {
        box = std::make_unique<TfrmSplash>(QApplication::activeWindow());
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("About\t") + QString::fromUtf8(e.what()));
        return;
    }
    // Without this call neither a press on the picture nor the links would react.
    box->EnableLinks();
    box->exec();
}

} // namespace albumen
