/*
 * Exercises the converter that brings saved projects up to date: upgrading an old project folder,
 * applying text replacement rules from the settings, and moving a project to another product
 * format. Each test puts a project.dat into a temporary folder, runs one or two converter calls on
 * it, then reads the result back from disk, so only what was really written counts. Virtual paths,
 * the configuration and the ANSI code page are reached through free functions rather than objects,
 * so the fixture and a scope guard set them up and undo them around each test. The configuration
 * has to be in place before the converter is called.
 */
#include "document/project/ProjectConverter.h"

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/text/CodePage.h"
#include "imaging/photo/ImageProperties.h"
#include "platform/ini/IniFile.h"
#include "platform/richtext/RtfReader.h"

#include "../../foundation/FileTestHelpers.h"
#include "../DocumentFixture.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

namespace albumen::test {
namespace {

QString converterLibrary()
{
    return documentFixtures() + QStringLiteral("/converter/lib");
}

// The ANSI code page of the process for one test.
class ScopedAnsiCodePage {
public:
    // The old page is read in the initialiser list, before the body replaces it; the destructor
    // then restores it even when an ASSERT leaves the test early.
    explicit ScopedAnsiCodePage(int codePage) : m_previous(AnsiCodePage())
    {
        SetAnsiCodePage(codePage);
    }
    ~ScopedAnsiCodePage() { SetAnsiCodePage(m_previous); }

private:
    int m_previous;
};

class ConverterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on paths
        // under an invalid folder.
        ASSERT_TRUE(temp.isValid());
        // Clearing comes before registering, so that folders registered earlier in the same
        // process cannot affect this test.
        ClearVirtualPaths();
        RegisterVirtualPath(QStringLiteral("libroot"), converterLibrary());
        SetProgramFile(temp.filePath(QStringLiteral("edition/albumen")));
        // These settings hold neither replacement rules nor format conversion; tests that need
        // those call configure again with a complete text.
        configure("[settings]\r\ntitle=Converter\r\n");
    }
    void TearDown() override
    {
        ClearVirtualPaths();
        ResetConfiguration();
    }

    // Writes into the folder that holds the program file named in SetUp, so the two paths must
    // stay in step.
    void configure(const QByteArray& text)
    {
        writeEditionConfiguration(temp.filePath(QStringLiteral("edition")), text);
    }

    // Uses EXPECT because ASSERT macros only work in functions returning void. After a failed load
    // the caller goes on with the object as it is, and its own checks fail too.
    ini::IniFile readDat(const QString& file) const
    {
        ini::IniFile ini(AnsiIniCodePage());
        EXPECT_EQ(ini.load(file), ini::IniLoadResult::Loaded);
        return ini;
    }

    // Deleted with its contents when the fixture object is destroyed. GoogleTest makes a new
    // fixture object for each test, so no files pass from one to the next.
    QTemporaryDir temp;
};

// The upgrade changes a project in place, so it runs on a copy and the fixture folder stays usable
// as the reference.
class UpgradeOldProjectTest : public ConverterFixture {
protected:
    void SetUp() override
    {
        // Must run first: the base clears all virtual paths, which would drop "home" if it were
        // registered before.
        ConverterFixture::SetUp();
        folder = temp.filePath(QStringLiteral("home"));
        copyFolder(documentFixtures() + QStringLiteral("/oldproject"), folder);
        RegisterVirtualPath(QStringLiteral("home"), folder);
    }
    QString folder;
};

TEST_F(UpgradeOldProjectTest, TheOldFixtureIsUpgradedKeyByKey)
{
    // The fixture's texts were written on a Cyrillic system.
    ScopedAnsiCodePage cyrillic(1251);
    ASSERT_TRUE(UpgradeOldProject(folder));

    // Previews are gone; pictures carry their ids; the stale "img1.image" was replaced.
    EXPECT_EQ(listFolder(folder),
        (QStringList{"img1.flt", "img1.image", "img2.flt", "img2.image", "project.dat",
            "spine1.text", "txt1.text"}));
    // Compares with the untouched fixture, byte for byte: the picture is taken over as it is, not
    // encoded again.
    EXPECT_EQ(
        readFile(folder + "/img1.image"), readFile(documentFixtures() + "/oldproject/h_img1.jpg"));

    const ini::IniFile dat = readDat(folder + "/project.dat");
    // Sections in their new order, the spine behind the page-0 objects and renamed.
    EXPECT_EQ(dat.sectionNames(),
        (QStringList{"common", "options", "0;bgd;bg0", "0;img;img0", "0;spi;spine1", "3;bgd;bg3",
            "3;txt;txt3", "4;bgd;bg4", "4;img;img1", "4;txt;txt1", "5;bgd;bg5", "5;img;img2",
            "6;bgd;bg6", "6;img;img3"}));

    // Keys are held as a list of pairs, not a map, so a key written twice would still be noticed.
    struct Expected {
        const char* section;
        std::vector<std::pair<QString, QString>> keys;
    };
    // Positions read centre x, centre y, width, height, rotation: a 426 by 303 cover has its
    // centre at 213;151.5. With pages=4 the inner pages are 3 to 6. Pages 4 and 5 share one index
    // sequence: backgrounds 0 and 1, then objects 2 and 3 on page 4 and 4 on page 5.
    const std::vector<Expected> expected{
        {"common", {{"product", "01"}, {"format", "1"}, {"pages", "4"}}},
        {"options", {{"grid", "1"}}},
        // The cover background covers the whole cover of format 01/1.
        {"0;bgd;bg0",
            {{"type", "lib"}, {"data", "{lib}\\background\\sky"},
                {"position", "213.000;151.500;426.000;303.000;0.000"}, {"index", "0"}}},
        // Image and text objects on the cover keep their positions.
        {"0;img;img0",
            {{"data", ""}, {"position", "50;60;70;80;0"}, {"type", "image"}, {"index", "1"}}},
        {"0;spi;spine1",
            {{"type", "none"}, {"data", "{home}\\spine1"},
                {"position", "213.000;151.500;250.000;303.000;0.000"}, {"index", "2"},
                {"color", "#FF808080"}}},
        // Page 3 is a single page: background 0, objects from 1.
        {"3;bgd;bg3", {{"position", "103.000;153.000;206.000;306.000;0.000"}, {"index", "0"}}},
        {"3;txt;txt3",
            {{"type", "rtf"}, {"data", "{home}\\txt3"},
                {"position", "43.000;43.000;20.000;10.000;0.000"}, {"index", "1"}}},
        {"4;bgd;bg4", {{"position", "103.000;153.000;206.000;306.000;0.000"}, {"index", "0"}}},
        {"4;img;img1",
            {{"data", "{home}\\img1"}, {"position", "13.000;23.000;30.000;40.000;0.000"},
                {"type", "image"}, {"index", "2"}, {"source", FromAnsi("C:\\Fotos\\K\xF6ln.jpg")}}},
        {"4;txt;txt1",
            {{"type", "rtf"}, {"data", "{home}\\txt1"},
                {"position", "53.000;53.000;20.000;10.000;5.000"}, {"index", "3"}}},
        // An odd page: background 1, objects go on from the page before; rotation kept.
        {"5;bgd;bg5", {{"position", "103.000;153.000;206.000;306.000;2.000"}, {"index", "1"}}},
        {"5;img;img2",
            {{"data", "{home}\\img2"}, {"position", "13.000;23.000;30.000;40.000;0.000"},
                {"type", "image"}, {"index", "4"}, {"source", "D:\\x.png"}}},
        // Page 6 is pages + 2, the last single page.
        {"6;bgd;bg6", {{"position", "103.000;153.000;206.000;306.000;0.000"}, {"index", "0"}}},
        {"6;img;img3",
            {{"data", ""}, {"position", "4.000;5.000;3.000;4.000;0.000"}, {"type", "image"},
                {"index", "1"}}},
    };
    // Walks only the expected sections; a surplus section would already have failed the
    // sectionNames check above. The trace adds the section name to a failure message.
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.section);
        std::vector<std::pair<QString, QString>> keys = dat.sectionValues(e.section);
        // Takes its argument by value and sorts the copy. Key order within a section therefore
        // does not matter, but a missing, extra or repeated key does.
        auto sorted = [](std::vector<std::pair<QString, QString>> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(keys), sorted(e.keys));
    }

    // Image settings from the old keys: fit, a quarter turn, filter, clip, sizes.
    TFBImageProperties first;
    ASSERT_TRUE(ReadImagePropertiesFile(folder + "/img1.flt", first));
    EXPECT_TRUE(first.FitWhole);
    // Each quarter turn moves the last digit to the front: 3012 turned once more gives 2301, the
    // half turn expected of the second picture.
    EXPECT_EQ(first.Orientation, QStringLiteral("3012"));
    EXPECT_EQ(first.Brightness, 10);
    EXPECT_EQ(first.Contrast, -5);
    // The crop is in coordinates of the unturned 40 by 30 picture; its right edge of 39 would not
    // fit the turned width of 30.
    EXPECT_EQ(first.CropRect, (TRect{1, 2, 39, 29}));
    EXPECT_EQ(QSize(first.SourceWidth, first.SourceHeight), QSize(40, 30));
    // A quarter turn swaps width and height, so 40 by 30 becomes 30 by 40.
    EXPECT_EQ(QSize(first.OrientedWidth, first.OrientedHeight), QSize(30, 40));
    // A PNG picture is measured too; half a turn keeps the size.
    TFBImageProperties second;
    ASSERT_TRUE(ReadImagePropertiesFile(folder + "/img2.flt", second));
    EXPECT_FALSE(second.FitWhole);
    EXPECT_EQ(second.Orientation, QStringLiteral("2301"));
    EXPECT_EQ(QSize(second.OrientedWidth, second.OrientedHeight), QSize(20, 10));

    // Texts are Unicode now, the Cyrillic letters intact.
    EXPECT_EQ(readFile(folder + "/txt1.text"),
        QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"Привет, мир"), 11 * 2));
    // The spine text keeps what follows its own ";" and every Cyrillic letter.
    const QByteArray spine = readFile(folder + "/spine1.text");
    // Has to be fatal, because the decoding below skips two bytes and relies on the byte order
    // mark being there.
    ASSERT_TRUE(spine.startsWith("\xFF\xFE"));
    // Skips the two mark bytes and halves the rest, since the length is counted in 16-bit units:
    // 10 bytes would give 4 units.
    const QString rtf = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(spine.constData() + 2), (spine.size() - 2) / 2);
    QTextDocument document;
    // Latin-1 cannot hold Cyrillic characters, so the letters checked next must be stored in the
    // RTF in another form, such as escapes.
    RtfReader::read(rtf.toLatin1(), document);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Наша книга; 2009"));
    // Looks at the first run of the first paragraph only.
    const QTextCharFormat format = document.begin().begin().fragment().charFormat();
    EXPECT_EQ(format.fontPointSize(), 14);
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(document.begin().blockFormat().alignment().testFlag(Qt::AlignRight));
}

TEST_F(UpgradeOldProjectTest, AFailedStepReportsFalseAndKeepsTheChangesMadeBeforeIt)
{
    QFile::remove(folder + "/project.dat");
    EXPECT_FALSE(UpgradeOldProject(folder));

    // A settings file that cannot be written fails the upgrade on page 4; what was
    // changed before it is in the file.
    const QString other = temp.filePath(QStringLiteral("other"));
    copyFolder(documentFixtures() + QStringLiteral("/oldproject"), other);
    // A folder now occupies the name of the settings file, and its subfolder keeps it from being
    // removed as an empty one.
    QDir().mkpath(other + "/img1.flt/blocker");
    EXPECT_FALSE(UpgradeOldProject(other));
    const ini::IniFile dat = readDat(other + "/project.dat");
    EXPECT_EQ(
        dat.text("0;bgd;bg0", "position"), QStringLiteral("213.000;151.500;426.000;303.000;0.000"));
    EXPECT_EQ(dat.text("4;bgd;bg4", "index"), QStringLiteral("0"));
    // Still the old text, without decimals, so page 5 was not reached. The full upgrade turns it
    // into 103.000;153.000;206.000;306.000;2.000, with width and height 6 larger and the centre
    // moved by 3.
    EXPECT_EQ(dat.text("5;bgd;bg5", "position"), QStringLiteral("100;150;200;300;2"));
}

TEST_F(ConverterFixture, CompatibilityRulesReplaceIgnoringCaseInObjectSectionsOnly)
{
    // A rule reads key;search;replacement, and count=4 covers numbers 0 to 3. Rule 1 has no search
    // text and rule 3 no key; both must change nothing.
    configure("[settings]\r\ntitle=Converter\r\n"
              "[compatibility]\r\ncount=4\r\n"
              "0=data;{LIB}\\Background\\;{lib}\\backgrounds\\\r\n"
              "1=data;;never\r\n"
              "2=source;c:\\old\\;D:\\new\\\r\n"
              "3=;x;y\r\n");
    const QString file = temp.filePath("project.dat");
    writeFile(file,
        "[common]\r\nformat=1\r\ndata={lib}\\background\\x\r\n"
        "[1;bgd;a]\r\ndata={lib}\\background\\sky\r\n"
        "[1;img;b]\r\ndata={home}\\b\r\nsource=C:\\OLD\\b.jpg\r\n"
        "[1;txt;c]\r\ndata={lib}\\BACKGROUND\\c\r\n"
        "[1;clp;d]\r\ndata={lib}\\background\\d\r\n");
    ApplyCompatibilityRules(file);
    const ini::IniFile dat = readDat(file);
    EXPECT_EQ(dat.text("1;bgd;a", "data"), QStringLiteral("{lib}\\backgrounds\\sky"));
    // Only the matched part is replaced, and the rest of the value stays: {lib}\BACKGROUND\c
    // becomes {lib}\backgrounds\c.
    EXPECT_EQ(dat.text("1;txt;c", "data"), QStringLiteral("{lib}\\backgrounds\\c"));
    EXPECT_EQ(dat.text("1;img;b", "source"), QStringLiteral("D:\\new\\b.jpg"));
    EXPECT_EQ(dat.text("1;img;b", "data"), QStringLiteral("{home}\\b"));
    // Other kinds and plain sections are left alone; no key is added anywhere.
    EXPECT_EQ(dat.text("1;clp;d", "data"), QStringLiteral("{lib}\\background\\d"));
    EXPECT_EQ(dat.text("common", "data"), QStringLiteral("{lib}\\background\\x"));
    // Rule 2 names "source", which these sections lack; a rule must not create the key it looks
    // for.
    EXPECT_FALSE(dat.hasKey("1;bgd;a", "source"));
    EXPECT_FALSE(dat.hasKey("1;txt;c", "source"));
}

TEST_F(ConverterFixture, WithoutRulesOrWithoutATargetFormatTheFileStaysAsItIs)
{
    const QString file = temp.filePath("project.dat");
    // The comment line and the undecorated numbers would reveal a file that was merely loaded and
    // saved again.
    const QByteArray original = "[common]\r\nproduct=01\r\nformat=7\r\n"
                                "[0;bgd;a]\r\n; a comment\r\nposition=1;2;3;4;0\r\n";
    writeFile(file, original);
    // Conversion is switched on, but the section name joins product and format: convert_01_1
    // serves format 1, while this file has format 7.
    configure("[settings]\r\nformatconvert=1\r\n[convert_01_1]\r\ndst_id=2\r\n");
    ApplyCompatibilityRules(file);
    ConvertProjectFormat(file);
    EXPECT_EQ(readFile(file), original);
}

TEST_F(ConverterFixture, ConvertProjectFormatMovesBackgroundsAndSpine)
{
    configure("[settings]\r\nformatconvert=1\r\n"
              "[convert_01_1]\r\ndst_id=2\r\n"
              "src_cover_w=426\r\nsrc_cover_h=303\r\nsrc_page_w=216\r\nsrc_page_h=303\r\n"
              "dst_cover_w=500\r\ndst_cover_h=350\r\ndst_page_w=250\r\ndst_page_h=350\r\n"
              "default_background={background}\\plain\r\n");
    const QString file = temp.filePath("project.dat");
    // One section for each case: a cover background, the spine, a library background missing from
    // the new format, a photo background, and an ordinary object.
    writeFile(file,
        "[common]\r\nproduct=01\r\nformat=1\r\npages=24\r\n"
        "[0;bgd;cover]\r\ntype=lib\r\ndata={background}\\sky\r\nposition=213;151.5;426;303;0\r\n"
        "[0;spi;spine]\r\ntype=none\r\nposition=213;151.5;8;303;0\r\n"
        "[1;bgd;gone]\r\ntype=lib\r\ndata={background}\\wood\r\nposition=1;2;3;4;5\r\n"
        "[2;bgd;photo]\r\ntype=image\r\ndata={home}\\photo\r\nposition=1;2;3;4;5\r\n"
        "[2;img;keep]\r\nposition=1;2;3;4;5\r\n");
    ConvertProjectFormat(file);
    const ini::IniFile dat = readDat(file);
    EXPECT_EQ(dat.text("common", "format"), QStringLiteral("2"));
    // The conversion also points these virtual paths at the new format's folders, so {background}
    // means a different folder afterwards. They stay registered until TearDown.
    EXPECT_EQ(VirtualPathFolder("background"), converterLibrary() + "\\01\\2\\background");
    EXPECT_EQ(VirtualPathFolder("cover"), converterLibrary() + "\\01\\2\\cover");
    // The cover background covers the new cover; its picture exists in the new format.
    EXPECT_EQ(dat.text("0;bgd;cover", "position"),
        QStringLiteral("250.000;175.000;500.000;350.000;0.000"));
    EXPECT_EQ(dat.text("0;bgd;cover", "data"), QStringLiteral("{background}\\sky"));
    // A library background the new format lacks gives way to the format's default.
    EXPECT_EQ(dat.text("1;bgd;gone", "position"),
        QStringLiteral("125.000;175.000;250.000;350.000;0.000"));
    EXPECT_EQ(dat.text("1;bgd;gone", "data"), QStringLiteral("{background}\\plain"));
    // A photo background keeps its picture.
    EXPECT_EQ(dat.text("2;bgd;photo", "data"), QStringLiteral("{home}\\photo"));
    // The spine moves to the middle of the new cover and takes its height. Its width of 0 matches
    // what two pages of 250 leave of a 500 wide cover.
    EXPECT_EQ(
        dat.text("0;spi;spine", "position"), QStringLiteral("250.000;175.000;0.000;350.000;0.000"));
    // Objects other than backgrounds and the spine keep even the original spelling of their
    // numbers.
    EXPECT_EQ(dat.text("2;img;keep", "position"), QStringLiteral("1;2;3;4;5"));
}

} // namespace
} // namespace albumen::test
