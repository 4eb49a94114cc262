/*
 * Tests the calendar tab of the tools panel: year, month and language, the style picker, and the
 * editors for style and special dates. newCalendar makes a calendar book and selects its first
 * calendar object; the panel reads that selection in UpdateFromSelection and sends changes back
 * through CalendariumClick or EditSelectedObject. Results are read from the document's options or
 * from the calendar's drawing. A change can build the page again, so tests keep the object's id
 * and look the calendar up anew instead of holding the pointer.
 */
#include "shell/panels/FmTools.h"

#include "controls/ZTDropDownButtonEx.h"
#include "document/objects/FBCalendariumObject.h"
#include "document/objects/FBObjectIni.h"
#include "editors/style/StyleEdit.h"
#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ChunkMgr.h"
#include "foundation/files/ZTLibReader.h"
#include "foundation/settings/UserIni.h"
#include "imaging/vector/ZTSvgImage.h"
#include "shell/panels/ZTLibBrowser.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDate>
#include <QPushButton>
#include <QTimer>

#include "../main/ShellFixture.h"

namespace albumen::test {
namespace {

// The wall calendar of the packed sample edition, its first month page selected.
class CalendarTab : public ShellWindowTest {
protected:
    void SetUp() override
    {
        ShellWindowTest::SetUp();
        // Registered after the base SetUp, so that the packed edition's library is the one in use.
        RegisterVirtualPath(QStringLiteral("libroot"), QStringLiteral(ALBUMEN_EDITION_DIR "/lib"));
    }
    // A configuration written by one test must not be read by the next.
    void TearDown() override { ResetConfiguration(); }

    // Options are "key=value" pairs joined by "|"; an empty text leaves year, month and language
    // unset. Returns null when the project cannot be made or no page has a calendar. The object
    // belongs to the document, so the pointer is good only until the page is built again.
    TFBCalendariumObject* newCalendar(const QString& options)
    {
        TZTNewData request;
        request.Product = QStringLiteral("01");
        request.Format = 1;
        request.Style = QStringLiteral("calendar");
        request.Options = options;
        if (!window->NewProject(request))
            return nullptr;
        TFBEdit* edit = window->Document();
        for (int i = 0; i < edit->DoublePageCount(); ++i) {
            // Each double page is shown before it is searched, because the search needs an object
            // with a Layer, the one that can be selected.
            edit->Navigate(i, false);
            QString ids;
            if (!edit->ListObjectsOfKind(otCalendarium, ids) || ids.isEmpty())
                continue;
            for (const QString& id : ids.split(u';', Qt::SkipEmptyParts))
                if (TFBObjectIni* keys = edit->FindObjectById(id); keys && keys->Layer) {
                    // The panel works on the document's selection, so the calendar is selected
                    // before it is returned.
                    edit->Selected = keys->Layer;
                    return dynamic_cast<TFBCalendariumObject*>(keys->Layer);
                }
        }
        return nullptr;
    }

    // The deciphered style sheets of an entry of the sample calendar styles.
    static QString styleSheets(const QString& name)
    {
        // FindEntry has to come first: it moves the reader to the entry's DATA chunk, and the
        // chunk header then gives the number of bytes to read. An unknown name gives an empty
        // text, which would make a comparison worthless unless the caller checks for it.
        TZTLibReader reader(QStringLiteral(ALBUMEN_EDITION_DIR "/lib/01/1/style/calendar.sty"));
        if (!reader.FindEntry(name, "STY ", "DATA"))
            return {};
        return QString::fromUtf8(
            reader.ReadString(reader.ChunkMgr().Header.Size, true, DataBlockPassword));
    }

    // The calendar object of the id, as the document holds it now.
    TFBCalendariumObject* calendarById(const QString& id) const
    {
        // Needed after each command that may replace the object. Null when the id is gone, has no
        // layer, or belongs to another kind of object.
        TFBObjectIni* keys = window->Document()->FindObjectById(id);
        return keys ? dynamic_cast<TFBCalendariumObject*>(keys->Layer) : nullptr;
    }

    // Encrypts the text into the license file of the temporary edition, the form in which the
    // program reads its configuration.
    void writeConfiguration(const QByteArray& plain)
    {
        QBuffer source;
        source.setData(plain);
        source.open(QIODevice::ReadOnly);
        QDir().mkpath(temp.filePath(QStringLiteral("edition/data")));
        QFile target(temp.filePath(QStringLiteral("edition/data/license.dat")));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        ASSERT_TRUE(EncryptStream(source, target, ConfigPassword));
        // The file is closed first so that it is complete on disk; the reset then drops the values
        // already read, and the next look reads the new file.
        target.close();
        ResetConfiguration();
    }
};

TEST_F(CalendarTab, TheTabShowsTheBooksYearMonthAndLanguageAndSendsThemBack)
{
    // Months count from 0, so cal_month=3 is April, and the language is a hexadecimal id without
    // prefix, 40C for French.
    TFBCalendariumObject* calendar
        = newCalendar(QStringLiteral("cal_year=%1|cal_month=3|cal_language=40C")
                          .arg(QDate::currentDate().year()));
    ASSERT_NE(calendar, nullptr);
    TfmTools* tools = window->Tools;
    tools->UpdateFromSelection();
    EXPECT_EQ(tools->PageControl->currentWidget(), tools->tsCalendarium);
    EXPECT_EQ(tools->cbCalLanguage->count(), CalendarLanguageCount);
    EXPECT_EQ(tools->cbCalLanguage->currentText(), QStringLiteral("French"));
    EXPECT_EQ(tools->cbCalMonth->currentText(), QStringLiteral("April"));
    EXPECT_EQ(tools->cbCalYear->count(), 11);
    EXPECT_FALSE(tools->CalendarStylePicture().isNull()) << "the style button shows the page";
    // The picture leaves a margin of 4 pixels on each side of the button, which takes 8 off the
    // width and 8 off the height.
    EXPECT_EQ(tools->CalendarStylePicture().size(), tools->sbtCalStyle->size() - QSize(8, 8));
    // the wall calendar's style offers special dates: both buttons, the same width
    EXPECT_FALSE(tools->btCalDate->isHidden());
    EXPECT_EQ(tools->btCalDate->minimumWidth(), tools->btCalEdit->minimumWidth());

    // Choosing Spanish and May sends the three values; the page is built again.
    tools->cbCalLanguage->setCurrentIndex(3);
    tools->cbCalMonth->setCurrentIndex(4);
    tools->CalendariumClick(2);
    TFBEdit* edit = window->Document();
    // Language entry 3 goes out as its id, 40A, and month entry 4, May, as "4", in the same form
    // the options came in.
    EXPECT_EQ(edit->Options.GetValue(QStringLiteral("cal_language")), QStringLiteral("40A"));
    EXPECT_EQ(edit->Options.GetValue(QStringLiteral("cal_month")), QStringLiteral("4"));
    EXPECT_EQ(edit->Options.GetValue(QStringLiteral("cal_year")),
        QString::number(QDate::currentDate().year()));
    EXPECT_TRUE(edit->Modified);
}

// A new calendar, no year or language chosen for it yet: the tab shows the year its pages
// show and the language they name months and days in, the interface language.
TEST_F(CalendarTab, ANewCalendarShowsItsYearAndSpeaksTheInterfaceLanguage)
{
    // An interface language with the id the tab must select, and the month title and the short
    // name for Tuesday that the page must contain.
    struct Case {
        const char* language;
        int id;
        const char* title;
        const char* tuesday;
    };
    const Case cases[] = {{"German", 0x407, "Januar", "Di"}, {"Hebrew", 0x40D, "ינואר", "יום ג׳"},
        {"English", 0x409, "January", "Tue"}};
    const QString year = QString::number(QDate::currentDate().year());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is written before the book is made, because the new calendar takes its
        // names from it.
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QString::fromLatin1(c.language));
        TFBCalendariumObject* calendar = newCalendar(QString());
        ASSERT_NE(calendar, nullptr);
        TfmTools* tools = window->Tools;
        tools->UpdateFromSelection();
        EXPECT_EQ(tools->cbCalYear->currentText(), year);
        EXPECT_EQ(tools->cbCalLanguage->currentData().toInt(), c.id);
        const QString page = QString::fromUtf8(calendar->Document().SaveToText());
        // The page is checked in its saved text: German needs "Januar", a blank and the year.
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.title) + u' ' + year)) << page.toStdString();
        // The angle brackets make the day name match a whole text element; a bare "Di" could also
        // be found inside another word or a tag.
        EXPECT_TRUE(page.contains(u'>' + QString::fromUtf8(c.tuesday) + u'<'))
            << page.toStdString();
        // The next new book asks nothing about this one.
        window->Document()->Modified = false;
    }
}

TEST_F(CalendarTab, AnOlderYearStaysOnOfferAndAnUnknownLanguageIsKept)
{
    // Three values the lists do not hold as they stand: a year before those on offer, a month that
    // is no number, and a language id without an entry.
    ASSERT_NE(newCalendar(QStringLiteral("cal_year=2009|cal_month=x|cal_language=41B")), nullptr);
    TfmTools* tools = window->Tools;
    tools->UpdateFromSelection();
    EXPECT_EQ(tools->cbCalYear->currentText(), QStringLiteral("2009"));
    EXPECT_EQ(tools->cbCalYear->itemText(0), QStringLiteral("2009")) << "in order";
    EXPECT_EQ(tools->cbCalMonth->currentIndex(), 0) << "an invalid month is January";
    // No entry is selected for an unknown language, instead of a wrong one.
    EXPECT_EQ(tools->cbCalLanguage->currentIndex(), -1);
    // Sending with no language selected must not wipe the value: the options still hold 41B
    // afterwards.
    tools->CalendariumClick(0);
    TFBEdit* edit = window->Document();
    EXPECT_EQ(edit->Options.GetValue(QStringLiteral("cal_year")), QStringLiteral("2009"));
    EXPECT_EQ(edit->Options.GetValue(QStringLiteral("cal_language")), QStringLiteral("41B"));
    // The month goes out as given, 11 for December, and 0x40D is written as 40D, without its
    // prefix.
    EXPECT_EQ(CalendarSetupText(QStringLiteral("2030"), 11, 0x40D),
        QStringLiteral("cal_year=2030|cal_month=11|cal_language=40D"));
}

TEST_F(CalendarTab, WithoutTheHebrewCalendarSeventeenLanguagesAreOffered)
{
    writeConfiguration("[settings]\r\nnohebrewcalendar=1\r\n");
    ASSERT_NE(newCalendar(QStringLiteral("cal_year=2030|cal_month=0|cal_language=40D")), nullptr);
    TfmTools* tools = window->Tools;
    // The window was made in SetUp, before this configuration was written, so the panel has to set
    // up its lists again.
    tools->Initialize();
    tools->UpdateFromSelection();
    EXPECT_EQ(tools->cbCalLanguage->count(), CalendarLanguageCount - 1);
    EXPECT_EQ(tools->cbCalLanguage->findData(0x40D), -1);
    // The book asks for Hebrew, 40D, which is no longer listed; the box stays without a choice.
    EXPECT_EQ(tools->cbCalLanguage->currentIndex(), -1);
    // Leaving one entry out shifts those behind it, so a language has to be found by its id and
    // not by a fixed position.
    EXPECT_EQ(tools->cbCalLanguage->itemData(15).toInt(), 0x408) << "Greek moves up";
}

TEST_F(CalendarTab, TheStylePickerShowsEveryStyleAndAppliesTheChosenOne)
{
    TFBCalendariumObject* calendar
        = newCalendar(QStringLiteral("cal_year=2030|cal_month=0|cal_language=407"));
    ASSERT_NE(calendar, nullptr);
    TfmTools* tools = window->Tools;
    tools->UpdateFromSelection();
    // Style and drawing are noted before the picker opens, to show that making thumbnails changes
    // neither.
    const QString own = calendar->Document().GetStyleText();
    const QByteArray drawing = calendar->Document().SaveToText();
    QStringList names;
    int pictures = 0;
    // Stands in for the popup: it checks how the panel would open the picker, fills it, picks an
    // entry and reports a choice by returning true.
    tools->RunPicker
        = [&](TZTLibBrowser& picker, QWidget* button, const QPoint& at, int columns, int rows) {
              EXPECT_EQ(button, tools->sbtCalStyle);
              // The picker starts 70 pixels left of the button's middle and 2 above its lower
              // edge: a button 100 wide and 40 high gives (-20, 38).
              EXPECT_EQ(at,
                  QPoint(tools->sbtCalStyle->width() / 2 - 70, tools->sbtCalStyle->height() - 2));
              EXPECT_EQ(columns, 1);
              EXPECT_EQ(rows, 4);
              // The items exist only after Fill, so the list is read behind it.
              picker.Fill(columns, rows);
              for (const auto& item : picker.ItemList()) {
                  names << item->EntryName;
                  if (!item->Bitmap.isNull()) {
                      ++pictures;
                      EXPECT_EQ(item->Bitmap.height(), 48);
                      EXPECT_LE(item->Bitmap.width(), 96);
                  }
              }
              // painting the thumbnails leaves the book's calendar as it was
              EXPECT_EQ(calendar->Document().GetStyleText(), own);
              EXPECT_EQ(calendar->Document().SaveToText(), drawing);
              // Entry 1 is the second in the list checked below, "blue".
              picker.Choose(1);
              return true;
          };
    // The id is read while the calendar is still there; applying a style may replace the object.
    const QString id = calendar->KeyStore()->Id;
    tools->CalendariumClick(4);
    EXPECT_EQ(names, QStringList({"autumn", "blue", "meadow", "mono"}));
    EXPECT_EQ(pictures, 4);
    auto* restyled = calendarById(id);
    ASSERT_NE(restyled, nullptr);
    const QString blue = styleSheets(QStringLiteral("blue"));
    ASSERT_FALSE(blue.isEmpty());
    // The sheet is passed through a drawing of its own, so both sides of the comparison are texts
    // as GetStyleText writes them, not the raw entry.
    TZTClipart expected;
    expected.SetStyleText(blue);
    EXPECT_EQ(restyled->Document().GetStyleText(), expected.GetStyleText());
    EXPECT_NE(restyled->Document().GetStyleText(), own);
}

TEST_F(CalendarTab, TheStyleEditorAndTheDatesEditorSendTheirResults)
{
    TFBCalendariumObject* calendar
        = newCalendar(QStringLiteral("cal_year=2030|cal_month=0|cal_language=407"));
    ASSERT_NE(calendar, nullptr);
    const QString id = calendar->KeyStore()->Id;
    TfmTools* tools = window->Tools;
    TFBEdit* edit = window->Document();
    // the real style editor opens on a double-click; Cancel in it sends nothing
    edit->Modified = false;
    bool opened = false;
    // the click lets pending events run first: look until the dialog is there
    QTimer poll;
    // The editor runs its own event loop inside EditSelectedObject, so a timer has to find it and
    // close it with Cancel. The poll stops at the first one found.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TfrmStyleEditor*>(w); form && form->isVisible()) {
                opened = true;
                poll.stop();
                form->reject();
            }
    });
    poll.start(20);
    tools->EditSelectedObject(0);
    poll.stop();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(edit->Modified);
    const QString mono = styleSheets(QStringLiteral("mono"));
    QString caption;
    bool answer = false;
    // The style is filled in whatever the answer is. The Cancel case thereby shows that the
    // returned value decides, not whether a new text is present.
    tools->EditCalendarStyle = [&](const QString& title, TZTClipart&, QString& style) {
        caption = title;
        style = mono;
        return answer;
    };
    QStringList tables;
    tools->EditSpecialDates = [&](const QString& table) {
        tables << table;
        return answer;
    };
    edit->Modified = false;
    tools->EditSelectedObject(0);
    EXPECT_EQ(caption, tools->Text(QStringLiteral("TxtCaptionCalendarium")));
    EXPECT_FALSE(edit->Modified) << "Cancel sends nothing";
    // The replaced editors hold a reference to answer, so from here on the same functions report
    // OK.
    answer = true;
    tools->EditSelectedObject(0);
    calendar = calendarById(id);
    ASSERT_NE(calendar, nullptr);
    TZTClipart expected;
    expected.SetStyleText(mono);
    EXPECT_EQ(calendar->Document().GetStyleText(), expected.GetStyleText());
    // With [common] singlecalendaredit only this calendar takes the style, and one Undo
    // takes it back.
    WriteUserIniValue(
        QStringLiteral("common"), QStringLiteral("singlecalendaredit"), QStringLiteral("1"));
    // A second style, different from mono, so that the change and the Undo after it can be told
    // apart.
    const QString blue = styleSheets(QStringLiteral("blue"));
    tools->EditCalendarStyle = [&](const QString&, TZTClipart&, QString& style) {
        style = blue;
        return true;
    };
    // The calendar found again by its id is selected, since the panel edits the selected object.
    edit->Selected = calendar;
    tools->EditSelectedObject(0);
    calendar = calendarById(id);
    ASSERT_NE(calendar, nullptr);
    TZTClipart blueExpected;
    blueExpected.SetStyleText(blue);
    EXPECT_EQ(calendar->Document().GetStyleText(), blueExpected.GetStyleText());
    edit->Undo();
    calendar = calendarById(id);
    ASSERT_NE(calendar, nullptr);
    // Undo has to return to mono, the style before this one step, and not to the style the book
    // started with.
    EXPECT_EQ(calendar->Document().GetStyleText(), expected.GetStyleText());
    edit->Selected = calendar;
    tools->EditSelectedObject(1);
    // Tag 1 opens the dates editor where tag 0 opened the style editor. The table's path is handed
    // over with {home} still unexpanded, and just once.
    EXPECT_EQ(tables, QStringList({"{home}\\dates.dbf"}));
}

} // namespace
} // namespace albumen::test
