#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ZTLibReader.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/text/CodePage.h"
#include "foundation/ui/QtTranslations.h"
#include "imaging/script/ZTScript.h"
#include "imaging/vector/SVGText.h"
#include "imaging/vector/ZTSvgImage.h"
#include "platform/bitmap/Bitmap32.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace albumen;

// The wall calendar's style script ships twice in the sample edition: plainly as
// calendar.scrp and, enciphered by albumen-scriptpack, as the "Single pages" style's
// cards.scrp. Both must be the same program, down to the drawing its builder makes.
TEST(SampleStyleScript, PlainAndEncipheredFormsBuildTheSameOrnament)
{
    const QString style = QStringLiteral(ALBUMEN_EDITION_DIR "/lib/01/1/style/");
    QFile enciphered(style + QStringLiteral("cards.scrp"));
    ASSERT_TRUE(enciphered.open(QIODevice::ReadOnly)) << "the build packs it";
    EXPECT_EQ(enciphered.read(4), QByteArray("CRYP"));
    enciphered.close();

    QTemporaryDir dir;
    ClearVirtualPaths();
    RegisterVirtualPath(QStringLiteral("wtmp"), dir.path());
    QStringList warnings;
    TZTScriptEngine::SetWarningHandler([&](const QString& text) { warnings << text; });
    QList<QByteArray> drawings, compact;
    for (const QString& name : {QStringLiteral("calendar"), QStringLiteral("cards")}) {
        SCOPED_TRACE(name.toStdString());
        TZTScriptEngine engine;
        ASSERT_TRUE(engine.LoadFromFile(style + name + QStringLiteral(".scrp")))
            << engine.Messages.join(u'\n').toStdString();
        for (const char* function : {"CalTitle", "CalDay", "CalKey", "MonthLayout", "MakeOrnament"})
            EXPECT_TRUE(engine.HasFunction(QLatin1String(function))) << function;
        QVariant result;
        engine.CallScriptFunction(QStringLiteral("MakeOrnament(") + name + u')', result);
        EXPECT_EQ(result.toString(), name + QStringLiteral(".clp"));
        TZTClipart clip;
        clip.LoadFromFile(dir.filePath(name + QStringLiteral(".clp")));
        EXPECT_EQ(clip.Width, 120);
        EXPECT_EQ(clip.Height, 40);
        drawings << clip.SaveToText();
        TZTClipart fromCompact;
        fromCompact.LoadCompactFromFile(dir.filePath(name + QStringLiteral(".clpc")));
        compact << fromCompact.SaveToText();
        EXPECT_EQ(compact.last(), drawings.last());

        // The five rings and the band are drawn: the middle ring's white inside, its blue
        // outline and the band below.
        Bitmap32 b(240, 80);
        clip.DrawToBitmap(b, Rect(0, 0, 240, 80), false);
        EXPECT_EQ(b.pixel(120, 40), 0xFFFFFFFFu);
        EXPECT_EQ(b.pixel(120, 40 - 13) & 0xFFFFFF, 0x204080u);
        EXPECT_EQ(b.pixel(10, 56) & 0xFFFFFF, 0x204080u);
        EXPECT_EQ(b.pixel(10, 10) >> 24, 0u) << "the background stays clear";
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    EXPECT_EQ(drawings[0], drawings[1]);
    TZTScriptEngine::SetWarningHandler({});
    ClearVirtualPaths();
}

// The wall calendar's style set: every "STY " entry holds style sheets for the month page's
// classes, enciphered, and restyles the page.
TEST(SampleStyleScript, TheCalendarStyleSetRestylesTheMonthPage)
{
    const QString style = QStringLiteral(ALBUMEN_EDITION_DIR "/lib/01/1/style/");
    QStringList names;
    {
        TZTLibReader reader(style + QStringLiteral("calendar.sty"));
        reader.EnumEntries(QString(), [&](TZTLibReader& r, const QString&, bool&) {
            if (TChunkMgr::SameId(r.Entry().Kind, "STY "))
                names << QString::fromLatin1(r.Entry().Name, int(qstrnlen(r.Entry().Name, 16)));
        });
    }
    EXPECT_EQ(names, QStringList({"autumn", "blue", "meadow", "mono"}));
    QStringList titleFills;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TZTLibReader reader(style + QStringLiteral("calendar.sty"));
        ASSERT_TRUE(reader.FindEntry(name, "STY ", "DATA"));
        const QString sheets = QString::fromUtf8(
            reader.ReadString(reader.ChunkMgr().Header.Size, true, DataBlockPassword));
        TZTClipart calendar;
        calendar.LoadFromFile(style + QStringLiteral("calendar.clp"));
        const int before = int(calendar.StyleSheets.size());
        calendar.SetStyleText(sheets);
        EXPECT_EQ(int(calendar.StyleSheets.size()), before) << "every class of the page";
        for (const char* sheet : {"caltitle", "calday", "calnote", "calcell", "calempty"})
            EXPECT_NE(calendar.FindStyleSheet(QLatin1String(sheet)), nullptr) << sheet;
        titleFills << calendar.FindStyleSheet(QStringLiteral("caltitle"))
                          ->GetValue(QStringLiteral("fill"));
        const auto& title = dynamic_cast<TSVGObjectText&>(*calendar.Objects[0]);
        EXPECT_EQ(title.FontFamily,
            calendar.FindStyleSheet(QStringLiteral("caltitle"))
                ->GetValue(QStringLiteral("font-family")));
    }
    titleFills.removeDuplicates();
    EXPECT_EQ(titleFills.size(), 4) << "each style looks different";
}

// The month page names its month and its days in the language the program gives the engine
// (the calendar's own, else the interface language), never in the machine's or in English
// by default, and lays its weeks out as that language reads them: from Monday and from the
// left, but a Hebrew week from Sunday and from the right, its Sabbath the marked day. Both
// shipped forms of the script alike.
TEST(SampleStyleScript, TheMonthPageNamesAndLaysOutItsDaysInTheCalendarsLanguage)
{
    const QString style = QStringLiteral(ALBUMEN_EDITION_DIR "/lib/01/1/style/");
    struct Case {
        quint32 language;
        const char* title;
        const char* leftColumn;
        const char* rightColumn;
        const char* firstWeek; // the first row's days from the left; 1 January 2026 was a Thursday
        const char* markedDay; // the day of the first week's marked cell
    };
    const Case cases[] = {
        {0x407, "Januar 2026", "Mo", "So", ",,,1,2,3,4", "4"},
        {0x409, "January 2026", "Mon", "Sun", ",,,1,2,3,4", "4"},
        {0x40D, "ינואר 2026", "שבת", "יום א׳", "3,2,1,,,,", "3"},
        {0x40C, "janvier 2026", "lun.", "dim.", ",,,1,2,3,4", "4"},
        {0x419, "январь 2026", "пн", "вс", ",,,1,2,3,4", "4"},
    };
    for (const QString& name : {QStringLiteral("calendar"), QStringLiteral("cards")}) {
        TZTScriptEngine engine;
        ASSERT_TRUE(engine.LoadFromFile(style + name + QStringLiteral(".scrp")))
            << engine.Messages.join(u'\n').toStdString();
        engine.Properties.SetValue(QStringLiteral("cal_year"), 2026);
        engine.Properties.SetValue(QStringLiteral("cal_month"), 0);
        engine.Properties.SetValue(QStringLiteral("doublepageindex"), 1);
        const auto call = [&](const QString& function, int argument = -1) {
            QVariant result;
            engine.CallScriptFunction(
                argument < 0 ? function : QStringLiteral("%1(%2)").arg(function).arg(argument),
                result);
            return result.toString();
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(name.toStdString() + ' ' + QString::number(c.language, 16).toStdString());
            engine.SetDateLocale(LocaleOfLanguageId(c.language));
            EXPECT_EQ(call(QStringLiteral("CalTitle")), QString::fromUtf8(c.title));
            EXPECT_EQ(call(QStringLiteral("CalWeekday"), 0), QString::fromUtf8(c.leftColumn));
            EXPECT_EQ(call(QStringLiteral("CalWeekday"), 6), QString::fromUtf8(c.rightColumn));
            QStringList firstWeek, marked;
            for (int cell = 0; cell < 7; ++cell) {
                firstWeek << call(QStringLiteral("CalDay"), cell);
                if (call(QStringLiteral("CalDayClass"), cell) == QLatin1String("calsunday"))
                    marked << firstWeek.last();
            }
            EXPECT_EQ(firstWeek.join(u','), QLatin1String(c.firstWeek));
            EXPECT_EQ(marked, QStringList{QString::fromUtf8(c.markedDay)});
        }
    }
}

// The style editor names the style of the day the month page marks ("calsunday") after the
// day it marks in the calendar's language: Sundays where weeks start on Monday, the
// Sabbath in a Hebrew calendar, whose week starts on Sunday.
TEST(SampleStyleScript, TheStyleEditorNamesTheMarkedDayAsTheCalendarMarksIt)
{
    QFile file(QStringLiteral(ALBUMEN_EDITION_DIR "/albumen.albumen-sample.lng"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The caption in the language's block, decoded with the block's code page.
    const auto captionIn = [&text](const QByteArray& block, int codePage) {
        const qsizetype start = text.indexOf("$" + block + "\r\n");
        const qsizetype section = text.indexOf("[StyleEditor]", start);
        const QByteArray line = "\r\ncalsunday=\"";
        const qsizetype key = text.indexOf(line, section);
        if (start < 0 || section < 0 || key < 0)
            return QString();
        const qsizetype from = key + line.size();
        return DecodeCodePage(text.mid(from, text.indexOf('"', from) - from), codePage);
    };
    const struct {
        quint32 language;
        const char* block;
        int codePage;
        const char* sundays;
        const char* saturdays;
    } languages[] = {
        {0x409, "ENGLISH", 1252, "Sundays", "Saturdays"},
        {0x407, "GERMAN", 1252, "Sonntage", "Samstage"},
        {0x40D, "HEBREW", 1255, "ימי ראשון", "שבתות"},
    };
    TZTScriptEngine engine;
    ASSERT_TRUE(
        engine.LoadFromFile(QStringLiteral(ALBUMEN_EDITION_DIR "/lib/01/1/style/calendar.scrp")))
        << engine.Messages.join(u'\n').toStdString();
    engine.Properties.SetValue(QStringLiteral("cal_year"), 2026);
    engine.Properties.SetValue(QStringLiteral("cal_month"), 0);
    engine.Properties.SetValue(QStringLiteral("doublepageindex"), 1);
    for (const auto& l : languages) {
        SCOPED_TRACE(l.block);
        engine.SetDateLocale(LocaleOfLanguageId(l.language));
        int marked = 0;
        for (int cell = 0; cell < 7; ++cell) {
            QVariant kind, day;
            engine.CallScriptFunction(QStringLiteral("CalDayClass(%1)").arg(cell), kind);
            engine.CallScriptFunction(QStringLiteral("CalDay(%1)").arg(cell), day);
            if (kind.toString() == QLatin1String("calsunday"))
                marked = day.toString().toInt();
        }
        // 3 January 2026 was a Saturday, 4 January a Sunday
        ASSERT_TRUE(marked == 3 || marked == 4);
        EXPECT_EQ(captionIn(l.block, l.codePage),
            QString::fromUtf8(marked == 4 ? l.sundays : l.saturdays));
    }
}
