/*
 * Drives the date list dialog through real mouse and key events and checks both what it shows and
 * what it writes to disk. A test writes a small table, opens the dialog on it, edits through the
 * tree's date and text cells, closes it with a button or Escape, then reads the table back. The
 * interface language is read from a settings file, so it has to be written before the dialog is
 * opened. Days are stored as month times 100 plus day, so 1224 is 24 December and 305 is 5 March,
 * while the list shows them as "24.12" and "05.03".
 */
#include "editors/dates/TfrmDateEdit.h"

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"

#include "TestSupport.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace albumen::test {
namespace {

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray readBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins the fields of a saved row as id|text|style|type, in the order the table stores them, so a
// comparison checks the saved order too. Text keeps its stored line breaks, and a type that was
// never given reads as 0.
QStringList records(const QString& file)
{
    dbf::DbaseTable table;
    table.Open(file);
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next())
        rows << QString::fromUtf8(table.Bytes("id") + '|' + table.Bytes("text") + '|'
            + table.Bytes("style") + '|' + QByteArray::number(table.Number("type")));
    return rows;
}

// The editor on a project table in a temporary installation: the program file, the
// sample language file and a settings file naming the interface language.
class DateEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The path registrations and the program file outlive a single test, so old ones are
        // cleared before this test's folders are registered. The folders must exist before the
        // language file is copied into one of them.
        ClearVirtualPaths();
        for (const char* folder : {"edition/data", "user", "home"})
            QDir().mkpath(temp.filePath(QLatin1String(folder)));
        SetProgramFile(temp.filePath("edition/albumen"));
        ASSERT_TRUE(QFile::copy(
            sourceDir() + "/data/edition/albumen.lng", temp.filePath("edition/albumen.lng")));
        setLanguage("English");
        RegisterVirtualPath("data", temp.filePath("edition/data"));
        RegisterVirtualPath("_data", temp.filePath("user"));
        RegisterVirtualPath("home", temp.filePath("home"));
        project = temp.filePath("home/dates.dbf");
    }
    void TearDown() override
    {
        ClearVirtualPaths();
        SetProgramFile({});
    }

    // Replaces the whole settings file; the QFile closes at the end of the function, so the text
    // is on disk before a dialog is constructed. Call it before openForm.
    void setLanguage(const QString& language)
    {
        QFile ini(temp.filePath("edition/albumen.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[common]\r\nlanguage=" + language.toLatin1() + "\r\n");
    }

    void writeTable(const QList<QStringList>& rows)
    {
        dbf::DbaseTable table;
        table.Create(project, DatesTableFields());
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

    // The default name goes through the "home" virtual folder and reaches the same file as
    // project. Waiting until the window is exposed lets the simulated clicks and keys that follow
    // arrive at a visible dialog.
    std::unique_ptr<TfrmDateEdit> openForm(const QString& name = "{home}\\dates.dbf")
    {
        auto form = std::make_unique<TfrmDateEdit>();
        form->LoadDates(name);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // Rows come in display order, so comparing with this also checks the sorting.
    static QStringList listed(const TfrmDateEdit& form)
    {
        QStringList rows;
        for (int i = 0; i < form.VST->topLevelItemCount(); ++i)
            rows << form.VST->topLevelItem(i)->text(0) + '|' + form.VST->topLevelItem(i)->text(1);
        return rows;
    }

    // Deleted with its contents when the fixture object goes; googletest builds a new fixture for
    // each test, so no table carries over.
    QTemporaryDir temp;
    QString project;
};

TEST_F(DateEditTest, AddingADayOpensItsDateThenItsTextAndOKSavesBoth)
{
    // Written out of calendar order on purpose: the list below must show 229 before 1224.
    writeTable({{"1224", "Heiligabend", "Arial;14;1;#FFFF0000;1", "4"}, {"229", "Schalttag"}});
    auto form = openForm();
    EXPECT_EQ(listed(*form), (QStringList{"29.02|Schalttag", "24.12|Heiligabend"}));
    EXPECT_FALSE(form->chkbDefault->isHidden());
    EXPECT_FALSE(form->btDelete->isEnabled());

    QTest::mouseClick(form->btAdd, Qt::LeftButton);
    auto* picker = qobject_cast<QDateEdit*>(form->EditLink()->Editor());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->displayFormat(), QStringLiteral("dd.MM"));
    // The new day stands last, at index 2 after the two loaded rows, whatever today's date is; it
    // is not sorted in while it is being edited.
    EXPECT_EQ(form->VST->currentIndex().row(), 2);
    EXPECT_EQ(picker->date().month(), QDate::currentDate().month());
    EXPECT_EQ(picker->date().day(), QDate::currentDate().day());
    EXPECT_TRUE(form->btDelete->isEnabled());

    // Enter ends the date; the text of the new day opens by itself.
    picker->setDate(QDate(QDate::currentDate().year(), 3, 5));
    QTest::keyClick(picker, Qt::Key_Return);
    QTRY_VERIFY(qobject_cast<QPlainTextEdit*>(form->EditLink()->Editor()) != nullptr);
    auto* memo = qobject_cast<QPlainTextEdit*>(form->EditLink()->Editor());
    EXPECT_EQ(form->EditLink()->EditedIndex().row(), 2);
    EXPECT_EQ(form->EditLink()->EditedIndex().column(), 1);
    EXPECT_TRUE(form->isVisible()); // Enter pressed no button
    // Enter in the text is a line break.
    QTest::keyClicks(memo, QStringLiteral("Fr"));
    memo->insertPlainText(QStringLiteral("ühling"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("beginnt"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Frühling\nbeginnt"));

    QTest::mouseClick(form->btOK, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    // Saving sorts by day: 305, added last, lands between 229 and 1224. The memo's "\n" is stored
    // as "\r\n", and the style and type of the untouched row survive.
    EXPECT_EQ(records(project),
        (QStringList{"229|Schalttag||0", "305|Frühling\r\nbeginnt||0",
            "1224|Heiligabend|Arial;14;1;#FFFF0000;1|4"}));
}

// Right to left a day still reads day first: 13 December is "13.12" in the list and in its
// date box, where a right-to-left box had turned its sections round ("12.13").
TEST_F(DateEditTest, DaysReadDayFirstRightToLeft)
{
    setLanguage("Hebrew");
    writeTable({{"1213", "Hanukkah"}, {"229", "Leap day"}});
    auto form = openForm();
    ASSERT_EQ(form->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(listed(*form), (QStringList{"29.02|Leap day", "13.12|Hanukkah"}));
    form->VST->setFocus();
    form->VST->setCurrentItem(form->VST->topLevelItem(1), 0);
    // The cell's editor may open only once the event loop runs, so the test polls for it instead
    // of looking once.
    QTRY_VERIFY(qobject_cast<QDateEdit*>(form->EditLink()->Editor()) != nullptr);
    auto* picker = qobject_cast<QDateEdit*>(form->EditLink()->Editor());
    EXPECT_EQ(picker->date().day(), 13);
    EXPECT_EQ(picker->text(), QStringLiteral("13.12"));
}

// The picker shows the entry's day in the current year, so a person choosing "the second
// Sunday of December" from it chooses this year's; 29 February stands in the next leap year
// (this one when it is leap), and can be chosen in every year. Its weekend is the one the
// program's own calendar of the language marks: a Hebrew week from Sunday, Friday and the
// Sabbath marked.
TEST_F(DateEditTest, ThePickerShowsThisYearsDaysAndTheLanguagesWeekend)
{
    const int year = QDate::currentDate().year();
    int leapYear = year;
    // Stops at once in a leap year: 2028 gives 2028, while 2025 steps on to 2028.
    while (!QDate::isLeapYear(leapYear))
        ++leapYear;
    const struct {
        const char* language;
        Qt::DayOfWeek firstDay;
        QList<Qt::DayOfWeek> weekend;
    } languages[] = {
        {"English", Qt::Monday, {Qt::Saturday, Qt::Sunday}},
        {"German", Qt::Monday, {Qt::Saturday, Qt::Sunday}},
        {"Hebrew", Qt::Sunday, {Qt::Friday, Qt::Saturday}},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        setLanguage(QString::fromLatin1(l.language));
        writeTable({{"229", "Leap day"}, {"1210", "Second Sunday?"}});
        auto form = openForm();
        // Row numbers follow the sorted list: 229 is row 0 and 1210 is row 1.
        for (const auto& [row, day] :
            {std::pair{0, QDate(leapYear, 2, 29)}, {1, QDate(year, 12, 10)}}) {
            form->VST->setCurrentItem(form->VST->topLevelItem(row), 0);
            QTRY_VERIFY(qobject_cast<QDateEdit*>(form->EditLink()->Editor()) != nullptr);
            auto* picker = qobject_cast<QDateEdit*>(form->EditLink()->Editor());
            EXPECT_EQ(picker->date(), day);
            EXPECT_EQ(picker->minimumDate(), QDate(year, 1, 1));
            // The range has to reach into the leap year, or 29 February could not be shown in an
            // ordinary year. In 2025 it runs from 1 January 2025 to 31 December 2028.
            EXPECT_EQ(picker->maximumDate(), QDate(leapYear, 12, 31));
            const QCalendarWidget* calendar = picker->calendarWidget();
            EXPECT_EQ(calendar->firstDayOfWeek(), l.firstDay);
            for (int d = Qt::Monday; d <= Qt::Sunday; ++d) {
                const bool marked = calendar->weekdayTextFormat(Qt::DayOfWeek(d)).foreground()
                    == QBrush(QColor(Qt::red));
                EXPECT_EQ(marked, l.weekend.contains(Qt::DayOfWeek(d))) << "weekday " << d;
            }
            // Goes to the text column first, so that the next wait for a date box starts from a
            // text cell and not from this row's picker.
            form->VST->setCurrentItem(form->VST->topLevelItem(row), 1);
        }
        // a day chosen keeps its day and month, whatever year the picker showed it in
        form->VST->setCurrentItem(form->VST->topLevelItem(1), 0);
        QTRY_VERIFY(qobject_cast<QDateEdit*>(form->EditLink()->Editor()) != nullptr);
        qobject_cast<QDateEdit*>(form->EditLink()->Editor())->setDate(QDate(year, 12, 13));
        QTest::mouseClick(form->btOK, Qt::LeftButton);
        EXPECT_EQ(records(project), (QStringList{"229|Leap day||0", "1213|Second Sunday?||0"}));
    }
}

// Deleting row 1 of three moves "c" up into index 1, where the focus stays. Deleting that last row
// leaves no next one, so the focus falls back to index 0. With the list empty the button is
// disabled, and OK still saves a table with no records.
TEST_F(DateEditTest, DeleteMovesTheFocusToTheNextOrThePreviousDay)
{
    writeTable({{"101", "a"}, {"202", "b"}, {"303", "c"}});
    auto form = openForm();
    form->VST->setCurrentItem(form->VST->topLevelItem(1), 1);
    ASSERT_TRUE(form->btDelete->isEnabled());
    // An edit in progress is dropped, not stored.
    auto* memo = qobject_cast<QPlainTextEdit*>(form->EditLink()->Editor());
    ASSERT_NE(memo, nullptr);
    memo->setPlainText(QStringLiteral("changed"));

    QTest::mouseClick(form->btDelete, Qt::LeftButton);
    EXPECT_EQ(listed(*form), (QStringList{"01.01|a", "03.03|c"}));
    EXPECT_EQ(form->VST->currentItem(), form->VST->topLevelItem(1));
    QTest::mouseClick(form->btDelete, Qt::LeftButton);
    EXPECT_EQ(listed(*form), QStringList{"01.01|a"});
    EXPECT_EQ(form->VST->currentItem(), form->VST->topLevelItem(0));
    QTest::mouseClick(form->btDelete, Qt::LeftButton);
    EXPECT_TRUE(listed(*form).isEmpty());
    EXPECT_FALSE(form->btDelete->isEnabled());

    QTest::mouseClick(form->btOK, Qt::LeftButton);
    EXPECT_TRUE(records(project).isEmpty());
}

TEST_F(DateEditTest, CancelAndEscapeLeaveTheTableAsItWas)
{
    writeTable({{"101", "Neujahr", "Arial", "1"}});
    const QByteArray table = readBytes(project);
    // Long texts live in the .dbt file beside the .dbf, so both are compared byte for byte.
    const QByteArray memo = readBytes(temp.filePath("home/dates.dbt"));
    for (bool escape : {false, true}) {
        auto form = openForm();
        QTest::mouseClick(form->btAdd, Qt::LeftButton);
        // Leaves two changes pending, an added row and an open text cell, for the dialog to
        // discard.
        form->VST->setCurrentItem(form->VST->topLevelItem(0), 1);
        if (escape) {
            // Ends the cell edit first, so that the Escape sent next is the dialog's to handle and
            // closes it.
            form->EditLink()->CancelEdit();
            QTest::keyClick(form.get(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(form->btCancel, Qt::LeftButton);
        }
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(readBytes(project), table);
        EXPECT_EQ(readBytes(temp.filePath("home/dates.dbt")), memo);
    }
}

TEST_F(DateEditTest, TheDefaultCheckBoxCopiesTheTableAndIsHiddenForTheDefaultTable)
{
    writeTable({{"704", "Independence Day"}});
    auto form = openForm();
    form->chkbDefault->setChecked(true);
    QTest::mouseClick(form->btOK, Qt::LeftButton);
    // The copy lands in the folder registered as "_data", which is also where an empty table name
    // leads in the second half of the test.
    EXPECT_EQ(records(temp.filePath("user/dates.dbf")), QStringList{"704|Independence Day||0"});

    auto user = openForm(QString());
    EXPECT_TRUE(user->chkbDefault->isHidden());
    EXPECT_EQ(listed(*user), QStringList{"04.07|Independence Day"});
}

TEST_F(DateEditTest, TextsComeFromTheLanguageFile)
{
    struct Case {
        const char* language;
        const char* add;
        const char* header;
        const char* check;
    };
    for (const Case c : {Case{"English", "&Add", "Date", "Use as my default dates"},
             Case{"German", "Hin&zufügen", "Datum", "Als Standard übernehmen"}}) {
        SCOPED_TRACE(c.language);
        setLanguage(QLatin1String(c.language));
        // Again unsorted, with a two-line text; once sorted, row 3 is 31 December, the row whose
        // picker is opened for the screenshot.
        writeTable({{"1224", "Heiligabend\r\nmit der Familie"}, {"1231", "Silvester"},
            {"101", "Neujahr"}, {"214", "Valentinstag"}});
        auto form = openForm();
        EXPECT_EQ(form->btAdd->text(), QString::fromUtf8(c.add));
        EXPECT_EQ(form->VST->headerItem()->text(0), QString::fromUtf8(c.header));
        EXPECT_EQ(form->chkbDefault->text(), QString::fromUtf8(c.check));
        EXPECT_EQ(form->VST->header()->sectionSize(0), 70);
        // Screenshots for a person to look at, when asked for.
        const QString folder = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            form->VST->setCurrentItem(form->VST->topLevelItem(3), 0);
            // Gives the event loop time to open and paint the picker before the grab.
            QTest::qWait(100);
            form->grab().save(
                folder + "/dateedit-" + QString::fromLatin1(c.language).toLower() + ".png");
        }
    }
}

} // namespace
} // namespace albumen::test
