/*
 * Keeps a page object's centre, size and rotation in millimetres and derives its pixels on screen
 * from them. LoadFromIni reads them from the key store's lines; UpdateGeometry turns them into the
 * layer's location and the four rotated corners in FCorners, which hit testing, repainting,
 * warnings and placeholder frames use. Dragging comes back through SetBoundsFromHandles, which
 * writes the position key at once, while SetGeometry and MoveTo leave the key to a later
 * SaveToIni. FCorners is a cached result, so code that changes the millimetres or the view must
 * run UpdateGeometry before relying on it. The editor, key store, view and handle band may each be
 * null.
 */
#include "document/objects/FBLayoutObject.h"

#include "document/PageUnits.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/objects/ObjectScript.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/AppServices.h"
#include "foundation/ui/UnitWords.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "platform/imageview/ImageView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace albumen {

namespace {

// The most millimetres a position or size read from a book may be: 100 m, beyond any page,
// and small enough that every pixel figure made from it (screen, zoom, print resolution)
// fits an int. A damaged or hostile file may claim anything.
constexpr double LargestStoredLength = 100000;

// Values beyond the limit are cut to it: 250000 becomes 100000 and -250000 becomes -100000.
double storedLength(const QString& field)
{
    return std::clamp(ReadStoredFloat(field, 0), -LargestStoredLength, LargestStoredLength);
}

// 16.16 fixed-point rounding of a corner coordinate.
int fixedRound(double v)
{
    // Halves go up, so 2.5 gives 3 and -2.5 gives -2. RoundHalfEvenToInt, used elsewhere here,
    // gives 2 for 2.5, so exchanging the two can shift an edge by a pixel.
    return int(std::floor(v + 0.5));
}

// QRect::right() is x + width - 1 for historical reasons; the edge arithmetic here needs the
// exclusive edge, so it goes through this helper and bottomOf.
int rightOf(const QRect& r)
{
    return r.x() + r.width();
}
int bottomOf(const QRect& r)
{
    return r.y() + r.height();
}
// Takes exclusive right and bottom edges, the counterpart of rightOf and bottomOf: left 10 and
// right 14 give a width of 4.
QRect edges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

QFont captionFont(double sizeMM)
{
    // The caption works in hundredths of a millimetre, so the font's size in
    // millimetres becomes a whole pixel size.
    QFont font(QStringLiteral("Tahoma"));
    // A size of 8 mm becomes 800 pixels, which DrawCaption scales back by 0.01. The lower bound of
    // 1 is there because QFont does not accept a pixel size of zero.
    font.setPixelSize(std::max(1, int(std::lround(sizeMM * 100))));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

// The stored numbers are independent of the values of the state flags, so books stay readable if
// the flags are renumbered. Fixed position with kept aspect ratio is stored as 1 + 4 = 5.
int StateToStoredBits(TFBLayoutObjectStates state)
{
    using namespace LayoutObjectState;
    return ((state & losFixedPosition) ? 1 : 0) + ((state & losFixedSize) ? 2 : 0)
        + ((state & losKeepAspectRatio) ? 4 : 0) + ((state & losSuperFixedPosition) ? 8 : 0);
}

// Replaces just the four stored flags and leaves the others, such as selectable or selected, as
// they are in the given state. A stored 5 sets fixed position and keep aspect ratio and clears the
// other two; 0 clears all four.
TFBLayoutObjectStates StateFromStoredBits(TFBLayoutObjectStates state, int stored)
{
    using namespace LayoutObjectState;
    state &= TFBLayoutObjectStates(
        ~(losFixedPosition | losSuperFixedPosition | losFixedSize | losKeepAspectRatio));
    if (stored & 1)
        state |= losFixedPosition;
    if (stored & 2)
        state |= losFixedSize;
    if (stored & 4)
        state |= losKeepAspectRatio;
    if (stored & 8)
        state |= losSuperFixedPosition;
    return state;
}

// LayerMade runs while a derived object is still under construction, so a virtual call made on the
// pointer at that moment reaches this class's version and not the override.
TFBLayoutObject::TFBLayoutObject(
    TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore)
    : BitmapLayer(layers),
      FEdit(edit),
      FKeyStore(keyStore),
      FDisplayMode(displayMode)
{
    SetScaled(true);
    if (FEdit)
        FEdit->LayerMade(this);
}

// Cuts the ties to a book that goes away before its layer. Afterwards Kind answers otNone, loading
// and saving do nothing with keys, and the destructor leaves the editor and key store alone.
void TFBLayoutObject::BookGone()
{
    FEdit = nullptr;
    FKeyStore = nullptr;
}

TFBLayoutObject::~TFBLayoutObject()
{
    // The band is told first, while this object's members still exist.
    if (FHandles)
        FHandles->ObjectGone(this);
    // Only a linked layer is its key store's; a preview's may outlive the book's key stores.
    if (FKeyStore && IsLinkedDisplayMode(FDisplayMode) && FKeyStore->Layer == this)
        FKeyStore->Layer = nullptr;
    // showing a double page again makes new layers: the editor must not keep this one as
    // its selection or hover target
    if (FEdit) {
        FEdit->LayerGone(this);
        if (FEdit->Selected == this)
            FEdit->Selected = nullptr;
        if (FEdit->HoverObject == this)
            FEdit->HoverObject = nullptr;
    }
    // the rotated box reaches beyond the location the base repaints
    if (Collection())
        Update(GetBoundingRect());
}

// LoadFromIni is virtual, so a derived object loads its own keys here too. The result is dropped:
// an object without a key store simply keeps its defaults.
void TFBLayoutObject::Initialize()
{
    LoadFromIni(QString());
}

std::uint8_t TFBLayoutObject::Kind() const
{
    // Without a key store the kind is otNone, so comparisons such as Kind() == otText are simply
    // false.
    return FKeyStore ? FKeyStore->Kind : std::uint8_t(otNone);
}

void TFBLayoutObject::SetState(TFBLayoutObjectStates state)
{
    // An unchanged state causes no repaint, so callers may set it freely.
    if (state == FState)
        return;
    FState = state;
    Changed();
}

// Changes the object in memory only and applies no limits or fixed-position checks; SaveToIni must
// follow if the new place is to be stored.
void TFBLayoutObject::SetGeometry(double x, double y, double width, double height, double rotation)
{
    FX = x;
    FY = y;
    FWidth = width;
    FHeight = height;
    FRotation = rotation;
    UpdateGeometry(true);
}

// ---- the layer operations ----------------------------------------------------------------------

bool TFBLayoutObject::HitTest(int x, int y)
{
    if (!(FState & LayoutObjectState::losSelectable))
        return false;
    // Tests the rotated outline and not its bounding rectangle, so a click in the empty corner
    // beside a turned object misses it. The point must be in view pixels, like FCorners.
    const QPolygonF polygon({FCorners[0], FCorners[1], FCorners[2], FCorners[3]});
    return polygon.containsPoint(QPointF(x, y), Qt::OddEvenFill);
}

void TFBLayoutObject::Paint(Bitmap32& buffer)
{
    BitmapLayer::Paint(buffer);
}

void TFBLayoutObject::Changed()
{
    // Repaints are held back while an update is open; EndUpdate makes up for them with one call.
    if (FUpdateCount > 0)
        return;
    BitmapLayer::Changed();
    // The base class knows just the unrotated location. A turned object sticks out of it, and
    // those parts would keep old pixels without this second area.
    Update(GetBoundingRect());
}

QRect TFBLayoutObject::ViewBounds() const
{
    return BitmapLayer::ViewBounds().united(GetBoundingRect());
}

void TFBLayoutObject::MouseUp(MouseButton, ShiftState, int, int)
{
}

void TFBLayoutObject::MouseMove(ShiftState, int, int)
{
}

// With nested updates the inner calls lower the count and Changed returns early; the call that
// brings it to zero repaints.
void TFBLayoutObject::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    Changed();
}

void TFBLayoutObject::Reload()
{
    // A reload asked for during an update is skipped, not postponed: EndUpdate repaints but does
    // not read the keys.
    if (FUpdateCount == 0)
        LoadFromIni(QString());
}

// ---- keys ---------------------------------------------------------------------------------------

bool TFBLayoutObject::LoadFromIni(const QString& argument)
{
    // Runs before the key store is checked, so an override is called even for an object without
    // one, and the data warnings are worked out after it.
    MakeDataLocal();
    if (FKeyStore)
        FKeyStore->UpdateDataWarnings();
    if (!FKeyStore)
        return false;
    try {
        bool keepScript = false;
        const QList<QByteArray> lines = FKeyStore->Lines; // a script may change the lines
        // Lines are applied in stored order, so when a key occurs twice the later one wins. A line
        // without '=' is skipped, and keys match whatever their case.
        for (const QByteArray& line : lines) {
            const qsizetype equals = line.indexOf('=');
            if (equals < 0)
                continue;
            const QByteArray key = line.left(equals).trimmed().toLower();
            const QString value = QString::fromLatin1(line.mid(equals + 1));
            if (key == "position") {
                // The fields are centre x, centre y, width, height and rotation, counted from 1.
                // An empty centre field means the middle of the page: "105;;80;60;0" gives x 105
                // and y half the page height. A missing width or height becomes 0.
                const QString xField = GetToken(1, value, u';').trimmed();
                const QString yField = GetToken(2, value, u';').trimmed();
                const TFBPageGeometry g = FEdit ? FEdit->GetPageGeometry() : TFBPageGeometry();
                FX = xField.isEmpty() ? g.Width / 2 : storedLength(xField);
                FY = yField.isEmpty() ? g.Height / 2 : storedLength(yField);
                FWidth = storedLength(GetToken(3, value, u';'));
                FHeight = storedLength(GetToken(4, value, u';'));
                FRotation = ReadStoredFloat(GetToken(5, value, u';'), 0);
            } else if (key == "state") {
                // An unreadable state counts as 0 and clears the four stored flags, whereas an
                // unreadable index below is ignored and leaves the order alone.
                bool ok = false;
                const int stored = value.trimmed().toInt(&ok);
                FState = StateFromStoredBits(FState, ok ? stored : 0);
            } else if (key == "index") {
                bool ok = false;
                const int index = value.trimmed().toInt(&ok);
                if (ok)
                    clampIndex(index);
            } else if (key == "script") {
                // The part before the first semicolon says whether the script stays, the rest is
                // the call. "0;call" runs once and is then deleted, "1;call" runs at every load,
                // and a value without a semicolon runs nothing.
                const qsizetype semicolon = value.indexOf(u';');
                const QString keep = semicolon < 0 ? value : value.left(semicolon);
                keepScript = keep.trimmed() != QLatin1String("0");
                if (semicolon >= 0)
                    runScript(value.mid(semicolon + 1));
            }
        }
        // Done after the loop, when the call has already run. keepScript starts as false, so the
        // key is also deleted when no script line was found.
        if (!keepScript)
            FKeyStore->DeleteKey("script");
        // Needed after the loop because the position line has only changed the millimetres;
        // location and corners still describe the old place.
        UpdateGeometry(true);
        return true;
    } catch (...) {
        return false;
    }
}

void TFBLayoutObject::runScript(const QString& call)
{
    QString result;
    // The object's text is replaced only when the script reports success; otherwise the result is
    // dropped.
    if (RunObjectScript(FEdit, call, result))
        SetText(result.toUtf8());
}

void TFBLayoutObject::clampIndex(int index)
{
    // A stored index may only move the object among the page objects, never below the
    // view's own layers or above its tools.
    LayerCollection* layers = Collection();
    if (!layers)
        return;
    // While the collection defers ordering, the index is just remembered; TakeDeferredIndex hands
    // it out later. Clamping now would use a range that is still changing as layers are added.
    if (layers->OrderDeferred()) {
        FDeferredIndex = index;
        return;
    }
    // Finds the first and last page object in the layer order. If they sit at 2 and 6, a stored 0
    // becomes 2 and a stored 9 becomes 6.
    int low = -1, high = -1;
    for (int i = 0; i < layers->Count(); ++i)
        if (dynamic_cast<TFBLayoutObject*>(layers->Items(i))) {
            if (low < 0)
                low = i;
            high = i;
        }
    if (low < 0)
        return;
    SetIndex(std::clamp(index, low, high));
}

std::optional<int> TFBLayoutObject::TakeDeferredIndex()
{
    // Hands the index over once: the member is emptied in the same step, so a second call returns
    // nothing.
    return std::exchange(FDeferredIndex, std::nullopt);
}

void TFBLayoutObject::SaveToIni()
{
    if (!FKeyStore)
        return;
    FKeyStore->SetValue("index", Index());
    // UpdateGeometry prefers a stored "offset" to the page's own. The position is saved relative
    // to the page, so a key left behind would go on placing the location by the old offset.
    FKeyStore->DeleteKey("offset");
    if (Kind() != otBackground)
        FKeyStore->SetValue("state", StateToStoredBits(FState));
    FKeyStore->SetValue("position", FormatPosition(FX, FY, FWidth, FHeight, FRotation).toLatin1());
}

// ---- geometry ----------------------------------------------------------------------------------

double TFBLayoutObject::GetPageOffset() const
{
    // FX is relative to the object's own page; this offset moves it into the coordinates of the
    // double page. An object without a page gets 0.
    return FKeyStore && FKeyStore->Page ? FKeyStore->Page->GetOffsetX() : 0.0;
}

QPointF TFBLayoutObject::GetAbsoluteCentre() const
{
    return {FX + GetPageOffset(), FY};
}

// Works in two stages. With withLocation it sets the layer's unrotated box in unscaled pixels; in
// either case it rebuilds the transformation and corners from the current view. Passing false is
// enough after scrolling or zooming, when the millimetres are unchanged.
void TFBLayoutObject::UpdateGeometry(bool withLocation)
{
    const double widthPx = FWidth * PixelsPerMM;
    const double heightPx = FHeight * PixelsPerMM;
    if (withLocation) {
        const double offset = FKeyStore && FKeyStore->HasKey("offset")
            ? std::clamp(
                FKeyStore->GetFloat("offset", 0), -LargestStoredLength, LargestStoredLength)
            : GetPageOffset();
        const double cx = (FX + offset) * PixelsPerMM;
        const double cy = FY * PixelsPerMM;
        // Cut off, not rounded: 226.8 becomes 226. SetBoundsFromHandles rounds instead, so the two
        // can differ by a pixel for the same size.
        FWidthPx = int(widthPx);
        FHeightPx = int(heightPx);
        SetLocation({cx - widthPx / 2, cy - heightPx / 2, cx + widthPx / 2, cy + heightPx / 2});
    }
    const QPointF origin = Collection() ? Collection()->Origin() : QPointF();
    ViewTransform view;
    if (Collection() && Collection()->View())
        view = Collection()->View()->Transform();
    FTransformation.clear();
    // The order matters: the box is centred on the origin, turned there, moved to its place on the
    // page, and only then scaled and shifted by the view. Turning after the move would swing the
    // object around the page's origin.
    FTransformation.translate(-widthPx / 2, -heightPx / 2);
    FTransformation.rotate(0, 0, FRotation);
    FTransformation.translate(
        (FX + GetPageOffset()) * PixelsPerMM + origin.x(), FY * PixelsPerMM + origin.y());
    FTransformation.scale(view.ScaleX, view.ScaleY);
    FTransformation.translate(view.ShiftX, view.ShiftY);
    // The corners run around the box from its unrotated top left, so they can be used directly as
    // a polygon.
    FCorners = {FTransformation.transform({0, 0}), FTransformation.transform({widthPx, 0}),
        FTransformation.transform({widthPx, heightPx}), FTransformation.transform({0, heightPx})};
}

QRect TFBLayoutObject::GetBoundingRect() const
{
    int left = fixedRound(FCorners[0].x()), right = left;
    int top = fixedRound(FCorners[0].y()), bottom = top;
    for (const QPointF& c : FCorners) {
        left = std::min(left, fixedRound(c.x()));
        right = std::max(right, fixedRound(c.x()));
        top = std::min(top, fixedRound(c.y()));
        bottom = std::max(bottom, fixedRound(c.y()));
    }
    // One pixel is added on each side: corners from 10.4 to 50.6 round to 10 and 51 and give a
    // rectangle from 9 to 52.
    return edges(left - 1, top - 1, right + 1, bottom + 1);
}

// Returns the box without its rotation; captionTransform adds the turn itself. With fromHandles
// and a band attached, the band's rectangle is used and the rounding argument has no effect.
QRect TFBLayoutObject::GetScreenRect(Rounding rounding, bool fromHandles) const
{
    FloatRect r;
    if (fromHandles && FHandles) {
        const QRectF band = FHandles->BandScreenRect();
        return edges(RoundHalfEvenToInt(band.left()), RoundHalfEvenToInt(band.top()),
            RoundHalfEvenToInt(band.right()), RoundHalfEvenToInt(band.bottom()));
    }
    r = GetAdjustedLocation();
    // For edges at 10.2 and 20.3, Outward gives 10 to 21, Inward 11 to 20 and the default 10 to
    // 20. Inward also keeps the size from going negative: 10.2 to 10.8 gives an empty rectangle at
    // 11.
    switch (rounding) {
    case Rounding::Outward:
        return edges(int(std::floor(r.Left)), int(std::floor(r.Top)), int(std::ceil(r.Right)),
            int(std::ceil(r.Bottom)));
    case Rounding::Inward: {
        const int left = int(std::ceil(r.Left)), top = int(std::ceil(r.Top));
        return edges(left, top, std::max(left, int(std::floor(r.Right))),
            std::max(top, int(std::floor(r.Bottom))));
    }
    default:
        return edges(RoundHalfEvenToInt(r.Left), RoundHalfEvenToInt(r.Top),
            RoundHalfEvenToInt(r.Right), RoundHalfEvenToInt(r.Bottom));
    }
}

// Returns bits for UpdateWarnings: 1 outside the safe area, 2 across the middle of the double
// page, 4 across a border of the zone around it. Without a view or an editor there is nothing to
// measure against and the result is 0.
int TFBLayoutObject::CheckGeometry()
{
    UpdateGeometry(false);
    const QRect b = GetBoundingRect();
    ImageView* view = Collection() ? Collection()->View() : nullptr;
    if (!view || !FEdit)
        return 0;
    const QRect page = view->BitmapRectRounded();
    const double s = view->ScaleX();
    const TFBDoublePage* d = FEdit->GetCurrentDoublePage();
    const TFBFormatEntry& entry = FEdit->BookFormat.Entry(d ? d->Kind : 0);
    double bx = entry.BleedX, by = entry.BleedY;
    // Text must keep a further distance from the edge than other objects.
    if (Kind() == otText) {
        bx += FEdit->BookFormat.BleedDistance;
        by += FEdit->BookFormat.BleedDistance;
    }
    // Rounded to whole unscaled pixels first and again after scaling: 8.6 pixels at scale 2 give 9
    // and then 18, where one rounding would give 17.
    const int insetX = RoundHalfEvenToInt(RoundHalfEvenToInt(bx * PixelsPerMM) * s);
    const int insetY = RoundHalfEvenToInt(RoundHalfEvenToInt(by * PixelsPerMM) * s);
    const int safeLeft = page.x() + insetX, safeRight = rightOf(page) - insetX;
    const int safeTop = page.y() + insetY, safeBottom = bottomOf(page) - insetY;
    int bits = 0;
    if (b.x() < safeLeft || b.y() < safeTop || rightOf(b) > safeRight || bottomOf(b) > safeBottom)
        bits |= 1;
    // The middle matters only where two pages lie side by side as a spread.
    if (d && d->SinglePage == 0 && !(d->GetPageOptions() & PageOption::poSinglePageLayout)) {
        const int m = (safeLeft + safeRight) / 2;
        const int z = RoundHalfEvenToInt(
            RoundHalfEvenToInt(FEdit->BookFormat.CenterZone * PixelsPerMM) * s);
        // Both comparisons are strict, so touching a line is not crossing it. With m 500 and z 20,
        // an object from 470 to 490 crosses 480 and sets bit 4; one from 470 to 510 also crosses
        // 500 and returns both bits.
        auto crosses = [&](int line) { return b.x() < line && line < rightOf(b); };
        if (crosses(m - z) || crosses(m + z))
            bits |= 4;
        if (crosses(m))
            bits |= 2;
    }
    return bits;
}

void TFBLayoutObject::UpdateWarnings()
{
    if (!FKeyStore)
        return;
    // Works on a copy and clears just the three geometry warnings, so others such as wlBadRes
    // survive. SetWarnings is then called once with the finished set.
    TFBWarningStates warnings = FKeyStore->Warnings;
    warnings.Exclude(wlOverlapsBleed);
    warnings.Exclude(wlOverlapsMiddle);
    warnings.Exclude(wlNearMiddle);
    const int bits = CheckGeometry();
    if (bits & 1)
        warnings.Include(wlOverlapsBleed);
    if (bits & 2)
        warnings.Include(wlOverlapsMiddle);
    if (bits & 4)
        warnings.Include(wlNearMiddle);
    FKeyStore->SetWarnings(warnings);
}

void TFBLayoutObject::MoveTo(bool relative, double x, double y)
{
    using namespace LayoutObjectState;
    // Either kind of fixed position blocks the move, without telling the caller.
    if (FState & (losFixedPosition | losSuperFixedPosition))
        return;
    if (relative) {
        FX += x;
        FY += y;
    } else {
        FX = x;
        FY = y;
    }
    // The band has its own rectangle and must follow. Without a band only FX and FY change here;
    // the corners follow at the next UpdateGeometry.
    if (FHandles)
        FHandles->SyncWithObject();
}

void TFBLayoutObject::AttachHandles(TFBHandleBand* band)
{
    // Set before the state, because SetState may repaint and painting looks at FHandles. The band
    // is not deleted by this object.
    FHandles = band;
    SetState(FState | LayoutObjectState::losSelectedCM);
}

void TFBLayoutObject::DetachHandles()
{
    FHandles = nullptr;
    SetState(FState & ~LayoutObjectState::losSelectedCM);
}

// Mind the argument order: rotation comes first, height before width and y before x. They are all
// doubles, so the compiler will not notice a swap. The centre is absolute, including the page
// offset.
void TFBLayoutObject::SetBoundsFromHandles(
    double rotation, double height, double width, double centreY, double centreX)
{
    using namespace LayoutObjectState;
    const bool positionFixed = FState & (losFixedPosition | losSuperFixedPosition);
    const bool sizeFixed = FState & losFixedSize;
    if (positionFixed && sizeFixed)
        return;
    // Taken before the fields change, so that the last line can repaint the old and the new place
    // together.
    const QRect before = GetBoundingRect();
    if (!positionFixed) {
        FX = centreX - GetPageOffset();
        FY = centreY;
    }
    // A fixed size also fixes the rotation. If only the position is fixed, the object is resized
    // and turned around its present centre.
    if (!sizeFixed) {
        FWidth = width;
        FHeight = height;
        FRotation = rotation;
    }
    // Centre and size are each rounded to whole pixels at 72 per inch before the box is built,
    // unlike in UpdateGeometry.
    const double cx = MMToPixelsRound(72, FX + GetPageOffset());
    const double cy = MMToPixelsRound(72, FY);
    const double w = MMToPixelsRound(72, FWidth);
    const double h = MMToPixelsRound(72, FHeight);
    FWidthPx = RoundHalfEvenToInt(w);
    FHeightPx = RoundHalfEvenToInt(h);
    SetLocation({cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2});
    if (FKeyStore)
        FKeyStore->SetValue(
            "position", FormatPosition(FX, FY, FWidth, FHeight, FRotation).toLatin1());
    UpdateGeometry(false);
    Update(before.united(GetBoundingRect()));
}

int TFBLayoutObject::GetTransformUndoType(int handleCode) const
{
    // Handle code 1 moves and 15 rotates; any other code counts as stretching.
    if (handleCode == 1)
        return UndoType::ObjectMove;
    if (handleCode == 15)
        return UndoType::ObjectRotate;
    return UndoType::ObjectStretch;
}

QString TFBLayoutObject::GetStatusText() const
{
    // While handles are attached the centre comes from the band, so the text follows a drag. The
    // page origin is then subtracted, so the user reads figures measured from the page.
    QPointF centre = FHandles ? FHandles->BandCentreMM() : GetAbsoluteCentre();
    if (FEdit) {
        const TFBPageGeometry g = FEdit->GetPageGeometry();
        centre -= QPointF(g.PageOriginX, g.PageOriginY);
    }
    const int unit = GlobalLengthUnit();
    auto length = [&](double mm) { return FormatLength(unit, 0, 2, mm); };
    const QString name = GlobalLengthUnitName();
    return QStringLiteral(" %1 / %2 %3").arg(length(centre.x()), length(centre.y()), name) + u';'
        + u' ' + albumen::SizeText(length(FWidth), length(FHeight)) + u' ' + name + u';'
        + QLatin1Char(' ') + FloatToFixed(FRotation, 1) + QChar(0x00B0);
}

void TFBLayoutObject::ShowWarningTip() const
{
    if (!FKeyStore)
        return;
    // Emptiness alone does not bring up the tip. The flags are removed from a copy, so the stored
    // warnings stay as they are.
    TFBWarningStates w = FKeyStore->Warnings;
    w.Exclude(wlEmpty);
    w.Exclude(wlEmptySpine);
    if (!w.Empty())
        albumen::ShowTipBar(QStringLiteral("warnings"), 20);
}

// ---- painting
// -------------------------------------------------------------------------------------

QRect TFBLayoutObject::clipRect(const Bitmap32& buffer) const
{
    ImageView* view = Collection() ? Collection()->View() : nullptr;
    const QRect paint = view ? view->PaintRect() : QRect();
    // Without a view, or with nothing marked for painting, the whole buffer may be drawn on.
    return paint.isEmpty() ? buffer.boundsRect() : (paint & buffer.boundsRect());
}

void TFBLayoutObject::PaintPlaceholder(Bitmap32& buffer, const QString& caption, Color32 color)
{
    // The view may have moved since the corners were last worked out, so they are refreshed before
    // drawing.
    UpdateGeometry(false);
    const QRect clip = clipRect(buffer);
    if (FDisplayMode == dmOverview) {
        if (Kind() == otText)
            DrawHatch(buffer);
        else
            FillAndFrame(buffer, FCorners, 0x40000000u, color | 0xFF000000u, clip);
    } else if (FDisplayMode == dmThumbnail || FDisplayMode == dmPreview || FDisplayMode == dmLinked
        || Offscreen()) {
        FillAndFrame(buffer, FCorners, color, color, clip);
    } else {
        // In the workspace the user's view options decide. With objects hidden, a thin frame still
        // marks the place unless the handles already show it; without an editor every extra counts
        // as on.
        const unsigned extras = FEdit ? FEdit->ViewExtras : ViewExtra::All;
        const bool handlesShown = FHandles && (extras & ViewExtra::Selection);
        if (extras & ViewExtra::Objects)
            FillAndFrame(buffer, FCorners, handlesShown ? color : 0x80000000u, color, clip);
        else if (!handlesShown)
            SolidFrame(buffer, FCorners, 0x80000000u, clip);
    }
    DrawCaption(buffer, caption);
}

double TFBLayoutObject::FitCaptionSize(const QString& caption, double boxWidth, double boxHeight)
{
    // boxes of no size still get a caption of some size instead of a division by zero
    const double width = std::max(boxWidth, 1.0);
    const double height = std::max(boxHeight, 1.0);
    // Boxes narrower than 50 mm start smaller, in proportion to their width: 22.5 mm starts at 4
    // instead of 8.
    double size = width < 50 ? 8 * width / 45 : 8;
    const QRectF box(0, 0, width * 100, height * 100);
    // The text wraps anew at each size, so the fitting size is approached by measuring. At size 8,
    // a text 30 mm high in a box of 20 mm gives 20 / 30 * 8 - 1, about 4.3, for the next try. The
    // loop stops once more than 1 mm is spare, and the fixed number of attempts ends it if the
    // sizes do not settle.
    for (int attempt = 0; attempt < 21; ++attempt) {
        const QFontMetricsF metrics(captionFont(size));
        const double measured
            = metrics.boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, caption).height() / 100;
        if (measured + 1 < height || measured <= 0)
            break;
        const double next = height / measured * size - 1;
        // Below 1, or when the size no longer changes, further tries are pointless; 0.5 is the
        // smallest size returned from here.
        if (next < 1 || next == size) {
            size = std::max(next, 0.5);
            break;
        }
        size = next;
    }
    return size;
}

QTransform TFBLayoutObject::captionTransform() const
{
    const QRect screen = GetScreenRect();
    const double width = std::max(FWidth, 0.01);
    const double height = std::max(FHeight, 0.01);
    // One scale serves both directions: a box 80 mm wide shown on 400 pixels gives 5 pixels per
    // millimetre. The lower bound on the width prevents a division by zero.
    const double k = screen.width() / width;
    // Factors apply from left to right: turn around the box's centre, scale, then move to the
    // screen position. QTransform turns clockwise on screen for positive angles, hence the minus
    // sign.
    return QTransform::fromTranslate(-width / 2, -height / 2) * QTransform().rotate(-FRotation)
        * QTransform::fromTranslate(width / 2, height / 2) * QTransform::fromScale(k, k)
        * QTransform::fromTranslate(screen.x(), screen.y());
}

void TFBLayoutObject::DrawCaption(Bitmap32& buffer, const QString& caption)
{
    if (FDisplayMode == dmPreview || FDisplayMode == dmOverview || caption.isEmpty())
        return;
    const double size = FitCaptionSize(caption, FWidth, FHeight);
    // The caption is faint while handles are attached, but full black off screen, where handles
    // play no part.
    const QColor color = QColor::fromRgba(FHandles && !Offscreen() ? 0x30000000u : 0xFF000000u);
    const QTransform transform = QTransform::fromScale(0.01, 0.01) * captionTransform();
    // Uses the same lower bound of 1 mm as FitCaptionSize, so the text is laid out in the box it
    // was measured for, in hundredths of a millimetre.
    const QRectF box(0, 0, std::max(FWidth, 1.0) * 100, std::max(FHeight, 1.0) * 100);
    PaintOnBitmapPart(buffer, GetBoundingRect() & clipRect(buffer), [&](QPainter& p) {
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setTransform(transform, true);
        p.setFont(captionFont(size));
        p.setPen(color);
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, caption);
    });
}

void TFBLayoutObject::DrawHatch(Bitmap32& buffer)
{
    const QTransform transform = captionTransform();
    const QRectF box(0, 0, FWidth, FHeight);
    // Painting is limited to the visible part of the bounding rectangle, while the hatch itself is
    // drawn in the object's millimetres and turns with it.
    PaintOnBitmapPart(buffer, GetBoundingRect() & clipRect(buffer), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setTransform(transform, true);
        p.fillRect(box, QColor::fromRgba(0x80000000u));
        p.fillRect(box, QBrush(Qt::white, Qt::BDiagPattern));
    });
}

void TFBLayoutObject::PaintWarningBadge(Bitmap32& buffer)
{
    if (!FKeyStore || !(FKeyStore->Warnings.Bits & WarningBadgeMask))
        return;
    if (FDisplayMode != dmWorkspace || Offscreen() || !FEdit
        || !(FEdit->ViewExtras & ViewExtra::Warnings))
        return;
    const QRect screen = GetScreenRect();
    // Below 30 pixels in either direction a 9 x 8 badge replaces the 14 x 13 one. Poor resolution
    // and cut text choose the severe picture of that size.
    const bool small = screen.width() < 30 || screen.height() < 30;
    const TFBWarningStates w = FKeyStore->Warnings;
    const bool severe = w.Contains(wlBadRes) || w.Contains(wlTextCut);
    const QRect source
        = small ? QRect(severe ? 37 : 28, 0, 9, 8) : QRect(severe ? 14 : 0, 0, 14, 13);
    const int half = small ? 4 : 7;
    QPoint at;
    // Place 0 puts the badge near the object's own bottom right corner, so it follows the
    // rotation. For an object of 200 x 100 unscaled pixels the large badge is centred on the point
    // 176, 76. Its size on screen does not change with the zoom.
    if (BadgePlace == 0) {
        const QPointF p = small ? FTransformation.transform({FWidthPx - 20.0, FHeightPx - 15.0})
                                : FTransformation.transform({FWidthPx - 24.0, FHeightPx - 24.0});
        at = QPoint(fixedRound(p.x()) - half, fixedRound(p.y()) - half);
    } else {
        // The other places use the unrotated screen box: 20 pixels above its bottom edge and
        // centred, unless place 1 moves the badge to a side.
        const int y = bottomOf(screen) - 6 - 14;
        int x = RoundHalfEvenToInt((screen.x() + rightOf(screen)) / 2.0 - half);
        if (BadgePlace == 1) {
            // Place 1 picks the left edge for a left page, or when there is no page, and the right
            // edge for a right page. Books read from right to left swap the sides, except on a
            // middle double page.
            bool left = !FKeyStore->Page || !FKeyStore->Page->IsRight();
            const TFBDoublePage* d = FKeyStore->Page ? FKeyStore->Page->DoublePage : nullptr;
            if (FEdit->RightToLeft() && !(d && d->Kind == dpMiddle))
                left = !left;
            // Leaves 4 pixels to the edge on either side for the large badge: 18 is its width of
            // 14 plus 4.
            x = left ? screen.x() + 4 : rightOf(screen) - 18;
        }
        at = QPoint(x, y);
    }
    Bitmap32 sprite(WarningSprite());
    // Blending keeps the page visible through the transparent parts of the badge.
    sprite.setDrawMode(DrawMode::Blend);
    sprite.drawTo(buffer, QRect(at, source.size()), source, clipRect(buffer));
}

} // namespace albumen
