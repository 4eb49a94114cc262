/*
 * Holds the image editor's arithmetic and wording apart from its window: limits for the tool
 * rectangles, preview scales, status texts, command states, assistant pages, and turning or
 * mirroring. The functions keep no state between calls; the caller hands in what they need and
 * applies the result. ConstrainToolRect corrects a rectangle during a drag, and ClampCropFrame
 * then makes the whole-pixel frame that is stored. Rectangles end one past their last pixel, so a
 * full frame's right edge equals the picture's width.
 */
#include "editors/image/ImageEditRules.h"

#include "foundation/ui/UnitWords.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace albumen {

namespace {

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
double roundEven(double x)
{
    return std::nearbyint(x);
}

QString localNumber(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

constexpr double Pi = 3.14159265358979323846;

} // namespace

// Corrects n edge by edge: left, top, right, bottom. A move shifts the opposite edge along to keep
// the size; a locked corner drag works out the other dimension from the corner that stays fixed.
// Example: o is (20, 20) to (120, 70), ratio 2, and the top left corner is dragged to (-10, 5).
// Left becomes 0, the width 120, and Top 70 - 120 / 2 = 10.
void ConstrainToolRect(const FloatRect& o, FloatRect& n, ToolDragState state, AspectLock lock,
    int pictureWidth, int pictureHeight)
{
    using S = ToolDragState;
    const bool locked = lock == AspectLock::Locked;
    const double oldHeight = o.Bottom - o.Top;
    // a degenerate old rectangle has no ratio to keep
    const double r = oldHeight != 0 ? (o.Right - o.Left) / oldHeight : 1.0;
    // Taken before an edge is corrected, so a move against the border keeps the size the frame
    // came with.
    const double w = roundEven(n.Right - n.Left);
    const double h = roundEven(n.Bottom - n.Top);
    const bool moving = state == S::Move;
    if (n.Left < 0) {
        n.Left = 0;
        if (moving)
            n.Right = n.Left + w;
        else if (locked && state == S::TopLeft)
            n.Top = o.Bottom - (n.Right - n.Left) / r;
        else if (locked && state == S::BottomLeft)
            n.Bottom = o.Top + (n.Right - n.Left) / r;
    }
    if (n.Top < 0) {
        n.Top = 0;
        if (moving)
            n.Bottom = n.Top + h;
        else if (locked && state == S::TopLeft)
            n.Left = o.Right - (n.Bottom - n.Top) * r;
        else if (locked && state == S::TopRight)
            n.Right = o.Left + (n.Bottom - n.Top) * r;
    }
    // A right edge past the last pixel's index snaps to the full width, so the last column can be
    // selected: with a width of 100, 99.4 becomes 100. The bottom edge works alike.
    if (n.Right > pictureWidth - 1) {
        n.Right = pictureWidth;
        if (moving)
            n.Left = n.Right - w;
        else if (locked && state == S::TopRight)
            n.Top = o.Bottom - (n.Right - n.Left) / r;
        else if (locked && state == S::BottomRight)
            n.Bottom = o.Top + (n.Right - n.Left) / r;
    }
    if (n.Bottom > pictureHeight - 1) {
        n.Bottom = pictureHeight;
        if (moving)
            n.Top = n.Bottom - h;
        else if (locked && state == S::BottomLeft)
            n.Left = o.Right - (n.Bottom - n.Top) * r;
        else if (locked && state == S::BottomRight)
            n.Right = o.Left + (n.Bottom - n.Top) * r;
    }
    // Rounding comes last, so the ratio is worked out on unrounded edges and a locked frame may
    // miss it by a fraction of a pixel.
    n.Left = roundEven(n.Left);
    n.Top = roundEven(n.Top);
    n.Right = roundEven(n.Right);
    n.Bottom = roundEven(n.Bottom);
}

double ToolMinimumSide(double preferred, int pictureSide)
{
    // a picture smaller than the preferred minimum must still be selectable as a whole
    return pictureSide > 0 ? std::min(preferred, double(pictureSide)) : preferred;
}

// Rounds first, then limits each edge on its own side only, so the location must overlap the
// picture to give a positive size. Example: (-0.6, 10.5) to (100.4, 50) in a 100 x 80 picture
// gives (0, 10) to (100, 50).
TRect ClampCropFrame(const FloatRect& location, int orientedWidth, int orientedHeight)
{
    TRect r{int(roundEven(location.Left)), int(roundEven(location.Top)),
        int(roundEven(location.Right)), int(roundEven(location.Bottom))};
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, orientedWidth);
    r.Bottom = std::min(r.Bottom, orientedHeight);
    return r;
}

double FreeRotationPreviewScale(double angleDegrees, int bitmapWidth, int bitmapHeight,
    double rectWidth, double rectHeight, RotationPreviewFit fit)
{
    if (bitmapWidth <= 0 || bitmapHeight <= 0)
        return 1.0;
    if (fit == RotationPreviewFit::ShowWhole) {
        const double a = angleDegrees * Pi / 180;
        const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
        // Width and height of the upright box around the turned bitmap; the smaller of the two
        // ratios makes the whole box fit the given rectangle. A 400 x 200 bitmap at 90 degrees
        // needs a box of 200 x 400.
        const double bw = bitmapWidth * c + bitmapHeight * s;
        const double bh = bitmapWidth * s + bitmapHeight * c;
        if (bw <= 0 || bh <= 0)
            return 1.0;
        return std::min(rectWidth / bw, rectHeight / bh);
    }
    const double angle = std::abs(angleDegrees);
    const double longer = std::max(bitmapWidth, bitmapHeight);
    const double shorter = std::min(bitmapWidth, bitmapHeight);
    const double phi = std::atan(shorter / longer);
    // Longer side of the upright rectangle with the bitmap's proportions that still fits inside
    // the turned bitmap. For 400 x 200 at 30 degrees this is 200 / 0.866 / (0.577 + 0.5), rounded
    // to 214, so the scale is 400 / 214, about 1.87, and the turned picture's empty corners fall
    // outside the frame.
    const auto inscribedWidth = [&](double degrees) {
        const double a = degrees * Pi / 180;
        return roundEven(shorter / std::cos(a) / (std::tan(a) + std::tan(phi)));
    };
    if (angle < 90) {
        const double w = inscribedWidth(angle);
        return w > 0 ? longer / w : 1.0;
    }
    const double h = roundEven(inscribedWidth(angle - 90) * std::tan(phi));
    return h > 0 ? longer / h : 1.0;
}

double PreviewScale(int frameScreenWidth, int frameScreenHeight, int objectHeight72)
{
    if (objectHeight72 == 0 || frameScreenWidth <= 0)
        return 1.0;
    // The cast keeps the division from dropping its fraction: 250 / 360 * 72 / 100 gives 0.5. The
    // frame's width serves only as a test for an empty frame.
    return double(frameScreenHeight) / objectHeight72 * 72 / 100;
}

namespace {

// "(left, top) - (right, bottom) = (width, height)" with the given spacing around the signs.
QString rectangleText(const TRect& f, const QString& spacing)
{
    // Right and Bottom are shown as the last pixel inside, while the size stays the full count:
    // edges 10, 20, 110, 70 read "(10, 20) - (109, 69) = (100, 50)". Each arg call fills the
    // lowest marker left, so their order matters.
    return QStringLiteral("(%1, %2)%7-%7(%3, %4)%7=%7(%5, %6)")
        .arg(f.Left)
        .arg(f.Top)
        .arg(f.Right - 1)
        .arg(f.Bottom - 1)
        .arg(f.Width())
        .arg(f.Height())
        .arg(spacing);
}

} // namespace

QString CropStatusText(const TRect& f)
{
    return rectangleText(f, QStringLiteral(" "));
}

QString RedEyeStatusText(const TRect& f)
{
    return rectangleText(f, QStringLiteral("  "));
}

QString RotationStatusText(int x, int y)
{
    return QStringLiteral("(%1, %2)").arg(x).arg(y);
}

QString PictureSizeStatusText(
    int orientedWidth, int orientedHeight, int lengthUnit, const QString& unitName)
{
    const QString pixels = SizeText(QString::number(orientedWidth), QString::number(orientedHeight))
        + UnitSuffix(UnitWord::Pixels);
    // Lengths use a fixed 300, so the text depends on the pixel size and the unit alone.
    const QString lengths = SizeText(localNumber(PixelsToLength(lengthUnit, 300, orientedWidth), 2),
                                localNumber(PixelsToLength(lengthUnit, 300, orientedHeight), 2))
        + u' ' + unitName;
    return pixels + QStringLiteral("  =  ") + lengths;
}

QString ZoomStatusText(double screenWidth, int orientedWidth)
{
    if (screenWidth <= 0 || orientedWidth <= 0)
        return {};
    // A 2000 pixel wide picture shown 500 wide gives 25.0, written with the user's decimal sign.
    return localNumber(screenWidth / orientedWidth * 100, 1) + UnitSuffix(UnitWord::Percent);
}

TImageEditCommands ImageEditCommandStates(const TImageEditSnapshot& s)
{
    TImageEditCommands c;
    // A running action switches off the commands that build on idle or withPicture, so a second
    // one can't be started through them.
    const bool idle = !s.ActionRunning;
    const bool withPicture = s.Picture && idle;
    c.Open = c.Cancel = idle;
    c.Scan = s.ScannerAvailable && idle;
    c.Clipboard = s.ClipboardHasBitmap && idle;
    c.Save = c.Apply = c.SelectAll = c.SelectAspect = c.LockAspect = withPicture;
    c.Reset = c.Magnifier = c.Tools = c.Tips = withPicture;
    // One state value drives both commands, so undo and redo are never offered together.
    c.Undo = withPicture && s.UndoState == 1;
    c.Redo = withPicture && s.UndoState == 2;
    c.ClipboardCopy = c.Reset && idle;
    c.LockAspectChecked = s.Picture && s.LockAspect;
    // Comparing sizes is enough: a frame within the picture and as large as it must be the whole
    // picture, which leaves nothing to crop.
    c.CropApply = s.Picture
        && (s.CropFrame.Width() != s.OrientedWidth || s.CropFrame.Height() != s.OrientedHeight);
    c.ResampleEdits = s.ResampleFreeSize;
    c.FramePanelVisible = s.MaskEntry == 3 || s.MaskEntry == 4;
    c.FrameControls = s.MaskType == 3 || s.MaskType == 4;
    c.ToolsMenuTag = s.ActionRunning ? 1 : 0;
    return c;
}

bool ImageSizeAccepted(int limit, int width, int height)
{
    if (limit == 0)
        return true;
    // Five percent over the limit is tolerated, and the bound itself is refused: with a limit of
    // 1000, 1049 passes and 1050 does not. The integer division gives limits below 20 no
    // tolerance. A negative limit refuses every size.
    const int bound = limit + limit * 5 / 100;
    return limit > 0 && width < bound && height < bound;
}

QSize ScanTargetSize(double widthMM, double heightMM)
{
    const double w = MMToPixelsRound(300, widthMM);
    const double h = MMToPixelsRound(300, heightMM);
    // Adds a quarter to each side: 1181 pixels become 1476.25, rounded to 1476.
    return {int(roundEven(w * 1.25)), int(roundEven(h * 1.25))};
}

QString AssistantPageForTab(int tab)
{
    static const char* const pages[]
        = {"ie_size", "ie_rotatemirror", "ie_colors", "ie_optimize", "ie_effects", "ie_maskframes"};
    // The bound 5 is the last index of pages and must grow with the array.
    if (tab < 0 || tab > 5)
        return {};
    return QLatin1String(pages[tab]);
}

QString FillAssistantPage(
    const QString& html, bool scanner, bool clipboard, const QString& rootFolder)
{
    // An available source gets picture 1 inside a link whose address AssistantLinkCommand
    // understands; an unavailable one gets picture 0 with no link.
    const auto button = [](const char* name, bool link) {
        const QString picture = QStringLiteral(
            "<img src=\"{root}/pixi/ie_btn_%1%2.gif\" alt=\"\" height=\"60\" width=\"60\" "
            "border=\"0\">")
                                    .arg(QLatin1String(name))
                                    .arg(link ? 1 : 0);
        if (!link)
            return picture;
        return QStringLiteral("<a href=\"button:%1\" hidefocus=\"true\">%2</a>")
            .arg(QLatin1String(name), picture);
    };
    QString text = html;
    // The buttons go in before {root} is replaced, because their markup contains {root} itself.
    text.replace(QLatin1String("{l1}"), button("scan", scanner));
    text.replace(QLatin1String("{l2}"), button("clipboard", clipboard));
    QString root = QUrl::fromLocalFile(rootFolder).toString();
    while (root.endsWith(u'/'))
        root.chop(1);
    text.replace(
        QRegularExpression(QStringLiteral("\\{root\\}"), QRegularExpression::CaseInsensitiveOption),
        root);
    return text;
}

// Swaps the page's first plain paragraph for the saying, escaped so that its characters can't act
// as markup. A page without a complete paragraph keeps its text and gets the saying in front.
QString AssistantPageOfRefusedPhoto(const QString& html, const QString& saying)
{
    const qsizetype start = html.indexOf(QLatin1String("<p>"), 0, Qt::CaseInsensitive);
    const qsizetype end
        = start < 0 ? -1 : html.indexOf(QLatin1String("</p>"), start, Qt::CaseInsensitive);
    const QString paragraph
        = QStringLiteral("<p>") + saying.toHtmlEscaped() + QStringLiteral("</p>");
    if (end < 0)
        return paragraph + html;
    return html.left(start) + paragraph + html.mid(end + 4);
}

QString AssistantLinkCommand(const QString& link)
{
    const QString l = link.trimmed().toLower();
    if (!l.startsWith(QLatin1String("button:")))
        return {};
    // Takes the part between the first and second colon, so " Button:Scan:x" yields "scan". Words
    // other than the three below give an empty string.
    const QString command = l.section(u':', 1, 1);
    if (command == QLatin1String("open") || command == QLatin1String("scan")
        || command == QLatin1String("clipboard"))
        return command;
    return {};
}

// Expects oriented to be the picture's size before the turn, because the old crop frame is
// measured in it. The four orientation characters rotate for a turn and swap two places for a
// mirror: "0123" becomes "1230" for a left turn, and its leading 1 is what QuarterTurn looks for.
TFBImageProperties TurnOrMirror(const TFBImageProperties& p, TTurn turn, QSize oriented)
{
    TFBImageProperties r;
    CloneImageProperties(r, p);
    // The mask frame is carried over unturned; TViewLayer::SetLocation works it out anew from the
    // crop frame.
    r.MaskRect = p.MaskRect;
    r.SourceChanged = p.SourceChanged;
    // Padding and cutting to four characters makes the index accesses below valid, even for an
    // empty orientation.
    const QString s = p.Orientation.leftJustified(4, u'0').left(4);
    const int L = p.CropRect.Left, T = p.CropRect.Top, R = p.CropRect.Right, B = p.CropRect.Bottom;
    const int W = oriented.width(), H = oriented.height();
    bool swap = false;
    switch (turn) {
    case TTurn::Left:
        r.Orientation = QString(s[1]) + s[2] + s[3] + s[0];
        // A left turn sends (x, y) to (y, W - x). In a 400 x 300 picture the frame (50, 20) to
        // (150, 100) becomes (20, 250) to (100, 350).
        r.CropRect = TRect{T, W - R, B, W - L};
        swap = true;
        break;
    case TTurn::HalfTurn:
        r.Orientation = QString(s[2]) + s[3] + s[0] + s[1];
        r.CropRect = TRect{W - R, H - B, W - L, H - T};
        break;
    case TTurn::Right:
        r.Orientation = QString(s[3]) + s[0] + s[1] + s[2];
        // A right turn sends (x, y) to (H - y, x), so the same frame becomes (200, 50) to (280,
        // 150).
        r.CropRect = TRect{H - B, L, H - T, R};
        swap = true;
        break;
    case TTurn::MirrorHorizontal:
        r.Orientation = QString(s[0]) + s[3] + s[2] + s[1];
        r.CropRect = TRect{W - R, T, W - L, B};
        break;
    case TTurn::MirrorVertical:
        r.Orientation = QString(s[2]) + s[1] + s[0] + s[3];
        r.CropRect = TRect{L, H - B, R, H - T};
        break;
    }
    if (swap)
        std::swap(r.OrientedWidth, r.OrientedHeight);
    return r;
}

} // namespace albumen
