/*
 * Drives the library picker with containers and loose template files that each test writes into a
 * temporary directory. Small builders make chunks and thumbnails, an external packer turns them
 * into containers, and the picker then reads them back. Sources, options and mode are set on the
 * picker before Fill, which rebuilds the item list and the grid measurements, so one picker can be
 * filled several times within a test. The later tests damage containers byte by byte and operate
 * the popup with real key events.
 */
#include "shell/panels/ZTLibBrowser.h"

#include "foundation/files/ChunkMgr.h"
#include "foundation/files/ZTLibReader.h"
#include "platform/bitmap/Bitmap32.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include "CpuTime.h"

namespace albumen::test {
namespace {

// Builds a chunk as four id bytes, the payload size in four little-endian bytes, then the payload.
// Twelve bytes of data give a chunk of 20 bytes whose size field is 0C 00 00 00. The id must have
// at least four characters, as exactly four are copied.
QByteArray chunk(const char* id, const QByteArray& payload)
{
    QByteArray bytes(id, 4);
    // Makes room for the size, which the next line writes in place.
    bytes.append(4, '\0');
    qToLittleEndian(qint32(payload.size()), bytes.data() + 4);
    return bytes + payload;
}

// An image blob of a size, as containers store thumbnails.
QByteArray thumbBlob(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    Bitmap32 bitmap(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into the byte array, so that array holds the finished blob once
    // the image is written.
    buffer.open(QIODevice::WriteOnly);
    TChunkMgr(buffer).WriteImage(&bitmap, false, 90, ImageKindPng);
    return bytes;
}

class LibBrowser : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // A failed assertion here returns from the helper only; the failure is recorded, but the
    // calling test goes on.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A container written by the library packer: one entry per payload.
    void pack(const QString& library, const QList<QPair<QString, QByteArray>>& entries)
    {
        // The packer expects the library path first, then for each entry its type, its name and
        // the file holding the payload.
        QStringList args{path(library)};
        for (int i = 0; i < entries.size(); ++i) {
            const QString payload = path(QStringLiteral("payload%1").arg(i));
            // The payloads must be on disk before the packer starts. Their numbered names are used
            // again by the next call, which is fine because each call waits for its packer to end.
            writeFile(QStringLiteral("payload%1").arg(i), entries[i].second);
            args << QStringLiteral("STY :%1=%2").arg(entries[i].first, payload);
        }
        QProcess packer;
        packer.start(QStringLiteral(ALBUMEN_LIBPACK), args);
        // False also when the program could not be started, so a missing packer fails here.
        ASSERT_TRUE(packer.waitForFinished(10000));
        ASSERT_EQ(packer.exitCode(), 0) << packer.readAllStandardError().toStdString();
    }

    // Declared before the picker and so destroyed after it: whatever file the picker still holds
    // open is released before the directory is removed.
    QTemporaryDir dir;
    TZTLibBrowser picker;
};

TEST_F(LibBrowser, ColumnsRowsScrollBarAndCellSizeFollowTheItems)
{
    // Ten equal pictures of 40 by 20, so the cell size is the same whichever of them are shown.
    QList<QPair<QString, QByteArray>> entries;
    for (int i = 0; i < 10; ++i)
        entries.append(
            {QStringLiteral("s%1").arg(i), chunk("THUM", thumbBlob(40, 20, 0xFF336699))});
    pack(QStringLiteral("ten.sty"), entries);
    pack(QStringLiteral("one.sty"), entries.mid(0, 1));
    struct Case {
        const char* library;
        int options, columns, rows;
        int wantColumns, wantRows;
        bool scrollBar;
        QSize cell;
    };
    // The grid shrinks to what is needed: one item asked for as 2 by 4 gives 1 by 1. Ten items
    // exceed the 8 cells of 2 by 4 and bring the scroll bar, but just fit 5 by 2. With the "none"
    // item there are 11, which fit the 12 cells of 3 by 4. Each cell is the picture plus 4 pixels
    // each way.
    for (const Case& c : {Case{"one.sty", 0, 2, 4, 1, 1, false, {44, 24}},
             Case{"ten.sty", 0, 2, 4, 2, 4, true, {44, 24}},
             Case{"ten.sty", 0, 5, 2, 5, 2, false, {44, 24}},
             Case{"ten.sty", lboNoneItem, 3, 4, 3, 4, false, {44, 24}}}) {
        SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.columns));
        picker.Items = QStringList{path(QLatin1String(c.library))};
        picker.LibraryMode = true;
        picker.Options = c.options;
        picker.Fill(c.columns, c.rows);
        EXPECT_EQ(picker.Columns(), c.wantColumns);
        EXPECT_EQ(picker.VisibleRows(), c.wantRows);
        EXPECT_EQ(picker.ScrollBarEnabled(), c.scrollBar);
        EXPECT_EQ(picker.CellSize(), c.cell);
        // The bar's width depends on the widget style, so it is asked for and not written as a
        // number.
        const int bar = c.scrollBar
            ? picker.ELV->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, picker.ELV)
            : 0;
        // For two columns of 44 and four rows of 24 this is 89 pixels plus the bar by 96.
        EXPECT_EQ(picker.ListClientSize(),
            QSize(bar + c.cell.width() * c.wantColumns + 1, c.cell.height() * c.wantRows));
    }
    // The "none" item takes the size of the picture after it and comes first.
    EXPECT_EQ(picker.ItemList().front()->Kind, 1);
    EXPECT_EQ(picker.ItemList().front()->Bitmap.size(), QSize(40, 20));
    // An item from a container is addressed by the file path, a bar and the entry name.
    EXPECT_EQ(picker.ItemList()[1]->Text, path(QStringLiteral("ten.sty")) + QStringLiteral("|s0"));
    EXPECT_EQ(picker.ItemList()[1]->EntryName, QStringLiteral("s0"));
}

TEST_F(LibBrowser, TheNoneItemAloneIsASixtyFourPixelCrossAndGivesAnEmptyText)
{
    picker.Options = lboNoneItem;
    // No sources are set, so there is no picture whose size the "none" item could take.
    picker.Fill(2, 4);
    ASSERT_EQ(picker.ItemList().size(), 1u);
    const TZTLibBrowserItem& none = *picker.ItemList().front();
    EXPECT_TRUE(none.Text.isEmpty());
    ASSERT_EQ(none.Bitmap.size(), QSize(64, 64));
    EXPECT_EQ(none.Bitmap.pixel(0, 0), qRgb(0x21, 0x5A, 0xAD)) << "the frame";
    EXPECT_EQ(none.Bitmap.pixel(3, 3), qRgb(0, 0, 0)) << "the cross";
    EXPECT_EQ(none.Bitmap.pixel(10, 3), qRgb(255, 255, 255));
    EXPECT_EQ(picker.Columns(), 1);
    picker.Choose(0);
    EXPECT_TRUE(picker.Chosen);
    // An empty text means that "none" was chosen; a cancelled popup is told apart from it by
    // having no chosen item at all.
    EXPECT_TRUE(picker.ChosenItem->Text.isEmpty());
}

TEST_F(LibBrowser, OnlyTheFirstTwoChunksAreSearchedForTheThumbnail)
{
    const QByteArray thumb = chunk("THUM", thumbBlob(30, 30, 0xFFFF0000));
    const QByteArray other = chunk("DATA", QByteArray(12, 'x'));
    // The thumbnail is the second chunk in the first entry, the third chunk in the next and the
    // first chunk in the last.
    pack(QStringLiteral("chunks.sty"),
        {{QStringLiteral("second"), other + thumb},
            {QStringLiteral("third"), other + other + thumb}, {QStringLiteral("mirrored"), thumb}});
    picker.Items = QStringList{path(QStringLiteral("chunks.sty"))};
    picker.LibraryMode = true;
    picker.Fill(1, 4);
    ASSERT_EQ(picker.ItemList().size(), 3u);
    EXPECT_EQ(picker.ItemList()[0]->Bitmap.size(), QSize(30, 30));
    // The entry is still listed, only without a picture.
    EXPECT_TRUE(picker.ItemList()[1]->Bitmap.isNull()) << "a third chunk is not looked at";
    // The limit takes effect with the next Fill, which reads the container again.
    picker.ThumbChunks = 3;
    picker.Fill(1, 4);
    EXPECT_FALSE(picker.ItemList()[1]->Bitmap.isNull());

    // Option 4 mirrors container thumbnails left to right.
    QImage half(30, 30, QImage::Format_ARGB32);
    // Blue all over, with a yellow strip in columns 0 to 9. Mirrored, the strip covers columns 20
    // to 29, so the last column must be yellow and the first blue.
    half.fill(0xFF0000FF);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 10; ++x)
            half.setPixel(x, y, 0xFFFFFF00);
    Bitmap32 bitmap(half);
    QByteArray blob;
    QBuffer buffer(&blob);
    buffer.open(QIODevice::WriteOnly);
    // PNG loses nothing, so the colours can be compared exactly after reading.
    TChunkMgr(buffer).WriteImage(&bitmap, false, 90, ImageKindPng);
    pack(QStringLiteral("mirror.sty"), {{QStringLiteral("m"), chunk("THUM", blob)}});
    picker.Items = QStringList{path(QStringLiteral("mirror.sty"))};
    picker.Options = lboMirrorThumbs;
    picker.Fill(1, 4);
    ASSERT_EQ(picker.ItemList().size(), 1u);
    EXPECT_EQ(picker.ItemList()[0]->Bitmap.pixel(29, 0), 0xFFFFFF00u);
    EXPECT_EQ(picker.ItemList()[0]->Bitmap.pixel(0, 0), 0xFF0000FFu);
}

TEST_F(LibBrowser, SourcesByMaskByEntryAndTemplateFiles)
{
    QDir().mkpath(path(QStringLiteral("effects")));
    QImage thumb(64, 48, QImage::Format_RGB32);
    thumb.fill(Qt::green);
    // The hidden template gets both of its files, so that nothing but the leading dot can be the
    // reason for leaving it out.
    for (const char* name : {"Round", "square", ".hidden"}) {
        writeFile(QStringLiteral("effects/%1.data").arg(QLatin1String(name)), "[common]\r\n");
        // The format is named because Qt cannot derive it from the extension "thumb".
        thumb.save(path(QStringLiteral("effects/%1.thumb").arg(QLatin1String(name))), "JPG");
    }
    writeFile(QStringLiteral("effects/nothumb.data"), "[common]\r\n");
    pack(QStringLiteral("lib.sty"),
        {{QStringLiteral("alpha"), chunk("THUM", thumbBlob(8, 8, 0xFF00FF00))},
            {QStringLiteral("beta"), chunk("THUM", thumbBlob(9, 9, 0xFF00FF00))}});
    // Three kinds of source in one list: a mask in other case than the files, a single entry of a
    // container, and one template file by name.
    picker.Items = QStringList{path(QStringLiteral("effects/*.DATA")),
        path(QStringLiteral("lib.sty")) + QStringLiteral("|BETA"),
        path(QStringLiteral("effects/nothumb.data"))};
    picker.Fill(2, 4);
    QStringList texts;
    for (const auto& item : picker.ItemList())
        texts << QDir(dir.path()).relativeFilePath(item->Text);
    // dot-files are skipped, the mask ignores case, a template without its ".thumb" is no
    // item, and the entry search stops at the entry of that name
    EXPECT_EQ(texts, QStringList({"effects/Round.data", "effects/square.data", "lib.sty|beta"}));
    EXPECT_EQ(picker.ItemList()[0]->Bitmap.size(), QSize(64, 48));
    EXPECT_EQ(picker.ItemList()[2]->Bitmap.size(), QSize(9, 9));

    // ReadItem leaves the reader at the entry; an empty name finds nothing.
    EXPECT_TRUE(picker.ReadItem(picker.ItemList()[2]->Text, "STY ", "THUM"));
    ASSERT_TRUE(picker.Reader);
    EXPECT_TRUE(TChunkMgr::SameId(picker.Reader->ChunkMgr().Header.Id, "THUM"));
    // A failed search also lets go of the reader that the successful one left open.
    EXPECT_FALSE(picker.ReadItem(path(QStringLiteral("lib.sty")) + u'|', "STY "));
    EXPECT_FALSE(picker.Reader);
}

TEST_F(LibBrowser, DamagedContainersEndTheReadingAndKeepWhatWasRead)
{
    // Names of equal length and equal pictures make the three entries equally long, so the place
    // of each can be worked out from the size of the first.
    QList<QPair<QString, QByteArray>> entries;
    for (int i = 0; i < 3; ++i)
        entries.append(
            {QStringLiteral("e%1").arg(i), chunk("THUM", thumbBlob(20, 20, 0xFF123456))});
    pack(QStringLiteral("whole.sty"), entries);
    const QByteArray whole = [&] {
        QFile file(path(QStringLiteral("whole.sty")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // cut inside the last entry, as a broken download leaves it
    QProcess head;
    head.setStandardOutputFile(path(QStringLiteral("cut.sty")));
    // Copies all but the last 30 bytes, which leaves the third entry incomplete.
    head.start(QStringLiteral("head"),
        {QStringLiteral("-c"), QString::number(whole.size() - 30),
            path(QStringLiteral("whole.sty"))});
    ASSERT_TRUE(head.waitForFinished(5000));
    // the second entry claims far more bytes than the file holds, the third a negative size
    const qint32 entrySize = qFromLittleEndian<qint32>(whole.constData() + 22 + 4);
    QByteArray oversized = whole;
    qToLittleEndian(qint32(0x7FFFFFF0), oversized.data() + 22 + 26 + entrySize + 4);
    writeFile(QStringLiteral("oversized.sty"), oversized);
    QByteArray negative = whole;
    qToLittleEndian(qint32(-8), negative.data() + 22 + 2 * (26 + entrySize) + 4);
    writeFile(QStringLiteral("negative.sty"), negative);
    // a thumbnail chunk longer than its entry
    QByteArray chunkTooLong = whole;
    // The first entry's payload starts at 48 with the chunk id, so the chunk's own size is at 52.
    // Only this field is changed; the entry sizes stay right.
    qToLittleEndian(qint32(entrySize + 100), chunkTooLong.data() + 22 + 26 + 4);
    writeFile(QStringLiteral("chunk.sty"), chunkTooLong);

    struct Case {
        const char* file;
        int items;
        int pictures;
    };
    // A bad entry size ends the list before that entry: one item is left when the second is
    // damaged, two when the third is. A bad chunk size costs only that entry's picture, so all
    // three items remain and two have pictures.
    for (const Case& c : {Case{"cut.sty", 2, 2}, Case{"oversized.sty", 1, 1},
             Case{"negative.sty", 2, 2}, Case{"chunk.sty", 3, 2}}) {
        SCOPED_TRACE(c.file);
        const CpuStopwatch cpu;
        picker.Items = QStringList{path(QLatin1String(c.file))};
        picker.LibraryMode = true;
        picker.Fill(1, 4);
        // Processor time is limited as well, so that a reader toiling through a claimed size would
        // show up.
        EXPECT_LT(cpu.elapsed(), 2000 * kCpuSlowness);
        EXPECT_EQ(int(picker.ItemList().size()), c.items);
        int pictures = 0;
        for (const auto& item : picker.ItemList())
            pictures += item->Bitmap.isNull() ? 0 : 1;
        EXPECT_EQ(pictures, c.pictures);
    }
}

TEST_F(LibBrowser, APickerNearTheRightEdgeEndsSixteenPixelsBeforeIt)
{
    picker.Options = lboNoneItem;
    QWidget anchor;
    anchor.setGeometry(0, 0, 10, 10);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const QPoint inside = area.topLeft() + QPoint(20, 20);
    // There is room at this point, so it comes back unchanged.
    EXPECT_EQ(picker.PreparePopup(nullptr, inside, 2, 4), inside);
    // Only 30 pixels remain to the right, too few for the picker.
    const QPoint nearEdge(area.x() + area.width() - 30, area.y() + 20);
    const QPoint at = picker.PreparePopup(nullptr, nearEdge, 2, 4);
    // On an area 800 wide starting at 0, a picker 90 wide would be moved from 770 to 694, so that
    // it ends at 784. Only the horizontal position gives way.
    EXPECT_EQ(at.x() + picker.width(), area.x() + area.width() - 16);
    EXPECT_EQ(at.y(), nearEdge.y());
}

TEST_F(LibBrowser, EnterPicksTheFocusedItemAndEscapeCancels)
{
    pack(QStringLiteral("two.sty"),
        {{QStringLiteral("first"), chunk("THUM", thumbBlob(16, 16, 0xFF00FF00))},
            {QStringLiteral("second"), chunk("THUM", thumbBlob(16, 16, 0xFF00FF00))}});
    QWidget owner;
    owner.resize(200, 200);
    owner.show();
    auto* button = new QPushButton(&owner);
    picker.Items = QStringList{path(QStringLiteral("two.sty"))};
    picker.LibraryMode = true;
    // Popup does not return until a choice is made or cancelled, so the key press is queued
    // beforehand; the delay gives the list time to appear.
    QTimer::singleShot(50, [this] {
        // Rows count from zero, so this is the entry named "second", and not the first one that a
        // fresh list might have current.
        picker.ELV->setCurrentRow(1);
        QTest::keyClick(picker.ELV, Qt::Key_Return);
    });
    EXPECT_TRUE(picker.Popup(button, QPoint(0, button->height()), 1, 4));
    ASSERT_NE(picker.ChosenItem, nullptr);
    EXPECT_EQ(picker.ChosenItem->EntryName, QStringLiteral("second"));

    QTimer::singleShot(50, [this] { QTest::keyClick(picker.ELV, Qt::Key_Escape); });
    EXPECT_FALSE(picker.Popup(button, QPoint(0, button->height()), 1, 4));
    // Cancelling must also clear the choice of the popup before, or the caller would still see
    // "second".
    EXPECT_EQ(picker.ChosenItem, nullptr);
}

} // namespace
} // namespace albumen::test
