// The sample edition's template library as the library panel loads it: every group,
// captions in English and German, the pattern library, and a box that shows them all.

#include "controls/templates/TemplateBox.h"

#include "foundation/files/ZTVirtualPath.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace albumen;
using namespace albumen::test;

namespace {

class SampleLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(user.isValid());
        const QString lib = sourceDir() + QStringLiteral("/data/edition/lib/00/1");
        ClearVirtualPaths();
        for (const char* group : {"cover", "background", "layout"}) {
            RegisterVirtualPath(QString::fromLatin1(group), lib + u'/' + QLatin1String(group));
            RegisterVirtualPath(u'_' + QLatin1String(group), user.path());
        }
        RegisterVirtualPath(QStringLiteral("style"), lib + QStringLiteral("/style/classic.data"));
    }
    void TearDown() override { ClearVirtualPaths(); }

    QTemporaryDir user;
};

TEST_F(SampleLibraryTest, EveryGroupLoadsWithCaptionsAndThumbnails)
{
    struct Group {
        const char* word;
        QStringList english, german;
        int templates;
    };
    const Group groups[] = {
        {"cover", {"Classic", "Natural"}, {"Klassisch", "Natur"}, 6},
        {"background", {"Colours", "Patterns", "Plain"}, {"Farben", "Muster", "Einfarbig"}, 9},
        {"layout", {"Photos", "Photos and text"}, {"Fotos", "Fotos und Text"}, 7},
    };
    for (const Group& group : groups) {
        SCOPED_TRACE(group.word);
        const QString word = QString::fromLatin1(group.word);
        for (int language : {0, 1}) {
            TTemplateBox box;
            box.Catalogue().LanguageIndex = language;
            box.Catalogue().LoadTemplates(
                u'{' + word + u'}', QStringLiteral("{style}"), {}, word, word);
            box.Catalogue().AddFromFolder(QStringLiteral("{_") + word + u'}', word, {}, true);
            QStringList captions;
            for (const TCategoryListEntry& entry : box.Catalogue().GetCategoryList())
                captions << entry.Caption;
            EXPECT_EQ(captions, language == 0 ? group.english : group.german);
            box.ShowCategory(-1, true, {});
            // Every template of the sample has a thumbnail the box can show.
            EXPECT_EQ(box.ThumbCount(), group.templates);
        }
    }
}

TEST_F(SampleLibraryTest, TheLayoutBoxAsAPersonSeesIt)
{
    TTemplateBox box;
    box.SetCols(3);
    box.SetColor(Qt::white);
    box.resize(3 * 84 + 24, 260);
    box.show();
    box.Catalogue().LoadTemplates(QStringLiteral("{layout}"), QStringLiteral("{style}"), {},
        QStringLiteral("layout"), QStringLiteral("layout"));
    box.ShowCategory(-1, false, {});
    ASSERT_EQ(box.ThumbCount(), 7);
    box.Thumb(1)->Select(Qt::NoModifier);
    const QImage shot = box.grab().toImage();
    const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        shot.save(shots + QStringLiteral("/template-box-sample.png"));
    // The second cell's picture is the thumbnail's light-blue photo slot.
    const QRect cell = box.ThumbRect(box.Thumb(1)).translated(box.viewport()->pos());
    const QColor slot = shot.pixelColor(cell.center().x(), cell.top() + 4 + 20);
    EXPECT_GT(slot.blue(), slot.red());
}

} // namespace
