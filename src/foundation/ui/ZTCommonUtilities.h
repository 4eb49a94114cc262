#pragma once

// Length units and their conversions, the locale-independent texts of positions,
// rectangles and colours, fit and fill geometry, transparent bitmap drawing, the
// two-column text drawer, clipboard text readers and small layout routines for
// right-to-left forms. Results are stored in projects and settings, so rounding
// ("rounded" = halves to the even neighbour) and formats are exact.

#include "foundation/text/StringFields.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>

class QAbstractButton;
class QAction;
class QColor;
class QLabel;
class QPainter;
class QStatusBar;
class QWidget;

namespace albumen {

// ---- Length units ----

// The codes stored in settings ([settings] measure) and used by every conversion.
enum LengthUnitCode : int {
    LengthUnitPixels = 0,
    LengthUnitMillimetres = 1,
    LengthUnitCentimetres = 2,
    LengthUnitInches = 3,
    LengthUnitPoints = 4,
};

// The screen's pixels per inch, which a pixels-per-inch argument of 0 stands for. It is
// 96 until the program sets the real screen's value, so nothing here needs a display.
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int pixelsPerInch);

// The user's chosen unit (0 px ... 4 pt, default millimetres) for the one-argument
// FormatLength; its short name is the interface language's word for it (UnitWords.h).
int GlobalLengthUnit();
void SetGlobalLengthUnit(int unit);
QString GlobalLengthUnitName();

// x in the unit -> pixels, rounded. ppi 0 = the screen's.
int LengthToPixels(int unit, int pixelsPerInch, double x);
// x in the unit -> millimetres. ppi 0 = the screen's.
double ConvertToMM(int unit, int pixelsPerInch, double x);
// Pixels -> the unit, rounded to 2 decimals (inches unrounded; pixels unchanged).
double PixelsToLength(int unit, int pixelsPerInch, double pixels);
// Millimetres -> the unit (pixels rounded). ppi 0 = the screen's.
double MMToLength(int unit, int pixelsPerInch, double millimetres);
// The length in the unit as a single-precision number with 2 decimals; with precision -1
// whole values get none. The decimal separator is the locale's: this text is shown, not
// stored.
QString FormatLength(int unit, int pixelsPerInch, int precision, double millimetres);
// The same in the global unit at the screen's resolution, whole values without decimals.
QString FormatLength(double millimetres);
// These three take ppi as given: 0 really gives 0.
int MMToPixels(double pixelsPerInch, double millimetres);
double MMToPixelsRound(double pixelsPerInch, double millimetres);
double MMToPixelsF(double pixelsPerInch, double millimetres);
// Pixels -> whole millimetres, rounded. ppi 0 = the screen's.
int PixelsToMM(int pixelsPerInch, double pixels);
double PointsToMM(double points);

// ---- Positions and rectangles ----

// A page object's `position` value: centre x and y, width and height in millimetres and
// the rotation in degrees.
struct TPositionValue {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double angle = 0;
};

// The x written when a position has no centre yet (written as an empty field).
inline constexpr double kNoPosition = -9999;

// "%0.3f;" of x (just ";" for -9999), the same for y, then width;height;angle with three
// decimals, always with ".".
QString FormatPosition(double x, double y, double width, double height, double angle);
// Fields 1 to 5 read locale-independently, 0 when empty or unreadable.
TPositionValue ParsePosition(const QString& text);
// "left;top;right;bottom" of CenterFitRect.
QString FitRectToStr(int width, int height, int aspectWidth, int aspectHeight);

// ---- Colours ----
//
// Two conventions meet here: TColor (JclStrings.h) with red in the low byte, as settings
// and projects store named colours, and 32-bit ARGB (0xAARRGGBB) as pixels and the
// "#FFRRGGBB" texts hold them. TColor also has special values: clNone, clDefault and the
// system colours (top byte 0xFF, low byte the system colour index).

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor kSystemColorFlag = 0xFF000000;
inline constexpr TColor kPaletteRelativeFlag = 0x02000000;

inline constexpr TColor clScrollBar = kSystemColorFlag | 0;
inline constexpr TColor clBackground = kSystemColorFlag | 1;
inline constexpr TColor clActiveCaption = kSystemColorFlag | 2;
inline constexpr TColor clInactiveCaption = kSystemColorFlag | 3;
inline constexpr TColor clMenu = kSystemColorFlag | 4;
inline constexpr TColor clWindow = kSystemColorFlag | 5;
inline constexpr TColor clWindowFrame = kSystemColorFlag | 6;
inline constexpr TColor clMenuText = kSystemColorFlag | 7;
inline constexpr TColor clWindowText = kSystemColorFlag | 8;
inline constexpr TColor clCaptionText = kSystemColorFlag | 9;
inline constexpr TColor clActiveBorder = kSystemColorFlag | 10;
inline constexpr TColor clInactiveBorder = kSystemColorFlag | 11;
inline constexpr TColor clAppWorkSpace = kSystemColorFlag | 12;
inline constexpr TColor clHighlight = kSystemColorFlag | 13;
inline constexpr TColor clHighlightText = kSystemColorFlag | 14;
inline constexpr TColor clBtnFace = kSystemColorFlag | 15;
inline constexpr TColor clBtnShadow = kSystemColorFlag | 16;
inline constexpr TColor clGrayText = kSystemColorFlag | 17;
inline constexpr TColor clBtnText = kSystemColorFlag | 18;
inline constexpr TColor clInactiveCaptionText = kSystemColorFlag | 19;
inline constexpr TColor clBtnHighlight = kSystemColorFlag | 20;
inline constexpr TColor cl3DDkShadow = kSystemColorFlag | 21;
inline constexpr TColor cl3DLight = kSystemColorFlag | 22;
inline constexpr TColor clInfoText = kSystemColorFlag | 23;
inline constexpr TColor clInfoBk = kSystemColorFlag | 24;
inline constexpr TColor clHotLight = kSystemColorFlag | 26;
inline constexpr TColor clGradientActiveCaption = kSystemColorFlag | 27;
inline constexpr TColor clGradientInactiveCaption = kSystemColorFlag | 28;
inline constexpr TColor clMenuHighlight = kSystemColorFlag | 29;
inline constexpr TColor clMenuBar = kSystemColorFlag | 30;

// A system colour resolved to its RGB value (the classic desktop scheme, so results do
// not depend on the machine's theme); other colours unchanged. clNone resolves to white
// and clDefault to black, as drawing code expects of them.
TColor ColorToRGB(TColor color);
// ColorToRGB with the palette-relative flag set.
TColor ColorToPaletteRGB(TColor color);
// Between the two conventions. ColorToColor32 resolves system colours first.
TColor Color32ToColor(std::uint32_t argb);
std::uint32_t ColorToColor32(TColor color, int alpha = 255);
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

// "#FF" + red, green and blue of an ARGB colour in upper-case hexadecimal.
QString FormatColorARGB(std::uint32_t argb);
// "#...", "$..." or bare hex digits -> the 32-bit value as written; the default only for
// an empty text, 0 when the digits do not read.
inline std::uint32_t ParseColorValue(const QString& text, std::uint32_t defaultValue)
{
    return HexToColor32(text, defaultValue);
}
// ParseColorValue, then alpha dropped and red and blue swapped (a TColor).
inline TColor ParseColorValueBGR(const QString& text, TColor defaultValue)
{
    return HexToColor(text, defaultValue);
}

// ---- Fit and fill geometry ----
//
// Every helper answers the empty result for a size or box that is not above 0 in both
// directions: QSize(-1, -1), or an empty rectangle.

// The largest size of the same aspect inside the box.
QSize ScaleToFit(int width, int height, int boxWidth, int boxHeight);
QSizeF ScaleToFitF(float width, float height, float boxWidth, float boxHeight);
// The smallest size of the same aspect covering the box.
QSize ScaleToFill(int width, int height, int boxWidth, int boxHeight);
// The rectangle of the aspect centred in the box; its right and bottom edges are
// x() + width() and y() + height().
QRect CenterFitRect(int boxWidth, int boxHeight, int aspectWidth, int aspectHeight);

// ---- Drawing ----

// Draws the source rectangle of the image stretched into the target rectangle, leaving
// out the pixels of the transparent colour (compared on red, green and blue). Stretching
// copies pixels without smoothing.
void TransparentStretchBlt(QPainter& painter, const QRect& targetRect, const QImage& source,
    const QRect& sourceRect, TColor transparentColor);
// The same, leaving the painter's state as it was.
void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, TColor transparentColor,
    const QRect& sourceRect, const QRect& targetRect);
// The source rectangle drawn unscaled at (x, y).
void DrawTransparentBitmapRect(QPainter& painter, int x, int y, TColor transparentColor,
    const QImage& bitmap, const QRect& sourceRect);

// Flags of DrawTabbedText (the values the stored forms' callers pass).
enum DrawTextFlag : int {
    DrawTextCenter = 0x1,
    DrawTextRight = 0x2,
    DrawTextVerticalCenter = 0x4,
    DrawTextBottom = 0x8,
    DrawTextWordBreak = 0x10,
    DrawTextSingleLine = 0x20,
    DrawTextNoClip = 0x100,
    DrawTextCalculateRect = 0x400,
    DrawTextNoPrefix = 0x800,
    DrawTextRightToLeftReading = 0x20000,
};

// Text of lines that may hold a tab: the parts before the tabs form a left column, the
// parts after it a second column 8 pixels to its right. With DrawTextCalculateRect
// nothing is drawn and `rect` becomes (0, 0, text width + left column width + 12, text
// height). Right to left mirrors the columns.
void DrawTabbedText(
    QPainter& painter, const QString& text, QRect& rect, bool rightToLeft, int flags);

// The bitmap ":/bitmaps/<name>.bmp" (or ".png") of the program's resources; a null image
// when there is none.
QImage LoadBitmapResource(const QString& name);

// ---- Clipboard ----

// The clipboard's text, empty when it has none.
QString GetClipboardTextW();
// The clipboard's RTF as bytes ("Rich Text Format", "text/rtf" or "application/rtf"),
// else its plain text in the ANSI code page, up to the first zero byte; empty when
// neither is there.
QByteArray GetClipboardRtf();

// ---- Layout of right-to-left forms and scaling ----

// The first control gets the height (when above 0); each following one keeps its former
// vertical gap to the control before it.
void RestackControls(int height, const QList<QWidget*>& controls);
void HideControls(const QList<QWidget*>& controls);
// Swaps the hints of two tool buttons, or the captions of two menu items.
void SwapCaptions(QAbstractButton* a, QAbstractButton* b);
void SwapCaptions(QAction* a, QAction* b);
void SwapLeft(QWidget* a, QWidget* b);
// Mirrors a label and its control within the span [left, left + width); the label becomes
// left-justified.
void MirrorLabelPair(QLabel* label, QWidget* control, int left, int width);
// The dynamic property by which a container declines mirroring, by MirrorToolBar and by the
// language source alike (true: leave my children where they are).
inline constexpr char kNoMirrorProperty[] = "noMirror";
// The dynamic property naming a control's reading partner (TLanguageSource::SetReadingPartners).
inline constexpr char kReadingPartnerProperty[] = "readingPartner";
// Mirrors the direct child widgets of a container for a right-to-left layout: each
// child's left edge becomes client width - child width - old left. Tool bars, which lay
// themselves out, and containers that set kNoMirrorProperty are left alone.
void MirrorToolBar(QWidget* container);
// Each panel (widget) of the status bar widened by the screen's pixels per inch / 96.
void ScaleStatusPanels(QStatusBar* statusBar);

// A simple text style as the settings store it (the rich-text layout has its own
// TZTSimpleText, with a QColor and a size in points).
struct TZTDefaultTextStyle {
    QString fontName;
    int size = 24;
    int style = 0; // 1 bold, 2 italic, 4 underline
    int alignment = 1; // 0 left, 1 centre, 2 right
    TColor color = 0;
};

// Fields 3 to 7 of a ";"-separated style value: font name, size (24), style bits (0),
// colour ("#RRGGBB", 0) and alignment (1); the defaults stand for empty fields.
void ParseTextDefaults(const QString& value, TZTDefaultTextStyle& style);

} // namespace albumen
