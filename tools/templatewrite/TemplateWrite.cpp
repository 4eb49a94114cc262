// albumen-templatewrite <edition lib folder>
//
// Builds books of the single-page products (product 01: the wall calendar and the single
// pages) and of the photo books (product 00) from their styles, puts photo frames and pictures on
// their pages and saves them as the library's layout, background and cover templates with
// WriteTemplateFile, the same writer the program's "save as template" uses.

#include "document/content/FBTemplates.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace albumen;

namespace {

// the layout of two photos with a caption under each, in every language
constexpr char kTwoCaptions[]
    = "Two photos with captions;Zwei Fotos mit Bildunterschriften;שתי תמונות עם כיתובים";

// The pair x and y is the centre of the frame, not its corner: the single photo at 151.5;108 sits
// in the middle of a page of 303 x 216. The unit depends on the user. LayoutSpec holds
// millimetres, PlacedObject holds parts of the page, so a frame must not be moved from one to the
// other without scaling.
struct Frame {
    double x, y, w, h;
};

// One photo layout of the single-page product. The file name has no suffix, because it becomes the
// base path under "layout/" from which the description's ".data" name is made.
struct LayoutSpec {
    const char* file;
    const char* captions; // per language, as nameTemplate takes them
    std::vector<Frame> frames;
};

// The file name serves twice: as the name of the temporary JPEG and as the template's name in the
// library. The two colours are plain RGB without alpha, and picture() adds the opaque alpha
// itself.
struct PictureSpec {
    const char* file;
    const char* captions; // per language, as nameTemplate takes them
    const char* category;
    QRgb top, bottom;
};

// A book of the style with its double pages set up (pages get no templates: the writer
// sees only what is placed here).
std::unique_ptr<TFBEdit> openBook(
    ImageView& view, int product, const QString& style, int format = 1)
{
    // The book keeps a pointer to the view, so the view has to outlive what is returned here.
    // Product, format and style are set before the calls below that load the book's format and
    // style.
    auto edit = std::make_unique<TFBEdit>(&view);
    edit->Templates = {};
    edit->ProductCode = product;
    edit->Format = format;
    edit->StyleName = style;
    edit->RegisterLibraryPaths();
    edit->ReadBookFormat();
    int pages = 0;
    edit->LoadStyle(style, pages);
    const int layout = edit->BookFormat.ProjectLayout;
    // The style's page count becomes a number of double pages according to the project layout. In
    // the general case 20 pages give (20 + 4) / 2 = 12, and an odd count is rounded down, so 21
    // pages give 12 as well.
    const int count = layout == 2 ? pages + 1 : layout == 3 ? pages : (pages + 4) / 2;
    const bool cover = layout == 0 || layout == 2;
    for (int i = 0; i < count; ++i) {
        auto d = std::make_unique<TFBDoublePage>(edit.get());
        // The plain pointer is taken before the move, since d is empty afterwards. The page is
        // already in the book's list when SetUp runs on it.
        TFBDoublePage* page = d.get();
        edit->DoublePages.push_back(std::move(d));
        // The order of the tests decides for short books. With a cover and 12 double pages, 0 is
        // the cover, 1 the first, 11 the last and the others are middle ones. With a cover and
        // only two, index 1 becomes the first and none is the last.
        page->SetUp(cover && i == 0    ? dpCover
                : i == (cover ? 1 : 0) ? dpFirst
                : i == count - 1       ? dpLast
                                       : dpMiddle);
    }
    edit->NoBook = false;
    return edit;
}

// A soft vertical gradient with a faint weave, as a JPEG in the temporary folder.
QString picture(const QString& folder, const PictureSpec& spec, int width, int height)
{
    Bitmap32 pixels(width, height);
    for (int y = 0; y < height; ++y) {
        // The blend runs from 0 in the top row to exactly 1 in the bottom row. The lower bound of
        // 1 keeps a picture one pixel high from dividing by zero.
        const double t = double(y) / std::max(1, height - 1);
        std::uint32_t* row = pixels.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Squares of 3 x 3 pixels alternate between 3 steps lighter and 3 steps darker, like a
            // chessboard.
            const int weave = ((x / 3 + y / 3) % 2) ? 3 : -3;
            // Blends one colour channel, picked by its shift. The red of "sky" goes from 191 to
            // 111, so halfway down it is 151, and the weave makes that 154 or 148. Without the
            // clamp a white 255 + 3 = 258 would no longer fit in 8 bits and would spill into the
            // neighbouring channel.
            auto mix = [&](int shift) {
                const int a = int((spec.top >> shift) & 0xFF);
                const int b = int((spec.bottom >> shift) & 0xFF);
                return std::uint32_t(std::clamp(int(a + (b - a) * t) + weave, 0, 255));
            };
            row[x] = 0xFF000000u | (mix(16) << 16) | (mix(8) << 8) | mix(0);
        }
    }
    // Pictures of the same name share one temporary file, so a later "cover_green" in another size
    // replaces the earlier one. The path returned is valid only as long as the temporary folder
    // exists.
    const QString file = QDir(folder).filePath(QString::fromLatin1(spec.file) + ".jpg");
    QFile out(file);
    // The file is closed when out goes out of scope on return, so its buffered data has been
    // handed over before the caller gives the path to AssignBackground.
    if (!out.open(QIODevice::WriteOnly) || out.write(encodeJpeg(pixels, 85)) < 0)
        throw std::runtime_error("cannot write a picture");
    return file;
}

// The double page's thumbnail at most 64 pixels wide or high.
Bitmap32 thumbnail(TFBDoublePage& d)
{
    // Scaling keeps the proportions, so a double page of 800 x 400 becomes 64 x 32. Smooth scaling
    // may return another pixel format, which is why the conversion comes last.
    const QImage full = d.GetThumbnail(true).toImage();
    return Bitmap32(full.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32));
}

// The writer keeps what a description holds: a template made again starts from nothing.
QString freshBase(const QString& base)
{
    // Has to run before WriteTemplateFile, while nameTemplate has to run after it. A description
    // that does not exist yet is no error, so the result of the removal is not looked at.
    QFile::remove(base + ".data");
    return base;
}

// One page of the double page, at most 64 pixels wide or high.
Bitmap32 pageThumbnail(TFBDoublePage& d, int side)
{
    const QImage full = d.GetThumbnail(true).toImage();
    // The width is halved in whole pixels: of 101 columns the left page gets 0 to 49 and the right
    // page 50 to 99, and the last one is dropped. The calls in this tool ask for side 0, the left
    // page.
    const QImage half = full.copy(side ? full.width() / 2 : 0, 0, full.width() / 2, full.height());
    return Bitmap32(half.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32));
}

// The kind and the type text describe the same thing and have to agree: otImage goes with "image",
// otText with "text". The kind is narrowed to 8 bits when the object is made.
struct PlacedObject {
    int kind;
    const char* type;
    Frame frame; // in parts of the page's width and height
};

// A layout of one page from frames given in parts of the page.
void writePageLayout(TFBEdit& edit, TFBDoublePage& spread, const QString& base,
    const char* category, const std::vector<PlacedObject>& objects)
{
    // The same page is used for one layout after another, so it is emptied first. Otherwise the
    // frames or the background of the previous template would end up in this one.
    TFBSinglePage& page = *spread.LeftPage;
    page.Clear(TFBSinglePage::DeleteObjectFiles);
    AssignBackground(page, "{background}\\white", true);
    for (const PlacedObject& o : objects) {
        // The page takes over the new object, and keys only points to it. The pointer must not be
        // used after the page is cleared.
        auto* keys = page.Append(
            std::make_unique<TFBObjectIni>(&edit, QString(), std::uint8_t(o.kind), 1, &page));
        keys->SetValue("type", o.type);
        // Parts of the page become page units with one decimal. On a page of 300 x 200 the frame
        // 0.26, 0.45, 0.43, 0.6 is stored as "78.0;90.0;129.0;120.0;0". QString::number writes a
        // decimal point whatever the system's language, so the text does not vary between
        // machines.
        keys->SetValue("position",
            QStringLiteral("%1;%2;%3;%4;0")
                .arg(QString::number(o.frame.x * page.Width, 'f', 1),
                    QString::number(o.frame.y * page.Height, 'f', 1),
                    QString::number(o.frame.w * page.Width, 'f', 1),
                    QString::number(o.frame.h * page.Height, 'f', 1))
                .toLatin1());
    }
    edit.Navigate(spread.GetIndex(), false);
    // The layout describes the left page only, so the preview is cut down to that half. It is
    // taken after the objects are placed and the book has been turned to this double page.
    const Bitmap32 thumb = pageThumbnail(spread, 0);
    if (!WriteTemplateFile(spread, base, category, &thumb, tcLeftLayout, {}, "lib"))
        throw std::runtime_error("cannot write a layout");
}

// `captions` names the template in every language of the edition, in the order of its
// languages list ("Sky;Himmel;שמיים"); the first, English, is also the `name` older readers
// show.
void nameTemplate(const QString& base, const char* captions)
{
    ini::IniFile description;
    // The description just written is loaded first so that its other keys survive; only the three
    // values set below are replaced. Calling this before WriteTemplateFile would lose the point of
    // that.
    description.load(base + ".data");
    description.setText("common", "name", QString::fromUtf8(captions).section(u';', 0, 0));
    description.setUtf8Value("common", "captions", QByteArray(captions));
    description.setText("common", "options", "0");
    if (!description.save(base + ".data"))
        throw std::runtime_error("cannot name a template");
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first. A value already set in the environment is kept, which allows a run with a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // A wrong call ends with 2, a failure while writing with 1, so that a build script can tell
    // them apart.
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: albumen-templatewrite <edition lib folder>\n");
        return 2;
    }
    // Holds the JPEGs and the work folders and is deleted with them at the end of main. It is
    // declared before the view and the books, so it is destroyed after them.
    QTemporaryDir temp;
    // Only "libroot" points to the folder given on the command line. The other three roots lie in
    // the temporary folder. They are registered before the first book is opened.
    RegisterVirtualPath("libroot", QDir(args.first()).absolutePath());
    RegisterVirtualPath("_libroot", temp.filePath("userlib"));
    RegisterVirtualPath("_tmp", temp.filePath("work"), VirtualPathCreateFolder);
    RegisterVirtualPath("wtmp", temp.filePath("wtmp"), VirtualPathCreateFolder);
    RegisterObjectKinds();
    // thumbnails show the empty frames without words
    SetObjectCaptions(QString(), QString(), QString(), QString());
    // Declared outside the try block because the books opened inside keep a pointer to it. They
    // are gone before the view is, also when an exception leaves the block.
    ImageView view;
    view.SetClientSize(QSize(1400, 1000));
    // The folder is made of product and format, here product 01 and format 1, and has to match the
    // arguments given to openBook for the templates stored in it.
    const QString library = QDir(args.first()).filePath("01/1");
    try {
        // photo frames on one landscape page of 303 x 216 mm
        auto cards = openBook(view, 1, "cards");
        // The frames are centred on their x and y. In "two_photos" they cover 15 to 145 and 158 to
        // 288 of the 303 mm width, which leaves 15 mm at both sides and 13 between them. In
        // "four_photos" the rows cover 13 to 103 and 113 to 203 of the 216 mm height.
        const LayoutSpec layouts[] = {
            {"one_photo", "One photo;Ein Foto;תמונה אחת", {{151.5, 108, 240, 160}}},
            {"two_photos", "Two photos;Zwei Fotos;שתי תמונות",
                {{80, 108, 130, 170}, {223, 108, 130, 170}}},
            {"four_photos", "Four photos;Vier Fotos;ארבע תמונות",
                {{80, 58, 130, 90}, {223, 58, 130, 90}, {80, 158, 130, 90}, {223, 158, 130, 90}}},
        };
        // The style must have at least two double pages for this index to exist. This one page is
        // filled anew for each layout and each background below.
        TFBDoublePage& middle = *cards->DoublePages[1];
        cards->Navigate(1, false);
        for (const LayoutSpec& spec : layouts) {
            TFBSinglePage& page = *middle.LeftPage;
            page.Clear(TFBSinglePage::DeleteObjectFiles);
            AssignBackground(page, "{background}\\white", true);
            for (const Frame& f : spec.frames) {
                auto* keys = page.Append(
                    std::make_unique<TFBObjectIni>(cards.get(), QString(), otImage, 1, &page));
                keys->SetValue("type", "image");
                // Here the frame is already in millimetres and goes in unscaled, so the single
                // photo gives "151.5;108;240;160;0". writePageLayout makes the same text from
                // parts of the page.
                keys->SetValue("position",
                    QStringLiteral("%1;%2;%3;%4;0").arg(f.x).arg(f.y).arg(f.w).arg(f.h).toLatin1());
            }
            cards->Navigate(1, false);
            // The steps from here on keep a fixed order: remove the old description, draw the
            // preview, write the template, then name it.
            const QString base = freshBase(QDir(library).filePath(QString("layout/") + spec.file));
            const Bitmap32 thumb = thumbnail(middle);
            if (!WriteTemplateFile(middle, base, "photos", &thumb, tcLeftLayout, {}, "lib"))
                throw std::runtime_error("cannot write a layout");
            nameTemplate(base, spec.captions);
        }

        // backgrounds of one page
        const PictureSpec backgrounds[] = {
            {"white", "White;Weiß;לבן", "plain", 0xFFFFFF, 0xFAFAFA},
            {"sand", "Sand;Sand;חול", "colour", 0xF1E3C6, 0xD9C29A},
            {"sky", "Sky;Himmel;שמיים", "colour", 0xBFDDF5, 0x6FA7D8},
            {"slate", "Slate;Schiefer;צפחה", "colour", 0x7A8490, 0x3E454E},
        };
        for (const PictureSpec& spec : backgrounds) {
            TFBSinglePage& page = *middle.LeftPage;
            page.Clear(TFBSinglePage::DeleteObjectFiles);
            // The picture has the shape of the page: 320 / 228 and 303 / 216 are both about 1.40.
            // The portrait books further down use the same numbers turned round.
            if (!AssignBackground(page, picture(temp.path(), spec, 320, 228) + "|image", true))
                throw std::runtime_error("cannot place a background");
            cards->Navigate(1, false);
            const QString base
                = freshBase(QDir(library).filePath(QString("background/") + spec.file));
            const Bitmap32 thumb = thumbnail(middle);
            if (!WriteTemplateFile(
                    middle, base, spec.category, &thumb, tcLeftBackground, {}, "lib"))
                throw std::runtime_error("cannot write a background");
            nameTemplate(base, spec.captions);
        }

        // covers of the wall calendar
        auto calendar = openBook(view, 1, "calendar");
        const PictureSpec covers[] = {
            {"cover_night", "Night blue;Nachtblau;כחול לילה", "classic", 0x22345A, 0x0E1629},
            {"cover_linen", "Linen;Leinen;פשתן", "nature", 0xEEE6D6, 0xD8CCB4},
        };
        // Index 0 is a cover only if the style's project layout is 0 or 2, as openBook decides it.
        TFBDoublePage& front = *calendar->DoublePages[0];
        calendar->Navigate(0, false);
        for (const PictureSpec& spec : covers) {
            TFBSinglePage& page = *front.LeftPage;
            page.Clear(TFBSinglePage::DeleteObjectFiles);
            if (!AssignBackground(page, picture(temp.path(), spec, 320, 228) + "|image", true))
                throw std::runtime_error("cannot place a cover");
            calendar->Navigate(0, false);
            const QString base = freshBase(QDir(library).filePath(QString("cover/") + spec.file));
            const Bitmap32 thumb = thumbnail(front);
            if (!WriteTemplateFile(
                    front, base, spec.category, &thumb, tcCoverBackground, {}, "lib"))
                throw std::runtime_error("cannot write a cover");
            nameTemplate(base, spec.captions);
        }

        // a fourth background of the portrait books (product 00)
        auto classic = openBook(view, 0, "classic");
        const PictureSpec meadow = {"meadow", "Meadow;Wiese;אחו", "colour", 0xE4F0D0, 0x9CC27A};
        // With the cover at 0 and the first double page at 1, index 2 is an ordinary middle page
        // as long as the book has four double pages or more.
        TFBDoublePage& spread = *classic->DoublePages[2];
        classic->Navigate(2, false);
        spread.LeftPage->Clear(TFBSinglePage::DeleteObjectFiles);
        if (!AssignBackground(
                *spread.LeftPage, picture(temp.path(), meadow, 228, 320) + "|image", true))
            throw std::runtime_error("cannot place a background");
        classic->Navigate(2, false);
        const QString base = freshBase(QDir(args.first()).filePath("00/1/background/meadow"));
        const Bitmap32 thumb = thumbnail(spread);
        if (!WriteTemplateFile(spread, base, meadow.category, &thumb, tcLeftBackground, {}, "lib"))
            throw std::runtime_error("cannot write a background");
        nameTemplate(base, meadow.captions);

        // more covers, backgrounds and a layout of the portrait books, so that every group
        // has two categories of three templates at least
        const QString portrait = QDir(args.first()).filePath("00/1");
        const PictureSpec bookCovers[] = {
            {"cover_green", "Forest green;Waldgrün;ירוק יער", "classic", 0x2E5E3A, 0x173322},
            {"cover_stone", "Stone;Stein;אבן", "nature", 0xB8B2A7, 0x8A8378},
            {"cover_dune", "Sand dune;Sanddüne;דיונה", "nature", 0xE9D8B4, 0xC8A979},
        };
        TFBDoublePage& bookCover = *classic->DoublePages[0];
        for (const PictureSpec& spec : bookCovers) {
            TFBSinglePage& page = *bookCover.LeftPage;
            page.Clear(TFBSinglePage::DeleteObjectFiles);
            // the cover's background reaches over the spine and both covers
            if (!AssignBackground(page, picture(temp.path(), spec, 436, 303) + "|image", false))
                throw std::runtime_error("cannot place a cover");
            classic->Navigate(0, false);
            const QString cover = freshBase(QDir(portrait).filePath(QString("cover/") + spec.file));
            const Bitmap32 coverThumb = thumbnail(bookCover);
            if (!WriteTemplateFile(
                    bookCover, cover, spec.category, &coverThumb, tcCoverBackground, {}, "lib"))
                throw std::runtime_error("cannot write a cover");
            nameTemplate(cover, spec.captions);
        }
        const PictureSpec pageBackgrounds[] = {
            {"grey", "Light grey;Hellgrau;אפור בהיר", "plain", 0xF2F2F2, 0xE4E4E4},
            {"rose", "Rose;Rosé;ורוד", "colour", 0xF6DCE0, 0xE3A7B1},
        };
        for (const PictureSpec& spec : pageBackgrounds) {
            spread.LeftPage->Clear(TFBSinglePage::DeleteObjectFiles);
            if (!AssignBackground(
                    *spread.LeftPage, picture(temp.path(), spec, 228, 320) + "|image", true))
                throw std::runtime_error("cannot place a background");
            classic->Navigate(2, false);
            const QString background
                = freshBase(QDir(portrait).filePath(QString("background/") + spec.file));
            const Bitmap32 backgroundThumb = pageThumbnail(spread, 0);
            if (!WriteTemplateFile(spread, background, spec.category, &backgroundThumb,
                    tcLeftBackground, {}, "lib"))
                throw std::runtime_error("cannot write a background");
            nameTemplate(background, spec.captions);
        }
        {
            // two photos with a caption under each on a page of 216 x 303 mm
            TFBSinglePage& page = *spread.LeftPage;
            page.Clear(TFBSinglePage::DeleteObjectFiles);
            AssignBackground(page, "{background}\\white", true);
            // These frames are in millimetres too. The first photo reaches down to 82 + 56 = 138
            // and its caption starts at 150 - 8 = 142, which leaves 4 mm between them; the second
            // pair has the same distance.
            const struct {
                int kind;
                const char* type;
                Frame frame;
            } objects[] = {
                {otImage, "image", {108, 82, 170, 112}},
                {otText, "text", {108, 150, 170, 16}},
                {otImage, "image", {108, 210, 170, 112}},
                {otText, "text", {108, 278, 170, 16}},
            };
            for (const auto& o : objects) {
                auto* keys = page.Append(std::make_unique<TFBObjectIni>(
                    classic.get(), QString(), std::uint8_t(o.kind), 1, &page));
                keys->SetValue("type", o.type);
                keys->SetValue("position",
                    QStringLiteral("%1;%2;%3;%4;0")
                        .arg(o.frame.x)
                        .arg(o.frame.y)
                        .arg(o.frame.w)
                        .arg(o.frame.h)
                        .toLatin1());
            }
            classic->Navigate(2, false);
            const QString layout = freshBase(QDir(portrait).filePath("layout/two_captions"));
            const Bitmap32 layoutThumb = pageThumbnail(spread, 0);
            if (!WriteTemplateFile(spread, layout, "text", &layoutThumb, tcLeftLayout, {}, "lib"))
                throw std::runtime_error("cannot write a layout");
            nameTemplate(layout, kTwoCaptions);
        }

        // the other photo-book formats get the same two categories of three in every group
        for (const int format : {0, 24, 35, 52}) {
            auto book = openBook(view, 0, "default", format);
            const QString folder = QDir(args.first()).filePath(QStringLiteral("00/%1").arg(format));
            TFBDoublePage& front = *book->DoublePages[0];
            // The sizes come from the book, so the pictures fit each format's proportions at one
            // pixel per page unit. Fractions are cut off: 436.5 would give 436.
            const int coverWidth = int(front.Width), coverHeight = int(front.Height);
            const PictureSpec formatCovers[] = {
                {"cover_green", "Forest green;Waldgrün;ירוק יער", "classic", 0x2E5E3A, 0x173322},
                {"cover_red", "Red;Rot;אדום", "classic", 0xA8323A, 0x5E1519},
                {"cover_stone", "Stone;Stein;אבן", "nature", 0xB8B2A7, 0x8A8378},
                {"cover_dune", "Sand dune;Sanddüne;דיונה", "nature", 0xE9D8B4, 0xC8A979},
                {"cover_linen", "Linen;Leinen;פשתן", "nature", 0xEEE6D6, 0xD8CCB4},
            };
            for (const PictureSpec& spec : formatCovers) {
                front.LeftPage->Clear(TFBSinglePage::DeleteObjectFiles);
                if (!AssignBackground(*front.LeftPage,
                        picture(temp.path(), spec, coverWidth, coverHeight) + "|image", false))
                    throw std::runtime_error("cannot place a cover");
                book->Navigate(0, false);
                const QString cover
                    = freshBase(QDir(folder).filePath(QString("cover/") + spec.file));
                const Bitmap32 coverThumb = thumbnail(front);
                if (!WriteTemplateFile(
                        front, cover, spec.category, &coverThumb, tcCoverBackground, {}, "lib"))
                    throw std::runtime_error("cannot write a cover");
                nameTemplate(cover, spec.captions);
            }
            // This page supplies the size for the backgrounds and afterwards carries the layouts,
            // which clear it first.
            TFBDoublePage& inner = *book->DoublePages[2];
            const int pageWidth = int(inner.LeftPage->Width),
                      pageHeight = int(inner.LeftPage->Height);
            const PictureSpec formatBackgrounds[] = {
                {"cream", "Cream;Creme;קרם", "plain", 0xFBF6EA, 0xF3EAD6},
                {"grey", "Light grey;Hellgrau;אפור בהיר", "plain", 0xF2F2F2, 0xE4E4E4},
                {"sky", "Sky;Himmel;שמיים", "colour", 0xBFDDF5, 0x6FA7D8},
                {"meadow", "Meadow;Wiese;אחו", "colour", 0xE4F0D0, 0x9CC27A},
                {"rose", "Rose;Rosé;ורוד", "colour", 0xF6DCE0, 0xE3A7B1},
            };
            for (const PictureSpec& spec : formatBackgrounds) {
                inner.LeftPage->Clear(TFBSinglePage::DeleteObjectFiles);
                if (!AssignBackground(*inner.LeftPage,
                        picture(temp.path(), spec, pageWidth, pageHeight) + "|image", true))
                    throw std::runtime_error("cannot place a background");
                book->Navigate(2, false);
                const QString background
                    = freshBase(QDir(folder).filePath(QString("background/") + spec.file));
                const Bitmap32 backgroundThumb = pageThumbnail(inner, 0);
                if (!WriteTemplateFile(inner, background, spec.category, &backgroundThumb,
                        tcLeftBackground, {}, "lib"))
                    throw std::runtime_error("cannot write a background");
                nameTemplate(background, spec.captions);
            }
            // A square page counts as not landscape and gets the stacked form of "two_captions".
            // The sizes compared are already cut to whole numbers.
            const bool landscape = pageWidth > pageHeight;
            // Refers to the book, the page and the folder of this turn, so it must not be kept
            // beyond it.
            const auto layout = [&](const char* file, const char* captions,
                                    const std::vector<PlacedObject>& objects) {
                const QString base = freshBase(QDir(folder).filePath(QString("layout/") + file));
                writePageLayout(*book, inner, base, "text", objects);
                nameTemplate(base, captions);
            };
            // The photo covers 0.10 to 0.76 of the height and the caption 0.825 to 0.925. Both are
            // 0.83 wide around the middle, from 0.085 to 0.915.
            layout("photo_caption", "Photo with caption;Foto mit Bildunterschrift;תמונה עם כיתוב",
                {{otImage, "image", {0.5, 0.43, 0.83, 0.66}},
                    {otText, "text", {0.5, 0.875, 0.83, 0.1}}});
            // The title comes first, from 0.235 to 0.365 of the height, and the narrower photo
            // follows from 0.43 to 0.89.
            layout("title_page", "Title page;Titelseite;עמוד שער",
                {{otText, "text", {0.5, 0.3, 0.83, 0.13}},
                    {otImage, "image", {0.5, 0.66, 0.65, 0.46}}});
            // A landscape page puts the pairs side by side, covering 0.045 to 0.475 and 0.525 to
            // 0.955 of the width. Otherwise they are stacked, with the photos at 0.07 to 0.43 and
            // 0.51 to 0.87 of the height and a caption under each.
            if (landscape)
                layout("two_captions", kTwoCaptions,
                    {{otImage, "image", {0.26, 0.45, 0.43, 0.6}},
                        {otText, "text", {0.26, 0.83, 0.43, 0.08}},
                        {otImage, "image", {0.74, 0.45, 0.43, 0.6}},
                        {otText, "text", {0.74, 0.83, 0.43, 0.08}}});
            else
                layout("two_captions", kTwoCaptions,
                    {{otImage, "image", {0.5, 0.25, 0.79, 0.36}},
                        {otText, "text", {0.5, 0.475, 0.79, 0.055}},
                        {otImage, "image", {0.5, 0.69, 0.79, 0.36}},
                        {otText, "text", {0.5, 0.915, 0.79, 0.055}}});
        }
    } catch (const std::exception& e) {
        // The first failure ends the run. Templates written before it stay in the library, and a
        // new run makes them again from nothing.
        std::fprintf(stderr, "albumen-templatewrite: %s\n", e.what());
        return 1;
    }
    return 0;
}
