/*
 * Follows pictures from strips to the places that show them. A strip is cut into square cells that
 * are appended to an image list; opaque strips get transparency from a key colour, while strips
 * with alpha keep their own. Active and disabled lists are loaded side by side but may grow at
 * different rates, so an index in one need not fit the other. Further tests cover glyphs handed to
 * buttons, a registry of named images shared by the whole process, and the built strips measured
 * against their inventory.
 */
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/NamedImages.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include "TestSupport.h"

namespace albumen {
namespace {

QImage opaqueStrip(int width, int height, QColor fill)
{
    // RGB32 has no alpha channel, so cells cut from this strip go through the key colour path.
    QImage strip(width, height, QImage::Format_RGB32);
    strip.fill(fill);
    return strip;
}

TEST(ImageList, StripCellCountsAndKeyColourPerCell)
{
    TImageList big(24, 24);
    // 456 / 24 = 19 cells. Columns that do not fill a cell are dropped: 20 / 16 gives one.
    EXPECT_EQ(AppendStripCells(big, opaqueStrip(456, 24, Qt::red)), 19);
    TImageList small(16, 16);
    EXPECT_EQ(AppendStripCells(small, opaqueStrip(20, 16, Qt::red)), 1); // 4 columns left over
    EXPECT_EQ(small.Count(), 1);

    // Two cells keyed by their own bottom-left colours.
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    // Gives the second cell its own background, so that the bottom-left pixels at (0, 15) and (16,
    // 15) differ.
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            strip.setPixel(x, y, qRgb(132, 132, 0));
    // Each cell holds one pixel in the other's key colour. Were one key used for the whole strip,
    // one of these pixels would turn transparent.
    strip.setPixel(5, 5, qRgb(132, 132, 0)); // the second cell's key is ink in the first
    strip.setPixel(20, 5, qRgb(255, 0, 255)); // and the other way round
    TImageList list(16, 16);
    AppendStripCells(list, strip);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(qAlpha(list.Image(0).pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(list.Image(0).pixel(5, 5)), 255);
    EXPECT_EQ(qAlpha(list.Image(1).pixel(0, 0)), 0);
    // Column 20 of the strip is column 20 - 16 = 4 of the second cell.
    EXPECT_EQ(qAlpha(list.Image(1).pixel(4, 5)), 255);

    // A strip with an alpha channel keeps it: black stays black, transparent stays so.
    QImage alpha(16, 16, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    alpha.setPixel(3, 3, qRgba(0, 0, 0, 255));
    TImageList withAlpha(16, 16);
    AppendStripCells(withAlpha, alpha);
    EXPECT_EQ(qAlpha(withAlpha.Image(0).pixel(3, 3)), 255);
    EXPECT_EQ(qAlpha(withAlpha.Image(0).pixel(4, 4)), 0);
}

TEST(ImageList, CombinedBuiltStripsNumberOnFromEachOther)
{
    // Loading appends, so the order of the areas decides the numbers. The active list gets 10 + 12
    // + 9 = 31 pictures and the disabled one 10 + 3 + 9 = 22. Navigation comes third and therefore
    // starts at 22 and at 13.
    auto active = CreateImageList(16, 16);
    auto disabled = CreateImageList(16, 16);
    for (const char* area : {"ZT_IL_STANDARD", "ZT_IL_EXTRA", "ZT_IL_NAVI"})
        LoadImageLists(active.get(), disabled.get(), QString::fromLatin1(area));
    EXPECT_EQ(active->Count(), 31);
    EXPECT_EQ(disabled->Count(), 22);
    // The first navigation picture is 22 in the active list and 13 in the disabled one.
    auto navi = CreateImageList(16, 16);
    // Either list may be null; the other is still filled.
    LoadImageLists(navi.get(), nullptr, "ZT_IL_NAVI");
    EXPECT_EQ(active->Image(22), navi->Image(0));
    auto naviDisabled = CreateImageList(16, 16);
    LoadImageLists(nullptr, naviDisabled.get(), "ZT_IL_NAVI");
    EXPECT_EQ(disabled->Image(13), naviDisabled->Image(0));
    // A missing strip adds nothing.
    EXPECT_EQ(LoadImageListFromResource(active.get(), "ZT_IL_NOSUCH_A"), 0);
    EXPECT_EQ(active->Count(), 31);
}

TEST(ImageList, MirroringFlipsOnePicture)
{
    TImageList list(4, 1);
    QImage cell(4, 1, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    cell.setPixel(0, 0, qRgba(255, 0, 0, 255));
    list.Add(cell);
    // A null second list is accepted. In a cell 4 wide, column 0 moves to column 3.
    MirrorImageLists(&list, nullptr, 0);
    MirrorImageListImage(&list, 5); // outside: nothing
    EXPECT_EQ(qAlpha(list.Image(0).pixel(0, 0)), 0);
    EXPECT_EQ(qRed(list.Image(0).pixel(3, 0)), 255);
}

TEST(ImageList, ButtonGlyphsSkipOtherControlsAndCellsPastTheStrip)
{
    QToolButton first;
    QLabel label;
    QToolButton past;
    QToolButton last;
    // Controls and cell numbers are paired by position. The label uses up its number 1 without
    // getting a picture, so the button behind it does not slip to another cell.
    AssignButtonGlyphs("ZT_IL_NAVI", {&first, &label, &past, &last}, {0, 1, 9, 3});
    EXPECT_FALSE(first.icon().isNull());
    EXPECT_EQ(first.iconSize(), QSize(16, 16));
    EXPECT_TRUE(label.pixmap().isNull());
    EXPECT_TRUE(past.icon().isNull()); // NAVI has 9 cells: 9 is past the end
    EXPECT_FALSE(last.icon().isNull());
    // The disabled strip serves the disabled state.
    const QImage normal = first.icon().pixmap(16, 16, QIcon::Normal).toImage();
    const QImage greyed = first.icon().pixmap(16, 16, QIcon::Disabled).toImage();
    // Qt can grey an icon by itself, so this shows that the two states differ but not which strip
    // was used.
    EXPECT_NE(normal, greyed);
}

TEST(NamedImages, AlignmentFlagPriority)
{
    struct Case {
        int flags;
        QPoint expected;
    };
    // A picture 7 x 9 at (10, 20).
    const Case cases[] = {
        {0x00, {10, 20}}, {0x08, {10, 20}}, {0x10, {3, 20}}, {0x20, {7, 20}}, // 7 div 2 = 3
        {0x18, {10, 20}}, // left wins over right
        {0x30, {3, 20}}, // right wins over centre
        {0x01 | 0x04, {10, 20}}, // top wins over bottom
        {0x06, {10, 11}}, // bottom wins over centre
        {0x02, {10, 16}}, {0x12, {3, 16}}, // the tool bar's logo
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamedImagePosition(10, 20, 7, 9, c.flags), c.expected) << c.flags;
}

TEST(NamedImages, RegisterReloadCorruptAndDraw)
{
    // The registry outlives a test, so it is emptied here and again at the end; otherwise the
    // counts would depend on what ran before.
    ClearNamedImages();
    QTemporaryDir dir;
    const QString logo = dir.filePath("logo.png");
    QImage picture(4, 2, QImage::Format_ARGB32);
    picture.fill(qRgba(255, 0, 0, 128));
    ASSERT_TRUE(picture.save(logo));
    EXPECT_FALSE(AddNamedImage("logo", dir.filePath("missing.png")));
    EXPECT_TRUE(AddNamedImage("Logo", logo));
    // Names ignore case, so the second call leaves the count at 1.
    EXPECT_TRUE(AddNamedImage("LOGO", logo)); // same record
    EXPECT_EQ(NamedImageCount(), 1);
    const QString broken = dir.filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file starts with a genuine PNG signature, so the failure has to come from decoding and
    // not from a missing file. A failed load leaves no record behind.
    file.write("\x89PNG\r\n\x1a\n garbage that is no picture");
    file.close();
    EXPECT_FALSE(AddNamedImage("caption", broken));
    EXPECT_EQ(GetNamedImage("caption"), nullptr);
    EXPECT_EQ(NamedImageCount(), 1);

    QImage canvas(10, 10, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // The picture is 4 x 2, so the anchor (10, 5) puts its corner at (10 - 4, 5 - 1) = (6, 4).
        // The block ends the painter before the canvas is read.
        DrawNamedImage("logo", painter, 10, 5, 0x12, true); // right edge, vertical centre
        DrawNamedImage("nothing", painter, 0, 0, 0, false);
    }
    // Blended half-transparent red over white; placed at (6, 4).
    EXPECT_EQ(canvas.pixelColor(5, 4), QColor(Qt::white));
    const QColor blended = canvas.pixelColor(6, 4);
    EXPECT_EQ(blended.red(), 255);
    // White shows through at 127 / 255, which leaves green at about 127. The tolerance absorbs
    // rounding in the blending.
    EXPECT_NEAR(blended.green(), 127, 2);
    {
        QPainter painter(&canvas);
        DrawNamedImage("logo", painter, 0, 0, 0, false); // copied, alpha ignored
    }
    // Green is 0 here where blending would have left about 127, so the alpha was not applied.
    EXPECT_EQ(canvas.pixelColor(0, 0).green(), 0);
    ClearNamedImages();
    EXPECT_EQ(NamedImageCount(), 0);
}

TEST(Artwork, EveryBuiltStripHasItsCellCount)
{
    const QString identify = QStandardPaths::findExecutable("identify");
    if (identify.isEmpty())
        GTEST_SKIP() << "identify is not installed (Debian package imagemagick)";
    QFile inventory(test::sourceDir() + "/resources/artwork/strips.txt");
    ASSERT_TRUE(inventory.open(QIODevice::ReadOnly | QIODevice::Text));
    int strips = 0;
    while (!inventory.atEnd()) {
        const QString line = QString::fromUtf8(inventory.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        const int size = fields[1].toInt();
        // The first field names the file and the second gives the cell size. From the fourth field
        // on there is one field per cell, so a line of 12 fields with size 16 stands for 9 cells
        // and a picture of 144 x 16.
        const qsizetype cells = fields.size() - 3;
        QProcess process;
        process.start(identify,
            {"-format", "%w %h", QStringLiteral(ALBUMEN_STRIPS_DIR "/") + fields[0] + ".png"});
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(QString::fromLatin1(process.readAllStandardOutput()).trimmed(),
            QStringLiteral("%1 %2").arg(cells * size).arg(size))
            << fields[0].toStdString();
        ++strips;
    }
    // The fixed total catches lines lost from the inventory, which the loop alone would not
    // notice.
    EXPECT_EQ(strips, 44);
}

TEST(Artwork, TheAreasHaveTheirCellCounts)
{
    struct Area {
        const char* name;
        int cell, active, disabled;
    };
    // The two counts of an area may differ in either direction, and 0 stands for an area that adds
    // nothing to the disabled list.
    const Area areas[] = {{"TOOLBAR", 24, 19, 19}, {"BROWSER", 24, 5, 5},
        {"TEMPLATEMANAGERGROUPS", 24, 3, 0}, {"STANDARD", 16, 10, 10}, {"EXTRA", 16, 12, 3},
        {"NAVI", 16, 9, 9}, {"IMAGEEDIT", 16, 4, 3}, {"EXPLORER", 16, 10, 10}, {"IMAGES", 16, 4, 4},
        {"AUTOFILL", 16, 1, 1}, {"CHECK", 16, 3, 0}, {"FORMATTEMPLATE", 16, 14, 14},
        {"TEXTEDIT", 16, 10, 10}, {"MIRRORROTATE", 16, 5, 5}, {"OPTIMIZE", 16, 8, 8},
        {"WORKSPACE", 16, 3, 2}, {"TEMPLATEMANAGER", 16, 5, 5}, {"LIBRARY", 16, 6, 6},
        {"IMAGESEARCH", 16, 2, 3}, {"STATUS", 16, 7, 0}};
    for (const Area& area : areas) {
        // Fresh lists for each area, because loading appends and the counts would otherwise add
        // up.
        TImageList active(area.cell, area.cell);
        TImageList disabled(area.cell, area.cell);
        LoadImageLists(&active, &disabled, QStringLiteral("ZT_IL_") + area.name);
        EXPECT_EQ(active.Count(), area.active) << area.name;
        EXPECT_EQ(disabled.Count(), area.disabled) << area.name;
    }
}

} // namespace
} // namespace albumen
