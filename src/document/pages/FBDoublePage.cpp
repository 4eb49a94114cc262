/*
 * Sets up, loads, saves, draws and captions one double page of a book, made of a left and a right
 * single page. SetUpGeometry comes before content in both set-up and project loading, because the
 * sizes and the SinglePage value it derives from the kind decide which side holds objects. Files
 * and sections are numbered from the page's index in the editor, so that index must be right when
 * they are read or written. ShowOnImage turns the objects into layers of a view, and renderInto
 * uses it on an off-screen view for both the thumbnail and the JPEG.
 */
#include "document/pages/FBDoublePage.h"

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/objects/PageTitles.h"
#include "document/pages/FBSinglePage.h"
#include "document/pages/ReadingCaption.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ReadingDirection.h"
#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/Resampler.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace albumen {

namespace {

// The word completes the style keys "default_first", "default_middle" and "default_last". Kinds
// other than first and last, the cover included, give "middle".
const char* kindWord(int kind)
{
    switch (kind) {
    case dpFirst:
        return "first";
    case dpLast:
        return "last";
    default:
        return "middle";
    }
}

bool isPageObject(const Layer* layer)
{
    return dynamic_cast<const TFBLayoutObject*>(layer) != nullptr;
}

// Orders the page-object layers of a view by their `index` keys, in the places the page
// objects take among the view's other layers.
void arrangeByIndex(ImageView& image)
{
    LayerCollection& layers = image.Layers();
    std::vector<Layer*> all, objects;
    for (int i = 0; i < layers.Count(); ++i) {
        all.push_back(layers.Items(i));
        if (isPageObject(layers.Items(i)))
            objects.push_back(layers.Items(i));
    }
    // The sort is stable, so objects with equal indexes keep their present stacking. A missing key
    // store or index counts as 0.
    std::stable_sort(objects.begin(), objects.end(), [](Layer* a, Layer* b) {
        const auto* x = static_cast<TFBLayoutObject*>(a);
        const auto* y = static_cast<TFBLayoutObject*>(b);
        const int ix = x->KeyStore() ? x->KeyStore()->GetInt("index", 0) : 0;
        const int iy = y->KeyStore() ? y->KeyStore()->GetInt("index", 0) : 0;
        return ix < iy;
    });
    std::size_t next = 0;
    // Only the slots that page objects hold are refilled: A, tool, B with B's index below A's
    // becomes B, tool, A.
    for (Layer*& layer : all)
        if (isPageObject(layer))
            layer = objects[next++];
    layers.Reorder(all);
}

// Where placing objects one after another leaves them: the k-th goes to `ranks[k]` among the
// k placed before it. Worked backwards, the last one's rank is its place, and each earlier
// one takes the (rank + 1)-th place the later ones left free, found in a Fenwick tree.
std::vector<int> placesOfTurns(const std::vector<int>& ranks)
{
    // Each ranks[k] must lie between 0 and k. For ranks 0, 0, 1 the last object takes the second
    // free place (1), the middle one the first free place (0) and the first one what is left (2),
    // giving places 2, 0, 1.
    const int n = int(ranks.size());
    std::vector<int> tree(std::size_t(n) + 1, 0); // free places, 1-based
    // Builds the tree in linear time: a node's sum is complete when the loop reaches it and is
    // then passed on to its parent.
    for (int i = 1; i <= n; ++i) {
        tree[std::size_t(i)] += 1;
        if (const int parent = i + (i & -i); parent <= n)
            tree[std::size_t(parent)] += tree[std::size_t(i)];
    }
    int highBit = 1;
    // The largest power of two not above n is the first step of the search below.
    while (highBit * 2 <= n)
        highBit *= 2;
    std::vector<int> places(static_cast<std::size_t>(n));
    for (int k = n - 1; k >= 0; --k) {
        // Walks down to the longest stretch that holds fewer than rank + 1 free places. The strict
        // comparison also steps over places already taken, so the one after the stretch is free.
        int at = 0, left = ranks[std::size_t(k)] + 1;
        for (int step = highBit; step > 0; step /= 2)
            if (at + step <= n && tree[std::size_t(at + step)] < left) {
                at += step;
                left -= tree[std::size_t(at)];
            }
        places[std::size_t(k)] = at; // 0-based: the place after the `at` free ones before it
        // Marks the place as taken in each node that counts it; the tree is 1-based, hence at + 1.
        for (int i = at + 1; i <= n; i += i & -i)
            tree[std::size_t(i)] -= 1;
    }
    return places;
}

// The objects a page just made (every layer from `first` up, in the order they were made)
// were not placed one by one: placing each among all the others walked the whole stack
// per object. Their stored indexes are applied here in one go, to the very stack placing
// them in turn gave (ties included, which the arrangement after keeps), so a book looks as
// it always did.
void placeAsInTurn(LayerCollection& layers, int first)
{
    std::vector<TFBLayoutObject*> made;
    std::vector<int> ranks;
    for (int i = first; i < layers.Count(); ++i)
        if (auto* object = dynamic_cast<TFBLayoutObject*>(layers.Items(i))) {
            const int before = int(made.size());
            // The rank counts among the new objects alone. With first = 3 and four objects made
            // before, a stored index of 5 gives rank 2, a stored 1 is raised to rank 0, and no
            // stored index gives rank 4, the top. The subtraction is done in 64 bits so that an
            // extreme index cannot overflow.
            const std::optional<int> wished = object->TakeDeferredIndex();
            // A stored index may only move the object among the page objects, as the object
            // placing itself does.
            ranks.push_back(
                wished ? int(std::clamp<qint64>(qint64(*wished) - first, 0, before)) : before);
            made.push_back(object);
        }
    if (made.empty())
        return;
    const std::vector<int> places = placesOfTurns(ranks);
    // The places are a permutation, so every slot is filled exactly once and no null layer reaches
    // Reorder.
    std::vector<Layer*> stacked(made.size());
    for (std::size_t k = 0; k < made.size(); ++k)
        stacked[std::size_t(places[k])] = made[k];
    std::vector<Layer*> all;
    all.reserve(std::size_t(layers.Count()));
    std::size_t next = 0;
    // Layers below `first`, and layers above it that are not page objects, stay in their slots.
    for (int i = 0; i < layers.Count(); ++i)
        all.push_back(
            isPageObject(layers.Items(i)) && i >= first ? stacked[next++] : layers.Items(i));
    layers.Reorder(all);
}

} // namespace

// Both sides are made at once and kept even where one shows nothing, so the methods below use them
// without a null check.
TFBDoublePage::TFBDoublePage(TFBEdit* editor)
    : Editor(editor),
      LeftPage(std::make_unique<TFBSinglePage>(editor, TFBSinglePage::SideLeft, this)),
      RightPage(std::make_unique<TFBSinglePage>(editor, TFBSinglePage::SideRight, this))
{
}

// Defined here because deleting the two pages needs the complete type TFBSinglePage.
TFBDoublePage::~TFBDoublePage() = default;

// Asked of the editor on each call, and -1 without an editor. Section numbers and thumbnail names
// come from it.
int TFBDoublePage::GetIndex() const
{
    return Editor ? Editor->IndexOfDoublePage(this) : -1;
}

std::uint8_t TFBDoublePage::SinglePageOf(int projectLayout, int kind)
{
    // Rows are the project layout and columns the kind. 0 stands for two separate sides, the other
    // values for one page kept in LeftPage. Values out of range use the nearest row or column, so
    // layout 7 reads the last row.
    static const std::uint8_t table[4][4]
        = {{0, 0, 0, 0}, {2, 1, 0, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}};
    return table[std::clamp(projectLayout, 0, 3)][std::clamp(kind, 0, 3)];
}

void TFBDoublePage::SetUpGeometry(std::uint8_t kind)
{
    Kind = kind;
    const TFBFormatEntry& e = Editor->BookFormat.Entry(kind);
    for (TFBSinglePage* page : {LeftPage.get(), RightPage.get()}) {
        page->Width = e.Width;
        page->Height = e.Height;
        page->Spans = 0;
    }
    Height = e.Height;
    SinglePage = SinglePageOf(Editor->BookFormat.ProjectLayout, kind);
    // Needs the SinglePage value of the line before. The loop above has cleared Spans on both
    // sides, so a page that changes its kind does not keep an old mark.
    if (SinglePage != 0 && (kind == dpFirst || kind == dpMiddle))
        LeftPage->Spans = 1;
    // Two sides share their inner edge, so one bleed of each drops out: pages 210 wide with a
    // bleed of 3 give 2 * 210 - 2 * 3 = 414.
    Width = (SinglePage != 0 || kind == dpCover) ? e.Width : 2 * e.Width - 2 * e.BleedX;
}

// Fills one side in a fixed order: background, hook, layout, then options. The options come last
// and are taken from the background template, not from the layout.
void TFBDoublePage::setUpPage(TFBSinglePage& page, const ini::IniFile& style, const QString& which,
    bool spans, bool oneBackground)
{
    auto value = [&](const char* section, const QString& key) {
        return style.text(QString::fromLatin1(section), key);
    };
    const QString key = QStringLiteral("default_") + which;
    page.DefaultTemplate = Editor->ResolveTemplateName(
        value("background", key), QStringLiteral("{background}"), page.IsRight());
    if (spans)
        page.Spans = 1;
    // The template callbacks may be unset; the step is then skipped, as it is for a template name
    // that resolves to nothing.
    if (Editor->Templates.AssignBackground && !page.DefaultTemplate.isEmpty())
        Editor->Templates.AssignBackground(page, page.DefaultTemplate, oneBackground);
    // Runs once for each side set up, so twice for a middle page with two sides, while
    // "AddContent" in SetUp runs once for the double page.
    Editor->RunStyleHook(QStringLiteral("AddContentBefore"), Kind);
    const QString layout = Editor->ResolveTemplateName(
        value("layout", key), QStringLiteral("{layout}"), page.IsRight());
    if (Editor->Templates.AssignLayout && !layout.isEmpty())
        Editor->Templates.AssignLayout(page, layout, true);
    page.ReadPageOptions();
    page.ApplyTemplateOptions(page.DefaultTemplate);
}

void TFBDoublePage::SetUp(std::uint8_t kind, const ini::IniFile* styleFile)
{
    // Declared outside the branch because styleFile may point to it until the end of the method. A
    // file given by the caller comes first, then the one the editor holds open, and only then is
    // the style read from disk.
    ini::IniFile opened;
    if (!styleFile) {
        if (Editor->StyleFile) {
            styleFile = Editor->StyleFile.get();
        } else {
            opened.load(Editor->StyleFileName());
            styleFile = &opened;
        }
    }
    const ini::IniFile& style = *styleFile;
    SetUpGeometry(kind);
    auto clearPage = [](TFBSinglePage& page) {
        page.Clear(TFBSinglePage::DeleteObjectFiles);
        page.ReadPageOptions();
    };
    switch (kind) {
    case dpCover: {
        // "defaultreset" takes precedence over "default"; with neither, the cover gets no template
        // and AssignCover is not called.
        QString name = style.text(QStringLiteral("cover"), QStringLiteral("defaultreset"));
        if (name.isEmpty())
            name = style.text(QStringLiteral("cover"), QStringLiteral("default"));
        LeftPage->DefaultTemplate = name.isEmpty() ? QString() : QStringLiteral("{cover}\\") + name;
        if (Editor->Templates.AssignCover && !LeftPage->DefaultTemplate.isEmpty())
            Editor->Templates.AssignCover(*LeftPage, LeftPage->DefaultTemplate, true);
        LeftPage->ReadPageOptions();
        // Read after AssignCover has run: a cover template held by the editor decides the options,
        // and the style's default does so only when the editor holds none.
        LeftPage->ApplyTemplateOptions(
            Editor->CoverTemplate.isEmpty() ? LeftPage->DefaultTemplate : Editor->CoverTemplate);
        clearPage(*RightPage);
        CaptionType
            = std::uint8_t(style.text(QStringLiteral("cover"), QStringLiteral("title")).toInt());
        break;
    }
    case dpFirst:
    case dpMiddle:
        // A single page puts everything on the left side and empties the right one. With two
        // sides, a first page has its content on the right and a middle page on both.
        if (SinglePage != 0) {
            setUpPage(*LeftPage, style, QString::fromLatin1(kindWord(kind)), true, true);
            clearPage(*RightPage);
        } else if (kind == dpFirst) {
            clearPage(*LeftPage);
            setUpPage(*RightPage, style, QStringLiteral("first"), false, false);
        } else {
            setUpPage(*LeftPage, style, QStringLiteral("middle"), false, false);
            setUpPage(*RightPage, style, QStringLiteral("middle"), false, false);
        }
        break;
    default:
        // The last page is the left side in either layout; only its background differs, being
        // asked for as one when the page is single.
        setUpPage(*LeftPage, style, QStringLiteral("last"), false, SinglePage != 0);
        clearPage(*RightPage);
        break;
    }
    if (kind != dpCover)
        CaptionType
            = std::uint8_t(style.text(QStringLiteral("pages"), QStringLiteral("title")).toInt());
    // Both sides are finished when this hook runs, and the thumbnail and layout signature come
    // after it so that they can take in what it adds.
    Editor->RunStyleHook(QStringLiteral("AddContent"), Kind);
    DisplayOptions = kind == dpCover
        ? style.text(QStringLiteral("cover"), QStringLiteral("displayoptions")).toInt()
        : 0;
    GetThumbnail(false);
    UpdateLayoutSignature(false);
}

// Kind must already be set, since the geometry and the choice of sides follow from it. Template
// names and caption settings come from the style, the objects from the project file.
void TFBDoublePage::LoadFromProject(const ini::IniFile& file)
{
    const int index = GetIndex();
    SetUpGeometry(Kind);
    auto defaults = [&](TFBSinglePage& page, const QString& which) {
        page.DefaultTemplate = Editor->ResolveTemplateName(
            Editor->StyleValue(QStringLiteral("background"), QStringLiteral("default_") + which),
            QStringLiteral("{background}"), page.IsRight());
    };
    // which pages hold content
    const bool leftContent = SinglePage != 0 || Kind != dpFirst;
    // With two sides, a first page reads the right one, a last page the left one and a middle page
    // both. A single page reads the left one.
    const bool rightContent = SinglePage == 0 && (Kind == dpFirst || Kind == dpMiddle);
    if (Kind == dpCover) {
        QString name = Editor->StyleValue(QStringLiteral("cover"), QStringLiteral("defaultreset"));
        if (name.isEmpty())
            name = Editor->StyleValue(QStringLiteral("cover"), QStringLiteral("default"));
        LeftPage->DefaultTemplate = name.isEmpty() ? QString() : QStringLiteral("{cover}\\") + name;
        CaptionType = std::uint8_t(
            Editor->StyleValue(QStringLiteral("cover"), QStringLiteral("title")).toInt());
        DisplayOptions
            = Editor->StyleValue(QStringLiteral("cover"), QStringLiteral("displayoptions")).toInt();
    } else {
        for (TFBSinglePage* page : {LeftPage.get(), RightPage.get()})
            defaults(*page, QString::fromLatin1(kindWord(Kind)));
        CaptionType = std::uint8_t(
            Editor->StyleValue(QStringLiteral("pages"), QStringLiteral("title")).toInt());
        DisplayOptions = 0;
    }
    // Clears the mark SetUpGeometry may just have set on a single first or middle page, before
    // options and objects are read.
    LeftPage->Spans = RightPage->Spans = 0;
    for (int side = 0; side < 2; ++side) {
        TFBSinglePage& page = *Page(side);
        page.ReadPageOptions();
        const bool content = side == 0 ? leftContent : rightContent;
        if (content) {
            page.ApplyTemplateOptions(Kind == dpCover && !Editor->CoverTemplate.isEmpty()
                    ? Editor->CoverTemplate
                    : page.DefaultTemplate);
            // Sides are numbered through the book: index 3 reads 6 for the left and 7 for the
            // right, the numbers SaveToProject writes for the same index.
            page.LoadObjects(file, QString::number(2 * index + side));
        } else {
            // A side without content in this layout also loses the files of objects it still held.
            page.Clear(TFBSinglePage::DeleteObjectFiles);
        }
    }
    // Without a rebuild, a thumbnail already held or stored in the project folder is taken, and
    // drawing is left for when there is neither.
    GetThumbnail(false);
    UpdateLayoutSignature(false);
}

void TFBDoublePage::SaveToProject(ini::IniFile& file, int number)
{
    // A number from 0 up replaces the index, so the page can be written under another place than
    // its present one.
    const int n = number < 0 ? GetIndex() : number;
    LeftPage->SaveObjects(file, QString::number(2 * n));
    RightPage->SaveObjects(file, QString::number(2 * n + 1));
    if (!Thumbnail.empty()) {
        // the page's earlier thumbnail stays until the new one is whole
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The picture is encoded in memory first, so nothing is written when encoding fails.
        // GetThumbnail looks for this "<n>.bmp" name when it has no picture in memory.
        if (Thumbnail.toImage().save(&buffer, "BMP"))
            SafeFileWriter::writeFile(
                QDir(ToNativePath(ExpandVirtualPath(QStringLiteral("{home}"))))
                    .filePath(QString::number(n) + QStringLiteral(".bmp")),
                bytes);
    }
}

void TFBDoublePage::SaveToUndo(ini::IniFile& file, const QString& folder)
{
    const int index = GetIndex();
    LeftPage->SaveToUndo(file, folder, QString::number(2 * index));
    // The right side of a single page is left out, as LoadFromUndo clears it instead of reading
    // it.
    if (SinglePage == 0)
        RightPage->SaveToUndo(file, folder, QString::number(2 * index + 1));
}

// Kind and SinglePage are used as they stand and the geometry is not set up again, so both must
// already match the saved state.
void TFBDoublePage::LoadFromUndo(const ini::IniFile& file, const QString& folder)
{
    const int index = GetIndex();
    const bool leftContent = SinglePage != 0 || Kind != dpFirst;
    const bool rightContent = SinglePage == 0 && (Kind == dpFirst || Kind == dpMiddle);
    for (int side = 0; side < 2; ++side) {
        TFBSinglePage& page = *Page(side);
        if (side == 0 ? leftContent : rightContent)
            page.LoadFromUndo(file, folder, QString::number(2 * index + side));
        else
            page.Clear(TFBSinglePage::DeleteObjectFiles);
    }
    if (Kind == dpCover) {
        // The cover template belongs to the whole document and must be put back before the options
        // are taken from it.
        Editor->CoverTemplate = file.text(QStringLiteral("common"), QStringLiteral("cover"));
        LeftPage->ReadPageOptions();
        LeftPage->ApplyTemplateOptions(Editor->CoverTemplate);
    } else {
        LeftPage->ReadPageOptions();
        RightPage->ReadPageOptions();
    }
    GetThumbnail(false);
}

void TFBDoublePage::ShowOnImage(TFBEdit* editor, ImageView& image, std::uint8_t mode)
{
    image.BeginUpdate();
    // Runs however the method is left, so BeginUpdate gets its EndUpdate even if making a layer
    // throws. The final arranging is done before EndUpdate and therefore still inside the update.
    struct Finish {
        ImageView& image;
        TFBEdit* editor;
        ~Finish()
        {
            if (editor)
                editor->ArrangeLayers(0, &image);
            else
                arrangeByIndex(image);
            image.EndUpdate();
            image.Invalidate();
        }
    } finish{image, editor};
    LayerCollection& layers = image.Layers();
    // Goes backwards because deleting shortens the list; the second bound check covers a delete
    // that takes further layers with it.
    for (int i = layers.Count() - 1; i >= 0; --i)
        if (i < layers.Count() && isPageObject(layers.Items(i)))
            delete layers.Items(i);
    // What remains are the view's other layers, so new objects start at this position.
    const int first = layers.Count();
    {
        // The deferral covers just the making of the layers; its block closes before placeAsInTurn
        // puts them in order.
        const LayerCollection::DeferredOrder once(layers);
        LeftPage->CreateLayers(image, mode);
        if (SinglePage == 0)
            RightPage->CreateLayers(image, mode);
    }
    placeAsInTurn(layers, first);
}

void TFBDoublePage::Clear()
{
    LeftPage->Clear(TFBSinglePage::DeleteObjectFiles);
    RightPage->Clear(TFBSinglePage::DeleteObjectFiles);
}

// An option counts as set for the double page when either side has it.
TFBPageOptions TFBDoublePage::GetPageOptions() const
{
    return TFBPageOptions(LeftPage->Options | RightPage->Options);
}

int TFBDoublePage::GetPageNumber(bool right) const
{
    const int r = right ? 1 : 0;
    const int i = GetIndex();
    switch (Kind) {
    case dpCover:
        return 0;
    case dpFirst:
        return 1;
    case dpLast:
        return Editor->GetPageCount();
    default:
        switch (Editor->BookFormat.ProjectLayout) {
        case 0:
            // Index 2 gives page 2 on the left and 3 on the right, index 3 gives 4 and 5. In the
            // next layout index 2 gives 4 and 5, and in the last two `right` makes no difference.
            return 2 * i - 2 + r;
        case 1:
            return 2 * i + r;
        case 2:
            return i;
        default:
            return i + 1;
        }
    }
}

namespace {

// The two orders give the same text unless the book runs from right to left.
enum class TCaptionOrder { Strip, Reading };

QString buildCaption(const TFBDoublePage& d, TCaptionOrder order)
{
    const QStringList entries = PageTitles().split(u';');
    // Entries count from 1. A number past the end gives an empty text, so a short title list
    // shortens captions instead of failing.
    auto entry = [&](int k) { return k >= 1 && k <= entries.size() ? entries[k - 1] : QString(); };
    const int n = d.GetIndex();
    // Under a thumbnail of a book read from right to left the numbers stand as the pages do;
    // in a list they are read, so the text keeps its words first and its numbers in their
    // own left-to-right island (the bidi algorithm would otherwise turn "2+3" into "3+2"
    // beside right-to-left words).
    const bool isolate = d.Editor->RightToLeft() && order == TCaptionOrder::Reading;
    const bool rtl = d.Editor->RightToLeft() && !isolate;
    const QString page = entry(10);
    const QString onePage = SinglePageTitle();
    auto island = [isolate](const QString& text) { return isolate ? LeftToRightRun(text) : text; };
    auto number = [&island](int v) { return island(QString::number(v)); };
    auto pair = [&island](int a, int b) {
        return island(QString::number(a) + u'+' + QString::number(b));
    };
    switch (d.Editor->BookFormat.ProjectLayout) {
    case 0:
        switch (d.Kind) {
        case dpCover:
            return entry(9);
        case dpFirst:
            return rtl ? QStringLiteral("1 ") + onePage : onePage + QStringLiteral(" 1");
        case dpMiddle:
            // For n = 3 this gives "5+4" before the word, the other branch the word before "4+5".
            return rtl ? number(2 * n - 1) + u'+' + number(2 * n - 2) + u' ' + page
                       : page + u' ' + pair(2 * n - 2, 2 * n - 1);
        default:
            return rtl ? number(d.Editor->GetPageCount()) + u' ' + onePage
                       : onePage + u' ' + number(d.Editor->GetPageCount());
        }
    case 1:
        switch (d.Kind) {
        case dpCover:
            return {};
        case dpFirst:
            return entry(3);
        case dpMiddle:
            return rtl ? number(2 * n) + u'+' + number(2 * n + 1) + u' ' + page
                       : page + u' ' + pair(2 * n, 2 * n + 1);
        default:
            return entry(4);
        }
    case 2: {
        const int month = d.Editor->Options.GetValue(QStringLiteral("cal_month")).trimmed().toInt();
        // floored modulo: a month option before the first page must not reach entry 0
        auto monthEntry = [&](int k) {
            // With cal_month 0, k = 1 gives m = 0 and entry 12, while k = 0 gives -1, which wraps
            // to 11 and entry 23.
            const int m = ((k + month - 1) % 12 + 12) % 12;
            return entry(12 + m);
        };
        switch (d.CaptionType) {
        case 0:
            return entry(9);
        case 1:
            return entry(11);
        case 2:
            return onePage + u' ' + number(n);
        case 3:
            return monthEntry(n);
        case 5:
            return entry(25);
        case 6:
            if (d.Kind == dpFirst)
                return entry(26);
            if (d.Kind == dpMiddle)
                return entry(27) + u' ' + number(n);
            if (d.Kind == dpLast)
                return entry(28) + u' ' + number(n);
            return {};
        case 7:
            // Two pages share a month: n = 1 and 2 both give 1, n = 3 and 4 both give 2.
            return monthEntry(n < 1 ? n : (n + 1) / 2);
        default:
            return {};
        }
    }
    default:
        if (d.CaptionType == 8)
            return entry(24);
        return d.Kind == dpLast ? entry(4) : entry(3);
    }
}

} // namespace

QString TFBDoublePage::GetCaption() const
{
    return buildCaption(*this, TCaptionOrder::Strip);
}

QString GetReadingCaption(const TFBDoublePage& page)
{
    return buildCaption(page, TCaptionOrder::Reading);
}

int TFBDoublePage::GetWidthPixels() const
{
    // Millimetres to pixels at 72 per inch: 210 mm gives 595.28, rounded to 595. ScreenToPage
    // applies the reverse factor.
    return RoundHalfEvenToInt(Width / 25.4 * 72);
}

int TFBDoublePage::GetHeightPixels() const
{
    return RoundHalfEvenToInt(Height / 25.4 * 72);
}

void TFBDoublePage::renderInto(Bitmap32& work, std::uint8_t mode)
{
    // one off-screen view per render; renders do not nest
    ImageView view;
    // A page without a size still gets a bitmap of one pixel.
    view.SetBitmapSize(std::max(1, GetWidthPixels()), std::max(1, GetHeightPixels()));
    view.Color = 0xFFFFFFFFu;
    // the whole double page fills the picture whatever its size
    view.SetScaleMode(ScaleMode::Stretch);
    // renders do not nest, so the state is simply set and cleared around this one
    Editor->OffscreenRender = {&view, GetIndex(), mode};
    // The editor's record holds the address of the local view. This guard is declared after the
    // view and so is destroyed before it, which clears the record in time even when painting
    // throws.
    struct Reset {
        TFBEdit* e;
        ~Reset() { e->OffscreenRender = {}; }
    } reset{Editor};
    if (Editor->InstallPaintStages) {
        Editor->InstallPaintStages(view, 2);
    } else {
        view.Stages().Add(PaintStageKind::ClearBackground);
        view.Stages().Add(PaintStageKind::DrawBitmap);
        view.Stages().Add(PaintStageKind::DrawLayers, LayerOption::Visible);
    }
    view.Bitmap().clear(0xFFFFFFFFu);
    ShowOnImage(Editor, view, mode);
    // Has to follow ShowOnImage, which makes the layers. The flag is added to the options a layer
    // already has.
    for (int i = 0; i < view.Layers().Count(); ++i) {
        Layer* layer = view.Layers().Items(i);
        layer->SetLayerOptions(layer->LayerOptions() | LayerOption::Offscreen);
    }
    // The tag carries the page's index during painting and returns to -1 afterwards.
    view.Tag = GetIndex();
    view.PaintTo(work, work.boundsRect());
    view.Tag = -1;
}

// Looks in memory, then in the project folder, then draws; a rebuild goes straight to drawing. The
// reference is to the member, so a later rebuild changes what the caller sees.
const Bitmap32& TFBDoublePage::GetThumbnail(bool rebuild)
{
    if (!rebuild && !Thumbnail.empty())
        return Thumbnail;
    if (!rebuild) {
        const QString cached = QDir(ToNativePath(ExpandVirtualPath(QStringLiteral("{home}"))))
                                   .filePath(QString::number(GetIndex()) + QStringLiteral(".bmp"));
        QImage image;
        // Without a registered {home} the path would be meaningless, so this is tested before the
        // file is touched.
        if (!VirtualPathFolder(QStringLiteral("home")).isEmpty() && QFile::exists(cached)
            && image.load(cached, "BMP")) {
            Thumbnail.assignImage(image);
            return Thumbnail;
        }
    }
    const double w = SinglePage == 1 ? LeftPage->Width : Width;
    const double h = SinglePage == 1 ? LeftPage->Height : Height;
    // Written as a negated comparison so that it stops not-a-number as well as zero, which the
    // next line would divide by. The caller then gets the thumbnail as it was, possibly empty.
    if (!(w > 0) || !(h > 0))
        return Thumbnail;
    // The picture fits into 100 by 71: a page of 414 by 297 is limited by its height, 71 / 297,
    // and becomes 99 by 71.
    const double fit = std::min(100.0 / w, 71.0 / h);
    const int tw = std::max(1, RoundHalfEvenToInt(w * fit));
    const int th = std::max(1, RoundHalfEvenToInt(h * fit));
    // Drawn at twice the size and then reduced, which smooths lines and text.
    Bitmap32 work(2 * tw, 2 * th);
    work.clear(0xFFFFFFFFu);
    renderInto(work, dmThumbnail);
    Bitmap32 thumb = resampled(work, QSize(tw, th), StretchFilter::Lanczos);
    // the empty half of a first or last double page is stippled
    if (SinglePage == 0 && (Kind == dpFirst || Kind == dpLast)
        && Editor->StyleValue(QStringLiteral("layers"), QStringLiteral("nodefault")).trimmed()
            != QLatin1String("1")) {
        InitSelectionPatterns(std::max(tw, 8));
        // The empty half is the left one for a first page and the right one for a last page, the
        // other way round in a book read from right to left.
        bool left = Kind == dpFirst;
        if (Editor->RightToLeft())
            left = !left;
        // With an odd width of 99 the half is 49, so a right half covers columns 49 to 97 and the
        // last column is left to the frame.
        const int half = tw / 2;
        const int x0 = left ? 0 : half;
        for (int y = 0; y < th; ++y) {
            const std::vector<std::uint32_t>& row = SelectionPatternRow(y % 8);
            Color32* line = thumb.scanLine(y);
            for (int x = 0; x < half && x < int(row.size()) && x0 + x < tw; ++x)
                line[x0 + x] = row[std::size_t(x)];
        }
    }
    const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
    // Drawn last so that the frame lies over the stipple.
    thumb.frameRect(thumb.boundsRect(), highlight.rgba());
    Thumbnail.takeOver(thumb);
    return Thumbnail;
}

QString TFBDoublePage::RenderToJpeg(int pixelWidth, int quality)
{
    const int wpx = GetWidthPixels(), hpx = GetHeightPixels();
    if (pixelWidth <= 0 || wpx <= 0 || hpx <= 0)
        return {};
    // Keeps the page's proportions: 800 wide for a page of 595 by 842 gives a height of 1132.
    const int height = std::max(1, RoundHalfEvenToInt(pixelWidth / (double(wpx) / hpx)));
    Bitmap32 work(2 * pixelWidth, 2 * height);
    work.clear(0xFFFFFFFFu);
    renderInto(work, dmPreview);
    const Bitmap32 result = resampled(work, QSize(pixelWidth, height), StretchFilter::Lanczos);
    const QString name = GetUniqueTempName(QStringLiteral("render")) + QStringLiteral(".jpg");
    try {
        // A failure in encoding or writing is answered with an empty name, the same as a size that
        // cannot be drawn.
        QByteArray bytes = encodeImage(result, ImageKind::Jpeg, quality);
        // the JFIF header carries the resolution the page is printed at
        const int dpi = std::max(1, RoundHalfEvenToInt(pixelWidth * 25.4 / Width));
        if (bytes.size() > 18 && bytes.mid(6, 5) == QByteArray("JFIF\0", 5)) {
            // Unit 1 means dots per inch. The densities across and down follow, high byte first:
            // 300 is stored as 1 and 44.
            bytes[13] = 1;
            bytes[14] = char(dpi >> 8);
            bytes[15] = char(dpi & 0xFF);
            bytes[16] = char(dpi >> 8);
            bytes[17] = char(dpi & 0xFF);
        }
        writeFileAtomically(name, bytes);
    } catch (...) {
        return {};
    }
    return name;
}

void TFBDoublePage::GetObjectScreenRect(const TFBLayoutObject* layer, QRect& rect) const
{
    // A layer is measured in the view it belongs to, which during a render is the off-screen one;
    // the editor's view serves when there is no layer or it is in no collection.
    const ImageView* view
        = layer && layer->Collection() ? layer->Collection()->View() : Editor->View();
    // The rectangle keeps the caller's value here, and also when SinglePage is neither 0 nor 1, so
    // it should be initialised before the call.
    if (!view)
        return;
    const QRect whole = view->BitmapRectRounded();
    if (SinglePage == 1) {
        rect = whole;
    } else if (SinglePage == 0) {
        // Covers and middle pages give the whole picture. A first or last page gives the area of
        // its one filled side, unless that side spans.
        if (Kind == dpCover || Kind == dpMiddle)
            rect = whole;
        else if (Kind == dpFirst)
            RightPage->Spans ? void(rect = whole) : RightPage->GetScreenRect(layer, rect);
        else
            LeftPage->Spans ? void(rect = whole) : LeftPage->GetScreenRect(layer, rect);
    }
}

int TFBDoublePage::CountObjectsOfKind(int kind) const
{
    return LeftPage->CountObjectsOfKind(kind) + RightPage->CountObjectsOfKind(kind);
}

void TFBDoublePage::ScreenToPage(QPointF point, const ImageView& view, double& x, double& y) const
{
    // fractional millimetres: a drop keeps the place the pointer names
    const QPointF bitmap = view.ControlToBitmap(point);
    x = bitmap.x() * 25.4 / 72;
    y = bitmap.y() * 25.4 / 72;
    // Only first and last pages with two sides are measured from their filled side. On a middle
    // page x counts from the left edge of the whole double page, also for a point on the right.
    if (SinglePage == 0 && Kind == dpFirst)
        x -= RightPage->GetOffsetX();
    else if (SinglePage == 0 && Kind == dpLast)
        x -= LeftPage->GetOffsetX();
}

void TFBDoublePage::RedistributeObjects()
{
    // Other pages have one side with content, so there is nothing to exchange.
    if (Kind != dpMiddle || SinglePage != 0)
        return;
    try {
        const double half = Width / 2.0;
        const double rightOffset = RightPage->GetOffsetX();
        auto movable = [](const TFBObjectIni& k) { return k.Kind == otImage || k.Kind == otText; };
        auto xOf = [](const TFBObjectIni& k) {
            // An object on show is asked for its layer's x; otherwise the first field of the
            // stored position is used.
            return k.Layer
                ? k.Layer->X()
                : TextToFloatDef(GetToken(1, QString::fromLatin1(k.GetValue("position")), u';'), 0);
        };
        auto move = [&](TFBSinglePage& from, TFBSinglePage& to, std::size_t i, double newX) {
            TFBObjectIni* k = from.Objects[i].get();
            // Ownership passes from one page to the other while the object itself stays where it
            // is, so k can still be used below.
            to.Append(from.Take(k));
            if (k->Layer) {
                k->Layer->SetX(newX);
                k->Layer->UpdateGeometry(true);
                k->Layer->SaveToIni();
            } else {
                // Without a layer only the first field is rewritten, with three decimals, and the
                // rest of the position is kept.
                QStringList p = QString::fromLatin1(k->GetValue("position")).split(u';');
                if (!p.isEmpty())
                    p[0] = FloatToFixed(newX, 3);
                k->SetValue("position", p.join(u';').toLatin1());
            }
        };
        // The counter stands still after a move because the next object slides into the same
        // place.
        for (std::size_t i = 0; i < LeftPage->Objects.size();) {
            TFBObjectIni& k = *LeftPage->Objects[i];
            const double x = xOf(k);
            // With a left offset of 0, a right offset of 204 and a half of 207, an object at 250
            // lies past the middle and gets x = 46 on the right page.
            if (movable(k) && LeftPage->GetOffsetX() + x > half)
                move(*LeftPage, *RightPage, i, std::abs(x) - rightOffset);
            else
                ++i;
        }
        // Objects the first pass appended are looked at again: the one from above is at 204 + 46 =
        // 250, past 207, and stays.
        for (std::size_t i = 0; i < RightPage->Objects.size();) {
            TFBObjectIni& k = *RightPage->Objects[i];
            const double x = xOf(k);
            // to the left page the x is the right page's offset plus x (the older
            // "offset - |x|" made an object just inside the bleed jump by twice its x)
            if (movable(k) && rightOffset + x <= half)
                move(*RightPage, *LeftPage, i, rightOffset + x);
            else
                ++i;
        }
    } catch (...) {
    }
}

bool TFBDoublePage::HasWarnings(std::uint16_t ignoreMask) const
{
    return LeftPage->HasWarnings(ignoreMask) || RightPage->HasWarnings(ignoreMask);
}

void TFBDoublePage::UpdateLayoutSignature(bool clearIt)
{
    // The left side's text comes before the right's, so exchanging two differing sides can change
    // the signature.
    LayoutSignature
        = clearIt ? QString() : LeftPage->GetLayoutSignature() + RightPage->GetLayoutSignature();
}

} // namespace albumen
