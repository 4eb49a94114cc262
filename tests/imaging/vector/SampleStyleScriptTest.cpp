#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ZTLibReader.h"
#include "foundation/files/ZTVirtualPath.h"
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
