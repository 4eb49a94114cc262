/*
 * Exercises TFBObjectIni, the list of key=value lines behind a page object, from single keys up to
 * its section in an ini file, its data files and its place on a page. Records are built directly,
 * through addObject or with CreateFromSection, which settles kind and id from the section name;
 * LoadSection then brings in keys and files from a source folder. Results are read back from the
 * record, from an ini::IniFile or from the project folder. The fixture's edit, view, home and temp
 * are shared within a test, and left() and right() are the two halves of the same double page.
 */
#include "document/objects/ObjectHelpers.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include "DocumentFixture.h"

namespace albumen::test {
namespace {

class KeyStore : public DocumentFixture {
protected:
    TFBSinglePage& left() { return *edit.DoublePages[2]->LeftPage; }
    TFBSinglePage& right() { return *edit.DoublePages[2]->RightPage; }

    // Reads the project file anew on each call, so two records made from the same section share
    // nothing but the files on disk. The IniFile is local and gone on return, so the record has to
    // hold its own copy of the keys.
    std::unique_ptr<TFBObjectIni> fromProject(const char* section)
    {
        const ini::IniFile file = projectFile();
        return TFBObjectIni::CreateFromSection(
            &edit, QString::fromLatin1(section), file, 3, &left());
    }
};

TEST_F(KeyStore, ValuesKeepEverythingAfterTheFirstEquals)
{
    TFBObjectIni keyStore(&edit, QStringLiteral("v1"), otImage, -1, &left());
    // The equals sign stands at the end, in the middle and alone, so splitting a line at any but
    // the first one would lose bytes. The last entry is UTF-8 and stays in the record after the
    // loop, which the checks on the reread file rely on.
    const QByteArray values[] = {"QUJD==", "c:\\a=b\\c", "x=y=z", "=", "caf\xC3\xA9"};
    for (const QByteArray& v : values) {
        keyStore.SetValue("Data", v);
        EXPECT_EQ(keyStore.GetValue("DATA"), v);
    }
    keyStore.SetValue("options", "a=1|b=2==");
    ini::IniFile file;
    keyStore.SaveToFile(file, QStringLiteral("1"), 0, 0);
    // Goes through a real file and a second IniFile, because a value can survive in memory and
    // still be damaged by writing or parsing.
    const QString path = temp.filePath(QStringLiteral("rt.dat"));
    ASSERT_TRUE(file.save(path));
    ini::IniFile reread;
    reread.load(path);
    auto back
        = TFBObjectIni::CreateFromSection(&edit, QStringLiteral("1;img;v1"), reread, 0, &left());
    EXPECT_EQ(back->GetValue("options"), QByteArray("a=1|b=2=="));
    EXPECT_EQ(back->GetValue("data"), QByteArray("caf\xC3\xA9"));
    EXPECT_EQ(back->GetValueUtf8("data"), QStringLiteral("caf\u00E9"));
    // one line per key, the first match wins, keys ignore case and are written lower-case
    keyStore.Lines.append("Extra=1");
    // Appending to Lines goes around SetValue and so leaves two lines for one key, which SetValue
    // alone would not do.
    keyStore.Lines.append("extra=2");
    EXPECT_EQ(keyStore.GetValue("EXTRA"), QByteArray("1"));
    // Only the first match is replaced: "Extra=1" becomes "extra=3" and "extra=2" stays behind it.
    // Deleting the key then removes "extra=3" alone, and the hidden 2 comes to light.
    keyStore.SetValue("EXTRA", 3);
    EXPECT_EQ(keyStore.Lines.count("extra=3"), 1);
    keyStore.DeleteKey("extra");
    EXPECT_EQ(keyStore.GetValue("extra"), QByteArray("2"));
}

TEST_F(KeyStore, NumbersAreWrittenWithPointsInAGermanLocale)
{
    // With a German locale active, number formatting that follows the locale would write 1,25
    // instead of 1.25.
    ScopedGermanLocale german;
    if (!german.available())
        GTEST_SKIP() << "no German locale installed";
    TFBObjectIni* keyStore = addObject(right(), otImage, "100.5;50.25;20;10;0");
    keyStore->SetFloat("zoom", 1.25);
    // The arguments are old width, old height, new width, new height. The width ratio 432 / 216 =
    // 2 turns x 100.5 into 201 and width 20 into 40, while 303 / 303 leaves y and height alone.
    keyStore->ScalePosition(216, 303, 432, 303);
    ini::IniFile file;
    keyStore->SaveToFile(file, QStringLiteral("2"), 0, 2);
    const QString section = QStringLiteral("2;img;") + keyStore->Id;
    EXPECT_EQ(file.text(section, QStringLiteral("zoom")), QStringLiteral("1.25"));
    EXPECT_EQ(file.text(section, QStringLiteral("position")),
        QStringLiteral("201.000;50.250;40.000;10.000;0.000"));
    // The record lies on the right page, and this save mode writes the page's offset as a key of
    // its own; x is not raised by it.
    EXPECT_EQ(file.text(section, QStringLiteral("offset")), QStringLiteral("210"));
}

TEST_F(KeyStore, WarningsFollowTheKindAndTheDataFiles)
{
    // The stored field is the warning number found in the record beforehand, and expected is the
    // whole set after recomputing, so a leftover bit fails as well as a missing one.
    struct Case {
        std::uint8_t kind;
        const char* data;
        const char* stored;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {otImage, "", "1024", 1 << wlEmpty}, // an empty photo is exactly "empty"
        {otImage, "", "3", 1 << wlEmpty},
        {otImage, "{home}\\a1b2c3", "1024", 0}, // always recomputed: the file is there
        {otImage, "{home}\\missing", "1", (1 << wlLowRes) | (1 << wlIntegrity)},
        {otText, "", "8", 1 << wlEmpty},
        {otText, "{home}\\t1x2y3", "16", 0},
        {otSpine, "", "4", 1 << wlEmptySpine},
        {otBackground, "", "1049", (1 << wlLowRes) | (1 << wlOverlapsBleed)},
        {otBackground, "{lib}\\background\\sky", "1024", 0},
        {otBackground, "{lib}\\background\\none", "0", 1 << wlIntegrity},
        {otCalendarium, "{home}\\c4l5d6", "0", 0},
        {otCalendarium, "{home}\\nocal", "0", 1 << wlIntegrity},
        {otDynamic, "", "2", 1 << wlBadRes},
    };
    for (const Case& c : cases) {
        TFBObjectIni keyStore(&edit, QString(), c.kind, -1, &left());
        keyStore.SetValue("data", QByteArray(c.data));
        keyStore.SetValue("warning", QByteArray(c.stored));
        keyStore.UpdateDataWarnings();
        EXPECT_EQ(keyStore.Warnings.Bits, c.expected) << int(c.kind) << " " << c.data;
        // The set in memory and the number in the "warning" key have to agree, since the key is
        // what a save writes.
        EXPECT_EQ(keyStore.GetInt("warning"), c.expected);
    }
    // an unchanged set writes nothing
    TFBObjectIni quiet(&edit, QString(), otClipart, -1, &left());
    const QList<QByteArray> before = quiet.Lines;
    quiet.SetWarnings(quiet.Warnings);
    EXPECT_EQ(quiet.Lines, before);
}

TEST_F(KeyStore, SaveModesAndTheShift)
{
    TFBObjectIni* keyStore = addObject(right(), otText, "10.000;20.000;30.000;40.000;5.000");
    keyStore->SetValue("type", "simple");
    keyStore->SetValue("data", "words");
    ini::IniFile file;
    // The last number picks the save mode. For this record 0 writes its own keys, 2 adds the
    // offset, 1 keeps only type and position under the id passed in, and 5 writes no section at
    // all.
    keyStore->SaveToFile(file, QStringLiteral("7"), 0, 0);
    keyStore->SaveToFile(file, QStringLiteral("8"), 0, 2);
    keyStore->SaveToFile(file, QStringLiteral("9"), 0, 1, QStringLiteral("tmpl"));
    // The third argument is a shift added to x in the written text: 10 + 12.5 = 22.5. The other
    // four numbers stay as they are.
    keyStore->SaveToFile(file, QStringLiteral("10"), 12.5, 1, QStringLiteral("tmpl"));
    keyStore->SaveToFile(file, QStringLiteral("11"), 0, 5);
    const QString id = keyStore->Id;
    // The lists are compared in order, so this fixes the sequence of the keys too; mode 1 below
    // puts type ahead of position.
    EXPECT_EQ(file.keyNames("7;txt;" + id), QStringList({"warning", "position", "type", "data"}));
    EXPECT_EQ(file.text("8;txt;" + id, "offset"), QStringLiteral("210"));
    EXPECT_EQ(file.keyNames("9;txt;tmpl"), QStringList({"type", "position"}));
    EXPECT_EQ(
        file.text("9;txt;tmpl", "position"), QStringLiteral("10.000;20.000;30.000;40.000;5.000"));
    EXPECT_EQ(
        file.text("10;txt;tmpl", "position"), QStringLiteral("22.500;20.000;30.000;40.000;5.000"));
    EXPECT_FALSE(file.hasSection("11;txt;" + id));
}

TEST_F(KeyStore, CreateFromSectionBySourceType)
{
    struct Case {
        const char* type;
        const char* section;
        int kind;
        bool freshId;
    };
    // The type in [common] decides which field of the section name holds the kind: the second for
    // projects and the clipboard, the first for "object". Those last two also ignore case, so
    // "IMG" and "Txt" are found, and they get a new id so that a pasted object does not share
    // files with its source.
    const Case cases[] = {{"", "1;img;a1b2c3", otImage, false},
        {"project", "3;TXT;abc", otNone, false}, // codes of project files are exact
        {"object", "IMG;x", otImage, true}, {"clipboard", ";Txt;old1", otText, true},
        {"", "1;lin;l1", otNone, false}, {"", "1;;e1", otNone, false}};
    for (const Case& c : cases) {
        ini::IniFile file;
        // An empty type leaves [common] out entirely, and the section is then read like one of a
        // project.
        if (*c.type)
            file.setText("common", "type", QString::fromLatin1(c.type));
        file.setText(QString::fromLatin1(c.section), "position", "1;2;3;4;0");
        auto keyStore = TFBObjectIni::CreateFromSection(
            &edit, QString::fromLatin1(c.section), file, 4, &left());
        EXPECT_EQ(keyStore->Kind, c.kind) << c.section;
        EXPECT_EQ(keyStore->GetValue("index"), QByteArray("4"));
        EXPECT_EQ(keyStore->GetValue("position"), QByteArray("1;2;3;4;0"));
        if (c.freshId) {
            EXPECT_EQ(keyStore->Id.size(), 32) << c.section;
        } else {
            // Fields are counted from one, so field 3 of "1;img;a1b2c3" is a1b2c3.
            EXPECT_EQ(keyStore->Id, SectionField(QString::fromLatin1(c.section), 3));
        }
        // a section of no kind keeps its code for the round trip and makes no layer
        if (c.kind == otNone) {
            EXPECT_EQ(keyStore->KindCode(), SectionField(QString::fromLatin1(c.section), 2));
            EXPECT_EQ(keyStore->CreateLayer(view, dmWorkspace), nullptr);
        }
    }
}

TEST_F(KeyStore, HostileIdsTouchNoFileOutsideTheProject)
{
    // a canary folder beside the project with files the hostile ids point at
    const QString canary = temp.filePath(QStringLiteral("work/canary"));
    QDir().mkpath(canary);
    // Opening for writing creates empty files. The listings are taken afterwards, so a name the
    // file system refuses, such as "*.image" on Windows, does not upset the comparison.
    for (const char* name : {"x.image", "x.text", "*.image", "b.image"})
        QFile(QDir(canary).filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    const QString parentFile = temp.filePath(QStringLiteral("work/x.image"));
    QFile(parentFile).open(QIODevice::WriteOnly);
    const QStringList canaryBefore = listFolder(canary);
    const QStringList homeBefore = listFolder(home);

    ini::IniFile file;
    // Patterns, parent folders, separators of both styles and the empty id: used unchecked as a
    // file name, they could match or reach files that belong to something else.
    const char* ids[] = {"*", "..\\..\\x", "../canary/x", "a/b", "", "..", "*.*"};
    QStringList sections;
    for (const char* id : ids) {
        const QString section = QStringLiteral("1;img;") + QString::fromLatin1(id);
        sections << section;
        file.setText(section, "data", QStringLiteral("{home}\\") + QString::fromLatin1(id));
    }
    for (const QString& section : sections) {
        auto keyStore = TFBObjectIni::CreateFromSection(&edit, section, file, 1, &left());
        // The record must replace such an id by a valid one. Its data names no file it may use,
        // hence the integrity warning.
        EXPECT_TRUE(IsValidObjectId(keyStore->Id)) << section.toStdString();
        EXPECT_TRUE(keyStore->Warnings.Contains(wlIntegrity));
        // Load, save and delete run in turn because each builds file names from the id by itself.
        // DeleteFiles comes last, where a pattern taken literally would do the most damage.
        keyStore->LoadSection(section, file, QString(), canary);
        keyStore->LoadSection(section, file, QString(), home);
        ini::IniFile out;
        keyStore->SaveWithFiles(out, canary, QStringLiteral("1"), 0);
        keyStore->DeleteFiles();
    }
    EXPECT_EQ(listFolder(canary), canaryBefore);
    EXPECT_EQ(listFolder(home), homeBefore);
    EXPECT_TRUE(QFileInfo::exists(parentFile));
}

TEST_F(KeyStore, DestroyingDeletesNothingAndDeleteFilesIsExplicit)
{
    {
        auto keyStore = fromProject("1;img;a1b2c3");
        EXPECT_EQ(keyStore->ObjectFiles().size(), 1);
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(home).filePath("a1b2c3.image")));
    auto keyStore = fromProject("1;img;a1b2c3");
    keyStore->DeleteFiles();
    EXPECT_FALSE(QFileInfo::exists(QDir(home).filePath("a1b2c3.image")));
    // The warnings are cleared along with the files, so a deliberate removal is not reported as a
    // missing file.
    EXPECT_TRUE(keyStore->Warnings.Empty());
}

TEST_F(KeyStore, LoadSectionTakesFilesOverOrLeavesItsOwnAlone)
{
    // undo in place: same folder, same id; the older code deleted the files it then copied
    auto keyStore = fromProject("1;img;a1b2c3");
    // Source and target are the same file here. Clearing the old files before copying would
    // destroy the source, so the file must still exist afterwards.
    keyStore->LoadSection(QStringLiteral("1;img;a1b2c3"), projectFile(), QString(), home);
    EXPECT_TRUE(QFileInfo::exists(QDir(home).filePath("a1b2c3.image")));
    EXPECT_FALSE(keyStore->Warnings.Contains(wlIntegrity));

    // a clipboard section: kind from field 2, a fresh id, files copied under the new id
    const QString clip = temp.filePath(QStringLiteral("clipboard"));
    QDir().mkpath(clip);
    QFile::copy(QDir(home).filePath("t1x2y3.text"), QDir(clip).filePath("old1.text"));
    ini::IniFile file;
    file.setText("common", "type", "clipboard");
    // In a section being loaded, {home} stands for the folder handed to LoadSection, here the
    // clipboard folder, not the project.
    file.setText(";txt;old1", "data", "{home}\\old1");
    file.setText(";txt;old1", "type", "simple");
    auto pasted = TFBObjectIni::CreateFromSection(&edit, ";txt;old1", file, 2, &left());
    // CreateFromSection has already chosen the new id; this call copies old1.text to the project
    // folder under that id and rewrites data to match. The source file has to stay, so that the
    // same clipboard can be pasted again.
    pasted->LoadSection(QStringLiteral(";txt;old1"), file, QString(), clip);
    EXPECT_EQ(pasted->Kind, otText);
    EXPECT_EQ(pasted->GetValue("data"), "{home}\\" + pasted->Id.toLatin1());
    EXPECT_TRUE(QFileInfo::exists(QDir(home).filePath(pasted->Id + ".text")));
    EXPECT_TRUE(QFileInfo::exists(QDir(clip).filePath("old1.text")));
    EXPECT_FALSE(pasted->Warnings.Contains(wlIntegrity));
    EXPECT_FALSE(pasted->Warnings.Contains(wlEmpty));

    // an empty `data` removes the object's files
    file.setText(";txt;old1", "data", QString());
    // Loading again into the same record keeps its id, which is how the file of the first paste is
    // found and removed.
    pasted->LoadSection(QStringLiteral(";txt;old1"), file, QString(), clip);
    EXPECT_FALSE(QFileInfo::exists(QDir(home).filePath(pasted->Id + ".text")));
    EXPECT_TRUE(pasted->Warnings.Contains(wlEmpty));
}

TEST_F(KeyStore, ScalePositionMapsAboutTheCentre)
{
    TFBObjectIni* keyStore = addObject(left(), otImage, "55.000;100.000;20.000;30.000;12.000");
    // The factor is 420 / 210 = 2 across and 1 down. x is the object's centre, so 55 becomes 110
    // and width 20 becomes 40; the angle of 12 is not touched.
    keyStore->ScalePosition(210, 297, 420, 297);
    EXPECT_EQ(keyStore->GetValue("position"), QByteArray("110.000;100.000;40.000;30.000;12.000"));
    // An old width of zero would be a divisor, so the call has to return before it calculates
    // anything.
    keyStore->ScalePosition(0, 297, 420, 297); // a book of no size changes nothing
    keyStore->ScalePosition(420, 297, 420, -1);
    EXPECT_EQ(keyStore->GetValue("position"), QByteArray("110.000;100.000;40.000;30.000;12.000"));
}

TEST_F(KeyStore, UpdatePageAndMoveToPage)
{
    TFBObjectIni* keyStore = addObject(left(), otImage, "300.000;100.000;20.000;30.000;0.000");
    // Pages are 210 wide and x runs across both, so 300 belongs to the right page. The record has
    // to leave the list of one page and enter the other's, or it would be saved twice or not at
    // all.
    keyStore->UpdatePage(0);
    EXPECT_EQ(keyStore->Page, &right());
    EXPECT_EQ(right().IndexOf(keyStore), 0);
    EXPECT_EQ(left().IndexOf(keyStore), -1);
    keyStore->SetValue("position", "100.000;100.000;20.000;30.000;0.000");
    keyStore->UpdatePage(0);
    EXPECT_EQ(keyStore->Page, &left());
    // 100 + 150 = 250 lies past 210, so the shifted position decides, although the key still says
    // 100.
    keyStore->UpdatePage(150); // the shift counts
    EXPECT_EQ(keyStore->Page, &right());

    TFBLayoutObject* layer = keyStore->CreateLayer(view, dmWorkspace);
    ASSERT_NE(layer, nullptr);
    layer->SetX(20);
    // A layer's x is counted from its own page's edge, so moving left adds 210 and moving right
    // takes it off: 20 becomes 230 and then 20 again.
    keyStore->MoveToPage(&right(), &left());
    EXPECT_EQ(keyStore->Page, &left());
    EXPECT_DOUBLE_EQ(layer->X(), 210 + 20) << "offset + x, not offset - |x|";
    keyStore->MoveToPage(&left(), &right());
    EXPECT_DOUBLE_EQ(layer->X(), 20);
    layer->SetX(-2); // just inside the right page's bleed, left of its edge
    // -2 + 210 = 208. Using the absolute value instead of the sign would misplace objects that
    // reach over the fold.
    keyStore->MoveToPage(&right(), &left());
    EXPECT_DOUBLE_EQ(layer->X(), 208);
}

} // namespace
} // namespace albumen::test
