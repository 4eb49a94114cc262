/*
 * Shared helpers for lengths, colours, picture sizes, drawing, the clipboard and the placing of
 * widgets. Length conversions go by way of the inch (25.4 mm, 72 points) and share two
 * process-wide values, the screen resolution and the chosen unit, which the setters replace.
 * Colours are kept with red in the low byte and swapped to red-high order for Qt. The fitting
 * functions compare aspect ratios to decide which side of the box binds. The widget helpers change
 * geometry in place, so several of them must not be run twice on the same widgets.
 */
#include "foundation/ui/ZTCommonUtilities.h"

#include "foundation/text/CodePage.h"
#include "foundation/text/Format.h"
#include "foundation/text/Numbers.h"
#include "foundation/ui/UnitWords.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QColor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

#include <atomic>
#include <cmath>

namespace albumen {
namespace {

std::atomic<int> screenPixelsPerInch{96};
std::atomic<int> globalLengthUnit{LengthUnitMillimetres};

// A resolution of 0 stands for the screen's; any other value is used as given, so callers that
// measure for a printer or a picture pass their own.
double effectivePpi(int pixelsPerInch)
{
    return pixelsPerInch == 0 ? ScreenPixelsPerInch() : pixelsPerInch;
}

} // namespace

int ScreenPixelsPerInch()
{
    return screenPixelsPerInch.load();
}

void SetScreenPixelsPerInch(int pixelsPerInch)
{
    // Zero and negative values are ignored, because the conversions divide by this number.
    if (pixelsPerInch > 0)
        screenPixelsPerInch.store(pixelsPerInch);
}

int GlobalLengthUnit()
{
    return globalLengthUnit.load();
}

void SetGlobalLengthUnit(int unit)
{
    globalLengthUnit.store(unit);
}

QString GlobalLengthUnitName()
{
    const int unit = GlobalLengthUnit();
    // The range check comes before the cast: the unit setter stores whatever it is given, and the
    // words for kilobytes and percent follow the five lengths. An unknown code gives an empty
    // name.
    return unit >= LengthUnitPixels && unit <= LengthUnitPoints
        ? UnitText(static_cast<UnitWord>(unit))
        : QString();
}

// Whole pixels, a half going to the even neighbour: 210 mm at 96 pixels per inch is 793.7, so 794.
// Pixels and unknown units fall to the default, which just rounds x.
int LengthToPixels(int unit, int pixelsPerInch, double x)
{
    const double ppi = effectivePpi(pixelsPerInch);
    switch (unit) {
    case LengthUnitMillimetres:
        return RoundHalfEvenToInt(ppi * (x / 25.4));
    case LengthUnitCentimetres:
        return RoundHalfEvenToInt(ppi * (x / 2.54));
    case LengthUnitInches:
        return RoundHalfEvenToInt(ppi * x);
    case LengthUnitPoints:
        return RoundHalfEvenToInt(x / 72 * ppi);
    default:
        return RoundHalfEvenToInt(x);
    }
}

// The way back from MMToLength, without rounding: 96 pixels at 96 per inch give 25.4. Millimetres
// and unknown units come back unchanged.
double ConvertToMM(int unit, int pixelsPerInch, double x)
{
    switch (unit) {
    case LengthUnitPixels:
        return x / effectivePpi(pixelsPerInch) * 25.4;
    case LengthUnitCentimetres:
        return x * 10;
    case LengthUnitInches:
        return x * 25.4;
    case LengthUnitPoints:
        return x / 72 * 25.4;
    default:
        return x;
    }
}

// Millimetres, centimetres and points are rounded to two decimals by way of hundredths: 100 pixels
// at 96 per inch are 26.458 mm, 2646 hundredths, so 26.46. Inches and pixels are not rounded.
double PixelsToLength(int unit, int pixelsPerInch, double pixels)
{
    const double r = pixels / effectivePpi(pixelsPerInch);
    switch (unit) {
    case LengthUnitMillimetres:
        return RoundHalfEven(r * 25.4 * 100) / 100.0;
    case LengthUnitCentimetres:
        return RoundHalfEven(r * 2.54 * 100) / 100.0;
    case LengthUnitInches:
        return r;
    case LengthUnitPoints:
        return RoundHalfEven(r * 72 * 100) / 100.0;
    default:
        return pixels;
    }
}

// Pixels are the one unit rounded here, to a whole number though still returned as a double; the
// other units keep their full precision.
double MMToLength(int unit, int pixelsPerInch, double millimetres)
{
    switch (unit) {
    case LengthUnitPixels:
        return static_cast<double>(RoundHalfEven(millimetres / 25.4 * effectivePpi(pixelsPerInch)));
    case LengthUnitCentimetres:
        return millimetres / 10;
    case LengthUnitInches:
        return millimetres / 25.4;
    case LengthUnitPoints:
        return millimetres / 25.4 * 72;
    default:
        return millimetres;
    }
}

QString FormatLength(int unit, int pixelsPerInch, int precision, double millimetres)
{
    // Narrowing to float drops the last digits of conversion noise, so a value a hair off a whole
    // number counts as whole in the test below.
    const double value = static_cast<float>(MMToLength(unit, pixelsPerInch, millimetres));
    // Precision is a switch and not a number of digits: -1 leaves the decimals off a whole value,
    // anything else asks for two. In centimetres 100 mm is "10" with -1 and "10.00" with 2, while
    // 25 mm is "2.50" either way.
    const int decimals = (precision != -1 || value != std::trunc(value)) ? 2 : 0;
    QString text = FloatToFixed(value, decimals);
    // The number is built with a point, which then becomes the default locale's decimal sign, as
    // in "2,50" for German.
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

QString FormatLength(double millimetres)
{
    return FormatLength(GlobalLengthUnit(), 0, -1, millimetres);
}

// This function and the two after it take the resolution as it is: 0 does not stand for the screen
// here, it gives 0 pixels.
int MMToPixels(double pixelsPerInch, double millimetres)
{
    return RoundHalfEvenToInt(millimetres / 25.4 * pixelsPerInch);
}

double MMToPixelsRound(double pixelsPerInch, double millimetres)
{
    return static_cast<double>(RoundHalfEven(millimetres / 25.4 * pixelsPerInch));
}

double MMToPixelsF(double pixelsPerInch, double millimetres)
{
    return millimetres / 25.4 * pixelsPerInch;
}

int PixelsToMM(int pixelsPerInch, double pixels)
{
    return RoundHalfEvenToInt(pixels / effectivePpi(pixelsPerInch) * 25.4);
}

double PointsToMM(double points)
{
    return points / 72 * 25.4;
}

// Five fields: x, y, width, height, angle. A coordinate equal to kNoPosition is left empty but
// keeps its semicolon, so the later fields stay in their places: ";;10.000;20.000;0.000".
// ParsePosition reads the same order, counting fields from 1.
QString FormatPosition(double x, double y, double width, double height, double angle)
{
    QString text;
    for (double v : {x, y}) {
        if (v != kNoPosition)
            text += FormatInvariant(QStringLiteral("%0.3f"), v);
        text += QLatin1Char(';');
    }
    text += FormatInvariant(QStringLiteral("%0.3f;%0.3f;%0.3f"), width, height, angle);
    return text;
}

TPositionValue ParsePosition(const QString& text)
{
    const QChar sep(QLatin1Char(';'));
    TPositionValue p;
    p.x = TextToFloat(GetToken(1, text, sep));
    p.y = TextToFloat(GetToken(2, text, sep));
    p.width = TextToFloat(GetToken(3, text, sep));
    p.height = TextToFloat(GetToken(4, text, sep));
    p.angle = TextToFloat(GetToken(5, text, sep));
    return p;
}

QString FitRectToStr(int width, int height, int aspectWidth, int aspectHeight)
{
    const QRect r = CenterFitRect(width, height, aspectWidth, aspectHeight);
    // Right and bottom are written as x + width and y + height, since QRect::right() and bottom()
    // lie one pixel less. A square in a box of 200 x 100 gives "50;0;150;100"; a size of 0 or less
    // gives "0;0;0;0".
    return Format(
        QStringLiteral("%d;%d;%d;%d"), r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
}

namespace {

// The classic desktop colours, red first, by system colour index.
constexpr std::uint32_t kSystemColors[] = {0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0,
    0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF,
    0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3,
    0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

// Exchanges the first and third byte and drops the top one: 0x99B4D1 becomes 0xD1B499. Applied
// twice it gives the colour back, so it serves both directions.
TColor swapRedBlue(std::uint32_t v)
{
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

} // namespace

// Resolves the special values to a plain colour. clNone and clDefault are compared before the
// system flag is tested, so they never reach the table; a system index past its end gives black.
// Other colours pass unchanged, top byte included, which is why callers mask the result.
TColor ColorToRGB(TColor color)
{
    if (color == clNone)
        return clWhite;
    if (color == clDefault)
        return clBlack;
    if ((color & kSystemColorFlag) == kSystemColorFlag) {
        const std::uint32_t index = color & 0xFF;
        if (index < std::size(kSystemColors))
            return swapRedBlue(kSystemColors[index]);
        return clBlack;
    }
    return color;
}

TColor ColorToPaletteRGB(TColor color)
{
    return (ColorToRGB(color) & 0xFFFFFF) | kPaletteRelativeFlag;
}

TColor Color32ToColor(std::uint32_t argb)
{
    return swapRedBlue(argb & 0xFFFFFF);
}

// The colour is resolved first, so system colours work too; red, 0x0000FF, with alpha 255 becomes
// 0xFFFF0000. Of alpha only the low byte counts: 256 would be fully transparent.
std::uint32_t ColorToColor32(TColor color, int alpha)
{
    return (static_cast<std::uint32_t>(alpha & 0xFF) << 24)
        | swapRedBlue(ColorToRGB(color) & 0xFFFFFF);
}

QColor ColorToQColor(TColor color)
{
    return QColor::fromRgba(ColorToColor32(color));
}

TColor QColorToColor(const QColor& color)
{
    return Color32ToColor(color.rgba());
}

// The alpha of the argument is not written: the text says FF in every case, so 0x80102030 gives
// "#FF102030".
QString FormatColorARGB(std::uint32_t argb)
{
    return Format(
        QStringLiteral("#FF%.2x%.2x%.2x"), (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// The largest size of the same shape inside the box, enlarging small pictures too: 400 x 300 in
// 200 x 200 gives 200 x 150. The shorter side can round to 0, as for 1000 x 1 in 100 x 100. Sizes
// of 0 or less give (-1, -1).
QSize ScaleToFit(int width, int height, int boxWidth, int boxHeight)
{
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return QSize(-1, -1);
    const double a = static_cast<double>(width) / height;
    const double b = static_cast<double>(boxWidth) / boxHeight;
    if (a > b)
        return QSize(boxWidth, RoundHalfEvenToInt(boxWidth / a));
    return QSize(RoundHalfEvenToInt(a * boxHeight), boxHeight);
}

QSizeF ScaleToFitF(float width, float height, float boxWidth, float boxHeight)
{
    // Written as negated comparisons so that NaN is turned away as well.
    if (!(width > 0) || !(height > 0) || !(boxWidth > 0) || !(boxHeight > 0))
        return QSizeF(-1, -1);
    const float a = width / height;
    const float b = boxWidth / boxHeight;
    // Both sides come out as whole numbers, the box's own included: a box width of 100.6 gives
    // 101.
    if (a > b)
        return QSizeF(std::nearbyint(boxWidth), std::nearbyint(boxWidth / a));
    return QSizeF(std::nearbyint(a * boxHeight), std::nearbyint(boxHeight));
}

// ScaleToFit with the comparison turned round: the result covers the box and overhangs on one
// side. 400 x 300 over 200 x 200 gives 267 x 200.
QSize ScaleToFill(int width, int height, int boxWidth, int boxHeight)
{
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return QSize(-1, -1);
    const double a = static_cast<double>(width) / height;
    if (static_cast<double>(boxWidth) / boxHeight > a)
        return QSize(boxWidth, RoundHalfEvenToInt(boxWidth / a));
    return QSize(RoundHalfEvenToInt(boxHeight * a), boxHeight);
}

QRect CenterFitRect(int boxWidth, int boxHeight, int aspectWidth, int aspectHeight)
{
    if (boxWidth <= 0 || boxHeight <= 0 || aspectWidth <= 0 || aspectHeight <= 0)
        return QRect();
    const double c = static_cast<double>(aspectWidth) / aspectHeight;
    if (c > static_cast<double>(boxWidth) / boxHeight) {
        const int h = RoundHalfEvenToInt(boxWidth / c);
        // The rounded height cannot exceed the box's, so the offset is never negative. An odd
        // pixel goes below: 4:3 in 200 x 201 is 150 high, with 25 above and 26 beneath.
        const int top = (boxHeight - h) / 2;
        return QRect(0, top, boxWidth, h);
    }
    const int w = RoundHalfEvenToInt(c * boxHeight);
    const int left = (boxWidth - w) / 2;
    return QRect(left, 0, w, boxHeight);
}

void TransparentStretchBlt(QPainter& painter, const QRect& targetRect, const QImage& source,
    const QRect& sourceRect, TColor transparentColor)
{
    if (source.isNull() || sourceRect.isEmpty() || targetRect.isEmpty())
        return;
    // The part is a copy of its own, so clearing pixels leaves the source as it was; the 32-bit
    // format lets each pixel be compared as one number.
    QImage part = source.copy(sourceRect).convertToFormat(QImage::Format_ARGB32);
    const std::uint32_t key = ColorToColor32(transparentColor) & 0xFFFFFF;
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            // Alpha is left out of the comparison, and a match becomes fully transparent.
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
        }
    }
    painter.save();
    // Without smoothing, stretched edges stay hard instead of fading into the cleared pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(targetRect, part);
    painter.restore();
}

void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, TColor transparentColor,
    const QRect& sourceRect, const QRect& targetRect)
{
    TransparentStretchBlt(painter, targetRect, bitmap, sourceRect, transparentColor);
}

void DrawTransparentBitmapRect(QPainter& painter, int x, int y, TColor transparentColor,
    const QImage& bitmap, const QRect& sourceRect)
{
    TransparentStretchBlt(
        painter, QRect(QPoint(x, y), sourceRect.size()), bitmap, sourceRect, transparentColor);
}

namespace {

// Translates the DrawText flags to Qt's. Right wins over centre and bottom over vertical centre
// when both are set; with neither, text stands left and top. Ampersands mark mnemonics unless
// DrawTextNoPrefix is given.
int qtTextFlags(int flags)
{
    int qt = 0;
    if (flags & DrawTextRight)
        qt |= Qt::AlignRight;
    else if (flags & DrawTextCenter)
        qt |= Qt::AlignHCenter;
    else
        qt |= Qt::AlignLeft;
    if (flags & DrawTextBottom)
        qt |= Qt::AlignBottom;
    else if (flags & DrawTextVerticalCenter)
        qt |= Qt::AlignVCenter;
    else
        qt |= Qt::AlignTop;
    if (flags & DrawTextWordBreak)
        qt |= Qt::TextWordWrap;
    if (flags & DrawTextSingleLine)
        qt |= Qt::TextSingleLine;
    if (flags & DrawTextNoClip)
        qt |= Qt::TextDontClip;
    if (!(flags & DrawTextNoPrefix))
        qt |= Qt::TextShowMnemonic;
    return qt;
}

// Blanks and control characters off both ends.
QString trimControls(const QString& text)
{
    // Everything up to the blank (code 32) goes, tabs included, but a no-break space stays, which
    // QString::trimmed() would remove.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

void drawColumn(
    QPainter& painter, const QRect& rect, int flags, bool rightToLeft, const QString& text)
{
    int qt = qtTextFlags(flags) | Qt::TextDontClip;
    if (rightToLeft) {
        // The caller has set the painter to right-to-left, where a plain AlignRight would mean the
        // left edge; AlignAbsolute pins it to the right.
        qt &= ~(Qt::AlignLeft | Qt::AlignHCenter);
        qt |= Qt::AlignRight | Qt::AlignAbsolute;
    }
    painter.drawText(rect, qt, text);
}

} // namespace

// Draws lines of the form "left TAB right" as two columns, the second starting 8 pixels past the
// widest left part. With DrawTextCalculateRect nothing is drawn and rect receives the size needed,
// its corner at 0, 0.
void DrawTabbedText(
    QPainter& painter, const QString& text, QRect& rect, bool rightToLeft, int flags)
{
    const QFontMetrics metrics(painter.font());
    const bool measuring = flags & DrawTextCalculateRect;
    if (measuring) {
        // Room so large that no line wraps while the height is measured; the width found here is
        // replaced further down.
        constexpr int kHuge = 1 << 24;
        const QRect measured = metrics.boundingRect(QRect(0, 0, kHuge, kHuge),
            qtTextFlags(flags | DrawTextNoPrefix) | Qt::TextDontClip, text);
        rect = QRect(0, 0, kHuge, measured.height());
    }

    QStringList leftParts;
    QStringList rightParts;
    int leftWidth = 0;
    int textWidth = 0;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        // Trimming comes before the search for the tab, so a line that begins or ends with its tab
        // counts as having none.
        const QString line = trimControls(rawLine);
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            const QString left = trimControls(line.left(tab));
            const QString right = trimControls(line.mid(tab + 1));
            leftWidth = std::max(leftWidth, metrics.horizontalAdvance(left));
            textWidth = std::max(textWidth, metrics.horizontalAdvance(right));
            leftParts << left;
            rightParts << right;
        } else {
            // A line without a tab is drawn in the left column but does not widen it: a long
            // heading may run across both columns without pushing the right one away.
            textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
            leftParts << line;
            // The empty entry keeps both columns at the same number of lines, so that each right
            // part stays beside its left one.
            rightParts << QString();
        }
    }

    if (measuring) {
        // For a left column of 40 and a right one of 60 this is 112: the drawing below starts the
        // right column at 48, which leaves it 64.
        rect.setWidth(textWidth + leftWidth + 12);
        return;
    }
    const QString left = leftParts.join(QLatin1Char('\n'));
    const QString right = rightParts.join(QLatin1Char('\n'));
    painter.save();
    if (rightToLeft)
        painter.setLayoutDirection(Qt::RightToLeft);
    QRect area = rect;
    drawColumn(painter, area, flags, rightToLeft, left);
    if (rightToLeft)
        area.setRight(area.right() - (leftWidth + 8));
    else
        area.setLeft(area.left() + leftWidth + 8);
    drawColumn(painter, area, flags, rightToLeft, right);
    painter.restore();
}

QImage LoadBitmapResource(const QString& name)
{
    // A .bmp is preferred to a .png of the same name; a null image means that neither could be
    // loaded.
    for (const char* extension : {".bmp", ".png"}) {
        QImage image(QStringLiteral(":/bitmaps/") + name + QLatin1String(extension));
        if (!image.isNull())
            return image;
    }
    return QImage();
}

QString GetClipboardTextW()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

QByteArray GetClipboardRtf()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return QByteArray();
    QByteArray bytes;
    // The first format on offer ends the search, even if its data is empty; the plain text then
    // steps in.
    for (const char* format : {"Rich Text Format", "text/rtf", "application/rtf"}) {
        const QString name = QLatin1String(format);
        if (data->hasFormat(name)) {
            bytes = data->data(name);
            break;
        }
    }
    // The fallback is plain text converted to bytes and not RTF, so a caller has to cope with
    // either.
    if (bytes.isEmpty() && data->hasText())
        bytes = ToAnsi(data->text());
    // Clipboard data may carry a closing zero byte and leftovers behind it; the text ends at the
    // first one.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

// Gives the first control a new height and moves those below so that the gaps stay. The list must
// run from top to bottom and hold no null. With tops at 10 and 35, both 20 high, the gap is 5; a
// height of 30 moves the second to 45.
void RestackControls(int height, const QList<QWidget*>& controls)
{
    if (controls.isEmpty())
        return;
    // The gaps have to be taken before the resize, which would change them.
    QList<int> gaps;
    for (qsizetype i = 1; i < controls.size(); ++i) {
        const QRect previous = controls[i - 1]->geometry();
        gaps << controls[i]->y() - (previous.y() + previous.height());
    }
    if (height > 0)
        controls[0]->resize(controls[0]->width(), height);
    for (qsizetype i = 1; i < controls.size(); ++i) {
        // The geometry is read back and not calculated, because a control's size limits may have
        // changed the height asked for.
        const QRect previous = controls[i - 1]->geometry();
        controls[i]->move(controls[i]->x(), previous.y() + previous.height() + gaps[i - 1]);
    }
}

void HideControls(const QList<QWidget*>& controls)
{
    for (QWidget* control : controls) {
        if (control)
            control->hide();
    }
}

// For buttons the tooltips change places, not the texts; the overload for actions swaps the texts.
// Neither accepts null.
void SwapCaptions(QAbstractButton* a, QAbstractButton* b)
{
    const QString hint = a->toolTip();
    a->setToolTip(b->toolTip());
    b->setToolTip(hint);
}

void SwapCaptions(QAction* a, QAction* b)
{
    const QString caption = a->text();
    a->setText(b->text());
    b->setText(caption);
}

// Exchanges the left edges while each widget keeps its own height on the window; widgets of
// different widths will not line up on the right.
void SwapLeft(QWidget* a, QWidget* b)
{
    const int left = a->x();
    a->move(b->x(), a->y());
    b->move(left, b->y());
}

void MirrorLabelPair(QLabel* label, QWidget* control, int left, int width)
{
    for (QWidget* w : {static_cast<QWidget*>(label), control}) {
        if (w)
            w->move(left + width - w->x() - w->width(), w->y());
    }
    // AlignLeft without AlignAbsolute means the leading edge, so a label laid out right to left
    // shows its text at the right. The vertical alignment is kept.
    if (label)
        label->setAlignment((label->alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft);
}

void MirrorToolBar(QWidget* container)
{
    // A QToolBar is left out because its own layout follows the reading direction; moving its
    // children as well would work against it.
    if (!container || qobject_cast<QToolBar*>(container)
        || container->property(kNoMirrorProperty).toBool())
        return;
    const int clientWidth = container->contentsRect().width();
    // In a container 300 wide, a child 50 wide at 10 moves to 240. A second run moves it back, so
    // this belongs to a change of direction, once each. Child windows are skipped: their position
    // is on the screen, not in the container.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            child->move(clientWidth - child->width() - child->x(), child->y());
    }
}

void ScaleStatusPanels(QStatusBar* statusBar)
{
    const int ppi = ScreenPixelsPerInch();
    for (QWidget* panel : statusBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const int minimum = panel->minimumWidth();
        if (minimum <= 0)
            continue;
        // A panel of fixed width has equal limits. This is noted before the minimum changes, so
        // that the maximum can follow and the panel stays fixed.
        const bool fixed = panel->maximumWidth() == minimum;
        // Widths are meant for 96 pixels per inch: 100 becomes 150 at 144. The result replaces the
        // original width, so a second call would scale it again, to 225.
        const int scaled = minimum * ppi / 96;
        panel->setMinimumWidth(scaled);
        if (fixed)
            panel->setMaximumWidth(scaled);
    }
}

// Reads fields 3 to 7 and passes over the first two. Size, style and alignment fall back to 24, 0
// and 1 when their field is not a whole number, so one bad field does not spoil the others.
void ParseTextDefaults(const QString& value, TZTDefaultTextStyle& style)
{
    const QChar sep(QLatin1Char(';'));
    auto integer = [&](int field, int defaultValue) {
        bool ok = false;
        const int v = GetToken(field, value, sep).trimmed().toInt(&ok);
        return ok ? v : defaultValue;
    };
    style.fontName = GetToken(3, value, sep);
    style.size = integer(4, 24);
    style.style = integer(5, 0);
    style.color = HexToColor(GetToken(6, value, sep), 0);
    style.alignment = integer(7, 1);
}

} // namespace albumen
