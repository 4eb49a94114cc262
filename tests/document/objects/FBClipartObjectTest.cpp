/*
 * Checks how clip-art and calendar objects load, cache, scale and paint on the pages of a test
 * book. Helpers add an object's keys to a page, create its layer and tie the two together; the
 * tests then look at stored keys, files in the home folder, the built document or painted pixels.
 * A load with an empty argument is expected to read the object's cache, while "recreate" and
 * "reconfig" renew the content. Calendars are built as their layer is created, so script,
 * properties, style folder and dates table must be in place by then.
 */
#include "document/objects/FBClipartObject.h"
#include "document/objects/FBCalendariumObject.h"
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "document/project/DatesTable.h"
#include "foundation/files/ZTLibReader.h"
#include "imaging/script/ZTScript.h"
#include "imaging/vector/SVGText.h"
#include "imaging/vector/ZTSvgImage.h"

#include "FileSizeLimit.h"
#include "ImageObjectFixture.h"

namespace albumen::test {
namespace {

class ClipartObject : public ImageObjectFixture {
protected:
    // A drawing of one rectangle filling it, as an XML file outside the project.
    QString drawing(const QString& name, const char* fill, int width = 100, int height = 50)
    {
        const QString file = QDir(photos).filePath(name);
        QFile out(file);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // Both uses of %1 and of %2 are filled by a single arg() each. The file is flushed and
        // closed when out is destroyed at the return, so a caller can read it at once.
        out.write(
            QStringLiteral("<svg width=\"%1\" height=\"%2\"><rect x=\"0\" y=\"0\" width=\"%1\" "
                           "height=\"%2\" fill=\"%3\"/></svg>")
                .arg(width)
                .arg(height)
                .arg(QLatin1String(fill))
                .toUtf8());
        return file;
    }
    // The position holds width and height in mm as its third and fourth fields and the angle in
    // degrees as its fifth. A zero width or height is worked out from the drawing once a file is
    // assigned.
    TFBClipartObject* clipartObject(const QByteArray& position)
    {
        TFBObjectIni* keys = addObject(left(), otClipart, position);
        auto* layer = static_cast<TFBClipartObject*>(
            CreateLayoutObject<TFBClipartObject>(&edit, dmWorkspace, &view.Layers(), keys));
        // The keys must point to their layer: tests that hold only the keys reach the object
        // through this field.
        keys->Layer = layer;
        return layer;
    }
    // Paints anew on each call, so the colour shows the object as it is after the latest load or
    // assignment, and two calls can be compared.
    Color32 centreColor(TFBLayoutObject* layer)
    {
        const Bitmap32 b = paint();
        const QPoint c = QRectF(layer->GetScreenRect()).center().toPoint();
        return b.pixel(c.x(), c.y());
    }
};

TEST_F(ClipartObject, AFileIsCopiedCachedAndDrawnAndANewOneReplacesIt)
{
    TFBClipartObject* object = clipartObject("100;100;80;40;0");
    EXPECT_TRUE(object->IsEmpty());
    EXPECT_EQ(centreColor(object), Color32White) << "an empty clip-art draws nothing";

    const QString red = drawing(QStringLiteral("red.svg"), "#e00000");
    object->AssignFile(red);
    TFBObjectIni* keys = object->KeyStore();
    // The key names the copy without an extension; the clip-art and its cache share this base name
    // and differ only in .clp and .cac.
    EXPECT_EQ(keys->GetValue("data"), QByteArray("{home}\\") + keys->Id.toLatin1());
    EXPECT_EQ(keys->GetValueUtf8("source"), red);
    EXPECT_TRUE(QFile::exists(homeFile(keys->Id + ".clp")));
    EXPECT_TRUE(QFile::exists(homeFile(keys->Id + ".cac")));
    EXPECT_TRUE(near(centreColor(object), 0xFFE00000u, 10));

    // Later loads read the cache; "recreate" reads the clip-art file again.
    TZTClipart blue;
    // Only the .clp is overwritten, the .cac stays red. The two files now disagree, so the painted
    // colour tells which of them a load has read.
    blue.LoadFromFile(drawing(QStringLiteral("blue.svg"), "#0000e0"));
    blue.SaveToFile(homeFile(keys->Id + ".clp"));
    object->LoadFromIni(QString());
    EXPECT_TRUE(near(centreColor(object), 0xFFE00000u, 10));
    object->LoadFromIni(QStringLiteral("recreate"));
    EXPECT_TRUE(near(centreColor(object), 0xFF0000E0u, 10));

    // Assigning another file shows it, not the cache of the earlier content.
    object->AssignFile(drawing(QStringLiteral("green.svg"), "#00c000"));
    EXPECT_TRUE(near(centreColor(object), 0xFF00C000u, 10));
    // Kept as the exact painted value, so the failed assignments below can be checked for equality
    // and not just for a similar green.
    const Color32 green = centreColor(object);

    // A file that cannot be copied changes nothing.
    object->AssignFile(QDir(photos).filePath(QStringLiteral("missing.svg")));
    EXPECT_TRUE(keys->GetValueUtf8("source").endsWith(QLatin1String("green.svg")));
    EXPECT_EQ(centreColor(object), green);

    // Nor does a copy that a full disk cuts short: the object's file stays whole.
    const QString violet = drawing(QStringLiteral("violet.svg"), "#8000c0", 120, 60);
    // The bytes of the good copy are read before the failing assignment, as the colour alone could
    // still come from the cache while the .clp is already damaged.
    QFile clp(homeFile(keys->Id + ".clp"));
    ASSERT_TRUE(clp.open(QIODevice::ReadOnly));
    const QByteArray copied = clp.readAll();
    clp.close();
    {
        // The limit lasts for this block only, so it hits the copying of the violet drawing and
        // nothing after it.
        const ScopedFileSizeLimit full(64);
        object->AssignFile(violet);
    }
    ASSERT_TRUE(clp.open(QIODevice::ReadOnly));
    EXPECT_EQ(clp.readAll(), copied);
    EXPECT_TRUE(keys->GetValueUtf8("source").endsWith(QLatin1String("green.svg")));
    EXPECT_EQ(centreColor(object), green);
}

TEST_F(ClipartObject, LibraryEntriesOfEitherKindAndAMissingEntryChangesNothing)
{
    const QString library = QDir(photos).filePath(QStringLiteral("items.lib"));
    {
        // Builds an entry's payload by saving a clip-art and reading it back without the first 26
        // bytes of the file. The calls reuse the same two file names, which works because the
        // bytes are returned before the next call overwrites them.
        auto payloadOf = [&](const char* fill) {
            TZTClipart clip;
            clip.LoadFromFile(drawing(QStringLiteral("item.svg"), fill));
            const QString record = QDir(photos).filePath(QStringLiteral("item.clp"));
            clip.SaveToFile(record);
            QFile file(record);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            return file.readAll().mid(26);
        };
        TZTLibWriter writer(library);
        // "starfish" comes before "star" on purpose for the lookup: a search that took the first
        // name beginning with "star" would paint blue where the case below expects red.
        writer.AddEntry("CLP ", QStringLiteral("starfish"), payloadOf("#0000e0"));
        writer.AddEntry("CLP ", QStringLiteral("star"), payloadOf("#e00000"));
        writer.AddEntry("CLIP", QStringLiteral("moon"), payloadOf("#00c000"));
        // The entries are committed and the writer is destroyed at the end of this block, before
        // an object opens the library.
        writer.Commit();
    }
    struct Case {
        const char* entry;
        Color32 color;
    };
    // One case for each entry kind, "CLP " and "CLIP"; both must load through the same path.
    for (const Case& c : {Case{"star", 0xFFE00000u}, Case{"moon", 0xFF00C000u}}) {
        SCOPED_TRACE(c.entry);
        TFBClipartObject* object = clipartObject("100;100;80;40;0");
        // A library source is the path of the library, a bar and the entry's name. The whole
        // string is stored as the source, not only the path.
        const QString source = library + u'|' + QLatin1String(c.entry);
        object->AssignFile(source);
        EXPECT_EQ(object->KeyStore()->GetValueUtf8("source"), source);
        EXPECT_TRUE(near(centreColor(object), c.color, 10));
        // Both cases use the same position, so the layer of one case must be gone before the next
        // is painted and measured.
        dropLayers();
    }
    TFBClipartObject* object = clipartObject("100;100;80;40;0");
    // A fresh object is needed here: its keys have never been set, so their absence shows that a
    // failed lookup writes neither of them.
    object->AssignFile(library + QStringLiteral("|sun"));
    EXPECT_FALSE(object->KeyStore()->HasKey("data"));
    EXPECT_FALSE(object->KeyStore()->HasKey("source"));
    EXPECT_TRUE(object->IsEmpty());
}

TEST_F(ClipartObject, AMissingSideTakesTheDrawingsAspect)
{
    const QString wide = drawing(QStringLiteral("wide.svg"), "#e00000", 100, 50);
    struct Case {
        QByteArray position;
        double width, height;
    };
    // The drawing is 100 x 50, so 2 to 1. Height 30 gives width 30 * 2 = 60, and width 80 gives
    // height 80 / 2 = 40. With both sides given, 70 x 20 stays as it is, although its ratio is
    // 3.5.
    for (const Case& c : {Case{"100;100;0;30;0", 60, 30}, Case{"100;100;80;0;0", 80, 40},
             Case{"100;100;70;20;0", 70, 20}}) {
        SCOPED_TRACE(c.position.constData());
        TFBClipartObject* object = clipartObject(c.position);
        object->AssignFile(wide);
        EXPECT_DOUBLE_EQ(object->WidthMM(), c.width);
        EXPECT_DOUBLE_EQ(object->HeightMM(), c.height);
        dropLayers();
    }
    // A drawing without a height has no aspect: the box stays as it is.
    TFBClipartObject* object = clipartObject("100;100;0;30;0");
    object->AssignFile(drawing(QStringLiteral("flat.svg"), "#e00000", 100, 0));
    EXPECT_EQ(object->WidthMM(), 0);
    EXPECT_EQ(object->HeightMM(), 30);
}

TEST_F(ClipartObject, TheDrawingTurnsWithTheObject)
{
    // A 80 x 40 mm box turned by 90 degrees stands upright: its centre column is drawn
    // 35 mm above and below the centre, its centre row not 35 mm beside it.
    TFBClipartObject* object = clipartObject("100;100;80;40;90");
    object->AssignFile(drawing(QStringLiteral("red.svg"), "#e00000", 100, 50));
    const Bitmap32 b = paint();
    const QPoint c = QRectF(object->GetScreenRect()).center().toPoint();
    // Converts 35 mm to pixels at 72 per inch: 35 * 72 / 25.4 is 99.2, cut to 99. The distance
    // lies between the box's half sides of 20 and 40 mm, so an unturned box would give the
    // opposite colours at all four points.
    const int d = int(35 * 72 / 25.4);
    EXPECT_TRUE(near(b.pixel(c.x(), c.y() - d), 0xFFE00000u, 10));
    EXPECT_TRUE(near(b.pixel(c.x(), c.y() + d), 0xFFE00000u, 10));
    EXPECT_EQ(b.pixel(c.x() - d, c.y()), Color32White);
    EXPECT_EQ(b.pixel(c.x() + d, c.y()), Color32White);
}

TEST_F(ClipartObject, ScriptedClipartDoesNotCallTheBooksStyleScript)
{
    // The book's style script knows nothing of the badge's Caption: calling it would warn
    // the user on every load.
    QStringList warnings;
    TZTScriptEngine::SetWarningHandler([&](const QString& text) { warnings << text; });
    // An empty program compiles but declares no routine, so a call into it for the badge's Caption
    // would have nothing to find.
    edit.ScriptEngine->SetScript({QStringLiteral("begin"), QStringLiteral("end.")});
    ASSERT_TRUE(edit.ScriptEngine->Compile());
    TFBClipartObject* object = clipartObject("100;100;80;0;0");
    object->AssignFile(sourceDir() + QStringLiteral("/data/clipart/badge.svg"));
    TZTScriptEngine::SetWarningHandler({});
    // Without this check a badge that failed to load would also pass, as it might give no script
    // warning at all.
    EXPECT_FALSE(object->IsEmpty());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// Adds what a calendar needs to build itself: a style folder with the packed clip-art, the book's
// style script and some dates. Warnings are gathered from set-up on, so a test that expects none
// also covers the loading of the script.
class CalendarObject : public ClipartObject {
protected:
    void SetUp() override
    {
        ClipartObject::SetUp();
        styles = temp.filePath(QStringLiteral("style"));
        QDir().mkpath(styles);
        RegisterVirtualPath(QStringLiteral("styledir"), styles);
        // the calendar command keeps its undo records there
        RegisterVirtualPath(
            QStringLiteral("wtmp"), temp.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
        // The sample calendar, packed as the build packs it.
        TZTClipart calendar;
        // The record is written from the source text alone; the drawing is not loaded here.
        // FileToBytes gives an empty array when the file cannot be opened.
        calendar.SourceText
            = FileToBytes(sourceDir() + QStringLiteral("/data/calendar/calendar.svg"));
        calendar.WriteRecordOfSource(QDir(styles).filePath(QStringLiteral("calendar.clp")));
        TZTScriptEngine::SetWarningHandler([this](const QString& text) { warnings << text; });
        // A failure here ends SetUp, and the test body is then not run, so no test works with a
        // calendar that has no script.
        ASSERT_TRUE(edit.ScriptEngine->LoadFromFile(
            sourceDir() + QStringLiteral("/data/edition/lib/01/1/style/calendar.scrp")))
            << edit.ScriptEngine->Messages.join(u'\n').toStdString();

        TDatesTable dates;
        dates.Load(QStringLiteral("{home}\\dates.dbf"));
        // Entries give month, then day. 17 March lies inside the month, 31 March on its last day
        // and 1 April just past it. "Easter; Ostern" must stay one note in spite of its semicolon.
        dates.Entries().push_back({0, 3, 17, QStringLiteral("St. Patrick's Day"), {}});
        dates.Entries().push_back({0, 3, 31, QStringLiteral("Easter; Ostern"), {}});
        dates.Entries().push_back({0, 4, 1, QStringLiteral("April fool"), {}});
        dates.Save();
    }
    void TearDown() override
    {
        // The handler is set for the whole class and holds a pointer to this fixture, so it must
        // be taken off before the fixture is destroyed.
        TZTScriptEngine::SetWarningHandler({});
        ClipartObject::TearDown();
    }
    static QByteArray FileToBytes(const QString& name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    TFBCalendariumObject* calendarObject(TFBSinglePage& page, const QByteArray& source = {},
        const QByteArray& position = "150;200;280;200;0")
    {
        TFBObjectIni* keys = addObject(page, otCalendarium, position);
        // The keys must be complete before the layer is created, because creation already loads
        // the calendar from them. The source key is left out altogether when none is given.
        keys->SetValue("data", QByteArray("{home}\\") + keys->Id.toLatin1());
        if (!source.isEmpty())
            keys->SetValue("source", source);
        auto* layer = static_cast<TFBCalendariumObject*>(
            CreateLayoutObject<TFBCalendariumObject>(&edit, dmWorkspace, &view.Layers(), keys));
        keys->Layer = layer;
        return layer;
    }
    // The texts of the drawing's objects of one kind, in order.
    static QStringList texts(const TZTClipart& document, quint8 kind)
    {
        QStringList list;
        for (const auto& object : document.Objects) {
            if (object->Kind != kind)
                continue;
            // The two classes keep their text in different members. An object of the kind that is
            // neither adds nothing to the list, so the tests check the list's size before they
            // trust an index.
            if (auto* box = dynamic_cast<TSVGObjectTextEdit*>(object.get()))
                list << box->Layout.text;
            else if (auto* text = dynamic_cast<TSVGObjectText*>(object.get()))
                list << text->Text;
        }
        return list;
    }

    QString styles;
    // Filled by the handler from SetUp; tests expect it to be empty after their calendars are
    // built.
    QStringList warnings;
};

TEST_F(CalendarObject, TheMonthOfItsDoublePageWithTheDaysOfTheDatesTable)
{
    edit.Options.SetValue(QStringLiteral("cal_year"), 2024);
    edit.Options.SetValue(QStringLiteral("cal_month"), 1);
    edit.Options.SetValue(QStringLiteral("cal_language"), QStringLiteral("407"));
    // The script reads its own properties, so changed options reach it only after this copy.
    edit.ScriptEngine->Properties.Assign(edit.Options);

    // The third double page counts two months on from February: March 2024, which
    // begins on a Friday (the fifth cell of a week from Monday).
    TFBCalendariumObject* calendar = calendarObject(right());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    ASSERT_FALSE(calendar->IsEmpty());
    // The index 2 is added to cal_month: 1 + 2 gives month 3, March. In the same way the cal_month
    // of 2 set further down gives April.
    EXPECT_EQ(edit.ScriptEngine->Properties.GetValue(QStringLiteral("doublepageindex")), "2");
    EXPECT_EQ(edit.ScriptEngine->Properties.GetValue(QStringLiteral("doublepagepart")), "1");
    const TZTClipart& document = calendar->Document();
    const QStringList boxes = texts(document, svgTextRect);
    // One title, seven weekday names and 42 day cells, six weeks of seven, in this order; the
    // slices below depend on it.
    ASSERT_EQ(boxes.size(), 1 + 7 + 42);
    EXPECT_EQ(boxes[0], QString::fromUtf8("März 2024"));
    EXPECT_EQ(boxes.mid(1, 7).join(u' '), QStringLiteral("Mo Di Mi Do Fr Sa So"));
    // Day n of March stands at index n + 3: the 1st at 4 and the 31st at 34. Cells before and
    // after the month are empty.
    const QStringList days = boxes.mid(8);
    EXPECT_EQ(days[3], QString());
    EXPECT_EQ(days[4], QStringLiteral("1"));
    EXPECT_EQ(days[34], QStringLiteral("31"));
    EXPECT_EQ(days[35], QString());
    const QStringList notes = texts(document, svgTextEdit);
    ASSERT_EQ(notes.size(), 42);
    // Notes run parallel to the day cells, so the 17th is at 4 + 16 = 20. Two of the 42 are
    // filled, which leaves 40 empty.
    EXPECT_EQ(notes[4 + 16], QStringLiteral("St. Patrick's Day"));
    EXPECT_EQ(notes[4 + 30], QStringLiteral("Easter; Ostern"));
    EXPECT_EQ(notes.count(QString()), 40) << "1 April lies outside the month";

    // Built once, then read from its cache; the object keeps its state bits.
    TFBObjectIni* keys = calendar->KeyStore();
    EXPECT_TRUE(QFile::exists(homeFile(keys->Id + ".clp")));
    EXPECT_TRUE(QFile::exists(homeFile(keys->Id + ".cac")));
    // 1588 is 0x634 and so includes the bit 0x0400 that is checked again after saving.
    EXPECT_EQ(calendar->State(), TFBLayoutObjectStates(1588));
    edit.Options.SetValue(QStringLiteral("cal_month"), 2);
    edit.ScriptEngine->Properties.Assign(edit.Options);
    // The month has changed in options and properties, yet an ordinary load must still show March,
    // since it reads the cache. Only "reconfig" applies the new month.
    calendar->LoadFromIni(QString());
    EXPECT_EQ(texts(calendar->Document(), svgTextRect)[0], QString::fromUtf8("März 2024"));
    calendar->LoadFromIni(QStringLiteral("reconfig"));
    EXPECT_EQ(texts(calendar->Document(), svgTextRect)[0], QStringLiteral("April 2024"));
    // April 2024 begins on a Monday, so its first day, and with it the note, is in the first cell.
    EXPECT_EQ(texts(calendar->Document(), svgTextEdit)[0], QStringLiteral("April fool"));
    EXPECT_EQ(calendar->State(), TFBLayoutObjectStates(1588));
    calendar->SaveToIni();
    calendar->LoadFromIni(QString());
    EXPECT_EQ(calendar->State(), TFBLayoutObjectStates(1588)) << "0x0400 survives its keys";
}

TEST_F(CalendarObject, StylesComeFromTheBookOrStayWithTheCalendar)
{
    edit.ScriptEngine->Properties.SetValue(QStringLiteral("cal_year"), 2024);
    TFBCalendariumObject* calendar = calendarObject(left());
    ASSERT_FALSE(calendar->IsEmpty());
    // Asks the calendar for its document on each call, so the value is that of the latest load.
    // The style sheet must exist, as the result is used unchecked.
    auto titleFill = [&] {
        return calendar->Document()
            .FindStyleSheet(QStringLiteral("caltitle"))
            ->GetValue(QStringLiteral("fill"));
    };
    EXPECT_EQ(titleFill(), QStringLiteral("#204080"));

    // A style for this calendar is stored with it...
    calendar->SetCalendarStyle(QStringLiteral("ignored|.caltitle{font-family:Arial;font-size:16;"
                                              "fill:#c02020}\n.calday{fill:#c02020}"));
    EXPECT_EQ(titleFill(), QStringLiteral("#c02020"));
    calendar->LoadFromIni(QString());
    EXPECT_EQ(titleFill(), QStringLiteral("#c02020"));
    // ...and survives a rebuild while the book has no calendar style of its own.
    calendar->LoadFromIni(QStringLiteral("reconfig"));
    EXPECT_EQ(titleFill(), QStringLiteral("#c02020"));
    // One sheet each for caltitle and calday. A rebuild that appended the stored style again,
    // instead of replacing it, would raise this number.
    EXPECT_EQ(calendar->Document().StyleSheets.size(), 2u);

    // The book's own style takes precedence over the stored one at the next rebuild. It is read
    // from the options directly; no copy to the script's properties is made here.
    edit.Options.SetValue(QStringLiteral("$cal_style"), QStringLiteral(".caltitle{fill:#008000}"));
    calendar->LoadFromIni(QStringLiteral("reconfig"));
    EXPECT_EQ(titleFill(), QStringLiteral("#008000"));

    // A calendar whose clip-art cannot be found stays empty and draws nothing.
    TFBCalendariumObject* missing = calendarObject(right(), "{styledir}\\nothing.clp");
    EXPECT_TRUE(missing->IsEmpty());
    EXPECT_FALSE(missing->LoadFromIni(QStringLiteral("reconfig")));
    EXPECT_FALSE(QFile::exists(homeFile(missing->KeyStore()->Id + ".clp")));
}

TEST_F(CalendarObject, TheBooksCalendarCommandSetsUpAndRestylesItsCalendars)
{
    // The commands show the double page again: its calendar is a new layer each time.
    TFBObjectIni* keys = calendarObject(right())->KeyStore();
    // Looks the layer up through the keys each time, because a pointer kept from before a command
    // would refer to a layer that has been replaced.
    const auto calendar = [keys] { return static_cast<TFBCalendariumObject*>(keys->Layer); };
    // Command 0 takes settings separated by bars. On this third double page month 10 + 2 gives
    // December, still in 2025.
    edit.CalendarCommand(0, QStringLiteral("cal_year=2025|cal_month=10|cal_language=409"));
    EXPECT_EQ(texts(calendar()->Document(), svgTextRect)[0], QStringLiteral("December 2025"));
    edit.CalendarCommand(1, QStringLiteral("|.caltitle{fill:#008000}"));
    EXPECT_EQ(calendar()
                  ->Document()
                  .FindStyleSheet(QStringLiteral("caltitle"))
                  ->GetValue(QStringLiteral("fill")),
        QStringLiteral("#008000"));
    // stored with the calendar: a later load from its cache shows the new style
    calendar()->LoadFromIni(QString());
    EXPECT_EQ(calendar()
                  ->Document()
                  .FindStyleSheet(QStringLiteral("caltitle"))
                  ->GetValue(QStringLiteral("fill")),
        QStringLiteral("#008000"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();

    // A calendar from a layout template comes without files: it makes its own.
    TFBObjectIni* placed = addObject(right(), otCalendarium, "150;100;140;100;0");
    // The object has neither a data key nor files at this point. Creating the layer must supply
    // both and must not mark the missing files as an integrity problem.
    placed->CreateLayer(view, dmWorkspace);
    EXPECT_EQ(placed->GetValue("data"), QByteArray("{home}\\") + placed->Id.toLatin1());
    ASSERT_NE(placed->Layer, nullptr);
    EXPECT_FALSE(placed->Layer->IsEmpty());
    EXPECT_TRUE(QFile::exists(homeFile(placed->Id + ".clp")));
    EXPECT_FALSE(placed->Warnings.Contains(wlIntegrity));
}

// A double page with every kind that draws content of its own: each draws inside its box.
// With ALBUMEN_SCREENSHOT_DIR set the page is saved there as double-page-objects.png.
TEST_F(CalendarObject, ADoublePageWithTextSpineClipartAndCalendar)
{
    edit.ScriptEngine->Properties.SetValue(QStringLiteral("cal_year"), 2024);
    edit.ScriptEngine->Properties.SetValue(QStringLiteral("cal_month"), 1);
    edit.StyleFile = std::make_unique<ini::IniFile>();
    // The entry is filed under the present page count, and its leading 14 equals the width of the
    // spine object placed below.
    edit.StyleFile->setValue(
        QStringLiteral("spine"), QString::number(edit.GetPageCount()), "14;0;30;0");

    TFBObjectIni* textKeys = addObject(left(), otText, "108;60;170;70;0");
    auto* text = static_cast<TFBTextObject*>(
        CreateLayoutObject<TFBTextObject>(&edit, dmWorkspace, &view.Layers(), textKeys));
    textKeys->Layer = text;
    text->SetRtfText(QStringLiteral(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs40 Summer at the sea\\par"
        "\\rtlpar\\qr\\fs32 \\u1511?\\u1497?\\u1509? \\u1489?\\u1497?\\u1501? "
        "\\u1492?\\u1513?\\u1504?\\u1492?"
        " 2024\\par}"));

    TFBObjectIni* spineKeys = addObject(left(), otSpine, "209;151.5;14;300;0");
    auto* spine = static_cast<TFBSpineObject*>(
        CreateLayoutObject<TFBSpineObject>(&edit, dmWorkspace, &view.Layers(), spineKeys));
    spineKeys->Layer = spine;
    // The style must be set before the title is converted, since SimpleTextToRtf writes this font
    // and size into the text.
    spine->SimpleStyle.fontName = QStringLiteral("DejaVu Sans");
    spine->SimpleStyle.size = 20;
    spine->SetType(QStringLiteral("color"));
    spine->SetColor(0xFFD8E4F4u);
    spine->AssignText(
        QString::fromLatin1(SimpleTextToRtf(QStringLiteral("Our year 2024"), spine->SimpleStyle)));

    TFBClipartObject* clipart = clipartObject("108;190;120;0;-12");
    clipart->AssignFile(sourceDir() + QStringLiteral("/data/clipart/balloons.svg"));
    TFBCalendariumObject* calendar = calendarObject(right(), {}, "108;200;190;0;0");

    const Bitmap32 b = paint();
    for (TFBLayoutObject* object :
        std::initializer_list<TFBLayoutObject*>{text, spine, clipart, calendar}) {
        SCOPED_TRACE(int(object->Kind()));
        ASSERT_FALSE(object->IsEmpty());
        // Cut to the bitmap so that pixel() is never asked for a point outside it. A box wholly
        // off the page becomes empty, and its ink of 0 then fails the check below.
        const QRect box = object->GetBoundingRect() & b.boundsRect();
        int ink = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ink += b.pixel(x, y) != Color32White;
        // More than a fiftieth of the box must differ from white: a box of 200 x 100 pixels needs
        // over 400. The share is low because text and thin lines cover little of their box.
        EXPECT_GT(ink, box.width() * box.height() / 50);
    }
    // The height was given as 0, so it follows from the drawing: 190 / 1.4 is about 135.71 mm.
    EXPECT_NEAR(calendar->HeightMM(), 190 / 1.4, 0.01) << "the month page's aspect";
    const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        b.image().save(shots + QStringLiteral("/double-page-objects.png"));
}

} // namespace
} // namespace albumen::test
