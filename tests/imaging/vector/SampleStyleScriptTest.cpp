#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ZTLibReader.h"
#include "foundation/files/ZTVirtualPath.h"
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
// by default; both shipped forms of the script alike.
TEST(SampleStyleScript, TheMonthPageNamesMonthAndDaysInTheCalendarsLanguage)
{
    const QString style = QStringLiteral(ALBUMEN_EDITION_DIR "/lib/01/1/style/");
    struct Case {
        quint32 language;
        const char* title;
        const char* monday;
        const char* sunday;
    };
    const Case cases[] = {
        {0x407, "Januar 2026", "Mo", "So"},
        {0x409, "January 2026", "Mon", "Sun"},
        {0x40D, "ינואר 2026", "יום ב׳", "יום א׳"},
        {0x40C, "janvier 2026", "lun.", "dim."},
        {0x419, "январь 2026", "пн", "вс"},
    };
    for (const QString& name : {QStringLiteral("calendar"), QStringLiteral("cards")}) {
        TZTScriptEngine engine;
        ASSERT_TRUE(engine.LoadFromFile(style + name + QStringLiteral(".scrp")))
            << engine.Messages.join(u'\n').toStdString();
        engine.Properties.SetValue(QStringLiteral("cal_year"), 2026);
        engine.Properties.SetValue(QStringLiteral("cal_month"), 0);
        engine.Properties.SetValue(QStringLiteral("doublepageindex"), 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(name.toStdString() + ' ' + QString::number(c.language, 16).toStdString());
            engine.SetDateLocale(LocaleOfLanguageId(c.language));
            QVariant title, monday, sunday;
            engine.CallScriptFunction(QStringLiteral("CalTitle"), title);
            engine.CallScriptFunction(QStringLiteral("CalWeekday(0)"), monday);
            engine.CallScriptFunction(QStringLiteral("CalWeekday(6)"), sunday);
            EXPECT_EQ(title.toString(), QString::fromUtf8(c.title));
            EXPECT_EQ(monday.toString(), QString::fromUtf8(c.monday));
            EXPECT_EQ(sunday.toString(), QString::fromUtf8(c.sunday));
        }
    }
}
