// The magnifier and the clipboard on a real X server: xvfb-run starts one for the child
// program, which drives itself with xdotool and prints what happened.

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace albumen::test {
namespace {

ChildRun runUnderXvfb(const QStringList& arguments)
{
    return RunUnderXvfb(
        QStringLiteral(IMAGEEDIT_CHILD), arguments, QStringLiteral("1280x1024x24"), 40000);
}

#define REQUIRE_X_TOOLS(extra)                                                                     \
    for (const char* tool : {"xvfb-run", "xdotool", extra})                                        \
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())                         \
    GTEST_SKIP() << tool << " is not installed (Debian packages xvfb, xdotool, xclip)"

// A known pattern under the pointer shows enlarged by the factor, also in a corner where
// the sampled square is held inside the screen and the arrow moves off the centre.
TEST(MagnifierUnderX, ThePatternUnderThePointerShowsEnlarged)
{
    REQUIRE_X_TOOLS("xdotool");
    struct Case {
        int factor, x, y;
        const char* square;
        const char* point;
    };
    for (const Case& c : {Case{2, 640, 500, "square:592,452,96,96", "point:96,96"},
             Case{3, 300, 200, "square:268,168,64,64", "point:96,96"},
             Case{4, 1, 1, "square:0,0,48,48", "point:4,4"}}) {
        SCOPED_TRACE(c.factor);
        const ChildRun run = runUnderXvfb({QStringLiteral("magnifier"), QString::number(c.factor),
            QString::number(c.x), QString::number(c.y)});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_TRUE(run.output.contains(QLatin1String(c.square))) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QLatin1String(c.point))) << run.output.toStdString();
        const QString probes = run.output.section(QStringLiteral("probes:"), 1).section(u' ', 0, 0);
        const QString good = run.output.section(QStringLiteral("good:"), 1).section(u' ', 0, 0);
        EXPECT_GT(probes.toInt(), 40);
        EXPECT_EQ(good, probes) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QLatin1String("tip:black"))) << run.output.toStdString();
    }
}

TEST(ImageEditUnderX, CopyIsReadBackByXclip)
{
    REQUIRE_X_TOOLS("xclip");
    const ChildRun run = runUnderXvfb({QStringLiteral("copy")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String("copied:160x100 colour:same")))
        << run.output.toStdString() << run.errors.toStdString();
}

} // namespace
} // namespace albumen::test

namespace albumen::test {
namespace {

// One real run: the editor on a sample photo, the crop frame dragged with the mouse, the
// magnifier switched on; the screenshot stays in the build folder for a look
// (build/tests/editors/shots/ImageEditUnderX.FrameDraggedWithTheMouseAndMagnifierOn/).
TEST(ImageEditUnderX, FrameDraggedWithTheMouseAndMagnifierOn)
{
    REQUIRE_X_TOOLS("xdotool");
    const QString photo = QStringLiteral(SAMPLE_PHOTO);
    const QString shot
        = OwnTestFolder(QStringLiteral("shots")) + QStringLiteral("/imageeditor-xvfb.png");
    const ChildRun run = runUnderXvfb({QStringLiteral("editor"), photo, shot});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // the frame, a quarter of the picture at the top left, moved right and down
    const QString crop = run.output.section(QStringLiteral("crop:"), 1).section(u' ', 0, 0);
    const QStringList edges = crop.split(u',');
    ASSERT_EQ(edges.size(), 4) << run.output.toStdString();
    EXPECT_GT(edges[0].toInt(), 0);
    EXPECT_GT(edges[1].toInt(), 0);
    EXPECT_TRUE(run.output.contains(QLatin1String("magnifier:1"))) << run.output.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

} // namespace
} // namespace albumen::test
