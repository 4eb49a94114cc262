/*
 * Writes dBASE tables and checks them by opening them again and with Python's dbfread, and reads a
 * table made by Python's dbf. A table with memo fields is a pair of files: the .dbf holds
 * fixed-width records, the .dbt the memo texts they point to. Changes go through Append or Edit,
 * the setters and Post, and reach the disk with Save; the getters read the current record, which
 * Locate and First move. The four rows of fillDates are the common contents, also for the tests of
 * a failed save and of damaged files.
 */
#include "platform/dbf/DbaseTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace albumen::dbf;

namespace {

// Name, type, width and decimals. A record takes 1 + 4 + 10 + 60 + 3 + 1 + 8 = 87 bytes, the first
// being the deletion flag. The damage test computes offsets from this layout and needs "text" to
// follow "id" directly.
const std::vector<FieldDefinition> datesFields = {
    {"id", FieldType::Character, 4, 0},
    {"text", FieldType::Memo, 10, 0},
    {"style", FieldType::Character, 60, 0},
    {"type", FieldType::Numeric, 3, 0},
    {"holiday", FieldType::Logical, 1, 0},
    {"day", FieldType::Date, 8, 0},
};

// Tries the import in a separate process; a missing interpreter or module gives false, and the
// caller skips its test.
bool hasPython(const char* module)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return false;
    return QProcess::execute(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QStringLiteral("import ") + QLatin1String(module)})
        == 0;
}

// A failure comes back as text with Python's own error in it, so the caller's comparison fails and
// shows the reason. Trimming drops the line end of the last print, which would otherwise split
// into an extra empty row.
QString runPython(const QString& script, const QStringList& arguments)
{
    QProcess python;
    // With -c, sys.argv[0] is "-c" itself, so the first argument is sys.argv[1].
    python.start(
        QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

void fillDates(DbaseTable& table)
{
    // The texts cover a short memo, one with multi-byte UTF-8, one of 1503 bytes that needs more
    // than one 512-byte block, and an empty one.
    struct Row {
        const char* id;
        QByteArray text;
        const char* style;
        double type;
        bool holiday;
    } rows[] = {
        {"0101", "Neujahr", "Arial;12;1;#ff0000;1", 1, true},
        {"1224", "Heiligabend \xe2\x80\x93 Grüße", "", 2, false},
        {"0704", QByteArray(1500, 'x') + "end", "Times New Roman;10", 3, false},
        {"0214", "", "", 0, false},
    };
    for (const Row& row : rows) {
        table.Append();
        // The field is defined as "id": names are matched without regard to case.
        table.SetBytes("ID", row.id);
        table.SetBytes("text", row.text);
        table.SetBytes("style", row.style);
        table.SetNumber("type", row.type);
        table.SetLogical("holiday", row.holiday);
        // The day follows from the type, so the row with type 2 gets 3 January 2026.
        table.SetDate("day", QDate(2026, 1, 1).addDays(int(row.type)));
        table.Post();
    }
}

} // namespace

TEST(DbaseTable, WritesAndReadsBackEveryFieldKind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.dbf"));
    DbaseTable table;
    table.Create(path, datesFields);
    fillDates(table);
    table.Save();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("dates.dbt"))));

    DbaseTable again;
    again.Open(path);
    EXPECT_EQ(again.RecordCount(), 4);
    EXPECT_EQ(again.MemoBlockSize(), 512);
    ASSERT_TRUE(again.Locate("Id", "1224"));
    EXPECT_EQ(again.Bytes("text"), QByteArray("Heiligabend \xe2\x80\x93 Grüße"));
    EXPECT_EQ(again.Number("type"), 2);
    EXPECT_FALSE(again.Logical("holiday"));
    EXPECT_EQ(again.Date("day"), QDate(2026, 1, 3));
    // The value was stored as "Times New Roman;10", so Locate ignores case in values as well as in
    // field names.
    ASSERT_TRUE(again.Locate("style", "times new roman;10"));
    EXPECT_EQ(again.Bytes("text").size(), 1503);
    EXPECT_FALSE(again.Locate("id", "9999"));

    // Edit, zap.
    ASSERT_TRUE(again.Locate("id", "0101"));
    // Only the memo is set; the holiday flag checked after the reopening shows that Edit keeps the
    // other fields.
    again.Edit();
    again.SetBytes("text", "New Year");
    again.Post();
    again.Save();
    DbaseTable third;
    third.Open(path);
    ASSERT_TRUE(third.Locate("id", "0101"));
    EXPECT_EQ(third.Bytes("text"), QByteArray("New Year"));
    EXPECT_TRUE(third.Logical("holiday"));
    third.Zap();
    third.Save();
    // Opened again so that the count comes from the saved file and not from the emptied table in
    // memory.
    third.Open(path);
    EXPECT_EQ(third.RecordCount(), 0);
    EXPECT_TRUE(third.Eof());
}

TEST(DbaseTable, PythonDbfreadReadsOurTableRowForRow)
{
    if (!hasPython("dbfread"))
        GTEST_SKIP() << "python3-dbfread is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.dbf"));
    DbaseTable table;
    table.Create(path, datesFields);
    fillDates(table);
    table.Save();
    // Strings of 40 characters or more are printed as their first three and their length, so the
    // long memo becomes "xxx..1503". Strict decoding makes the script fail on bytes that are not
    // valid UTF-8.
    const QString rows = runPython(QStringLiteral(R"PY(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='utf-8', char_decode_errors='strict')
for r in t:
    print('|'.join('%s=%s' % (k, (v if not isinstance(v, str) or len(v) < 40 else v[:3] + '..%d' % len(v))) for k, v in r.items()))
)PY"),
        {path});
    // Names are stored in capitals. dbfread gives None for the empty memo but an empty string for
    // the empty character field.
    EXPECT_EQ(rows.split(QLatin1Char('\n')),
        (QStringList{
            QStringLiteral("ID=0101|TEXT=Neujahr|STYLE=Arial;12;1;#ff0000;1|TYPE=1|HOLIDAY=True|"
                           "DAY=2026-01-02"),
            QStringLiteral(
                "ID=1224|TEXT=Heiligabend \u2013 Grüße|STYLE=|TYPE=2|HOLIDAY=False|DAY=2026-01-03"),
            QStringLiteral("ID=0704|TEXT=xxx..1503|STYLE=Times New "
                           "Roman;10|TYPE=3|HOLIDAY=False|DAY=2026-01-04"),
            QStringLiteral("ID=0214|TEXT=None|STYLE=|TYPE=0|HOLIDAY=False|DAY=2026-01-01"),
        }));
}

TEST(DbaseTable, ReadsATableMadeByPythonDbf)
{
    if (!hasPython("dbf"))
        GTEST_SKIP() << "python3-dbf is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.dbf"));
    // Adds a float field, which the tables written here do not have, and a row without a date.
    const QString out = runPython(QStringLiteral(R"PY(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'id C(4); text M; style C(40); type N(3,0); price F(8,2); ok L; day D', codepage='utf8')
t.open(dbf.READ_WRITE)
t.append(('0101', 'Neujahr', 'Arial;12', 1, 2.5, True, datetime.date(2026, 1, 1)))
t.append(('1224', 'Heiligabend – Grüße', '', 2, -0.25, False, datetime.date(2026, 12, 24)))
t.append(('0301', 'x' * 700, 'long', 3, 0, False, None))
t.close()
print('ok')
)PY"),
        {path});
    // "ok" is printed after the table is closed. Otherwise the text holds Python's error, and the
    // test stops before opening a table that may not be there.
    ASSERT_EQ(out, QStringLiteral("ok"));
    DbaseTable table;
    table.Open(path);
    EXPECT_EQ(table.RecordCount(), 3);
    ASSERT_TRUE(table.Locate("ID", "1224"));
    EXPECT_EQ(QString::fromUtf8(table.Bytes("text")), QStringLiteral("Heiligabend – Grüße"));
    EXPECT_DOUBLE_EQ(table.Number("price"), -0.25);
    EXPECT_EQ(table.Date("day"), QDate(2026, 12, 24));
    ASSERT_TRUE(table.Locate("id", "0301"));
    EXPECT_EQ(table.Bytes("text"), QByteArray(700, 'x'));
    // A date stored as None reads as an invalid QDate.
    EXPECT_FALSE(table.Date("day").isValid());
    // Locate left the last row current.
    table.First();
    EXPECT_EQ(table.Bytes("id"), QByteArray("0101"));
    EXPECT_TRUE(table.Logical("ok"));
    EXPECT_EQ(table.Number("type"), 1);
}

TEST(DbaseTable, AFailedSaveLeavesTheOldPair)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.dbf"));
    DbaseTable table;
    table.Create(path, datesFields);
    fillDates(table);
    table.Save();
    auto bytesOf = [](const QString& file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    // Both files are kept, because a new table beside an old memo file would point at the wrong
    // texts.
    const QByteArray oldTable = bytesOf(path);
    const QByteArray oldMemo = bytesOf(dir.filePath(QStringLiteral("dates.dbt")));

    table.Zap();
    table.Append();
    table.SetBytes("text", "replacement");
    table.Post();
    // The replacement above exists only in memory so far; the fault makes Save throw before it has
    // completed.
    DbaseTable::SaveFaultForTesting
        = [](const QByteArray&) -> QByteArray { throw DbaseError(QStringLiteral("disk full")); };
    EXPECT_THROW(table.Save(), DbaseError);
    // The fault is static and would break later saves. EXPECT_THROW lets the test go on after a
    // failure, so this line is still reached.
    DbaseTable::SaveFaultForTesting = nullptr;
    EXPECT_EQ(bytesOf(path), oldTable);
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("dates.dbt"))), oldMemo);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary left
}

TEST(DbaseTable, TruncatedAndHostileFilesAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.dbf"));
    DbaseTable table;
    table.Create(path, datesFields);
    fillDates(table);
    table.Save();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray good = f.readAll();
    f.close();
    QFile m(dir.filePath(QStringLiteral("dates.dbt")));
    m.open(QIODevice::ReadOnly);
    const QByteArray goodMemo = m.readAll();
    m.close();

    // Writes both files anew for each case, so no damage carries over to the next. Only a
    // DbaseError counts as a refusal; another exception leaves the lambda and fails the test.
    auto refused = [&](const QByteArray& tableBytes, const QByteArray& memoBytes) {
        QFile t(path);
        t.open(QIODevice::WriteOnly | QIODevice::Truncate);
        t.write(tableBytes);
        t.close();
        QFile mm(dir.filePath(QStringLiteral("dates.dbt")));
        mm.open(QIODevice::WriteOnly | QIODevice::Truncate);
        mm.write(memoBytes);
        mm.close();
        DbaseTable target;
        try {
            target.Open(path);
        } catch (const DbaseError&) {
            return true;
        }
        return false;
    };
    // Works on its own copy and replaces as many bytes as it inserts, so the good bytes stay as
    // they are and later offsets do not move.
    auto patched = [](QByteArray b, qsizetype at, const QByteArray& with) {
        b.replace(at, with.size(), with);
        return b;
    };
    // Shorter than the 32-byte header itself.
    EXPECT_TRUE(refused(good.left(20), goodMemo));
    EXPECT_TRUE(refused(good.left(good.size() - 60), goodMemo)); // records cut off
    // The count is little-endian, so these bytes claim 2147483647 records in a file that has four.
    EXPECT_TRUE(refused(patched(good, 4, QByteArray("\xff\xff\xff\x7f", 4)), goodMemo)); // count
    EXPECT_TRUE(refused(patched(good, 8, QByteArray("\xff\xff", 2)), goodMemo)); // header length
    // The length is given because the zero byte would end the string early. A record of 5 bytes
    // cannot hold the 87 the fields need.
    EXPECT_TRUE(refused(patched(good, 10, QByteArray("\x05\x00", 2)), goodMemo)); // record length
    // The first field descriptor follows the 32-byte header and has its type in byte 11; no field
    // type is named X.
    EXPECT_TRUE(refused(patched(good, 32 + 11, "X"), goodMemo)); // field type
    // A memo pointer beyond the memo file, and a block claiming 2 GB.
    const int memoOffset = 1 + 4; // first record: flag, id, then the memo pointer
    // Header, six descriptors of 32 bytes and the terminator byte: 32 + 192 + 1 = 225. The first
    // memo pointer is thus at 225 + 5 = 230.
    const qsizetype firstRecord = 32 + 32 * qsizetype(datesFields.size()) + 1;
    // The pointer is a block number in ten characters of text, padded with blanks on the left.
    EXPECT_TRUE(refused(patched(good, firstRecord + memoOffset, "    999999"), goodMemo));
    // Block 0 is the memo file's own header, so the first memo starts at 512, with its length four
    // bytes in.
    EXPECT_TRUE(refused(good, patched(goodMemo, 512 + 4, QByteArray("\xff\xff\xff\x7f", 4))));
    // Leaves the first memo whole, as its few bytes follow 512 directly, but cuts off the blocks
    // of the later ones.
    EXPECT_TRUE(refused(good, goodMemo.left(600)));
    // The undamaged pair opens, so the refusals above come from the damage and not from rewriting
    // the files.
    EXPECT_FALSE(refused(good, goodMemo));
}
