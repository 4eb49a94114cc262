// The "used in the book" tick of the photo browser: the compiled-in "ZT_TICK" picture is
// found by name and a used photo's cell gets it drawn, an unused one does not.

#include "controls/NamedImages.h"
#include "foundation/files/ZTVirtualPath.h"
#include "shell/panels/FmImageView.h"
#include "shell/photos/ThumbListView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "StateWait.h"

namespace albumen::test {
namespace {

bool opaque(const QImage& picture, int x, int y)
{
    return qAlpha(picture.pixel(x, y)) > 128;
}

// The tick's green: clearly greener than the grey, white or blue of a cell.
int greenPixels(const QImage& canvas)
{
    int count = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x)
            count += qGreen(row[x]) > qRed(row[x]) + 40 && qGreen(row[x]) > qBlue(row[x]) + 40;
    }
    return count;
}

TEST(ThumbTick, CompiledInStripIsFoundByNameAndAnInstalledOneWins)
{
    ClearNamedImages();
    const QImage* strip = GetNamedImage(QStringLiteral("zt_tick")); // names ignore case
    ASSERT_NE(strip, nullptr);
    ASSERT_GE(strip->width(), 64);
    ASSERT_EQ(strip->height(), 32);
    // Each cell's tick sits in its bottom-right corner, the rest is see-through.
    const QImage small = strip->copy(0, 0, 32, 32);
    const QImage large = strip->copy(32, 0, 32, 32);
    EXPECT_TRUE(opaque(small, 25, 25));
    EXPECT_FALSE(opaque(small, 12, 12));
    EXPECT_TRUE(opaque(large, 20, 20));
    EXPECT_FALSE(opaque(large, 3, 3));
    EXPECT_EQ(GetNamedImage(QStringLiteral("ZT_TICK")), strip); // registered once
    EXPECT_EQ(NamedImageCount(), 1);
    EXPECT_EQ(GetNamedImage(QStringLiteral("no such picture")), nullptr);
    EXPECT_EQ(GetNamedImage(QString()), nullptr);

    // A picture of the installation under the name replaces the compiled-in one.
    QTemporaryDir dir;
    QImage own(96, 32, QImage::Format_ARGB32);
    own.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("tick.png"));
    ASSERT_TRUE(own.save(file));
    ASSERT_TRUE(AddNamedImage(QStringLiteral("ZT_TICK"), file));
    EXPECT_EQ(GetNamedImage(QStringLiteral("ZT_TICK"))->width(), 96);
    ClearNamedImages();
}

TEST(ThumbTick, UsedPhotoCellGetsTheTickInEverySize)
{
    QTemporaryDir temp, photos;
    RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
    RegisterVirtualPath(
        QStringLiteral("_cache"), temp.filePath(QStringLiteral("cache")), VirtualPathCreateFolder);
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(QColor(40, 80, 200));
    for (const char* name : {"used.jpg", "unused.jpg"})
        ASSERT_TRUE(photo.save(photos.filePath(QString::fromLatin1(name)), "JPG"));
    ClearNamedImages();

    // The browser takes the tick by name when it is set up.
    TfmImageView frame;
    frame.Initialize(QStringLiteral(".jpg.jpeg."), true);
    TThumbListModel& model = *frame.LV->Model();
    frame.SetFolder(photos.path());
    QElapsedTimer timer;
    timer.start();
    while (model.rowCount() < 2 && timer.elapsed() < test::kStateWaitMs) {
        model.WaitForWork();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(model.rowCount(), 2);
    const int used = model.RowOfFile(photos.filePath(QStringLiteral("used.jpg")));
    const int unused = 1 - used;
    model.Item(used).State = QStringLiteral("1");
    model.Item(unused).State.clear();

    TZTEasyThumb& painter = *frame.LV->Painter();
    for (const int size : {0, 1, 2}) { // cell 0 of the strip for the smallest cells
        painter.SetCell(size, false);
        for (const int row : {used, unused}) {
            QStyleOptionViewItem option;
            option.initFrom(frame.LV);
            option.rect = QRect(QPoint(0, 0), painter.Cell());
            QImage canvas(option.rect.size(), QImage::Format_ARGB32);
            canvas.fill(Qt::white);
            {
                QPainter on(&canvas);
                painter.paint(&on, option, model.index(row));
            }
            if (row == used)
                EXPECT_GT(greenPixels(canvas), size == 0 ? 20 : 60) << "size " << size;
            else
                EXPECT_EQ(greenPixels(canvas), 0) << "size " << size;
        }
    }
    ClearNamedImages();
}

} // namespace
} // namespace albumen::test
