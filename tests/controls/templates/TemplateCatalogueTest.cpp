/*
 * Checks how a template catalogue finds, captions, sorts, moves and deletes templates, using real
 * files in a temporary folder. Fixture tests start from the same small library and an empty user
 * folder, reached through registered virtual paths such as "{layout}". A style file written by the
 * test picks what is loaded; user templates and a category file may then be applied on top, and
 * the resulting categories are compared with literal lists. The caption test needs no files and
 * parses its descriptions from memory.
 */
#include "controls/templates/TemplateCatalogue.h"

#include "foundation/files/ZTVirtualPath.h"
#include "platform/ini/IniFile.h"

#include "TemplateFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>
#include <set>

using namespace albumen;
using namespace albumen::test;

namespace {

class TemplateCatalogueTest : public ::testing::Test {
protected:
    // The virtual paths must be registered before a test loads anything, since the catalogue is
    // given names such as "{layout}" and not real folders. The style file is registered here but
    // written later, by each test that loads the library.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        group = root + QStringLiteral("/lib/a4/layout");
        user = root + QStringLiteral("/user/layout");
        QDir().mkpath(user);
        // The registrations are made through free functions and belong to no fixture object, so
        // they are cleared before use as well as in TearDown. Otherwise a path could still point
        // into another test's deleted folder.
        ClearVirtualPaths();
        RegisterVirtualPath(QStringLiteral("layout"), group);
        RegisterVirtualPath(QStringLiteral("_layout"), user);
        RegisterVirtualPath(QStringLiteral("style"), root + QStringLiteral("/style.data"));

        // A line holds an id and then one caption per language. "ab" stands before "a" on purpose:
        // a lookup by prefix would answer "AB captions" for "a". Category "1" has no line, which
        // leaves its caption to the fallback.
        writeFormat(root + QStringLiteral("/lib/a4"), QStringLiteral("layout"),
            {QStringLiteral("ab;AB captions;AB Beschriftung"), QStringLiteral("a;Travel;Reise"),
                QStringLiteral("$;Favourites;Favoriten"),
                QStringLiteral("pack;Library pack;Bibliothekspaket")});
        writeTemplate(
            group, QStringLiteral("lt_a1"), {QStringLiteral("a"), QStringLiteral("Beach")});
        // No name, two image slots, one text slot and the single-page flag; the information test
        // reads these values back.
        writeTemplate(group, QStringLiteral("lt_ab1"), {QStringLiteral("ab"), {}, 2, 1, true});
        writeTemplate(group, QStringLiteral("xa"), {QStringLiteral("$"), QStringLiteral("Fav A")});
        writeTemplate(group, QStringLiteral("xb"), {QStringLiteral("$"), QStringLiteral("Fav B")});
        writeTemplate(
            group, QStringLiteral("hid"), {QStringLiteral("1"), QStringLiteral("Hidden")});
        // Written on Windows with an upper-case extension: not a template file for the
        // exact ".data" test, and no library either.
        writeTemplate(group, QStringLiteral("UP"), {QStringLiteral("a")});
        QFile::rename(group + QStringLiteral("/UP.data"), group + QStringLiteral("/UP.DATA"));
        // The library's file name without its extension becomes the category id, so its two
        // entries end up under "pack" and take the caption of that line in the format description.
        writeLibrary(
            group + QStringLiteral("/pack.lib"), {QStringLiteral("one"), QStringLiteral("two")});
    }

    void TearDown() override { ClearVirtualPaths(); }

    // Flattens all categories into marked names: library entries become "lib:" and their stem,
    // hidden templates get "(hidden)". Being a set, the result says nothing about order or about a
    // name that occurs twice.
    std::set<QString> names() const
    {
        std::set<QString> result;
        const TTemplateCategories& categories = catalogue.Categories();
        for (int c = 0; c < categories.GetCount(); ++c)
            for (int i = 0; i < categories.GetItem(c)->GetCount(); ++i) {
                const TZTTemplate* entry = categories.GetItem(c)->GetTemplate(i);
                result.insert(entry->InContainer
                        ? QStringLiteral("lib:") + entry->Stem
                        : entry->Name + (entry->Visible ? QString() : QStringLiteral("(hidden)")));
            }
        return result;
    }

    // Keeps the catalogue's own order, unlike names(), so it is the one to use for checks on
    // sorting and moving.
    QStringList categoryIds() const
    {
        QStringList ids;
        for (int c = 0; c < catalogue.Categories().GetCount(); ++c)
            ids << catalogue.Categories().GetItem(c)->Id;
        return ids;
    }

    // Rewrites the style file and loads from it. A second call on the same catalogue replaces the
    // earlier content, which the case loop relies on: each case expects only its own templates.
    void loadLibrary(const QString& count, const QStringList& items)
    {
        writeStyle(root + QStringLiteral("/style.data"), QStringLiteral("layout"), count, items);
        catalogue.LoadTemplates(QStringLiteral("{layout}"), QStringLiteral("{style}"),
            QStringLiteral("extra"), QStringLiteral("layout"), QStringLiteral("layout"));
    }

    // Members are destroyed in reverse order, so the catalogue goes before the folder that holds
    // its files.
    QTemporaryDir dir;
    QString root, group, user;
    TTemplateCatalogue catalogue;
};

TEST_F(TemplateCatalogueTest, StyleListsChooseTheTemplates)
{
    using Names = std::set<QString>;
    // "UP" is absent because its extension is upper case, and "pack" because "*" takes no
    // libraries.
    const Names all = {QStringLiteral("lt_a1"), QStringLiteral("lt_ab1"), QStringLiteral("xa"),
        QStringLiteral("xb"), QStringLiteral("hid")};
    struct Case {
        const char* what;
        // A null string, as opposed to an empty one, selects a style file that has no "layout"
        // section at all.
        QString count;
        // Each item is a file name or mask, optionally followed by ";" and a visible flag. "hid;0"
        // still loads the template but hides it, while "lt_a1;" with an empty flag leaves it
        // visible.
        QStringList items;
        Names expected;
    };
    const Case cases[] = {
        {"count * takes every .data file and no library", QStringLiteral("*"), {}, all},
        {"a missing count is *", QString(), {}, all},
        {"a list: mask, hidden flag, plain name, library mask", QStringLiteral("4"),
            {QStringLiteral("x*;1"), QStringLiteral("hid;0"), QStringLiteral("lt_a1;"),
                QStringLiteral("*.lib")},
            {QStringLiteral("xa"), QStringLiteral("xb"), QStringLiteral("hid(hidden)"),
                QStringLiteral("lt_a1"), QStringLiteral("lib:one"), QStringLiteral("lib:two")}},
        {"x.* takes the template and the library of one name; Windows case and separators",
            QStringLiteral("2"), {QStringLiteral("PACK.*"), QStringLiteral("{LAYOUT}\\Lt_Ab1")},
            {QStringLiteral("lib:one"), QStringLiteral("lib:two"), QStringLiteral("lt_ab1")}},
        {"entries naming missing files are skipped; counts are capped", QStringLiteral("99999999"),
            {QStringLiteral("nothing;1"), QStringLiteral("xa")}, {QStringLiteral("xa")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.count.isNull()) {
            writeBytes(root + QStringLiteral("/style.data"), "[other]\r\nx=1\r\n");
            catalogue.LoadTemplates(QStringLiteral("{layout}"), QStringLiteral("{style}"), {},
                QStringLiteral("layout"), QStringLiteral("layout"));
        } else {
            loadLibrary(c.count, c.items);
        }
        EXPECT_EQ(names(), c.expected);
    }
}

TEST_F(TemplateCatalogueTest, CategoriesSortCaptionAndReadTheirTemplates)
{
    loadLibrary(QStringLiteral("*"), {});
    // "$" (code 36) sorts before digits and letters.
    EXPECT_EQ(categoryIds(), (QStringList{"$", "1", "a", "ab"}));
    // "a" takes the first caption of its line; "1" has no line and shows its id.
    EXPECT_EQ(catalogue.Categories().Find(QStringLiteral("a"))->Caption, QStringLiteral("Travel"));
    EXPECT_EQ(catalogue.Categories().Find(QStringLiteral("1"))->Caption, QStringLiteral("1"));

    TZTTemplate* entry = catalogue.Categories().FindTemplate(QStringLiteral("lt_ab1"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->FileName, QStringLiteral("{layout}\\lt_ab1.data"));
    EXPECT_EQ(entry->Stem, QStringLiteral("{layout}\\lt_ab1"));
    QImage picture;
    // With the flag off, the 48x32 thumbnail keeps its stored size although 64x64 is asked for.
    // With it on, as in the second call below, the picture has exactly the requested size.
    ASSERT_TRUE(LoadTemplateInfo(*entry, QSize(64, 64), false, 0, picture));
    EXPECT_EQ(picture.size(), QSize(48, 32));
    EXPECT_EQ(entry->Caption, QStringLiteral("lt_ab1")); // no name: the file name
    EXPECT_EQ(entry->ImageSlots, 2);
    EXPECT_EQ(entry->TextSlots, 1);
    EXPECT_TRUE(entry->SinglePage);
    ASSERT_TRUE(LoadTemplateInfo(*entry, QSize(64, 64), true, 0, picture));
    EXPECT_EQ(picture.size(), QSize(64, 64));

    // A template without a readable thumbnail is not shown.
    QFile::remove(group + QStringLiteral("/lt_ab1.thumb"));
    EXPECT_FALSE(LoadTemplateInfo(*entry, QSize(64, 64), false, 0, picture));

    // This load replaces the categories, so entry is not used from here on.
    loadLibrary(QStringLiteral("1"), {QStringLiteral("*.lib")});
    TTemplateCategoryItem* pack = catalogue.Categories().Find(QStringLiteral("pack"));
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(pack->GetCount(), 2);
    EXPECT_EQ(pack->Caption, QStringLiteral("Library pack"));
    // The second entry is taken because it needs its own offset: both entries share one library
    // file name. 40x30 is the default size of the fixture's library pictures.
    EXPECT_TRUE(LoadLibraryThumb(
        pack->GetTemplate(1)->FileName, pack->GetTemplate(1)->EntryOffset, picture));
    EXPECT_EQ(picture.size(), QSize(40, 30));

    const auto list = catalogue.GetCategoryList();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first().Item->Id, QStringLiteral("pack"));
}

TEST_F(TemplateCatalogueTest, CaptionsByLanguageIndexMatchTheWholeId)
{
    // Only the captions are loaded here. An id needs no category or template in the catalogue to
    // get a caption.
    catalogue.LoadCategoryCaptions(root + QStringLiteral("/lib/a4/"), QStringLiteral("layout"));
    struct Case {
        QString id;
        int language;
        QString caption;
    };
    const Case cases[] = {
        {QStringLiteral("a"), 0, QStringLiteral("Travel")}, // not the "ab" line before it
        {QStringLiteral("A"), 1, QStringLiteral("Reise")},
        {QStringLiteral("a"), 2, QStringLiteral("Travel")}, // a language the line leaves out
        {QStringLiteral("ab"), 0, QStringLiteral("AB captions")},
        {QStringLiteral("zoo"), 0, QStringLiteral("Zoo")},
    };
    for (const Case& c : cases) {
        // The language is set after the captions were loaded, so CaptionOf has to choose the field
        // on each call. For "a;Travel;Reise", index 1 gives "Reise", and index 2 falls back to the
        // first caption.
        catalogue.LanguageIndex = c.language;
        EXPECT_EQ(catalogue.CaptionOf(c.id), c.caption) << c.id.toStdString() << c.language;
    }
    // A folder without a format description keeps the captions held.
    catalogue.LoadCategoryCaptions(root + QStringLiteral("/user/"), QStringLiteral("layout"));
    catalogue.LanguageIndex = 0;
    EXPECT_EQ(catalogue.CaptionOf(QStringLiteral("a")), QStringLiteral("Travel"));
}

// A template's caption: its name in the interface language where its description gives
// one, else its one name, as older templates and the user's own have only that.
TEST(TemplateCaption, TheInterfaceLanguagesNameElseTheName)
{
    struct Case {
        const char* keys;
        int language;
        const char* caption;
    };
    const Case cases[] = {
        {"name=Heart\r\ncaptions=Heart;Herz;לב", 0, "Heart"},
        {"name=Heart\r\ncaptions=Heart;Herz;לב", 1, "Herz"},
        {"name=Heart\r\ncaptions=Heart;Herz;לב", 2, "לב"},
        {"name=Heart\r\ncaptions=Heart;;לב", 1, "Heart"}, // an empty field
        {"name=Heart\r\ncaptions=Heart; ;לב", 1, "Heart"}, // a blank one
        {"name=Heart\r\ncaptions=Heart;Herz", 2, "Heart"}, // a short line
        {"name=Heart\r\ncaptions=Heart;Herz;לב", 3, "Heart"}, // a language beyond the list
        {"name=Heart\r\ncaptions=Heart;Herz;לב", -1, "Heart"},
        {"name=Mein Herz", 1, "Mein Herz"}, // an older or the user's own: the name only
        {"captions=Heart;Herz;לב", 1, "Herz"}, // names without the one for older readers
        {"captions=;Herz", 0, ""}, // nothing: the box shows the file name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " @" + std::to_string(c.language));
        ini::IniFile description;
        // The literals are handed over as UTF-8 bytes, the way a description file holds them, and
        // the expected caption is decoded from UTF-8 in turn.
        description.parse(QByteArray("[common]\r\n") + c.keys + "\r\n");
        EXPECT_EQ(TemplateCaption(description, c.language), QString::fromUtf8(c.caption));
    }
}

TEST_F(TemplateCatalogueTest, CategoryFileOrdersCreatesMovesAndSurvivesDuplicates)
{
    loadLibrary(QStringLiteral("*"), {});
    writeTemplate(
        user, QStringLiteral("lt_2601011200000"), {QStringLiteral("B"), QStringLiteral("Mine")});
    catalogue.AddFromFolder(QStringLiteral("{_layout}"), QStringLiteral("layout"), {}, true);
    // Category lines read id, listed, fixed, caption; template lines read name=category;visible.
    // The second "ab" line overrides the listed flag of the first, and "nosuch" names no template
    // and is passed over.
    writeCategoryFile(user + QStringLiteral("/classic.data"),
        {QStringLiteral("ab;1;1;AB"), QStringLiteral("Z;1;0;Zürich"),
            QStringLiteral("ab;0;1;AB again"), QStringLiteral("B;1;0;Own")},
        {QStringLiteral("xa=Z;0"), QStringLiteral("lt_a1=a;"), QStringLiteral("nosuch=a;1")});
    catalogue.ApplyCategoryFile(QStringLiteral("{_layout}\\classic.data"));

    // The file's ids take their places in its order; the rest keep their old order.
    EXPECT_EQ(categoryIds(), (QStringList{"Z", "$", "ab", "B", "1", "a"}));
    TTemplateCategoryItem* z = catalogue.Categories().Find(QStringLiteral("Z"));
    EXPECT_EQ(z->Caption, QStringLiteral("Zürich"));
    EXPECT_FALSE(z->Fixed);
    EXPECT_FALSE(catalogue.Categories().Find(QStringLiteral("ab"))->Listed);

    TZTTemplate* xa = catalogue.Categories().FindTemplate(QStringLiteral("xa"));
    // The move changes Category but not HomeCategory, which still names the category the
    // template's own description gives.
    EXPECT_EQ(xa->Category, QStringLiteral("Z"));
    EXPECT_EQ(xa->HomeCategory, QStringLiteral("$"));
    EXPECT_FALSE(xa->Visible);
    EXPECT_TRUE(xa->Modified);
    TZTTemplate* a1 = catalogue.Categories().FindTemplate(QStringLiteral("lt_a1"));
    EXPECT_TRUE(a1->Visible); // empty visible field
    // Being named in the file is enough to set Modified: this template stays in "a" and stays
    // visible.
    EXPECT_TRUE(a1->Modified);
    EXPECT_FALSE(
        catalogue.Categories().FindTemplate(QStringLiteral("lt_2601011200000"))->FromLibrary);

    // "$" leads every list shown to the user; unlisted categories are left out.
    QStringList shown;
    for (const TCategoryListEntry& item : catalogue.GetCategoryList())
        shown << item.Item->Id;
    // "$" comes first here although "Z" precedes it in the catalogue, and "ab" is missing because
    // its last line cleared the listed flag.
    EXPECT_EQ(shown, (QStringList{"$", "Z", "B", "1", "a"}));

    // Ids unknown to an empty box are created with the file's caption and flags; the
    // repeated "ab" and the last line ask for places past the end and get the last one.
    TTemplateCatalogue empty;
    writeCategoryFile(user + QStringLiteral("/classic.data"),
        {QStringLiteral("Z;1;0;Z"), QStringLiteral("ab;1;1;AB"), QStringLiteral("ab;1;1;AB"),
            QStringLiteral("B;1;0;Own")},
        {});
    empty.ApplyCategoryFile(QStringLiteral("{_layout}\\classic.data"));
    QStringList ids;
    for (int i = 0; i < empty.Categories().GetCount(); ++i)
        ids << empty.Categories().GetItem(i)->Id;
    // "Z" takes place 0 and "ab" place 1. The repeated "ab" asks for 2 with only two categories
    // present and stays last; "B" then asks for 3 and is appended.
    EXPECT_EQ(ids, (QStringList{"Z", "ab", "B"}));
}

TEST_F(TemplateCatalogueTest, DeletingAUserCategoryKeepsLibraryTemplatesAndOnlyTheTriple)
{
    loadLibrary(QStringLiteral("*"), {});
    // A crafted name: "lt_*" as a glob would take every custom template with it.
    writeTemplate(user, QStringLiteral("lt_*"), {QStringLiteral("C")});
    // This name matches the pattern "lt_*" but belongs to another category, so its three files
    // must outlive the deletion.
    writeTemplate(user, QStringLiteral("lt_2601011200000"), {QStringLiteral("D")});
    // Shares the deleted template's stem but has none of the three template extensions, so it must
    // stay.
    writeBytes(user + QStringLiteral("/lt_*.backup"), "keep");
    catalogue.AddFromFolder(QStringLiteral("{_layout}"), QStringLiteral("layout"), {}, true);
    TTemplateCategoryItem* c = catalogue.Categories().Find(QStringLiteral("C"));
    ASSERT_NE(c, nullptr);
    // Puts a library template next to the user's own one, so that a single deletion has to treat
    // the two differently.
    catalogue.MoveTemplate(QStringLiteral("a"), QStringLiteral("C"),
        catalogue.Categories().FindTemplate(QStringLiteral("lt_a1")));
    ASSERT_EQ(c->GetCount(), 2);

    // The category is looked up by id afterwards, never through c. Deleting it sends the library
    // template back to its home category "a" and removes the files of the user's template from
    // disk.
    catalogue.Categories().Delete(c);

    EXPECT_EQ(catalogue.Categories().Find(QStringLiteral("C")), nullptr);
    TZTTemplate* back = catalogue.Categories().FindTemplate(QStringLiteral("lt_a1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Category, QStringLiteral("a"));
    EXPECT_TRUE(back->Modified);
    EXPECT_EQ(catalogue.Categories().FindTemplate(QStringLiteral("lt_*")), nullptr);
    QStringList left = QDir(user).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left,
        (QStringList{"lt_*.backup", "lt_2601011200000.data", "lt_2601011200000.image",
            "lt_2601011200000.thumb"}));
    // The library's files are never touched.
    EXPECT_TRUE(QFile::exists(group + QStringLiteral("/lt_a1.data")));
}

TEST_F(TemplateCatalogueTest, DamagedLibrariesEndTheirListAndSpareTheRest)
{
    const QByteArray good = libraryPayload(Qt::red);
    QByteArray header = "LIB ";
    header.append(4, '\0');
    // The length is given because the literal contains a zero byte, at which a plain append would
    // stop.
    header.append("\x01\x00", 2); // the short header of the first library version
    // One intact entry to put before the damage: a case that expects 1 shows that entries read
    // before the bad spot are kept.
    const QByteArray first = rawEntryHeader(good.size(), "first") + good;
    struct Case {
        const char* name;
        QByteArray bytes;
        int entries;
    };
    // A raw entry header is 4 + 4 + 2 + 16 = 26 bytes, so a size of -26 leads from the end of the
    // header exactly back to its start. "shortheader.lib" breaks off after 5 of those bytes, and
    // "truncated.lib" holds 5 bytes of a payload declared in full.
    const Case cases[] = {
        {"negative.lib", header + first + rawEntryHeader(-26, "loop") + first, 1},
        {"oversized.lib", header + first + rawEntryHeader(0x7fffffff, "big") + first, 1},
        {"truncated.lib", header + first + rawEntryHeader(good.size(), "cut") + good.left(5), 1},
        {"shortheader.lib", header + first + QByteArray("TMPL\x05", 5), 1},
        {"longname.lib", header + rawEntryHeader(good.size(), "abcdefghijklmnopqrst") + good, 1},
        {"notalib.lib", QByteArray("LIB"), 0},
    };
    QStringList items;
    for (const Case& c : cases) {
        writeBytes(group + u'/' + QString::fromLatin1(c.name), c.bytes);
        items << QString::fromLatin1(c.name);
    }
    // Listed last, so it is found only if loading carries on past all the damaged files.
    items << QStringLiteral("xa");
    // The loop must end: a negative size once walked back over the same header forever.
    auto loading = std::async(
        std::launch::async, [&] { loadLibrary(QString::number(items.size()), items); });
    ASSERT_EQ(loading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Passes on an exception thrown in the worker, and makes sure the load is over before this
    // thread reads the catalogue.
    loading.get();
    for (const Case& c : cases) {
        const TTemplateCategoryItem* item
            = catalogue.Categories().Find(QString::fromLatin1(c.name).section(u'.', 0, 0));
        // A library that yields nothing may have no category or an empty one; both count as 0.
        EXPECT_EQ(item == nullptr ? 0 : item->GetCount(), c.entries) << c.name;
    }
    const TTemplateCategoryItem* longName = catalogue.Categories().Find(QStringLiteral("longname"));
    ASSERT_NE(longName, nullptr);
    // The name field holds 16 bytes, and this name fills it without a terminating zero. The reader
    // must stop at the field's end and not run on into the payload.
    EXPECT_EQ(longName->GetTemplate(0)->Stem, QStringLiteral("abcdefghijklmnop"));
    // One damaged file never empties the rest of the library.
    EXPECT_NE(catalogue.Categories().FindTemplate(QStringLiteral("xa")), nullptr);
}

} // namespace
