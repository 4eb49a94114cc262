/*
 * Tests the text collections of the text editor: the program's table of poems and greetings, the
 * user's own table, the tree that shows both, and the password-protected archive the program's
 * table comes in. The helpers build small RTF texts and write them into a dBASE table, which the
 * tests load into a bare tree or into a whole TfrmTextEditor. Records are checked through the
 * tree's captions and by reading the files back, once with a separate dBASE reader in Python.
 * Files made by the tests lie under the fixture's temp folder, and a panel test must write its
 * tables and settings before it calls SizeEditorWindow.
 */
#include "editors/text/TextCollections.h"
#include "editors/text/FormatTemplates.h"
#include "editors/text/TZTRichEdit.h"
#include "editors/text/TfrmTextEditor.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/UserIni.h"
#include "platform/zip/ZipArchiveWriter.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>

#include "TextEditorFixture.h"

namespace albumen::test {
namespace {

// The \line matters: a category-0 caption is cut from the text before the first line break, so the
// argument becomes the caption.
QByteArray poem(const char* line)
{
    return QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Serif;}}\\f0\\fs20 ") + line
        + "\\line second line\\par}";
}

// There is no \line here, since category-1 captions come from the title instead. Of the two spaces
// after \fs20 the first ends the control word and the second belongs to the text.
QByteArray greeting(const char* title)
{
    return QByteArray("{\\rtf1\\ansi\\f0\\b\\fs32 ") + title + "\\b0\\fs20  All the best\\par}";
}

// The program table: category 0 with sections A, A, B, A and one category-1 record.
void writeProgramTable(const QString& file)
{
    // The memo column puts its contents into a second file, text.dbt, beside the .dbf. Whoever
    // copies or packs the table has to take both.
    dbf::DbaseTable table;
    table.Create(file,
        {{"CAT", dbf::FieldType::Numeric, 2, 0}, {"SECTION", dbf::FieldType::Character, 60, 0},
            {"TEXT", dbf::FieldType::Memo, 10, 0}});
    // The order of the rows is part of the test data: the last "A" is separated from the first two
    // by "B", so that grouping by runs and grouping by name give different trees.
    const struct {
        int cat;
        const char* section;
        QByteArray text;
    } rows[] = {{0, "A", poem("The first poem runs longer than twenty")}, {0, "A", poem("Short")},
        {0, "B", poem("Bee")}, {0, "A", poem("Again A")},
        {1, "Birthday", greeting("Happy birthday")}};
    for (const auto& r : rows) {
        // Append opens a new record, the setters fill it by column name and Post completes it;
        // Save follows once, after the last row.
        table.Append();
        table.SetNumber("CAT", r.cat);
        table.SetBytes("SECTION", r.section);
        table.SetBytes("TEXT", r.text);
        table.Post();
    }
    table.Save();
}

// Takes the direct children only, in tree order, so on a category it gives the group names and on
// the user root the titles.
QStringList captions(const QTreeWidgetItem* item)
{
    QStringList list;
    for (int i = 0; i < item->childCount(); ++i)
        list << item->child(i)->text(0);
    return list;
}

class TextCollections : public TextEditorFixture {};

TEST_F(TextCollections, CaptionsAreCutAndGroupsFollowRuns)
{
    // The cut comes after 20 characters: "The first poem runs " is exactly 20 with its last space,
    // and the dots follow.
    EXPECT_EQ(CollectionEntryCaption(0, poem("The first poem runs longer than twenty")),
        QStringLiteral("The first poem runs ..."));
    // Without a line break there is no first line to quote, and only the dots are left.
    EXPECT_EQ(
        CollectionEntryCaption(0, "{\\rtf1\\fs20 no line break\\par}"), QStringLiteral("..."));
    // A greeting's caption is not trimmed: the space after \fs32 stays in front of the title.
    EXPECT_EQ(
        CollectionEntryCaption(1, greeting("Happy birthday")), QStringLiteral(" Happy birthday"));

    writeProgramTable(temp.filePath("wtmp/text.dbf"));
    dbf::DbaseTable table;
    table.Open(temp.filePath("wtmp/text.dbf"));
    QTreeWidget tree;
    LoadCollectionCategory(tree, table, 0, QStringLiteral("Poems"));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    // A group begins wherever the section differs from the record before. A, A, B, A therefore
    // gives three groups, two of them called "A"; a table not sorted by section shows repeated
    // groups.
    EXPECT_EQ(captions(tree.topLevelItem(0)), (QStringList{"A", "B", "A"}));
    EXPECT_EQ(CollectionNodeOf(tree.topLevelItem(0)).image, 14);
    LoadCollectionCategory(tree, table, 7, QStringLiteral("None")); // no record, no node
    EXPECT_EQ(tree.topLevelItemCount(), 1);
}

TEST_F(TextCollections, FilterShowsMatchesWithTheirGroups)
{
    // The tree is built by hand, without a table: two groups under "Poems", an empty user root,
    // and a greeting whose group and caption hold capitals beyond ASCII.
    QTreeWidget tree;
    QTreeWidgetItem* cat = AddCollectionNode(tree, nullptr, {-1, -1, 14, 0, "Poems"});
    QTreeWidgetItem* a = AddCollectionNode(tree, cat, {-1, -1, -1, 0, "Autumn"});
    QTreeWidgetItem* leaf1 = AddCollectionNode(tree, a, {0, 1, -1, 0, "Golden LEAVES fall"});
    QTreeWidgetItem* leaf2 = AddCollectionNode(tree, a, {0, 2, -1, 0, "Rain"});
    QTreeWidgetItem* b = AddCollectionNode(tree, cat, {-1, -1, -1, 0, "Winter"});
    AddCollectionNode(tree, b, {0, 3, -1, 0, "Snow"});
    QTreeWidgetItem* user = AddCollectionNode(tree, nullptr, {-1, -1, 16, 999, "My texts"});
    QTreeWidgetItem* grüße = AddCollectionNode(tree, nullptr, {-1, -1, 15, 1, "Greetings"});
    QTreeWidgetItem* ümlaut = AddCollectionNode(tree, grüße, {-1, -1, -1, 0, "Grüße"});
    QTreeWidgetItem* entry = AddCollectionNode(tree, ümlaut, {0, 9, -1, 0, "ÜBER ALLES"});

    // The lower-case filter finds "LEAVES". A hit keeps its group and category visible, while its
    // sibling "Rain" and the group without a hit disappear.
    FilterTextTree(tree, QStringLiteral("leaves"));
    EXPECT_FALSE(leaf1->isHidden());
    EXPECT_TRUE(leaf2->isHidden());
    EXPECT_FALSE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(cat->isHidden());
    EXPECT_TRUE(user->isHidden()); // an empty user root whose caption lacks the filter
    EXPECT_TRUE(grüße->isHidden());

    FilterTextTree(tree, QStringLiteral("über")); // Unicode lower case
    EXPECT_FALSE(entry->isHidden());
    EXPECT_TRUE(cat->isHidden());

    // An empty filter has to bring back what the two earlier ones hid, including the user root
    // that has no children.
    FilterTextTree(tree, QString());
    for (QTreeWidgetItem* item : {cat, a, leaf1, leaf2, b, user, grüße, entry})
        EXPECT_FALSE(item->isHidden());
}

TEST_F(TextCollections, UserTitlesAreCutAtCharactersAndFoldedOnce)
{
    // 70 of them make 140 bytes; 64 are kept, which is 128 bytes. The limit counts UTF-8 bytes,
    // not characters.
    const QString long4 = QString(70, QChar(0x00E4)); // ä: two bytes each
    EXPECT_EQ(QString::fromUtf8(UserTitleKey(long4)), QString(64, QChar(0x00E4)));
    QString emoji;
    for (int i = 0; i < 64; ++i)
        emoji += QString::fromUcs4(U"\U0001F600");
    // Each emoji takes four bytes in UTF-8 and two QChars, so 64 of them make 256 bytes and must
    // be cut. A cut inside one would decode to the replacement character, and the round trip would
    // no longer give the same bytes.
    const QByteArray key = UserTitleKey(emoji);
    EXPECT_LE(key.size(), kUserTitleBytes);
    EXPECT_EQ(QString::fromUtf8(key).toUtf8(), key); // a whole character at the end
    EXPECT_FALSE(QString::fromUtf8(key).contains(QChar::ReplacementCharacter));
}

TEST_F(TextCollections, SavedRecordsReadBackWithDbfread)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    probe.start(python, {"-c", "import dbfread"});
    // waitForFinished is also false when Python cannot be started, so a missing interpreter skips
    // the test just as a missing module does.
    if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-dbfread is not installed";

    dbf::DbaseTable table;
    table.Open(userTable());
    // An output of StoreUserText: false after a new title, true after one that was already there.
    bool replaced = false;
    StoreUserText(table, QStringLiteral("Straße am Meer"), "{\\rtf1 Wellen\\par}", replaced);
    EXPECT_FALSE(replaced);
    StoreUserText(table, QStringLiteral("Birthday"), "{\\rtf1 old\\par}", replaced);
    // The returned record number is kept for the deletion below. It still fits after the later
    // stores, because replacing a text leaves its record in place.
    const int deleted
        = StoreUserText(table, QStringLiteral("Delete me"), "{\\rtf1 x\\par}", replaced);
    // the same titles in another case, also beyond ASCII, replace their records
    StoreUserText(table, QStringLiteral("birthday"), "{\\rtf1 new\\par}", replaced);
    EXPECT_TRUE(replaced);
    StoreUserText(table, QStringLiteral("STRAẞE AM MEER"), "{\\rtf1 Brandung\\par}", replaced);
    EXPECT_TRUE(replaced); // capital sharp s folds to ß
    StoreUserText(table, QStringLiteral("ÖL"), "{\\rtf1 eins\\par}", replaced);
    StoreUserText(table, QStringLiteral("öl"), "{\\rtf1 zwei\\par}", replaced);
    EXPECT_TRUE(replaced);
    DeleteUserTextRecord(table, deleted);

    // No Save is called here and the table is still open, so the stores and the deletion must have
    // reached the disk by themselves.
    QProcess read;
    read.start(python,
        {"-c",
            "import sys, dbfread\n"
            "for r in dbfread.DBF(sys.argv[1], encoding='utf-8'):\n"
            "    print(r['SECTION'] + '|' + r['TEXT'])\n",
            userTable()});
    ASSERT_TRUE(read.waitForFinished(10000));
    ASSERT_EQ(read.exitCode(), 0) << read.readAllStandardError().toStdString();
    const QStringList lines
        = QString::fromUtf8(read.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Three records remain in the order of their first storing, each with the spelling and the
    // text stored last. The deleted one, which lay between "birthday" and "öl", is not listed.
    EXPECT_EQ(lines,
        (QStringList{"STRAẞE AM MEER|{\\rtf1 Brandung\\par}", "birthday|{\\rtf1 new\\par}",
            "öl|{\\rtf1 zwei\\par}"}));
}

TEST_F(TextCollections, ArchiveMadeWithZipIsExtractedAndNothingEscapes)
{
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zip.isEmpty())
        GTEST_SKIP() << "zip is not installed";
    const QString source = temp.filePath("src");
    QDir().mkpath(source);
    writeProgramTable(source + "/text.dbf");
    QProcess packer;
    // Packing from inside the folder gives the entries bare names, without a path.
    packer.setWorkingDirectory(source);
    packer.start(zip,
        {"-q", "-P", TextDatabasePassword(), temp.filePath("edition/data/text.zip"), "text.dbf",
            "text.dbt"});
    ASSERT_TRUE(packer.waitForFinished(10000));
    ASSERT_EQ(packer.exitCode(), 0);

    ASSERT_TRUE(ExtractTextDatabase(
        temp.filePath("edition/data/text.zip"), temp.filePath("wtmp"), TextDatabasePassword()));
    EXPECT_EQ(readFile(temp.filePath("wtmp/text.dbf")), readFile(source + "/text.dbf"));
    EXPECT_FALSE(ExtractTextDatabase(
        temp.filePath("edition/data/text.zip"), temp.filePath("wtmp2"), QStringLiteral("wrong")));

    // an archive whose entries climb out of the folder writes nothing outside it
    {
        zip::ZipArchiveWriter writer(temp.filePath("evil.zip"));
        writer.setPassword(TextDatabasePassword());
        writer.addData("evil", QStringLiteral("../x.dbf"), zip::EntryCompression::Deflate);
        writer.addData("evil", QStringLiteral("../text.dbt"), zip::EntryCompression::Deflate);
        writer.close();
    }
    // The target lies one level down on purpose: an entry "../x.dbf" would land in "out", which is
    // inside the temp folder and is listed below.
    QDir().mkpath(temp.filePath("out/inner"));
    EXPECT_FALSE(ExtractTextDatabase(
        temp.filePath("evil.zip"), temp.filePath("out/inner"), TextDatabasePassword()));
    EXPECT_EQ(QDir(temp.filePath("out")).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(temp.filePath("out/inner")).entryList(QDir::Files), QStringList());
}

TEST_F(TextCollections, EditorPanelLoadsBothCollectionsAndHidesOnFailure)
{
    writeProgramTable(temp.filePath("wtmp/text.dbf")); // extracted earlier in this run
    {
        // The inner block closes this table before the form opens the same file.
        dbf::DbaseTable table;
        table.Open(userTable());
        bool replaced = false;
        StoreUserText(table, QStringLiteral("Zebra"), "{\\rtf1 z\\par}", replaced);
        StoreUserText(table, QStringLiteral("Apple"), "{\\rtf1 Apple text\\par}", replaced);
    }
    // These bytes are no archive, so an attempt to extract them would fail and the panel could not
    // show its three roots.
    writeFile(temp.filePath("edition/data/text.zip"), "not used: both files are there");
    TfrmTextEditor form;
    form.InitDialog({});
    form.SizeEditorWindow();
    QTreeWidget* tree = form.CollectionTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(2), form.UserRoot()); // the user root comes last
    // "Zebra" was stored first, so the titles are shown sorted and not in record order.
    EXPECT_EQ(captions(form.UserRoot()), (QStringList{"Apple", "Zebra"}));
    EXPECT_FALSE(form.SidePanel()->isHidden());

    // preview and insertion
    tree->setCurrentItem(form.UserRoot()->child(0));
    form.ShowCollectionText(form.UserRoot()->child(0), true);
    EXPECT_TRUE(form.Editor()->toPlainText().contains(QStringLiteral("Apple text")));

    // deletion asks first
    int asked = 0;
    // Stands in for the message box. The question has to name the title, and the count proves that
    // it is asked exactly once.
    form.AskUser = [&](const QString& text, int, int) {
        ++asked;
        EXPECT_TRUE(text.contains(QStringLiteral("Zebra")));
        return 6; // Yes
    };
    form.DeleteUserText(form.UserRoot()->child(1));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(captions(form.UserRoot()), (QStringList{"Apple"}));

    // saving under a title of another case replaces that record
    form.AskTitle = [](QString& title) {
        title = QStringLiteral("APPLE");
        return true;
    };
    form.Editor()->setPlainText(QStringLiteral("Replaced"));
    form.SaveTextToCollection();
    EXPECT_EQ(captions(form.UserRoot()), (QStringList{"APPLE"}));
    // Opened afresh, to count what is on the disk: "Zebra" is gone and "APPLE" took over the
    // record of "Apple" instead of adding one.
    dbf::DbaseTable table;
    table.Open(userTable());
    EXPECT_EQ(table.RecordCount(), 1);

    // without the user's table the panel hides and the editor still works
    QFile::remove(userTable());
    TfrmTextEditor bare;
    bare.InitDialog({});
    bare.SizeEditorWindow();
    EXPECT_TRUE(bare.SidePanel()->isHidden());
    bare.Editor()->setPlainText(QStringLiteral("still fine"));
    EXPECT_FALSE(bare.ResultRtf().isEmpty());
}

TEST_F(TextCollections, SampleEditionCollectionLoads)
{
    ASSERT_TRUE(QFile::copy(
        sourceDir() + "/data/edition/data/text.zip", temp.filePath("edition/data/text.zip")));
    // QFile::copy does not overwrite, so files already at the target have to go first or the
    // copies below would fail.
    for (const char* suffix : {"dbf", "dbt"})
        QFile::remove(temp.filePath("user/mytext.") + suffix);
    for (const char* suffix : {"dbf", "dbt"})
        ASSERT_TRUE(QFile::copy(sourceDir() + "/data/edition/data/mytext." + suffix,
            temp.filePath("user/mytext.") + suffix));
    TfrmTextEditor form;
    form.InitDialog({});
    form.SizeEditorWindow();
    QTreeWidget* tree = form.CollectionTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // Only the two program categories; the third root is the user's, which is empty in the sample.
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* category = tree->topLevelItem(i);
        EXPECT_GE(category->childCount(), 3) << category->text(0).toStdString();
        for (int g = 0; g < category->childCount(); ++g)
            for (int e = 0; e < category->child(g)->childCount(); ++e)
                EXPECT_FALSE(category->child(g)->child(e)->text(0).trimmed().isEmpty());
    }
    EXPECT_EQ(form.UserRoot()->childCount(), 0);

    // A person who opened the panel sees the heading, the filter and the list with the
    // collections, the preview below the list; a closed one stays closed.
    IniWriteString(UserIniFileName(), "texteditor", "splitter1", "1;180");
    IniWriteString(UserIniFileName(), "texteditor", "splitter2", "1;140");
    // Sized a second time, because the two settings were written after the first call.
    form.SizeEditorWindow();
    form.show();
    // Lets the layout run, since sizes, positions and isVisible mean something only once the
    // window is shown.
    QApplication::processEvents();
    const auto* heading = form.findChild<QLabel*>(QStringLiteral("labTextFilter"));
    ASSERT_TRUE(heading);
    EXPECT_GE(form.SidePanel()->width(), 150);
    EXPECT_TRUE(heading->isVisible());
    EXPECT_GT(heading->width(), 0);
    EXPECT_GE(tree->height(), 80);
    EXPECT_GT(tree->visualItemRect(tree->topLevelItem(0)).height(), 0);
    const auto* preview = form.findChild<QWidget*>(QStringLiteral("Preview"));
    ASSERT_TRUE(preview);
    EXPECT_GE(preview->y(), tree->y() + tree->height());
    IniWriteString(UserIniFileName(), "texteditor", "splitter1", "0;180");
    TfrmTextEditor closed;
    closed.InitDialog({});
    closed.SizeEditorWindow();
    closed.show();
    QApplication::processEvents();
    // A panel the user closed has no width, unlike the one hidden for want of a table.
    EXPECT_EQ(closed.SidePanel()->width(), 0);

    // the sample's first template is the default style and parses whole
    const TFormatTemplate first = ParseFormatTemplate(
        IniReadString(sourceDir() + "/data/edition/albumen.ini", "texteditor", "0"));
    EXPECT_EQ(first.font, QStringLiteral("Liberation Sans"));
    // An absent or unreadable size would parse as the default 12, so 24 shows that the entry was
    // really read.
    EXPECT_EQ(first.size, 24);
}

} // namespace
} // namespace albumen::test
