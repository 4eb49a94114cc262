/*
 * Draws every "CLP " entry of the sample clipart library and fails if one loads empty or comes out
 * nearly blank. The names are collected first, then each item is loaded with one shared script
 * engine and drawn into its own bitmap. The drawings also go side by side onto a sheet, which is
 * saved only when an environment variable names a folder.
 */
#include "foundation/files/ZTLibReader.h"
#include "imaging/script/ZTScript.h"
#include "imaging/vector/SVGText.h"
#include "imaging/vector/ZTSvgImage.h"
#include "platform/bitmap/Bitmap32.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

using namespace albumen;

TEST(SampleClipart, EveryItemOfTheLibraryLoadsAndDraws)
{
    const QString library = QStringLiteral(ALBUMEN_EDITION_DIR "/lib/clipart/sample.lib");
    ASSERT_TRUE(QFileInfo::exists(library)) << "the build packs it";
    QStringList names;
    {
        TZTLibReader reader(library);
        reader.EnumEntries(QString(), [&](TZTLibReader& r, const QString&, bool&) {
            // The length stops at 16 bytes, so a name that fills them without a closing zero is
            // still read correctly.
            if (TChunkMgr::SameId(r.Entry().Kind, "CLP "))
                names << QString::fromLatin1(r.Entry().Name, int(qstrnlen(r.Entry().Name, 16)));
        });
    }
    EXPECT_EQ(names.size(), 3);

    // The scripted item takes its caption and ribbon from a style script.
    TZTScriptEngine::SetWarningHandler([](const QString&) {});
    TZTScriptEngine engine;
    QBuffer script;
    script.setData(
        "function Caption(a: string): string;\nbegin\n  Result := 'Happy ' + a;\nend;\n"
        "function RibbonTag: string;\nbegin\n  Result := '<x fill=\"#c0182c\"/>';\nend;\n"
        "begin\nend.");
    script.open(QIODevice::ReadOnly);
    ASSERT_TRUE(engine.LoadFromStream(script));

    // Three names give a sheet of 660 by 220; a 200-pixel drawing at 10 + 220 * column keeps a
    // 10-pixel margin.
    Bitmap32 sheet(220 * int(names.size()), 220);
    sheet.image().fill(0xFFFFFFFF);
    int column = 0;
    for (const QString& name : names) {
        TZTClipart clip;
        clip.SetScriptEngine(&engine);
        clip.LoadFromLibrary(library, name);
        ASSERT_FALSE(clip.IsEmpty()) << name.toStdString();
        Bitmap32 b(200, 200);
        clip.DrawToBitmap(b, Rect(0, 0, 200, 200), true);
        int drawn = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                drawn += (b.pixel(x, y) >> 24) != 0;
        EXPECT_GT(drawn, 2000) << name.toStdString();
        if (name == QLatin1String("badge")) {
            EXPECT_EQ(clip.Objects[1]->Brush->Color, 0xFFC0182Cu); // the script's ribbon
            EXPECT_EQ(dynamic_cast<TSVGObjectText&>(*clip.Objects[2]).Text,
                QStringLiteral("Happy badge"));
        }
        QPainter painter(&sheet.image());
        painter.drawImage(10 + 220 * column++, 10, b.image());
    }
    // The handler belongs to the class, not to this engine, so it would stay in force for later
    // tests.
    TZTScriptEngine::SetWarningHandler({});
    const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        sheet.image().save(shots + QStringLiteral("/sample-clipart.png"));
}
