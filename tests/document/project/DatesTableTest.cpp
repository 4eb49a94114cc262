/*
 * Checks how TDatesTable loads, sorts, joins and saves a dBASE table of calendar days kept as a
 * .dbf and .dbt pair. The fixture gives every test a fresh temporary directory whose three folders
 * stand behind virtual paths. Most tests plant raw rows with writeTable, pass them through
 * TDatesTable and read the result back with records. Both helpers use dbf::DbaseTable directly, so
 * what TDatesTable does to the rows in between stays visible. Two tests put a Python library at
 * one end instead, to check the file format against a foreign reader and writer. The virtual paths
 * and the save fault hook outlive a single test object and have to be reset.
 */
#include "document/project/DatesTable.h"

#include "foundation/files/ZTVirtualPath.h"

#include "../../foundation/FileTestHelpers.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace albumen::test {
namespace {

// Tries the import in a real interpreter: exit code 0 means the module loads. The path check comes
// first, so no process is started where python3 is absent.
bool hasPython(const char* module)
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
        && QProcess::execute(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QStringLiteral("import ") + QLatin1String(module)})
        == 0;
}

// The arguments follow the script, so the first one is sys.argv[1] there. A failure or timeout
// comes back as text with Python's error output, which makes the caller's comparison fail and show
// the reason.
QString runPython(const QString& script, const QStringList& arguments)
{
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError());
    // Trimming drops the newline of the last print; otherwise splitting the output into lines
    // would yield an extra empty row.
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// Takes the day first and defaults the rest, while TDateEntry itself starts with the type; keep
// the two orders apart when adding a field.
TDateEntry entry(
    int month, int day, const QString& text, int type = 0, const QByteArray& style = {})
{
    return TDateEntry{type, month, day, text, style};
}

// The records of a table in file order as "id|text|style|type".
QStringList records(const QString& file)
{
    // Read without TDatesTable, whose loading sorts the days and leaves out records that are no
    // day, which would hide what is really in the file.
    dbf::DbaseTable table;
    table.Open(file);
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next())
        rows << QString::fromUtf8(table.Bytes("id") + '|' + table.Bytes("text") + '|'
            + table.Bytes("style") + '|' + QByteArray::number(table.Number("type")));
    return rows;
}

class DatesTableTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test works on an invalid
    // directory.
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        ClearVirtualPaths();
        RegisterVirtualPath(QStringLiteral("data"), temp.filePath(QStringLiteral("edition")));
        RegisterVirtualPath(QStringLiteral("_data"), temp.filePath(QStringLiteral("user")));
        RegisterVirtualPath(QStringLiteral("home"), temp.filePath(QStringLiteral("home")));
        for (const char* folder : {"edition", "user", "home"})
            QDir().mkpath(temp.filePath(QLatin1String(folder)));
        // The same file the tests load as {home}\dates.dbf, here as a native path for the helpers
        // that bypass virtual paths.
        project = temp.filePath(QStringLiteral("home/dates.dbf"));
    }
    void TearDown() override
    {
        // The hook is static: a test that ends early while it is set would otherwise make the
        // saves of later tests fail.
        dbf::DbaseTable::SaveFaultForTesting = nullptr;
        ClearVirtualPaths();
    }

    // A table of the given rows written by our own layer ("id", "text", "style", "type").
    void writeTable(const QString& file, const QList<QStringList>& rows)
    {
        dbf::DbaseTable table;
        table.Create(file, DatesTableFields());
        // Rows go in unsorted and unchecked, so tests can plant ids such as "1340". A row needs
        // its id and text; a missing style becomes empty and a missing type 0, as in {"101",
        // "Neujahr"}.
        for (const QStringList& row : rows) {
            table.Append();
            table.SetBytes("id", row[0].toUtf8());
            table.SetBytes("text", row[1].toUtf8());
            table.SetBytes("style", row.value(2).toUtf8());
            table.SetNumber("type", row.value(3).toDouble());
            table.Post();
        }
        table.Save();
    }

    QTemporaryDir temp;
    QString project;
};

// With the month in the hundreds, numeric order is calendar order: 305 for 5 March sorts before
// 1224 for 24 December.
TEST(DatesTableKeys, KeysAreMonthTimesHundredPlusDay)
{
    EXPECT_EQ(DateKey(3, 5), 305);
    EXPECT_EQ(DateKey(12, 24), 1224);
    EXPECT_EQ(DateKey(1, 1), 101);
}

// The first entry of a day gives the style and type, and the texts are joined with CR LF. Only an
// empty text at the front adds no line break: "" and "B" give "B", but "y" and "" give "y\r\n".
TEST(DatesTableJoin, EntriesOfOneDayAreJoinedIntoTheFirst)
{
    struct Case {
        const char* name;
        std::vector<TDateEntry> entries;
        std::vector<TDateEntry> joined;
    };
    const std::vector<Case> cases{
        {"three texts",
            {entry(12, 24, "A", 1, "Arial;9"), entry(12, 24, "B", 2, "Times"), entry(12, 24, "C")},
            {entry(12, 24, "A\r\nB\r\nC", 1, "Arial;9")}},
        {"empty first text", {entry(3, 5, ""), entry(3, 5, "B")}, {entry(3, 5, "B")}},
        {"other days stay apart",
            {entry(1, 1, "x"), entry(1, 2, "y"), entry(1, 2, ""), entry(2, 1, "z")},
            {entry(1, 1, "x"), entry(1, 2, "y\r\n"), entry(2, 1, "z")}},
        {"nothing", {}, {}},
    };
    // Copied by value because JoinDays changes the list it is given and the cases are const.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        TDatesTable::JoinDays(c.entries);
        // Must be fatal: the loop below indexes both lists by the expected size.
        ASSERT_EQ(c.entries.size(), c.joined.size());
        for (size_t i = 0; i < c.joined.size(); ++i) {
            EXPECT_EQ(DateKey(c.entries[i]), DateKey(c.joined[i]));
            EXPECT_EQ(c.entries[i].Text, c.joined[i].Text);
            EXPECT_EQ(c.entries[i].Type, c.joined[i].Type);
            EXPECT_EQ(c.entries[i].Style, c.joined[i].Style);
        }
    }
}

TEST_F(DatesTableTest, SaveSortsJoinsAndKeepsStyleAndType)
{
    // Written with December first, so that finding 101 at the front after loading proves the
    // sorting.
    writeTable(project,
        {{"1224", "Heiligabend", "Arial;12;1;#FFFF0000;1", "7"}, {"101", "Neujahr", "", "0"}});
    TDatesTable dates;
    dates.Load(QStringLiteral("{home}\\dates.dbf"));
    ASSERT_EQ(dates.Entries().size(), 2u);
    // Loaded in day order, with the style and type the calendars use.
    EXPECT_EQ(DateKey(dates.Entries()[0]), 101);
    EXPECT_EQ(dates.Entries()[1].Style, QByteArray("Arial;12;1;#FFFF0000;1"));
    EXPECT_EQ(dates.Entries()[1].Type, 7);
    // A second entry for a day already loaded: saving appends its text to "Heiligabend" and keeps
    // the loaded style and type 7 over its own empty style and 0.
    dates.Entries().push_back(entry(12, 24, "Grüße – ✓"));
    dates.Entries().push_back(entry(2, 29, "Schalttag"));
    dates.Save();
    EXPECT_EQ(records(project),
        (QStringList{"101|Neujahr||0", "229|Schalttag||0",
            "1224|Heiligabend\r\nGrüße – ✓|Arial;12;1;#FFFF0000;1|7"}));

    // Saving after every entry was deleted leaves an empty table.
    dates.Load(QStringLiteral("{home}\\dates.dbf"));
    dates.Entries().clear();
    dates.Save();
    EXPECT_TRUE(records(project).isEmpty());
}

// " 305 " is read as 305 despite its spaces and saved without them. "birthday" is no number and
// "1340" would be month 13, so neither is listed; saving writes both behind the sorted days, in
// their old order and with style and type unchanged.
TEST_F(DatesTableTest, RecordsThatAreNoDayStayOutOfTheListButAreNotLost)
{
    writeTable(project,
        {{" 305 ", "padded", "", "0"}, {"birthday", "no number", "Arial", "3"},
            {"1340", "no such day", "", "1"}, {"229", "leap day", "", "0"}});
    TDatesTable dates;
    dates.Load(QStringLiteral("{home}\\dates.dbf"));
    ASSERT_EQ(dates.Entries().size(), 2u);
    EXPECT_EQ(dates.Entries()[0].Month, 2);
    EXPECT_EQ(dates.Entries()[0].Day, 29);
    EXPECT_EQ(DateKey(dates.Entries()[1]), 305);
    EXPECT_EQ(dates.Entries()[1].Text, QStringLiteral("padded"));
    dates.Save();
    EXPECT_EQ(records(project),
        (QStringList{"229|leap day||0", "305|padded||0", "birthday|no number|Arial|3",
            "1340|no such day||1"}));
}

TEST_F(DatesTableTest, ATableWithoutItsMemoFileIsReplacedByAnEmptyOne)
{
    // Without the .dbt the texts are gone, so loading does not keep the row but starts a new,
    // empty pair.
    writeTable(project, {{"101", "Neujahr"}});
    ASSERT_TRUE(QFile::remove(temp.filePath("home/dates.dbt")));
    TDatesTable dates;
    dates.Load(QStringLiteral("{home}\\dates.dbf"));
    EXPECT_TRUE(dates.Entries().empty());
    EXPECT_TRUE(exists(temp.filePath("home/dates.dbt")));
    EXPECT_TRUE(records(project).isEmpty());

    // A missing table is created by loading it and by CreateDatesTable.
    QFile::remove(project);
    QFile::remove(temp.filePath("home/dates.dbt"));
    CreateDatesTable(QStringLiteral("{home}\\dates.dbf"));
    dbf::DbaseTable made;
    made.Open(project);
    ASSERT_EQ(made.Fields().size(), 4u);
    // Field names are stored in capitals, although the helpers above address them in lower case.
    EXPECT_EQ(made.Fields()[0].name, QByteArray("ID"));
    EXPECT_EQ(made.Fields()[0].length, 20);
    EXPECT_EQ(made.Fields()[1].type, dbf::FieldType::Memo);
    EXPECT_EQ(made.Fields()[2].length, 128);
    EXPECT_EQ(made.Fields()[3].type, dbf::FieldType::Numeric);
}

TEST_F(DatesTableTest, AFailedSaveKeepsTheOldPairAndTheList)
{
    writeTable(project, {{"101", "Neujahr", "Arial", "2"}});
    const QByteArray oldTable = readFile(project);
    const QByteArray oldMemo = readFile(temp.filePath("home/dates.dbt"));
    TDatesTable dates;
    dates.Load(QStringLiteral("{home}\\dates.dbf"));
    dates.Entries().push_back(entry(5, 1, "Maifeiertag"));
    // Throws from inside the save, standing in for a write error partway.
    dbf::DbaseTable::SaveFaultForTesting = [](const QByteArray&) -> QByteArray {
        throw dbf::DbaseError(QStringLiteral("disk full"));
    };
    EXPECT_THROW(dates.Save(), dbf::DbaseError);
    dbf::DbaseTable::SaveFaultForTesting = nullptr;
    EXPECT_EQ(readFile(project), oldTable);
    EXPECT_EQ(readFile(temp.filePath("home/dates.dbt")), oldMemo);
    // Exactly the .dbf and the .dbt: the failed save leaves no temporary file beside them.
    EXPECT_EQ(QDir(temp.filePath("home")).entryList(QDir::Files).size(), 2);
    // The list is intact, so saving again writes it.
    dates.Save();
    EXPECT_EQ(records(project), (QStringList{"101|Neujahr|Arial|2", "501|Maifeiertag||0"}));
}

TEST_F(DatesTableTest, TheDefaultTableStartsFromTheEditionsDaysAndCanBeReplaced)
{
    writeTable(temp.filePath("edition/dates.dbf"), {{"1225", "Christmas Day"}});
    TDatesTable user;
    // Without a file name the user's table is loaded; as it does not exist yet, it is filled from
    // the edition's.
    user.Load();
    EXPECT_TRUE(user.IsDefaultTable());
    EXPECT_EQ(user.FileName(), temp.filePath("user/dates.dbf"));
    ASSERT_EQ(user.Entries().size(), 1u);
    EXPECT_EQ(user.Entries()[0].Text, QStringLiteral("Christmas Day"));
    // Saving the default table never copies it over itself.
    user.Save(true);
    EXPECT_EQ(records(temp.filePath("user/dates.dbf")), QStringList{"1225|Christmas Day||0"});

    // A project table saved as the user's default replaces the user's pair.
    writeTable(project, {{"704", "Independence Day", "", "1"}});
    TDatesTable book;
    book.Load(QStringLiteral("{home}\\dates.dbf"));
    EXPECT_FALSE(book.IsDefaultTable());
    book.Save(true);
    EXPECT_EQ(records(temp.filePath("user/dates.dbf")), QStringList{"704|Independence Day||1"});
    // The memo file has to be replaced together with the table, since the texts are stored there.
    EXPECT_EQ(readFile(temp.filePath("user/dates.dbt")), readFile(temp.filePath("home/dates.dbt")));
}

TEST_F(DatesTableTest, PythonDbfreadReadsOurSavedTableRowForRow)
{
    if (!hasPython("dbfread"))
        GTEST_SKIP() << "python3-dbfread is not installed";
    TDatesTable dates;
    dates.Load(QStringLiteral("{home}\\dates.dbf"));
    // Given out of order, with a negative type, non-ASCII text and a long memo. The script decodes
    // strictly, so a wrong byte ends in an error, and it prints the length of texts of 40
    // characters or more: hence 600 in the row for 704.
    dates.Entries() = {entry(12, 24, "Heiligabend\r\nGrüße", 2, "Arial;12;1;#FFFF0000;1"),
        entry(1, 1, "Neujahr", -1), entry(7, 4, QString(600, u'x'))};
    dates.Save();
    const QString rows = runPython(QStringLiteral(R"PY(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='utf-8', char_decode_errors='strict')
print(t.dbversion, [(f.name, f.type, f.length) for f in t.fields])
for r in t:
    print(repr((r['ID'], r['TEXT'] if len(r['TEXT']) < 40 else len(r['TEXT']), r['STYLE'], r['TYPE'])))
)PY"),
        {project});
    // The expected CR LF is doubly escaped because Python's repr prints the two characters as
    // backslash sequences. Width 11 for TYPE just holds -2147483648.
    EXPECT_EQ(rows.split(u'\n'),
        (QStringList{"dBASE IV with memo [('ID', 'C', 20), ('TEXT', 'M', 10), ('STYLE', 'C', "
                     "128), ('TYPE', 'N', 11)]",
            "('101', 'Neujahr', '', -1)", "('704', 600, '', 0)",
            "('1224', 'Heiligabend\\r\\nGrüße', 'Arial;12;1;#FFFF0000;1', 2)"}));
}

// The foreign table differs from our own layout: type is 9 wide instead of 11, and the id "0214"
// has a leading zero. It loads as 214 and is saved without the zero.
TEST_F(DatesTableTest, ATableWrittenByPythonDbfIsEditedWithItsStyleAndType)
{
    if (!hasPython("dbf"))
        GTEST_SKIP() << "python3-dbf is not installed";
    const QString out = runPython(QStringLiteral(R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1], 'id C(20); text M; style C(128); type N(9,0)', codepage='utf8')
t.open(dbf.READ_WRITE)
t.append(('1224', 'Heiligabend – Grüße', 'Times New Roman;10;0;#FF000080;2', 3))
t.append(('0214', 'Valentinstag', '', 0))
t.close()
print('ok')
)PY"),
        {project});
    // The script prints this only after closing the table, so any earlier error shows up here as
    // the text from runPython.
    ASSERT_EQ(out, QStringLiteral("ok"));
    TDatesTable dates;
    dates.Load(QStringLiteral("{home}\\dates.dbf"));
    ASSERT_EQ(dates.Entries().size(), 2u);
    EXPECT_EQ(DateKey(dates.Entries()[0]), 214);
    EXPECT_EQ(dates.Entries()[1].Text, QStringLiteral("Heiligabend – Grüße"));
    EXPECT_EQ(dates.Entries()[1].Type, 3);
    dates.Entries()[0].Text = QStringLiteral("Valentinstag ♥");
    dates.Save();
    EXPECT_EQ(records(project),
        (QStringList{"214|Valentinstag ♥||0",
            "1224|Heiligabend – Grüße|Times New Roman;10;0;#FF000080;2|3"}));
}

} // namespace
} // namespace albumen::test
