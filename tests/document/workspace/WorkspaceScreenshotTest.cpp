// The sample style's overlays in the workspace (view modes 0 and 1) and the page strip with
// a selected and a warned thumb. Pictures are written to $ALBUMEN_SCREENSHOT_DIR when set.

#include "document/workspace/FBGuiLayers.h"
#include "document/workspace/FBPageStrip.h"

#include "../BookFixture.h"

#include <QDir>
#include <QPixmap>

namespace albumen::test {
namespace {

class WorkspaceScreenshot : public BookFixture {
protected:
    void save(const QImage& image, const char* name)
    {
        const QString dir = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            image.save(QDir(dir).filePath(QString::fromLatin1(name)));
    }
    Bitmap32 paint()
    {
        Bitmap32 buffer(view.Width(), view.Height());
        view.Paint(buffer, QRegion(buffer.boundsRect()));
        return buffer;
    }
};

TEST_F(WorkspaceScreenshot, SampleOverlaysInViewModesZeroAndOne)
{
    openBook(0, QStringLiteral("classic"));
    ASSERT_EQ(edit->GuiLayers().Count(), 3) << "the classic style's guide, barcode and fold";
    edit->Navigate(2, false);
    const QRect page = view.BitmapRectRounded();
    // the guide frame 6 mm inside the double page, orange over white
    const int gx = page.left() + int(std::lround(6 * 72 / 25.4 * view.ScaleX()));
    const int gy = page.top() + page.height() / 2;
    for (std::uint8_t mode : {0, 1}) {
        edit->SetViewMode(mode);
        const Bitmap32 shot = paint();
        save(shot.image(), mode == 0 ? "workspace_mode0.png" : "workspace_mode1.png");
        bool orange = false;
        for (int dx = -1; dx <= 1; ++dx) {
            const Color32 c = shot.pixel(gx + dx, gy);
            orange |= ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 220 && (c & 0xFF) < 200;
        }
        EXPECT_TRUE(orange) << "mode " << int(mode);
        // the fold shadow darkens the middle in the editor's mode only
        const int middle = page.left() + page.width() / 2;
        const int fold = int(shot.pixel(middle + 5, gy) & 0xFF);
        const int beside = int(shot.pixel(middle + page.width() / 4, gy) & 0xFF);
        EXPECT_EQ(fold < beside - 10, mode == 1) << "mode " << int(mode);
    }
}

TEST_F(WorkspaceScreenshot, StripWithASelectedAndAWarnedThumb)
{
    openBook(0, QStringLiteral("classic"));
    TFBObjectIni* photo = addImage(*edit->DoublePages[3]->LeftPage, "50;60;40;30;0");
    photo->SetWarnings(TFBWarningStates{wlLowRes});
    TFBDoublePagePreview strip(nullptr, edit.get());
    strip.resize(700, 120);
    for (const auto& d : edit->DoublePages)
        strip.AddThumb(d.get());
    strip.SelectIndex(2);
    strip.show();
    const QImage shot = strip.grab().toImage();
    save(shot, "page_strip.png");
    ASSERT_FALSE(shot.isNull());
    // three highlight frames on the selected thumb, the badge on the warned one
    const QPoint selected = strip.Thumb(2)->mapTo(&strip, QPoint(1, 40));
    EXPECT_EQ(QColor(shot.pixel(selected)), strip.palette().color(QPalette::Highlight));
    EXPECT_TRUE(strip.Thumb(3)->ShowsWarning());
    EXPECT_FALSE(strip.Thumb(2)->ShowsWarning());
}

} // namespace
} // namespace albumen::test
