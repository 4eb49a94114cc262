/*
 * Turns the item lines of a style's [layers] section into guide drawings and paints them over the
 * double pages, together with the page captions. LoadFromStyle hands the lines to AddItem, which
 * builds one polymorphic item per recognised line and appends it to a shared list. At paint time
 * DrawStage picks items by stage number, Shows decides whether the double page and kind of picture
 * want them, and the item's Paint maps its millimetres to the screen. DrawByName reaches an item
 * directly, and DrawCaptions works apart from the list, from the titles CaptionsOf chooses. Text
 * items hold an index into the owning list's GuiTexts, so those texts need to be loaded before
 * painting.
 */
#include "document/workspace/FBGuiLayers.h"

#include "document/objects/FBObjectKinds.h"
#include "document/objects/ObjectHelpers.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/BlendModes.h"
#include "imaging/vector/ZTSvgImage.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace albumen {

namespace {

// Fonts are laid out this many times larger and scaled back, so sizes in millimetres
// keep their fractions (a pixel size is whole).
constexpr double kFontOversampling = 16.0;

// An empty PaintRect stands for no restriction and gives the whole buffer. Otherwise the result is
// cut to the buffer, and it may be empty when the two don't meet.
QRect clipOf(const ImageView& view, const Bitmap32& buffer)
{
    const QRect paint = view.PaintRect();
    return paint.isEmpty() ? buffer.boundsRect() : (paint & buffer.boundsRect());
}

double field(const QString& line, int n, double def)
{
    return TextToFloatDef(GetToken(n, line, u';').trimmed(), def);
}

// Falls back to def when the field is missing or isn't a whole number, so "2.5" gives the default
// and not 2.
int intField(const QString& line, int n, int def)
{
    bool ok = false;
    const int v = GetToken(n, line, u';').trimmed().toInt(&ok);
    return ok ? v : def;
}

// The fallback colour has alpha 0x1F, 31 of 255, so an item without a readable colour shows as a
// faint white.
Color32 colorField(const QString& line, int n)
{
    return HexToColor32(GetToken(n, line, u';').trimmed(), 0x1FFFFFFFu);
}

// Reads x, y, width and height from four consecutive fields starting at first. Missing ones become
// 0, which makes an empty screen rectangle that the Paint methods skip.
void readBox(TFBGuiLayer& item, const QString& line, int first)
{
    item.X = field(line, first, 0);
    item.Y = field(line, first + 1, 0);
    item.Width = field(line, first + 2, 0);
    item.Height = field(line, first + 3, 0);
}

} // namespace

// ---- items --------------------------------------------------------------------------------------

QRect TFBGuiLayer::ToScreen(const ImageView& view, double x1, double y1, double x2, double y2) const
{
    // Millimetres become points first (25.4 mm give 72), then the layer origin is added, and the
    // view transform turns the sum into screen pixels.
    const QPointF origin = view.Layers().Origin();
    auto map = [&](double x, double y) {
        return view.Transform().ToView(
            QPointF(x / 25.4 * 72 + origin.x(), y / 25.4 * 72 + origin.y()));
    };
    const QPointF a = map(x1, y1), b = map(x2, y2);
    // QRect's second corner is inclusive, hence the -1. Edges mapped to 10.4 and 50.6 round to 10
    // and 51 and cover pixels 10 to 50, a width of 41. Items that share an edge therefore meet
    // without overlapping, and a zero size gives an empty rectangle.
    return QRect(QPoint(RoundHalfEvenToInt(a.x()), RoundHalfEvenToInt(a.y())),
        QPoint(RoundHalfEvenToInt(b.x()) - 1, RoundHalfEvenToInt(b.y()) - 1));
}

void TFBGuiLayerImage::Paint(ImageView& view, Bitmap32& buffer)
{
    if (Picture.empty())
        return;
    const QRect target = ScreenRect(view);
    if (target.isEmpty())
        return;
    Picture.drawTo(buffer, target, Picture.boundsRect(), clipOf(view, buffer));
}

// Constructor and destructor are defined here because the header only forward-declares TZTClipart,
// and unique_ptr needs the complete type to delete it.
TFBGuiLayerClipart::TFBGuiLayerClipart() = default;
TFBGuiLayerClipart::~TFBGuiLayerClipart() = default;

void TFBGuiLayerClipart::Paint(ImageView& view, Bitmap32& buffer)
{
    if (!Clipart)
        return;
    const QRect target = ScreenRect(view);
    // The clip only decides whether to draw at all. A drawing that touches it is drawn to its full
    // target rectangle.
    if (target.isEmpty() || !target.intersects(clipOf(view, buffer)))
        return;
    Clipart->DrawToBitmap(buffer, TRect::fromQRect(target), false);
}

void TFBGuiLayerText::Paint(ImageView& view, Bitmap32& buffer)
{
    const QRect target = ScreenRect(view);
    // Width and Height are divisors in the scale below, so both must be above zero. Written as a
    // negated comparison, the test turns away NaN too.
    if (target.isEmpty() || !(Width > 0) || !(Height > 0))
        return;
    // The text is looked up at each paint, so reloaded GuiTexts show without rebuilding the items.
    // An index outside the list gives an empty string and nothing is drawn.
    const QString text = Owner && TextIndex >= 0 && TextIndex < Owner->GuiTexts.size()
        ? Owner->GuiTexts[TextIndex]
        : QString();
    if (text.isEmpty())
        return;
    QPainter painter(&buffer.image());
    painter.setClipRect(clipOf(view, buffer));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // millimetres of the item stretched onto its screen rectangle, each axis on its own
    painter.translate(target.left(), target.top());
    // One painter unit becomes a sixteenth of a millimetre. An item 50 mm wide on 200 pixels gets
    // the scale 200 / 50 / 16 = 0.25, and its layout box of 800 units comes out 200 pixels wide
    // again.
    painter.scale(
        target.width() / Width / kFontOversampling, target.height() / Height / kFontOversampling);
    QFont font(FontName.isEmpty() ? QStringLiteral("Arial") : FontName);
    // A Size of 3.3 mm becomes 52.8 and rounds to 53 units, about 3.31 mm, where rounding without
    // the oversampling would give 3. The lower bound of 1 is there because Qt rejects a pixel size
    // of zero or less.
    font.setPixelSize(std::max(1, RoundHalfEvenToInt(Size * kFontOversampling)));
    font.setBold(Style & 1);
    font.setItalic(Style & 2);
    font.setUnderline(Style & 4);
    font.setStrikeOut(Style & 8);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(Color));
    static const Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    // Two bits can hold 3 but the tables have three entries, so 3 is treated as 2. An Alignment of
    // 6 (binary 0110) means right horizontally and centred vertically.
    const Qt::Alignment flags
        = horizontal[std::min(Alignment & 3, 2)] | vertical[std::min((Alignment >> 2) & 3, 2)];
    painter.drawText(QRectF(0, 0, Width * kFontOversampling, Height * kFontOversampling),
        int(flags) | Qt::TextWordWrap, text);
}

void TFBGuiLayerRect::Paint(ImageView& view, Bitmap32& buffer)
{
    const QRect target = ScreenRect(view);
    if (target.isEmpty())
        return;
    QPainter painter(&buffer.image());
    painter.setClipRect(clipOf(view, buffer));
    QPen pen(QColor::fromRgba(Color));
    // The painter isn't scaled here, so the pen keeps its width in screen pixels at every zoom.
    pen.setWidthF(PenWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(target);
}

void TFBGuiLayerFilledRect::Paint(ImageView& view, Bitmap32& buffer)
{
    // Cropping before filling is possible because the area has a single colour, so the cut leaves
    // no visible trace.
    const QRect target = ScreenRect(view) & clipOf(view, buffer);
    if (target.isEmpty())
        return;
    // A single pixel of the colour is stretched over the target. Going through a bitmap in Blend
    // mode lets the colour's alpha mix with what is already in the buffer.
    Bitmap32 fill(1, 1);
    fill.clear(Color);
    fill.setDrawMode(DrawMode::Blend);
    fill.drawTo(buffer, target, fill.boundsRect());
}

// ---- the list ---------------------------------------------------------------------------------

TFBGuiLayers::TFBGuiLayers(TFBEdit& editor) : editor_(editor)
{
    ReloadTexts();
}

TFBGuiLayers::~TFBGuiLayers() = default;

void TFBGuiLayers::ReloadTexts()
{
    GuiTexts.clear();
    try {
        // up to the first missing key (the language reader answers "$ERROR..." for it)
        for (int i = 0; i < 10000; ++i) {
            // Reading stops at the first gap, so the position in GuiTexts equals the number in the
            // key. With GUI0, GUI1 and GUI3 present, two texts are loaded and GUI3 is not reached.
            const QString text = CustomString(QStringLiteral("GUI%1").arg(i));
            if (text.isEmpty() || text.startsWith(QLatin1String("$ERROR")))
                break;
            GuiTexts << text;
        }
    } catch (...) {
    }
}

// Drops the items alone; Annotation and GuiTexts keep their values.
void TFBGuiLayers::Clear()
{
    items_.clear();
}

// Copies the pointers and not the items, so a change made to an item through one list shows in the
// other. Adding or clearing afterwards affects just the list it is called on.
void TFBGuiLayers::ShareFrom(const TFBGuiLayers& other)
{
    items_ = other.items_;
    Annotation = other.Annotation;
    GuiTexts = other.GuiTexts;
}

void TFBGuiLayers::LoadFromStyle(const ini::IniFile& style)
{
    Clear();
    // A missing or non-numeric count converts to 0 and leaves the list empty. The lines have the
    // keys "0" to count - 1.
    const int count = style.text(QStringLiteral("layers"), QStringLiteral("count")).toInt();
    // The result of AddItem is ignored, so a line of unknown kind is passed over. Positions in the
    // list can then be lower than the key numbers in the style.
    for (int i = 0; i < count; ++i)
        AddItem(style.text(QStringLiteral("layers"), QString::number(i)));
    Annotation = style.text(QStringLiteral("layers"), QStringLiteral("annotation")).toInt();
}

// Fields count from 1. Fields 1 to 4 are common to the kinds: kind, name, pages and the packed
// stage number. From field 5 on each kind has its own layout, with the box at 6 for pictures, 11
// for text and 5 for both rectangles. The kind is matched without regard to case.
bool TFBGuiLayers::AddItem(const QString& line)
{
    const QString kind = GetToken(1, line, u';').trimmed().toLower();
    std::shared_ptr<TFBGuiLayer> item;
    if (kind == QLatin1String("image")) {
        auto image = std::make_shared<TFBGuiLayerImage>();
        readBox(*image, line, 6);
        const QString file = GetToken(5, line, u';').trimmed();
        // When the file can't be loaded the item is still added, so the line keeps its place in
        // the list. Alpha, blending and stretch filter are set after loading, on the picture they
        // apply to.
        if (!file.isEmpty() && LoadBitmapFile(ExpandVirtualPath(file), image->Picture)) {
            image->Picture.setMasterAlpha(unsigned(std::clamp(intField(line, 10, 255), 0, 255)));
            if (intField(line, 11, 0) == 1) {
                image->Picture.setDrawMode(DrawMode::Custom);
                image->Picture.setPixelCombine(&PixelCombineMultiply);
            } else {
                image->Picture.setDrawMode(DrawMode::Blend);
            }
            image->Picture.setStretchFilter(StretchFilter::Linear);
        }
        item = image;
    } else if (kind == QLatin1String("clipart")) {
        auto clipart = std::make_shared<TFBGuiLayerClipart>();
        readBox(*clipart, line, 6);
        const QString file = GetToken(5, line, u';').trimmed();
        if (!file.isEmpty()) {
            try {
                // The drawing is built in a local pointer and handed over once it has loaded, so a
                // failed load leaves Clipart null and Paint skips the item.
                auto document = std::make_unique<TZTClipart>();
                document->SetScriptEngine(editor_.ScriptEngine);
                document->LoadFromFile(ExpandToNativePath(file));
                clipart->Clipart = std::move(document);
            } catch (...) {
                // a broken guide drawing is left out rather than failing the style
            }
        }
        item = clipart;
    } else if (kind == QLatin1String("text")) {
        auto text = std::make_shared<TFBGuiLayerText>();
        text->FontName = GetToken(5, line, u';').trimmed();
        text->Size = field(line, 6, 8);
        text->Style = intField(line, 7, 0);
        text->Alignment = intField(line, 8, 1);
        text->Color = colorField(line, 9);
        text->TextIndex = intField(line, 10, 0);
        readBox(*text, line, 11);
        item = text;
    } else if (kind == QLatin1String("rect")) {
        auto rect = std::make_shared<TFBGuiLayerRect>();
        readBox(*rect, line, 5);
        rect->PenWidth = field(line, 9, 1);
        rect->Color = colorField(line, 10);
        item = rect;
    } else if (kind == QLatin1String("filledrect")) {
        auto rect = std::make_shared<TFBGuiLayerFilledRect>();
        readBox(*rect, line, 5);
        rect->Color = colorField(line, 9);
        item = rect;
    } else {
        return false;
    }
    item->KindName = GetToken(1, line, u';').trimmed();
    item->Name = GetToken(2, line, u';').trimmed();
    item->Pages = GetToken(3, line, u';').trimmed();
    // Packs three values: the low byte is the stage, the next byte the flags, the upper half the
    // page options. 66050 is 0x10202 and gives stage 2, flag 2 (NotInWorkspace) and page option
    // bit 1. The field is parsed as a signed int, so a number above 2147483647 fails and falls
    // back to 1: stage 1, no flags, no options.
    const std::uint32_t number = std::uint32_t(intField(line, 4, 1));
    item->StageKey = std::uint8_t(number & 0xFF);
    item->Flags = (number >> 8) & 0xFF;
    item->PageOptions = TFBPageOptions(number >> 16);
    item->Owner = this;
    items_.push_back(std::move(item));
    return true;
}

// A negative argument means the current double page, or the last one when none is current: with 12
// double pages that is 11. An empty book gives -1, so callers check the range before indexing.
int TFBGuiLayers::resolveIndex(int doublePage) const
{
    if (doublePage >= 0)
        return doublePage;
    return editor_.CurrentIndex >= 0 ? editor_.CurrentIndex : editor_.DoublePageCount() - 1;
}

// A number is compared with the zero-based index, so "0" means the same as "cover". The words are
// matched without regard to case, and an unknown word selects nothing. The caller has already
// checked that index lies inside the book.
bool TFBGuiLayers::pageSelected(const QString& pages, int index) const
{
    const QString p = pages.toLower();
    bool isNumber = false;
    const int n = p.toInt(&isNumber);
    if (isNumber)
        return n == index;
    if (p == QLatin1String("all"))
        return true;
    if (p == QLatin1String("pages"))
        return index > 0;
    if (p == QLatin1String("cover"))
        return index == 0;
    if (p == QLatin1String("first"))
        return index == 1;
    if (p == QLatin1String("last")) {
        const int last = editor_.DoublePageCount() - 1;
        // The final double page counts as "last" only if its kind is dpLast; in a book that ends
        // with another kind the word selects nothing.
        return index == last && editor_.DoublePages[std::size_t(last)]->Kind == dpLast;
    }
    // Index 0 is even, so this word includes the cover.
    if (p == QLatin1String("even"))
        return index % 2 == 0;
    if (p == QLatin1String("odd"))
        return index % 2 == 1;
    return false;
}

// A chain of vetoes: the first that applies hides the item, and what passes them is left to
// pageSelected. The index is checked early because the later tests read DoublePages.
bool TFBGuiLayers::Shows(const TFBGuiLayer& item, int doublePage, TFBRenderKind kind) const
{
    // guides never reach the print
    if (kind == TFBRenderKind::Order)
        return false;
    const int index = resolveIndex(doublePage);
    if (index < 0 || index >= editor_.DoublePageCount())
        return false;
    const TFBPageOptions options = editor_.DoublePages[std::size_t(index)]->GetPageOptions();
    const bool preview = kind == TFBRenderKind::Preview || kind == TFBRenderKind::Thumbnail;
    // The flag hides the item in previews and thumbnails, and on pages with poSkipGuiLayer in the
    // other kinds of picture as well.
    if ((item.Flags & GuiLayerFlag::NotInPreviews)
        && (preview || (options & PageOption::poSkipGuiLayer)))
        return false;
    if ((item.Flags & GuiLayerFlag::NotInWorkspace) && kind == TFBRenderKind::Workspace)
        return false;
    // This looks at the double page being drawn, while OnlyWithFixedCover further down looks at
    // double page 0, whichever page is drawn.
    if (item.Name.compare(QLatin1String("barcode"), Qt::CaseInsensitive) == 0
        && (options & PageOption::poFixedCover))
        return false;
    // One shared bit is enough to hide the item.
    if (item.PageOptions & options)
        return false;
    if ((item.Flags & GuiLayerFlag::OnlyWithFixedCover)
        && !(editor_.DoublePages[0]->GetPageOptions() & PageOption::poFixedCover))
        return false;
    return pageSelected(item.Pages, index);
}

void TFBGuiLayers::DrawStage(
    ImageView& view, Bitmap32& buffer, int key, int doublePage, TFBRenderKind kind)
{
    if (editor_.DoublePages.empty())
        return;
    // Items are painted in list order, so a later line of the style lies over an earlier one of
    // the same stage.
    for (const auto& item : items_) {
        // Items whose pages field says "custom" are left to DrawByName, which doesn't look at that
        // field.
        if (item->StageKey != key
            || item->Pages.compare(QLatin1String("custom"), Qt::CaseInsensitive) == 0)
            continue;
        if (Shows(*item, doublePage, kind))
            item->Paint(view, buffer);
    }
}

// Paints the first item of that name and stops. Stage, pages, flags and page options aren't
// consulted; only the Order kind is refused.
void TFBGuiLayers::DrawByName(
    ImageView& view, Bitmap32& buffer, const QString& name, int, TFBRenderKind kind)
{
    if (kind == TFBRenderKind::Order)
        return;
    for (const auto& item : items_)
        if (item->Name.compare(name, Qt::CaseInsensitive) == 0) {
            item->Paint(view, buffer);
            return;
        }
}

// Titles are numbered from 1, and a number beyond the list gives an empty text, which DrawCaptions
// skips. Annotation 0 turns captions off, 1 gives the cover two of them, and other values give it
// one in the middle.
std::vector<TFBGuiLayers::Caption> TFBGuiLayers::CaptionsOf(int doublePage) const
{
    std::vector<Caption> out;
    if (Annotation == 0)
        return out;
    const int index = resolveIndex(doublePage);
    if (index < 0 || index >= editor_.DoublePageCount())
        return out;
    const QStringList titles = PageTitles().split(u';');
    auto item = [&](int n) { return n >= 1 && n <= titles.size() ? titles[n - 1] : QString(); };
    const bool rtl = editor_.RightToLeft();
    const bool layoutOne = editor_.BookFormat.ProjectLayout == 1;
    switch (editor_.DoublePages[std::size_t(index)]->Kind) {
    case dpCover:
        if (Annotation == 1) {
            // DrawCaptions mirrors the sides for right-to-left books, and this swap cancels that
            // on the cover: title 3 lands on the right and title 4 on the left in both directions.
            out.push_back({item(rtl ? 3 : 4), -1});
            out.push_back({item(rtl ? 4 : 3), 1});
        } else {
            out.push_back({item(2), 0});
        }
        break;
    case dpFirst:
        out.push_back(layoutOne ? Caption{item(3), 0} : Caption{item(5), 1});
        break;
    case dpLast:
        out.push_back(layoutOne ? Caption{item(4), 0} : Caption{item(8), -1});
        break;
    default:
        out.push_back({item(6), -1});
        out.push_back({item(7), 1});
        break;
    }
    return out;
}

void TFBGuiLayers::DrawCaptions(ImageView& view, Bitmap32& buffer, int doublePage)
{
    const std::vector<Caption> captions = CaptionsOf(doublePage);
    if (captions.empty())
        return;
    const QRect picture = view.BitmapRectRounded();
    // A quarter of the width leads from the middle to the centre of either half. For a picture 800
    // wide at 100, the middle is 500 and q is 200, so places -1, 0 and 1 are centred on 300, 500
    // and 700.
    int q = (picture.width() + 1) / 4;
    // right to left, the single captions change sides
    if (editor_.RightToLeft())
        q = -q;
    const int middle = picture.left() + picture.width() / 2;
    QPainter painter(&buffer.image());
    painter.setClipRect(clipOf(view, buffer));
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(ColorToColor32(TColor(EnvironmentValues().textDrawColor))));
    const QFontMetrics metrics(font);
    const int top = picture.top() - 20;
    for (const Caption& c : captions) {
        if (c.Text.isEmpty())
            continue;
        const int centre = middle + c.Place * q;
        const int w = metrics.horizontalAdvance(c.Text);
        // QPainter takes the baseline here, so the ascent is added to make top the upper edge of
        // the text.
        painter.drawText(centre - w / 2, top + metrics.ascent(), c.Text);
    }
}

} // namespace albumen
