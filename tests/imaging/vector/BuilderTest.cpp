/*
 * Checks the builder that assembles SVG text from shapes, first by direct calls and then from a
 * script run by the script engine. The direct calls show how numbers are written and which list a
 * piece of markup lands in. The script saves a drawing, which is read back from both the normal
 * and the compact file and compared as text. Two further scripts try to save outside the
 * registered folder and must fail when run.
 */
#include "foundation/files/ZTVirtualPath.h"
#include "imaging/script/ZTScript.h"
#include "imaging/vector/ZTSvgBuilder.h"
#include "imaging/vector/ZTSvgImage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace albumen;

TEST(SvgBuilder, NumbersAndMarkup)
{
    // Values fill the percent signs from left to right, and signs left over stay in the text: one
    // value, 7, turns "a%b%" into "a7b%". Whole numbers are written without decimals, others with
    // three.
    struct Case {
        const char* format;
        std::vector<float> values;
        const char* expected;
    } cases[] = {
        {"a%b%", {1.25f, 3}, "a1.250b3"}, {"a%b%", {}, "a%b%"}, {"a%b%", {7}, "a7b%"},
        {"%", {-0.5f}, "-0.500"}, {"%", {0.1f}, "0.100"}, // taken at single precision
    };
    for (const Case& c : cases)
        EXPECT_EQ(TZTSVGBuilder::FormatEx(QString::fromLatin1(c.format), c.values),
            QString::fromLatin1(c.expected));

    TZTSVGBuilder b;
    EXPECT_EQ(b.DocumentText(),
        QByteArray("<?xml version=\"1.0\"?><svg version=\"1.0\" width=\"100\" height=\"100\">"
                   "<style type=\"text/css\"></style></svg>"));
    // A style becomes a class rule in Styles, while shapes go to Elements in call order. An empty
    // class or attribute string adds nothing to the tag, so the group below is a bare <g>.
    b.MakeStyle(QStringLiteral("bg"), QStringLiteral("fill:#FF0000"));
    b.MakeCircle(10, 20, 5.5f, QStringLiteral("c1"), QString());
    b.MakeRect(-0.5f, 0, 10, 10, QString(), QStringLiteral("fill=\"#00ff00\""));
    b.MakeGroup(QString(), QString());
    b.MakeGroupEnd();
    EXPECT_EQ(b.Styles, QStringList{QStringLiteral(".bg{fill:#FF0000}")});
    EXPECT_EQ(b.Elements,
        (QStringList{QStringLiteral("<circle class=\"c1\" cx=\"10\" cy=\"20\" r=\"5.500\"/>"),
            QStringLiteral(
                "<rect x=\"-0.500\" y=\"0\" width=\"10\" height=\"10\" fill=\"#00ff00\"/>"),
            QStringLiteral("<g>"), QStringLiteral("</g>")}));
}

TEST(SvgBuilder, AScriptWritesClipartAndItsCompactForm)
{
    QTemporaryDir dir;
    // The script's bare name 'built' has to land in this folder too, as the checks after the run
    // show.
    RegisterVirtualPath(QStringLiteral("wtmp"), dir.path());
    // The handler is static and so outlives this engine; the last line of the test puts an empty
    // one back.
    TZTScriptEngine::SetWarningHandler([](const QString&) {});
    TZTScriptEngine engine;
    QBuffer script;
    // A single SaveToFile has to leave a .clp and a .clpc file, with the extensions added to the
    // given name. In the second path "sub" is cancelled by the ".." after it, so "again" lies
    // directly in the folder though "sub" was never made.
    script.setData(R"PAS(
var B: TZTSVGBuilder;
begin
  B := TZTSVGBuilder.Create;
  B.SetSize(200, 100);
  B.MakeStyle('background', 'fill:#FF0000');
  B.MakeBackground;
  B.MakeGroup('', 'transform="translate(5,5)"');
  B.MakeCircle(10, 20, 5.5, 'c1', 'fill="#00ff00"');
  B.MakePathDirect('M 0 0 L 10 0 L 10 10 z', '', 'fill="#0000ff"');
  B.MakeGroupEnd;
  B.MakeLine(0, 0, 200, 100, '', 'stroke="#000000"');
  B.SaveToFile('built');
  B.SaveToFile('{wtmp}\sub\..\again');
  B.Free;
end.
)PAS");
    script.open(QIODevice::ReadOnly);
    ASSERT_TRUE(engine.LoadFromStream(script)) << engine.Messages.join(u'\n').toStdString();
    ASSERT_TRUE(engine.Execute()) << engine.Messages.join(u'\n').toStdString();
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("built.clp"))));
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("again.clpc"))));

    TZTClipart clip;
    clip.LoadFromFile(dir.filePath(QStringLiteral("built.clp")));
    TZTSvg compact;
    compact.LoadCompactFromFile(dir.filePath(QStringLiteral("built.clpc")));
    // Background, group, circle, path and line make five; closing the group adds no object. The
    // circle is therefore at index 2, behind the group at 1.
    ASSERT_EQ(clip.Objects.size(), 5u);
    EXPECT_EQ(clip.Width, 200);
    EXPECT_EQ(clip.Objects[0]->Fill, QStringLiteral("#FF0000")); // the class
    EXPECT_EQ(clip.Objects[2]->GroupIndex, 1);
    ASSERT_EQ(compact.Objects.size(), clip.Objects.size());
    EXPECT_EQ(compact.SaveToText(), clip.SaveToText());

    // Script content cannot write outside the program's folders.
    QBuffer evil;
    // Loading must succeed and running must fail: the path is refused when SaveToFile is reached,
    // not when the script is read. The file is looked for with the added .clp extension.
    evil.setData("var B: TZTSVGBuilder;\nbegin\n  B := TZTSVGBuilder.Create;\n"
                 "  B.SaveToFile('/tmp/../etc/albumen-evil');\nend.");
    evil.open(QIODevice::ReadOnly);
    ASSERT_TRUE(engine.LoadFromStream(evil));
    EXPECT_FALSE(engine.Execute());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/albumen-evil.clp")));
    QBuffer escape;
    // A relative path that climbs out of the folder is refused in the same way as an absolute one.
    escape.setData("var B: TZTSVGBuilder;\nbegin\n  B := TZTSVGBuilder.Create;\n"
                   "  B.SaveToFile('../outside');\nend.");
    escape.open(QIODevice::ReadOnly);
    ASSERT_TRUE(engine.LoadFromStream(escape));
    EXPECT_FALSE(engine.Execute());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("../outside.clp"))));
    TZTScriptEngine::SetWarningHandler({});
}
