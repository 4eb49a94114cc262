/*
 * Sizes, stores, lays out and paints the spine of a book cover. UpdateSpineSize takes the widths
 * from the style's row for the current page count and then calls LoadFromIni, which combines them
 * with the stored keys into geometry and text box. Changes of text pass through AssignText, which
 * stores the text and drops the cached layout; UpdateLayout builds FLayout again when needed, and
 * Paint draws from it. PictureValid links these steps: whatever changes the text or the box must
 * clear it, or the old picture stays.
 */
#include "document/objects/FBSpineObject.h"

#include "document/PageUnits.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBTextObject.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/AppServices.h"
#include "platform/imageview/ImageView.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include <cmath>

namespace albumen {

namespace {

double fieldNumber(const QString& value, int field)
{
    bool ok = false;
    const double v = GetToken(field, value, u';').trimmed().replace(u',', u'.').toDouble(&ok);
    return ok ? v : 0.0;
}

QString millimetres(double v)
{
    return QString::number(v, 'f', 3);
}

// The colour as written: "#AARRGGBB" (older files "#RRGGBB", which is alpha 0).
std::uint32_t readColor(const QByteArray& value)
{
    if (!value.startsWith('#'))
        return 0x1FFFFFFFu;
    bool ok = false;
    // The digits are taken as one number: #80FF0000 gives 0x80FF0000 and #FF0000 gives 0x00FF0000.
    // Bad digits, or a value beyond 32 bits, give the same fallback as a missing # sign.
    const uint v = value.mid(1).trimmed().toUInt(&ok, 16);
    return ok ? std::uint32_t(v) : 0x1FFFFFFFu;
}

} // namespace

// Splits a style row into base width, margin, maximum and dynamic bleed: 12,5;3;20;1 gives 12.5,
// 3, 20 and 1. A blank value returns before Found is set, which tells a missing row from a row of
// zeros.
TFBSpineEntry ParseSpineEntry(const QString& value)
{
    TFBSpineEntry e;
    if (value.trimmed().isEmpty())
        return e;
    e.Found = true;
    e.Base = fieldNumber(value, 1);
    e.Margin = fieldNumber(value, 2);
    e.Maximum = fieldNumber(value, 3);
    e.DynamicBleed = fieldNumber(value, 4);
    return e;
}

TFBSpineObject::TFBSpineObject(
    TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore)
    : TFBLayoutObject(edit, displayMode, layers, keyStore),
      SimpleStyle(DefaultSimpleText())
{
    BadgePlace = 2;
    // Within the constructor the virtual LoadFromIni reached from here is this class's own
    // version, even when a derived object is being built.
    UpdateSpineSize();
    using namespace LayoutObjectState;
    // Unlike LayoutObjectState::Initial, this set leaves out losSnapToGrid.
    SetState(TFBLayoutObjectStates(losSelectable | losFixedPosition | losSizeResizeH));
}

TFBSpineObject::~TFBSpineObject()
{
    RTFDataFree(FLayout);
}

void TFBSpineObject::UpdateSpineSize()
{
    TFBEdit* edit = Edit();
    if (edit) {
        const int pages = edit->GetPageCount();
        const TFBSpineEntry entry
            = ParseSpineEntry(edit->StyleValue(QStringLiteral("spine"), QString::number(pages)));
        FBaseWidth = entry.Base;
        FMargin = entry.Margin;
        FMaxWidth = entry.Maximum;
        double bleed = 0;
        // Mode 1 widens the bleed by half of what this spine lacks against the last allowed page
        // count: bases of 20 and 12 give (20 - 12) / 2 = 4 on each side. Mode 2 takes the fourth
        // field of the row. Any other value, a missing key included, gives 0.
        switch (edit->StyleValue(QStringLiteral("spine"), QStringLiteral("dynamicbleed")).toInt()) {
        case 1:
            if (!edit->AllowedPageCounts.isEmpty()) {
                const TFBSpineEntry largest = ParseSpineEntry(edit->StyleValue(
                    QStringLiteral("spine"), edit->AllowedPageCounts.last().trimmed()));
                bleed = (largest.Base - FBaseWidth) / 2;
            }
            break;
        case 2:
            bleed = entry.DynamicBleed;
            break;
        default:
            break;
        }
        // Written in each mode, so a bleed left from an earlier page count or style does not
        // linger.
        edit->BookFormat.Kinds[dpCover].DynamicBleed = float(bleed);
    }
    // Geometry and text box depend on the widths just read, so they are derived again from the key
    // store. Changes not yet saved there are lost.
    LoadFromIni(QString());
}

QSizeF TFBSpineObject::GetMaxSize() const
{
    // A maximum of 0 means no limit. Minimum and maximum height are the same, which leaves the
    // width as the one size with a range.
    return {FMaxWidth > 0 ? FMaxWidth : 2147483648.0, HeightMM()};
}

QSizeF TFBSpineObject::GetMinSize() const
{
    return {MinimumWidth(), HeightMM()};
}

int TFBSpineObject::GetTransformUndoType(int) const
{
    return 34; // the spine width
}

bool TFBSpineObject::LoadFromIni(const QString& argument)
{
    // The base goes first because position, height and rotation are used below.
    TFBLayoutObject::LoadFromIni(argument);
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return true;
    // The stored width is kept as read, while the geometry gets at least the minimum. With 10
    // stored and a minimum of 14 the spine is 14 wide; once fewer pages lower the minimum to 8, it
    // returns to 10.
    FWantedWidth = keys->GetFloat("width", 0);
    const double width = std::max(FWantedWidth, MinimumWidth());
    FOrientation = keys->GetInt("orientation", -1);
    const QString textPosition = keys->GetValueUtf8("textposition");
    if (!textPosition.trimmed().isEmpty()) {
        FTextX = fieldNumber(textPosition, 1);
        FTextY = fieldNumber(textPosition, 2);
        FTextLength = fieldNumber(textPosition, 3);
    } else {
        const double bleed = Edit() ? Edit()->BookFormat.Kinds[dpCover].BleedX : 0;
        FTextX = X();
        FTextY = Y();
        // Leaves the bleed and 5 mm free at both ends: a height of 300 with a bleed of 3 gives 300
        // - 2 * (3 + 5) = 284.
        FTextLength = HeightMM() - 2 * (bleed + 5);
    }
    // The text box is as wide as the style's base width. SaveToIni writes this width as the fourth
    // field of textposition, but it is not read back.
    FTextWidth = FBaseWidth;
    const QByteArray type = keys->GetValue("type");
    FType = type.isEmpty() ? QStringLiteral("none") : QString::fromUtf8(type);
    FColor = readColor(keys->GetValue("color"));
    ReadEditorKey(keys->GetValueUtf8("editor"), KeyboardLayout, EditorColor);
    SetGeometry(X(), Y(), width, HeightMM(), Rotation());
    // FTextX and FTextY are the centre of the box, and the text's length runs down the page here.
    FTextRect
        = QRectF((FTextX - FTextWidth / 2) * PixelsPerMM, (FTextY - FTextLength / 2) * PixelsPerMM,
            FTextWidth * PixelsPerMM, FTextLength * PixelsPerMM);
    UpdateGeometry(false);
    FText = StoredObjectText(keys);
    FEmpty = FText.isEmpty();
    // Text or box may have changed, so the next UpdateLayout has to lay the text out again.
    PictureValid = false;
    return true;
}

void TFBSpineObject::SaveToIni()
{
    TFBLayoutObject::SaveToIni();
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return;
    keys->SetValueUtf8("textposition",
        QStringList{millimetres(FTextX), millimetres(FTextY), millimetres(FTextLength),
            millimetres(FTextWidth), millimetres(Rotation())}
            .join(u';'));
    keys->SetValue("orientation", FOrientation);
    keys->SetValue("editor", EditorKeyValue(KeyboardLayout, EditorColor));
}

// ---- content ---------------------------------------------------------------------------------

void TFBSpineObject::AssignText(const QString& text)
{
    TFBObjectIni* keys = KeyStore();
    FText = text;
    FEmpty = text.isEmpty();
    // Has to be cleared before UpdateLayout below, which otherwise keeps the picture of the old
    // text.
    PictureValid = false;
    StoreObjectText(keys, text);
    if (keys)
        keys->SetValueUtf8("type", FType);
    SaveToIni();
    UpdateLayout();
    Reload();
}

void TFBSpineObject::ResetText()
{
    SimpleStyle = DefaultSimpleText();
    AssignText(QString());
}

void TFBSpineObject::UpdateLayout()
{
    TFBObjectIni* keys = KeyStore();
    // A layout that failed or had no room leaves PictureValid false, so the next call tries again.
    if (!PictureValid || !FLayout.picture) {
        if (!FText.isEmpty()) {
            FLayout.kind = QStringLiteral("rtf");
            // The text is laid out lying flat: its line length is the length along the spine and
            // its height the width across it. Paint does the turning.
            FLayout.width = float(FTextLength);
            FLayout.height = float(FTextWidth);
            FLayout.text = FText;
            FLayout.simpleStyle = SimpleStyle;
            // a spine without room (a page count the style lacks) keeps its text unlaid
            PictureValid = HasTextBox() && RTFDataLayout(FLayout);
            if (keys)
                keys->SetValueUtf8("data", QStringLiteral("{home}\\") + keys->Id);
            if (PictureValid && DisplayMode() == dmWorkspace && !Offscreen())
                albumen::ShowTipBar(QStringLiteral("spine"), 21);
        } else {
            RTFDataFree(FLayout);
            FLayout.textCut = false;
            if (keys)
                keys->SetValue("data", QByteArray());
        }
    }
    UpdateWarnings();
}

void TFBSpineObject::UpdateWarnings()
{
    TFBObjectIni* keys = KeyStore();
    // Just the on-screen workspace layer records warnings; thumbnails, previews and offscreen
    // copies leave the key store's set as it is.
    if (!keys || Offscreen() || DisplayMode() != dmWorkspace)
        return;
    // Starts from the stored set so that warnings of other origin survive. Of the two handled here
    // at most one is set, because an empty spine has no text to cut.
    TFBWarningStates warnings = keys->Warnings;
    warnings.Exclude(wlTextCut);
    warnings.Exclude(wlEmptySpine);
    if (FText.isEmpty())
        warnings.Include(wlEmptySpine);
    else if (FLayout.textCut)
        warnings.Include(wlTextCut);
    keys->SetWarnings(warnings);
}

// While the type is not color, the value is held in FColor alone and the next LoadFromIni replaces
// it. A caller that wants it stored sets the type first.
void TFBSpineObject::SetColor(std::uint32_t argb)
{
    if (argb == FColor)
        return;
    FColor = argb;
    // always eight digits: a colour of alpha 0 reads back the same
    if (FType == QLatin1String("color") && KeyStore())
        KeyStore()->SetValue("color",
            QByteArray("#") + QByteArray::number(argb, 16).rightJustified(8, '0').toUpper());
    Changed();
}

void TFBSpineObject::SetType(const QString& type)
{
    if (type == FType)
        return;
    FType = type;
    if (KeyStore())
        KeyStore()->SetValue("type", type == QLatin1String("none") ? "none" : "color");
    Changed();
}

void TFBSpineObject::CopyContent()
{
    if (FText.isEmpty())
        return;
    // The copied text comes from FLayout and not from FText, so the layout must be current.
    UpdateLayout();
    if (!FLayout.rtf.isEmpty())
        CopyRtfToClipboard(FLayout.rtf);
}

void TFBSpineObject::PasteContent()
{
    // Formatted text wins over plain text, which is first converted with SimpleStyle. Latin-1
    // keeps each RTF byte as one character. With neither on the clipboard the text stays as it
    // was.
    if (ClipboardHasRtf()) {
        AssignText(QString::fromLatin1(PasteRtfFromClipboard()));
    } else if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
               mime && mime->hasText()) {
        AssignText(QString::fromLatin1(SimpleTextToRtf(mime->text(), SimpleStyle)));
    }
    ShowWarningTip();
}

// Uses the width alone; position, height and rotation stay. The minimum is tested first and so
// wins over a smaller maximum: minimum 12, maximum 10 and a drag to 11 give 12.
void TFBSpineObject::SetBoundsFromHandles(double, double, double width, double, double)
{
    double w = width;
    if (MinimumWidth() > w)
        w = MinimumWidth();
    else if (FMaxWidth > 0 && w > FMaxWidth)
        w = FMaxWidth;
    // Taken before the geometry changes, so that the repaint below covers the old place as well as
    // the new one.
    const QRect before = GetBoundingRect();
    FWantedWidth = w;
    SetGeometry(X(), Y(), w, HeightMM(), Rotation());
    // A width at the minimum is stored as an empty value, which keeps the spine from being tied to
    // the minimum of this page count.
    if (TFBObjectIni* keys = KeyStore())
        keys->SetValue(
            "width", MinimumWidth() < FWantedWidth ? millimetres(w).toLatin1() : QByteArray());
    if (ImageView* view = Collection() ? Collection()->View() : nullptr)
        view->Invalidate(before | GetBoundingRect());
    Changed();
}

// ---- painting -------------------------------------------------------------------------------

void TFBSpineObject::Paint(Bitmap32& buffer)
{
    UpdateGeometry(false);
    ImageView* view = Collection() ? Collection()->View() : nullptr;
    const QRect r = GetScreenRect(Rounding::Nearest, Handles() != nullptr);
    const double w = WidthMM(), h = HeightMM();
    if (r.width() <= 0 || r.height() <= 0 || w <= 0 || h <= 0)
        return;
    const double pixelsPerMM = r.height() / h;
    QRect clip = buffer.boundsRect();
    if (view && !view->PaintRect().isEmpty())
        clip &= view->PaintRect();
    // the picture area: the whole height of the cover on screen
    QRect area = view ? view->BitmapRectRounded() : buffer.boundsRect();
    area &= buffer.boundsRect();
    // QRect::right() is the last pixel inside, hence the + 1: an area from 0 to 799 has its centre
    // at 400. Strips and guide lines are placed from this centre, not from the object's own.
    const double centreX = view ? (area.left() + area.right() + 1) / 2.0 : QRectF(r).center().x();
    // Example: 900 pixels for 300 mm are 3 per mm, so a base of 20 and a margin of 2 give half =
    // 30 and outer = 36.
    const double half = FBaseWidth / 2 * pixelsPerMM;
    const double outer = (FBaseWidth / 2 + FMargin) * pixelsPerMM;

    if (FType == QLatin1String("color")) {
        const TFBCorners corners{QPointF(r.left(), r.top()), QPointF(r.right() + 1, r.top()),
            QPointF(r.right() + 1, r.bottom() + 1), QPointF(r.left(), r.bottom() + 1)};
        FillAndFrame(buffer, corners, 0, Color32(FColor), clip);
        if (FMargin > 0) {
            // The corners of a QRect are both inside it, hence the - 1. With centre 400, half 30
            // and outer 36 the strips cover 364 to 369 and 430 to 435, six pixels each.
            const QRect strips[2]
                = {QRect(QPoint(int(std::lround(centreX - outer)), area.top()),
                       QPoint(int(std::lround(centreX - half)) - 1, area.bottom())),
                    QRect(QPoint(int(std::lround(centreX + half)), area.top()),
                        QPoint(int(std::lround(centreX + outer)) - 1, area.bottom()))};
            PaintOnBitmapPart(buffer, clip, [&](QPainter& painter) {
                for (const QRect& strip : strips)
                    painter.fillRect(strip & clip, QColor(255, 255, 255, 0x40));
            });
        }
    } else if (DisplayMode() != dmPreview && !Offscreen()) {
        for (const double x : {centreX - outer, centreX + outer}) {
            const int px = int(std::lround(x));
            if (px < clip.left() || px > clip.right())
                continue;
            for (int y = std::max(area.top(), clip.top());
                 y <= std::min(area.bottom(), clip.bottom()); ++y) {
                // Two dark rows alternate with two light ones. Counting from y itself, not from
                // the top of the clip, makes a partial repaint continue the dashes already on
                // screen.
                const Color32 c = (y & 3) < 2 ? 0x80000000u : 0x80FFFFFFu;
                buffer.fillRectBlended(QRect(px, y, 1, 1), c);
            }
        }
    }
    if (FEmpty)
        return;
    UpdateLayout();
    if (!HasTextBox() || !FLayout.picture || FLayout.measuredHeight <= 0)
        return;
    const double textHeight = FLayout.measuredHeight;
    // Rendered at one and a half times the screen size and scaled down when drawn, for smoother
    // letters. At a tiny zoom a side can round to 0, which the next check catches.
    const QSize pictureSize(int(std::lround(FTextLength * pixelsPerMM * 1.5)),
        int(std::lround(textHeight * pixelsPerMM * 1.5)));
    if (pictureSize.isEmpty())
        return;
    const QImage picture = FLayout.picture->toImage(pictureSize);
    const QPointF textCentre
        = QRectF(r).center() + QPointF(FTextX - X(), FTextY - Y()) * pixelsPerMM;
    // Qt applies the leftmost factor first: the box centre moves to the origin, millimetres become
    // pixels, the box turns, and it moves to its place. The default orientation of -1 turns by -90
    // degrees, so the text reads upwards.
    const QTransform transform = QTransform::fromTranslate(-FTextLength / 2, -FTextWidth / 2)
        * QTransform::fromScale(pixelsPerMM, pixelsPerMM) * QTransform().rotate(FOrientation * 90.0)
        * QTransform::fromTranslate(textCentre.x(), textCentre.y());
    PaintOnBitmapPart(buffer, clip, [&](QPainter& painter) {
        // Set before the transform because this clip is in buffer pixels, whereas the text box
        // clip below is in millimetres.
        painter.setClipRect(clip);
        painter.setTransform(transform, true);
        painter.setClipRect(QRectF(0, 0, FTextLength, FTextWidth), Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Centres the text across the spine: 4 mm of text in a 10 mm box starts at 3. For taller
        // text the offset is negative and the clip cuts both sides equally.
        painter.drawImage(
            QRectF(0, (FTextWidth - textHeight) / 2, FTextLength, textHeight), picture);
    });
    if (!Handles())
        PaintWarningBadge(buffer);
}

} // namespace albumen
