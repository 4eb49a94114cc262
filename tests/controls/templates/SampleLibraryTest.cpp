// The sample edition's template library as the library panel loads it: every group,
// captions in English and German, the pattern library, and a box that shows them all; and
// every template, mask and frame named in each language the edition offers.

#include "controls/templates/TemplateBox.h"

#include "foundation/files/ZTVirtualPath.h"
#include "platform/ini/IniFile.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <QFileInfo>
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

// The languages the sample edition offers, in the order of its list.
QStringList editionLanguages()
{
    ini::IniFile configuration;
    configuration.load(sourceDir() + QStringLiteral("/data/edition/data/license.ini"));
    return configuration.text(QStringLiteral("settings"), QStringLiteral("languages"))
        .split(u';', Qt::SkipEmptyParts);
}

QStringList captionsOf(const ini::IniFile& description)
{
    return QString::fromUtf8(
        description.utf8Value(QStringLiteral("common"), QStringLiteral("captions")))
        .split(u';');
}

// Every description of the sample with a name, so that a file added later without its
// names in every language fails here.
TEST(SampleEditionNames, EveryNamedDescriptionNamesItselfInEveryLanguage)
{
    const QStringList languages = editionLanguages();
    ASSERT_EQ(languages, (QStringList{"English", "German", "Hebrew"}));
    int named = 0;
    QDirIterator files(sourceDir() + QStringLiteral("/data/edition"), {QStringLiteral("*.data")},
        QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        ini::IniFile description;
        ASSERT_EQ(description.load(file), ini::IniLoadResult::Loaded) << file.toStdString();
        const QString name = description.text(QStringLiteral("common"), QStringLiteral("name"));
        if (name.isEmpty())
            continue;
        ++named;
        SCOPED_TRACE(file.toStdString());
        const QStringList captions = captionsOf(description);
        ASSERT_EQ(captions.size(), languages.size());
        EXPECT_EQ(captions.first(), name); // older readers show the English name
        for (int language = 0; language < languages.size(); ++language) {
            EXPECT_FALSE(captions[language].trimmed().isEmpty())
                << languages[language].toStdString();
            EXPECT_EQ(TemplateCaption(description, language), captions[language]);
        }
    }
    // covers, backgrounds and layouts of every format, styles, masks and frames
    EXPECT_GE(named, 150);
}

// Each box of templates with pictures (the library panel's groups, the image editor's masks
// and frames), loaded as the program loads it, in German and Hebrew.
TEST(SampleEditionNames, BoxesShowTheNamesOfTheInterfaceLanguage)
{
    QStringList folders;
    int pictures = 0;
    QDirIterator thumbs(sourceDir() + QStringLiteral("/data/edition/lib"),
        {QStringLiteral("*.thumb")}, QDir::Files, QDirIterator::Subdirectories);
    while (thumbs.hasNext()) {
        const QString folder = QFileInfo(thumbs.next()).absolutePath();
        ++pictures;
        if (!folders.contains(folder))
            folders << folder;
    }
    ASSERT_GE(folders.size(), 20);
    int shown = 0, germanOwn = 0;
    for (const QString& folder : std::as_const(folders)) {
        SCOPED_TRACE(folder.toStdString());
        ClearVirtualPaths();
        RegisterVirtualPath(QStringLiteral("group"), folder);
        for (const int language : {1, 2}) {
            TTemplateBox box;
            box.Catalogue().LanguageIndex = language;
            box.Catalogue().LoadFromFolder(
                QStringLiteral("{group}"), QFileInfo(folder).fileName(), QString());
            box.ShowCategory(-1, true, {});
            ASSERT_GT(box.ThumbCount(), 0);
            for (int i = 0; i < box.ThumbCount(); ++i) {
                const TZTTemplate& entry = *box.Thumb(i)->Template();
                ini::IniFile description;
                description.load(folder + u'/' + entry.Name + QStringLiteral(".data"));
                const QString english
                    = description.text(QStringLiteral("common"), QStringLiteral("name"));
                const QString expected = captionsOf(description).value(language);
                EXPECT_EQ(entry.Caption, expected) << entry.Name.toStdString() << language;
                // Hebrew shares no name with English; German a few ("Standard", "Sand")
                if (language == 2)
                    EXPECT_NE(entry.Caption, english) << entry.Name.toStdString();
                else if (entry.Caption != english)
                    ++germanOwn;
                ++shown;
            }
        }
    }
    ClearVirtualPaths();
    EXPECT_EQ(shown, 2 * pictures); // every template of the sample shown in each language
    EXPECT_GE(germanOwn, 120) << germanOwn;
}

} // namespace
