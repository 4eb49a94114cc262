/*
 * Paints a double page in stages, back to front: paper, overlays, layers, surround, shadow,
 * captions and frame. SetViewMode and AttachView pick a stage set and a handler for a view;
 * SetPaintStages writes the set into the view's stage list, and installHandler hooks the callback
 * through which the view asks for a stage by its index. run turns that index into a code and
 * passes it to the default, editor or preview handler, the first two sharing commonStage. The
 * drawing helpers depend on stageClip, which run sets for the length of one stage, and set 1
 * depends on viewMode_ being up to date before the list is built.
 */
#include "document/workspace/FBPaintStages.h"

#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/settings/ZTEnvironment.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/ViewDrawing.h"
#include "platform/ini/IniFile.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <exception>

namespace albumen {

namespace {

// The custom stage's code: handlers compare only the low 16 bits of the parameter.
void addCustom(PaintStages& stages, std::uint16_t code)
{
    stages.Add(PaintStageKind::Custom, code);
}

// Text that is not a whole number counts as 0, so a count of "abc" means no overlays and the paper
// stage stays unless nodefault reads exactly 1.
int styleInt(const TFBEdit& editor, const char* key)
{
    bool ok = false;
    const int v
        = editor.StyleValue(QStringLiteral("layers"), QLatin1String(key)).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The view's page rectangle: where the double page lies in the control.
QRect pageRect(const ImageView& view)
{
    return view.BitmapRectRounded();
}

// The part of the buffer a stage may touch: the view's paint rectangle. Outside it the
// buffer holds the finished picture of an earlier paint (a drag repaints only what moved).
QRect stageClip;

QRect bufferClipOf(const Bitmap32& buffer)
{
    // An empty stageClip means no limit other than the buffer itself, which is its state outside
    // run.
    return stageClip.isEmpty() ? buffer.boundsRect() : (stageClip & buffer.boundsRect());
}

void fill(Bitmap32& buffer, const QRect& rect, Color32 color)
{
    buffer.fillRect(rect & bufferClipOf(buffer), color);
}

void frame(Bitmap32& buffer, const QRect& rect, Color32 color)
{
    ViewDrawing::FrameRect(buffer, rect, color, bufferClipOf(buffer));
}

// A line with both ends included, clipped to the buffer.
void line(Bitmap32& buffer, int x1, int y1, int x2, int y2, Color32 color)
{
    ViewDrawing::Line(buffer, QPointF(x1, y1), QPointF(x2, y2), color, bufferClipOf(buffer));
}

// The level must lie in 0 to 255, because a larger one would spill into the next channel. 180
// (0xB4) gives 0xFFB4B4B4.
Color32 grey(int level)
{
    return 0xFF000000u | (Color32(level) << 16) | (Color32(level) << 8) | Color32(level);
}

} // namespace

TFBPaintStages::TFBPaintStages(TFBEdit& editor) : editor_(editor)
{
    // The editor calls this hook to have a view's stages built. Its own view keeps the handler
    // SetViewMode gave it; another view gets the default handler and paints as a thumbnail.
    editor_.InstallPaintStages = [this](ImageView& view, int set) {
        SetPaintStages(set, &view);
        if (&view != editor_.View())
            installHandler(view, hDefault, TFBRenderKind::Thumbnail);
    };
    // Mode 5 selects set 0, so the view starts with a cleared buffer and the paper stage alone.
    SetViewMode(5);
}

TFBPaintStages::~TFBPaintStages()
{
    // The hook and the view's callback both capture this object, so they must go before it does.
    // The editor has to outlive it, as it is still used here.
    editor_.InstallPaintStages = nullptr;
    if (ImageView* view = editor_.View())
        view->OnPaintStage = nullptr;
}

Color32 TFBPaintStages::SurroundColor()
{
    return QGuiApplication::palette().color(QPalette::Button).rgba() | 0xFF000000u;
}

void TFBPaintStages::SetViewMode(std::uint8_t mode)
{
    // Stored before SetPaintStages runs, because set 1 reads it to choose white or stippled paper
    // and to decide on captions.
    viewMode_ = mode;
    ImageView* view = editor_.View();
    // The high bit is dropped for the table lookup but stays in viewMode_: 0x81 takes the handler
    // and set of mode 1, yet gets no captions because 129 is not below 2. Modes above 5 leave
    // stages and handler as they are and just repaint.
    const int m = mode & 0x7F;
    if (m <= 5 && view) {
        static constexpr Handler handlers[6]
            = {hDefault, hEditor, hDefault, hEditor, hPreview, hDefault};
        static constexpr int sets[6] = {1, 1, 1, 1, 4, 0};
        SetPaintStages(sets[m], view);
        // a preview copy's own view shows the book as previews do
        const bool copy = editor_.PreviewKind == dmPreview || editor_.PreviewKind == dmOverview;
        installHandler(
            *view, handlers[m], copy ? TFBRenderKind::Preview : TFBRenderKind::Workspace);
    }
    if (view)
        view->Invalidate();
}

void TFBPaintStages::AttachView(ImageView& view, std::uint8_t mode, TFBRenderKind kind)
{
    const int m = mode & 0x7F;
    const Handler handler = m == 4 ? hPreview : (m == 1 || m == 3) ? hEditor : hDefault;
    // the stage set follows the mode the preview shows, not the editor's own
    const std::uint8_t saved = viewMode_;
    viewMode_ = mode;
    // Every mode but 4 gets set 1 here, mode 5 included, whereas SetViewMode gives mode 5 set 0.
    SetPaintStages(m == 4 ? 4 : 1, &view);
    viewMode_ = saved;
    installHandler(view, handler, kind);
}

void TFBPaintStages::SetPaintStages(int set, ImageView* view)
{
    if (!view)
        view = editor_.View();
    // Remembers the set asked for last, whichever view it was for, and even when there is no view
    // to fill.
    paintStageMode_ = set;
    if (!view)
        return;
    PaintStages& stages = view->Stages();
    // The list is rebuilt from nothing, and the order of adding is the order of painting. Style,
    // product and current page are read now, so a change in them shows in the list only after
    // another call.
    stages.Clear();
    const bool overlays = styleInt(editor_, "count") > 0;
    const bool noDefault = styleInt(editor_, "nodefault") == 1;
    const bool canvas
        = editor_.StyleValue(QStringLiteral("layers"), QStringLiteral("type")).trimmed()
        == QLatin1String("canvas");
    switch (set) {
    case 0:
        stages.Add(PaintStageKind::ClearBuffer);
        addCustom(stages, scPaper);
        break;
    case 1: {
        stages.Add(PaintStageKind::ClearBuffer);
        if (!noDefault)
            addCustom(stages, viewMode_ == 2 ? scWhite : scPaper);
        if (overlays)
            addCustom(stages, scOverlay0);
        // Layers come before the surround, so that the surround covers what they leave outside the
        // page.
        addCustom(stages, scLayers);
        if (overlays)
            addCustom(stages, scOverlay1);
        addCustom(stages, canvas ? scSurroundTrim : scSurround);
        // The shadow follows the surround, which would otherwise paint over it. Its form is fixed
        // here from the current double page: stepped for a single page, the other one for the rest
        // or when there is no page.
        if (editor_.ProductCode < 4) {
            const TFBDoublePage* page = editor_.GetCurrentDoublePage();
            addCustom(stages, page && page->SinglePage == 1 ? scSteppedShadow : scPageShadow);
        }
        if (overlays)
            addCustom(stages, scOverlay2);
        if (viewMode_ < 2)
            addCustom(stages, scCaptions);
        addCustom(stages, scEditorLayer);
        if (!canvas)
            addCustom(stages, scOuterFrame);
        break;
    }
    // This set neither clears the buffer nor paints paper or surround, so the layers land on what
    // the buffer already holds.
    case 2:
        if (overlays)
            addCustom(stages, scOverlay0);
        stages.Add(PaintStageKind::DrawLayers, LayerOption::Visible);
        if (overlays)
            addCustom(stages, scOverlay1);
        break;
    case 4:
        stages.Add(PaintStageKind::ClearBuffer);
        if (!noDefault)
            addCustom(stages, scWhite);
        // Added whatever the overlay count, unlike in sets 1 and 2.
        addCustom(stages, scOverlay0);
        addCustom(stages, scLayers);
        break;
    default: // set 3 and unknown sets: no stages
        break;
    }
    // Told last, when the list is complete.
    view->StagesChanged();
}

// Handler and kind are captured by value, so each view keeps its own pair. A second call replaces
// the first.
void TFBPaintStages::installHandler(ImageView& view, Handler handler, TFBRenderKind kind)
{
    view.OnPaintStage = [this, handler, kind](ImageView& v, Bitmap32& buffer, int index) {
        run(v, buffer, index, handler, kind);
    };
}

TFBPaintStages::Context TFBPaintStages::contextOf(const ImageView& view, TFBRenderKind kind) const
{
    Context c;
    // For the off-screen view the kind passed in is ignored: kind and double page both come from
    // the render in progress, which may concern another page than the current one.
    if (&view == editor_.OffscreenRender.View) {
        c.Kind = editor_.OffscreenRender.DisplayMode == dmThumbnail ? TFBRenderKind::Thumbnail
                                                                    : TFBRenderKind::Order;
        c.DoublePage = editor_.OffscreenRender.DoublePage;
    } else {
        c.Kind = kind;
        c.DoublePage = editor_.CurrentIndex;
    }
    return c;
}

void TFBPaintStages::run(
    ImageView& view, Bitmap32& buffer, int stageIndex, Handler handler, TFBRenderKind kind)
{
    if (stageIndex < 0 || stageIndex >= view.Stages().Count())
        return;
    const int code = int(view.Stages()[stageIndex].Parameter & 0xFFFF);
    // A scope guard, so that the clip is lifted on each way out, including the early return for
    // previews and an exception.
    struct Clip {
        explicit Clip(const QRect& rect) { stageClip = rect; }
        ~Clip() { stageClip = QRect(); }
    } clip(view.PaintRect());
    if (handler == hPreview) {
        PreviewStage(view, buffer, code);
        return;
    }
    // A failing stage is logged and ends here, so the exception does not reach the view that is
    // painting.
    try {
        if (handler == hEditor)
            EditorStage(view, buffer, code, kind);
        else
            DefaultStage(view, buffer, code, kind);
    } catch (const std::exception& e) {
        qDebug() << "paint stage" << code << "failed:" << e.what();
        // re-arranging invalidates the view; a failure during that repaint must not
        // arrange again, or paint and arrange would call each other for ever
        if (!recovering_ && RearrangeLayers) {
            recovering_ = true;
            // A failure while rearranging is swallowed so that the flag is still cleared and a
            // later failed stage can try again.
            try {
                RearrangeLayers();
            } catch (...) {
            }
            recovering_ = false;
        }
    }
}

// Draws the codes that the default and editor handlers treat alike. True means the code was
// recognised, even if nothing was drawn; false leaves it to the caller's own switch.
bool TFBPaintStages::commonStage(ImageView& view, Bitmap32& buffer, int code, const Context& c)
{
    switch (code) {
    case scPaper: {
        // The stipple marks the first and last double pages, or an editor without a book. It goes
        // by the editor's current page, not by the one in the context.
        const TFBDoublePage* page = editor_.GetCurrentDoublePage();
        if (editor_.NoBook || (page && (page->Kind == dpFirst || page->Kind == dpLast)))
            drawStipple(view, buffer);
        return true;
    }
    case scOverlay0:
    case scOverlay1:
    case scOverlay2:
        // The difference is the overlay number 0, 1 or 2, so the three codes must stay
        // consecutive.
        if (Overlays)
            Overlays->DrawStage(view, buffer, code - scOverlay0, c.DoublePage, c.Kind);
        return true;
    case scLayers:
        view.PaintLayers(buffer, LayerOption::Visible);
        return true;
    case scCaptions:
        if (Overlays)
            Overlays->DrawCaptions(view, buffer, c.DoublePage);
        return true;
    case scEditorLayer:
        // Other views sharing these stages skip the editor's own drawing.
        if (&view == editor_.View())
            editor_.Paint(buffer);
        return true;
    case scOuterFrame:
        drawFrame(view, buffer, 1);
        return true;
    case scSurroundTrim:
        // The order matters: the corners go over the frame and cut it back to the trimmed outline.
        drawSurround(view, buffer);
        drawFrame(view, buffer, 0);
        // previews (a non-zero tag) and off-screen renders show the page without them
        if (view.Tag == 0 && c.Kind == TFBRenderKind::Workspace)
            drawTrimCorners(view, buffer);
        return true;
    default:
        return false;
    }
}

// Shadow codes are not known here, so a view with set 1 and this handler shows no page shadow.
bool TFBPaintStages::DefaultStage(ImageView& view, Bitmap32& buffer, int code, TFBRenderKind kind)
{
    const Context c = contextOf(view, kind);
    if (commonStage(view, buffer, code, c))
        return true;
    switch (code) {
    case scWhite: {
        const QRect visible = pageRect(view).intersected(buffer.boundsRect());
        fill(buffer, visible, 0xFFFFFFFFu);
        return true;
    }
    case scSurround:
        // The frame lies one pixel outside the page, where the surround would wipe it out if drawn
        // second.
        drawSurround(view, buffer);
        drawFrame(view, buffer, 1);
        return true;
    default:
        return false;
    }
}

bool TFBPaintStages::EditorStage(ImageView& view, Bitmap32& buffer, int code, TFBRenderKind kind)
{
    const Context c = contextOf(view, kind);
    if (commonStage(view, buffer, code, c))
        return true;
    switch (code) {
    case scSurround: {
        const TFBDoublePage* page = editor_.GetCurrentDoublePage();
        // Drawn before the surround, which then covers whatever part of it falls outside the page.
        // The frame is missing here because set 1 adds it as a later stage, after the shadow.
        if (page && page->Kind == dpMiddle && Overlays)
            Overlays->DrawByName(view, buffer, QStringLiteral("shadow"), c.DoublePage, c.Kind);
        drawSurround(view, buffer);
        return true;
    }
    case scPageShadow:
        drawPageShadow(view, buffer);
        return true;
    case scSteppedShadow:
        drawSteppedShadow(view, buffer);
        return true;
    default:
        return false;
    }
}

bool TFBPaintStages::PreviewStage(ImageView& view, Bitmap32& buffer, int code)
{
    switch (code) {
    case 1:
        drawStipple(view, buffer);
        return true;
    case 10:
        view.PaintLayers(buffer, LayerOption::Visible);
        return true;
    case 20: {
        drawSurround(view, buffer);
        drawFrame(view, buffer, 1);
        const QRect r = pageRect(view);
        // These are one past the last page pixel, unlike QRect::right() and bottom(), so the
        // shadow starts just outside the page.
        const int left = r.left(), top = r.top(), right = r.left() + r.width(),
                  bottom = r.top() + r.height();
        // A QRect made from two points includes both, so right to right + 2 is three pixels wide.
        fill(buffer, QRect(QPoint(right, top + 3), QPoint(right + 2, bottom + 2)), 0xFF7F7F7Fu);
        fill(buffer, QRect(QPoint(left + 3, bottom), QPoint(right + 2, bottom + 2)), 0xFF7F7F7Fu);
        return true;
    }
    default:
        return false;
    }
}

void TFBPaintStages::drawStipple(ImageView& view, Bitmap32& buffer)
{
    const QRect visible = pageRect(view).intersected(bufferClipOf(buffer));
    if (visible.isEmpty())
        return;
    // The rows must be prepared before they are read below, and are asked for at least one pattern
    // of 8 wide.
    InitSelectionPatterns(std::max(visible.width(), 8));
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        // Taking the row from the buffer's y keeps the pattern in step vertically when a part is
        // repainted: y 19 uses row 3 wherever the part begins. The clip keeps y from being
        // negative.
        const std::vector<std::uint32_t>& row = SelectionPatternRow(y % 8);
        Color32* out = buffer.scanLine(y) + visible.left();
        const int n = std::min(visible.width(), int(row.size()));
        std::copy_n(row.begin(), n, out);
    }
}

void TFBPaintStages::drawSurround(ImageView& view, Bitmap32& buffer)
{
    const QRect b = buffer.boundsRect();
    const QRect r = pageRect(view);
    // The page covers the whole buffer, so there is nothing around it to paint.
    if (r.contains(b))
        return;
    const Color32 face = SurroundColor();
    const int right = r.left() + r.width(), bottom = r.top() + r.height();
    // Top and bottom strips take the full width, the side strips just the page's height. A page of
    // 600 by 500 at (100, 50) in a buffer of 800 by 600 leaves strips 50 high and 100 wide. An
    // edge beyond the buffer gives a size of 0.
    fill(buffer, QRect(0, 0, b.width(), std::max(0, r.top())), face);
    fill(buffer, QRect(0, bottom, b.width(), std::max(0, b.height() - bottom)), face);
    fill(buffer, QRect(0, r.top(), std::max(0, r.left()), r.height()), face);
    fill(buffer, QRect(right, r.top(), std::max(0, b.width() - right), r.height()), face);
}

void TFBPaintStages::drawFrame(ImageView& view, Bitmap32& buffer, int outset)
{
    // Outset 0 puts the frame on the page's own edge, 1 puts it just outside.
    const QRect r = pageRect(view).adjusted(-outset, -outset, outset, outset);
    frame(buffer, r, 0xFF000000u);
}

void TFBPaintStages::drawTrimCorners(ImageView& view, Bitmap32& buffer)
{
    const TFBDoublePage* page = editor_.GetCurrentDoublePage();
    if (!page)
        return;
    // Millimetres to points: a bleed of 3 becomes about 8.5, which is 9 pixels at scale 1 and 4 at
    // scale 0.5.
    const double bleedPx = editor_.BookFormat.Entry(page->Kind).BleedX / 25.4 * 72;
    const int d = int(std::lround(bleedPx * view.ScaleX()));
    // No bleed, or one that rounds to nothing at this zoom, leaves the corners whole.
    if (d <= 0)
        return;
    const QRect r = pageRect(view);
    const Color32 face = SurroundColor(), black = 0xFF000000u;
    const int l = r.left(), t = r.top(), rr = r.left() + r.width(), bb = r.top() + r.height();
    // top left
    fill(buffer, QRect(l, t, d, d), face);
    line(buffer, l + d, t, l + d, t + d, black);
    line(buffer, l, t + d, l + d, t + d, black);
    // top right
    fill(buffer, QRect(rr - d, t, d, d), face);
    line(buffer, rr - d, t, rr - d, t + d, black);
    // Ends at rr - 1 because rr is already outside the page.
    line(buffer, rr - d, t + d, rr - 1, t + d, black);
    // bottom right
    fill(buffer, QRect(rr - d, bb - d, d, d), face);
    line(buffer, rr - d, bb - d, rr - d, bb - 1, black);
    line(buffer, rr - d, bb - d, rr - 1, bb - d, black);
    // bottom left
    fill(buffer, QRect(l, bb - d, d, d), face);
    line(buffer, l + d, bb - d, l + d, bb - 1, black);
    line(buffer, l, bb - d, l + d, bb - d, black);
}

void TFBPaintStages::drawPageShadow(ImageView& view, Bitmap32& buffer)
{
    const TFBDoublePage* page = editor_.GetCurrentDoublePage();
    const QRect r = pageRect(view);
    const int left = r.left(), top = r.top(), right = r.left() + r.width(),
              bottom = r.top() + r.height();
    if (!page || page->Kind == dpCover) {
        // A cover, or no page at all, gets a flat band five pixels wide, set in by five at the top
        // and left so that it looks cast to the lower right.
        fill(buffer, QRect(QPoint(right, top + 5), QPoint(right + 4, bottom + 4)), 0xFF7F7F7Fu);
        fill(buffer, QRect(QPoint(left + 5, bottom), QPoint(right + 4, bottom + 4)), 0xFF7F7F7Fu);
        return;
    }
    QPainter painter(&buffer.image());
    painter.setRenderHint(QPainter::Antialiasing);
    // The outlines below also enclose the page, so it is cut out of the clip or they would paint
    // over it.
    painter.setClipRegion(QRegion(bufferClipOf(buffer)).subtracted(QRegion(r)));
    static constexpr int dxs[4] = {0, 6, 10, 12};
    static constexpr int dys[4] = {0, 2, 6, 12};
    // From the outermost sheet inwards, as each smaller one covers part of the one before. Entry 0
    // of the tables is not used.
    for (int p = 3; p >= 1; --p) {
        const double dx = dxs[p], dy = dys[p];
        // the bottom edge is a cardinal curve of tension 0.5 through three points, drawn
        // as the two cubic Béziers it amounts to (control points a sixth of the chord
        // between the neighbours away; the end points are their own outer neighbours)
        const QPointF a(left - dx, bottom + dy), m((left + right) / 2.0, bottom + 1),
            z(right + dx, bottom + dy);
        const double k = 0.5 / 3;
        QPainterPath path(QPointF(right + dx, top + dy));
        path.lineTo(left - dx, top + dy);
        path.lineTo(a);
        path.cubicTo(a + k * (m - a), m - k * (z - a), m);
        path.cubicTo(m + k * (z - a), z - k * (z - m), z);
        path.lineTo(right + dx, top + dy);
        // Sheets get lighter towards the page: fill 205 and outline 180 for p = 3, 233 and 208 for
        // p = 1.
        const int fill = 247 - 14 * p, outline = 222 - 14 * p;
        painter.setBrush(QColor(fill, fill, fill));
        painter.setPen(QPen(QColor(outline, outline, outline), 1));
        painter.drawPath(path);
    }
}

void TFBPaintStages::drawSteppedShadow(ImageView& view, Bitmap32& buffer)
{
    const QRect r = pageRect(view);
    const int left = r.left(), top = r.top(), right = r.left() + r.width(),
              bottom = r.top() + r.height();
    for (int p = 0; p <= 1; ++p) {
        // Each step moves two pixels on and draws a darker line, then a lighter one. With right at
        // 500 the columns 501 to 504 get greys 180, 205, 194 and 219; column 500 stays free for
        // the outer frame, which is drawn later.
        const int c = 2 * p;
        const Color32 a = grey(180 + 14 * p), b = grey(205 + 14 * p);
        line(buffer, right + 1 + c, top + c, right + 1 + c, bottom + c, a);
        line(buffer, left + c, bottom + 1 + c, right + 1 + c, bottom + 1 + c, a);
        line(buffer, right + 2 + c, top + 1 + c, right + 2 + c, bottom + 1 + c, b);
        line(buffer, left + 1 + c, bottom + 2 + c, right + 2 + c, bottom + 2 + c, b);
    }
}

} // namespace albumen
