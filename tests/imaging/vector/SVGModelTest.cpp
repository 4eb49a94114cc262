#include "imaging/vector/SVGImage.h"
#include "imaging/vector/SVGText.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace albumen;

namespace {

std::unique_ptr<TSVGImage> read(const QByteArray& xml)
{
    auto doc = std::make_unique<TSVGImage>();
    doc->LoadFromText(xml);
    return doc;
}

template <typename T>
T& object(TSVGImage& doc, int index)
{
    return dynamic_cast<T&>(*doc.Objects.at(size_t(index)));
}

} // namespace

TEST(SVGModel, LengthsAndPercentages)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"10", 10},
        {" 12.5abc", 12.5},
        {"10mm", 28.346456692913385},
        {"50%", PercentageCode + 50},
        {"50%mm", PercentageCode + 50}, // "%" wins
        {"-3e1", -30},
        {"", 0},
        {"x5", 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ParseLength(QString::fromLatin1(c.text)), c.value, 1e-9) << c.text;

    auto doc = read(
        "<svg width=\"200\" height=\"80\"><rect x=\"50%\" width=\"50%\" height=\"25%\"/></svg>");
    auto& rect = object<TSVGObjectRect>(*doc, 0);
    EXPECT_DOUBLE_EQ(rect.ResolveX(rect.Width), 100);
    EXPECT_DOUBLE_EQ(rect.ResolveY(rect.Height), 20);
    EXPECT_DOUBLE_EQ(rect.X, PercentageCode + 50); // x stays a code: it is not resolved
    EXPECT_NEAR(read("<svg width=\"210mm\"/>")->Width, 595.275590551, 1e-9);
}

TEST(SVGModel, ColoursAndOpacities)
{
    struct Case {
        const char* attributes;
        std::optional<std::uint32_t> brush;
    } cases[] = {
        {"", 0xFF000000u}, // the default fill is opaque black
        {"fill=\"#ff0000\" fill-opacity=\"0.5\"", 0x80FF0000u}, // 127.5 rounds to 128
        {"fill=\"#ff00ff00\"", 0xFF00FF00u}, // a top byte in the text is ignored
        {"fill=\"none\"", std::nullopt},
        {"fill=\"255\"", 0xFF0000FFu}, // decimal numbers are read as well
        {"fill=\"red\"", 0xFF000000u}, // no colour names: unreadable is black
        {"style=\"fill: #ff0000\"", 0xFF000000u}, // the blank stays in the value
        {"fill=\"#00ff00\" fill-opacity=\"0.25\"", 0x4000FF00u}, // 63.75 -> 64
        // Opacities beyond 0..1 are held to that range where they are read.
        {"fill=\"#ff0000\" fill-opacity=\"100000\"", 0xFFFF0000u},
        {"fill=\"#ff0000\" style=\"fill-opacity:1e300\"", 0xFFFF0000u},
        {"fill=\"#ff0000\" fill-opacity=\"-2\"", 0x00FF0000u},
    };
    for (const Case& c : cases) {
        auto doc = read("<svg><rect " + QByteArray(c.attributes) + "/></svg>");
        const auto& rect = object<TSVGObjectRect>(*doc, 0);
        if (c.brush) {
            ASSERT_TRUE(rect.Brush.has_value()) << c.attributes;
            EXPECT_EQ(rect.Brush->Color, *c.brush) << c.attributes;
        } else {
            EXPECT_FALSE(rect.Brush.has_value()) << c.attributes;
        }
    }
    // No stroke by default, none for a zero width; widths and dashes on the 96-dpi grid.
    EXPECT_FALSE(object<TSVGObjectRect>(*read("<svg><rect/></svg>"), 0).Pen);
    EXPECT_FALSE(
        object<TSVGObjectRect>(*read("<svg><rect stroke=\"#000000\" stroke-width=\"0\"/></svg>"), 0)
            .Pen);
    auto doc = read("<svg><rect stroke=\"#0000ff\" stroke-width=\"4\" stroke-opacity=\"0.2\" "
                    "stroke-dasharray=\"4,2px\" style=\"stroke-linecap:round;stroke-linejoin:bevel;"
                    "stroke-miterlimit:7\"/></svg>");
    const TSVGPen& pen = *object<TSVGObjectRect>(*doc, 0).Pen;
    EXPECT_EQ(pen.Color, 0x330000FFu);
    EXPECT_DOUBLE_EQ(pen.Width, 3.0);
    EXPECT_EQ(pen.Dashes, (std::vector<float>{3.0f, 1.5f}));
    EXPECT_EQ(pen.LineCap, LineCapRound);
    EXPECT_EQ(pen.LineJoin, LineJoinBevel);
    EXPECT_FLOAT_EQ(pen.MiterLimit, 7);
    // The document opacity multiplies in.
    TSVGImage half;
    half.LoadFromText("<svg/>");
    EXPECT_EQ(ParseColor(QStringLiteral("#102030"), 255, 128), 0x80102030u);
    // Stored opacities out of range: the product must not overflow, the alpha stays in range.
    EXPECT_EQ(ParseColor(QStringLiteral("#102030"), 25500000, 255), 0xFF102030u);
    EXPECT_EQ(ParseColor(QStringLiteral("#102030"), 255, INT_MAX), 0xFF102030u);
    EXPECT_EQ(ParseColor(QStringLiteral("#102030"), INT_MIN, 255), 0x00102030u);
}

TEST(SVGModel, TransformComposition)
{
    struct Case {
        const char* attributes;
        QTransform matrix;
        double rotation;
    } cases[] = {
        {"transform=\"translate(5)\"", QTransform::fromTranslate(5, 0), 0},
        {"transform=\"scale(2)\"", QTransform::fromScale(2, 2), 0},
        {"transform=\"translate(10,10)\" transform2=\"x\"", QTransform::fromTranslate(10, 10), 0},
        {"translatex=\"7\" translatey=\"8\"", QTransform::fromTranslate(7, 8), 0},
        {"scalex=\"3\"", QTransform::fromScale(3, 1), 0},
        {"transform=\"rotate(30)\"", QTransform(), 30},
        // Only the first function of a transform text counts.
        {"transform=\"translate(4,4) scale(9)\"", QTransform::fromTranslate(4, 4), 0},
        {"transform=\"skewx(0.5)\"", QTransform(1, 0, 0.5, 1, 0, 0), 0},
        // Functions compose in front: the scale applies to points before the translation.
        {"translatex=\"10\" scale=\"2\"", QTransform(2, 0, 0, 2, 10, 0), 0},
        {"scale=\"2\" transform=\"translate(10,0)\"", QTransform(2, 0, 0, 2, 20, 0), 0},
    };
    for (const Case& c : cases) {
        auto doc = read("<svg><rect " + QByteArray(c.attributes) + "/></svg>");
        const auto& rect = object<TSVGObjectRect>(*doc, 0);
        EXPECT_EQ(rect.Matrix, c.matrix) << c.attributes;
        EXPECT_EQ(rect.RotationAngle, c.rotation) << c.attributes;
    }
    // matrix() replaces what came before it.
    auto doc = read("<svg><g transform=\"scale(2)\"><rect transform=\"translate(10,10)\" "
                    "scale=\"1\" rotate=\"45 1\"/></g></svg>");
    auto& rect = object<TSVGObjectRect>(*doc, 1);
    rect.ApplyTransform(QStringLiteral("matrix(1, 0, 0, 1, 5, 5)"));
    EXPECT_EQ(rect.Matrix, QTransform::fromTranslate(5, 5));
    EXPECT_EQ(rect.RotationOption, 1);
    // Points pass the object's matrix, then the group's, then the document's.
    doc->DocumentMatrix = QTransform::fromTranslate(100, 0);
    EXPECT_EQ(rect.TransformPoint(QPointF(1, 1)), QPointF(112, 12));
}

TEST(SVGModel, StyleTextsKeepEveryItem)
{
    auto doc = read("<svg><rect style=\"fill:#00ff00;;stroke:#0000ff;;stroke-width:2\"/></svg>");
    const auto& rect = object<TSVGObjectRect>(*doc, 0);
    EXPECT_EQ(rect.Fill, QStringLiteral("#00ff00"));
    EXPECT_EQ(rect.Stroke, QStringLiteral("#0000ff"));
    EXPECT_DOUBLE_EQ(rect.StrokeWidth, 2); // the last item survives the empty ones
}

TEST(SVGModel, CascadeClassesWinOverAttributes)
{
    auto doc = read("<svg><rect class=\"early\" fill=\"#111111\"/>"
                    "<style>\n .early{fill:#222222;}\n "
                    ".box{fill:'#333333';stroke:#444444;transform:scale(3);}\n"
                    ".late{fill:#555555;}</style>"
                    "<rect class=\"box\" fill=\"#999999\" transform=\"translate(9,9)\"/>"
                    "<rect class=\"BOX\"/><rect class=\"none\" fill=\"#777777\"/></svg>");
    // An object before the style element does not take its class while reading.
    EXPECT_EQ(object<TSVGObjectRect>(*doc, 0).Fill, QStringLiteral("#111111"));
    const auto& boxed = object<TSVGObjectRect>(*doc, 1);
    EXPECT_EQ(boxed.Fill, QStringLiteral("#333333")); // quotes removed, class wins
    EXPECT_EQ(boxed.Matrix, QTransform::fromScale(3, 3)); // the class's transform replaces
    EXPECT_EQ(object<TSVGObjectRect>(*doc, 2).Stroke, QStringLiteral("#444444")); // case ignored
    EXPECT_EQ(object<TSVGObjectRect>(*doc, 3).Fill, QStringLiteral("#777777"));
    EXPECT_EQ(doc->StyleSheets.size(), 3u);

    // SetStyleText re-applies to every object at once.
    doc->SetStyleText(QStringLiteral(".early{fill:#abcdef;}"));
    EXPECT_EQ(object<TSVGObjectRect>(*doc, 0).Fill, QStringLiteral("#abcdef"));
    EXPECT_EQ(object<TSVGObjectRect>(*doc, 0).Brush->Color, 0xFFABCDEFu);
    EXPECT_EQ(doc->GetStyleText(), QStringLiteral(".early{fill:#abcdef;}"));

    // merge: takes the items of a class defined before it, in front of its own.
    TSVGImage merged;
    merged.ParseStyleText(
        QStringLiteral(".base{stroke:#010101;}\n.a{stroke-width:2;merge:base;}\n"
                       ".b{stroke-width:2;merge:later;}\n.later{stroke:#020202;}"));
    EXPECT_EQ(merged.StyleSheets[1]->ItemsText(),
        QStringLiteral("stroke:#010101;stroke-width:2;merge:base;"));
    EXPECT_EQ(merged.StyleSheets[2]->ItemsText(), QStringLiteral("stroke-width:2;merge:later;"));
}

TEST(SVGModel, PathData)
{
    struct Case {
        const char* d;
        std::vector<QPointF> points;
        std::vector<quint8> types;
    } cases[] = {
        // A second pair without its own command letter ends the data.
        {"M 0 0 L 10 0 20 20", {{0, 0}, {10, 0}}, {0, 1}},
        {"M0,0 L10,0 L10,10 z", {{0, 0}, {10, 0}, {10, 10}}, {0, 1, 0x81}},
        {"m 5 5 l 10 0 5 5", {{5, 5}, {15, 5}}, {0, 1}},
        {"M0 0 H 8 V 6 h-2 v-1", {{0, 0}, {8, 0}, {8, 6}, {6, 6}, {6, 5}}, {0, 1, 1, 1, 1}},
        {"M0 0 C 1 2 3 4 5 6 S 9 10 11 12",
            {{0, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}}, {0, 3, 3, 3, 3, 3, 3}},
        {"M1 1 c 1 1 2 2 3 3 s 1 1 2 2", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {5, 5}, {6, 6}},
            {0, 3, 3, 3, 3, 3, 3}},
        {"M0 0 S 1 1 2 2", {{0, 0}, {0, 0}, {1, 1}, {2, 2}}, {0, 3, 3, 3}},
        {"M 0 0 A 5 5 0 0 1 10 10 L 3 3", {}, {}}, // unknown command: its numbers end it
    };
    for (const Case& c : cases) {
        auto doc = read("<svg><path d=\"" + QByteArray(c.d) + "\"/></svg>");
        const auto& path = object<TSVGObjectPath>(*doc, 0);
        EXPECT_EQ(path.Path.Points, c.points) << c.d;
        EXPECT_EQ(path.Path.Types, c.types) << c.d;
    }
    // Point lists take pairs while both numbers are there; a unit ends the list.
    auto doc
        = read("<svg><polygon points=\"0,0 10,0 -5 5.5 7\"/><polygon points=\"1,1 3mm,4\"/></svg>");
    EXPECT_EQ(object<TSVGObjectPolygon>(*doc, 0).Points,
        (std::vector<QPointF>{{0, 0}, {10, 0}, {-5, 5.5}}));
    EXPECT_EQ(object<TSVGObjectPolygon>(*doc, 1).Points, (std::vector<QPointF>{{1, 1}}));
}

TEST(SVGModel, GradientStopsCoverTheWholeLine)
{
    auto doc
        = read("<svg><style>.hot{stop-color:#ff8800;}</style>"
               "<linearGradient id=\"g\" x1=\"0\" x2=\"100\" y2=\"0\">"
               "<stop offset=\"0.3\" stop-color=\"#0000ff\"/><stop offset=\"0.6\" class=\"hot\"/>"
               "</linearGradient>"
               "<rect fill=\"url(#g)\" width=\"10\" height=\"10\"/><rect fill=\"url(#nothing)\"/>"
               "<rect/><stop offset=\"0.5\"/></svg>");
    const auto& gradient = object<TSVGObjectLinearGradient>(*doc, 0);
    // A copy of the first stop at 0 and of the last at 1; the class gives its colour.
    EXPECT_EQ(gradient.StopOffsets, (std::vector<float>{0, 0.3f, 0.6f, 1}));
    EXPECT_EQ(gradient.StopColors,
        (std::vector<std::uint32_t>{0xFF0000FF, 0xFF0000FF, 0xFFFF8800, 0xFFFF8800}));
    const auto& filled = object<TSVGObjectRect>(*doc, 1);
    ASSERT_TRUE(filled.Brush);
    EXPECT_EQ(filled.Brush->BrushKind, TSVGBrush::LinearGradient);
    EXPECT_EQ(filled.Brush->Stops.front().Offset, 0);
    EXPECT_EQ(filled.Brush->End, QPointF(100, 0));
    EXPECT_FALSE(object<TSVGObjectRect>(*doc, 2).Brush);
    // A stop after a shape belongs to no gradient.
    EXPECT_EQ(doc->Objects.size(), 4u);
}

TEST(SVGModel, DataUrisDecodeTheirBase64)
{
    EXPECT_EQ(DecodeDataUri(QStringLiteral("data:image/png;base64,aGk=")), QByteArray("hi"));
    EXPECT_EQ(DecodeDataUri(QStringLiteral("data:text/plain;base64,YW\r\nJj")), QByteArray("abc"));
    EXPECT_EQ(DecodeDataUri(QStringLiteral("no comma")), QByteArray());

    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(0xFF336699);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto doc
        = read("<svg><image x=\"1\" width=\"3\" height=\"2\" xlink:href=\"data:image/png;base64,"
            + png.toBase64() + "\"/></svg>");
    const auto& picture = object<TSVGObjectImage>(*doc, 0);
    EXPECT_EQ(picture.Picture.size(), QSize(3, 2));
    EXPECT_EQ(picture.Picture.pixel(2, 1), 0xFF336699u);
    EXPECT_TRUE(picture.PendingBytes.isEmpty());
}

TEST(SVGModel, TextKindsReadTheirAttributesAndTexts)
{
    auto doc = read("<svg><text x=\"5\" font-family=\"'Times New Roman'\" font-size=\"12\" "
                    "text-anchor=\"Middle\" font-styleex=\"3\"> two words </text>"
                    "<htmltext width=\"50\">a&lt;BR&gt;b</htmltext>"
                    "<text text-anchor=\"center\">x</text></svg>");
    const auto& text = object<TSVGObjectText>(*doc, 0);
    EXPECT_EQ(text.Text, QStringLiteral("two words "));
    EXPECT_EQ(text.FontFamily, QStringLiteral("Times New Roman"));
    EXPECT_EQ(text.Font.PointSize, 9.0); // 12 x 0.75 whatever the screen
    EXPECT_EQ(text.Font.HorizontalAlignment, 1);
    EXPECT_EQ(text.FontStyle, 3);
    const auto& html = object<TSVGObjectHtmlText>(*doc, 1);
    EXPECT_EQ(html.Text, QStringLiteral("a\r\nb"));
    EXPECT_EQ(html.TextAnchor, 1); // boxed texts centre by default
    EXPECT_EQ(object<TSVGObjectText>(*doc, 2).TextAnchor, -1);
    EXPECT_EQ(object<TSVGObjectText>(*doc, 2).Font.HorizontalAlignment, 0);
}

TEST(SVGModel, ScriptResultsAndHooks)
{
    struct Scripted : TSVGImage {
        QStringList unknown;
        QVariant EvaluateScript(TSVGObject&, const QString& script) override
        {
            if (script == QLatin1String("tag"))
                return QStringLiteral("<x fill=\"#00ff00\" width=\"40\"/>");
            return QStringLiteral("from script");
        }
        void HandleAttribute(TSVGObject&, const QString& name, const QString&) override
        {
            unknown.append(name);
        }
    } doc;
    doc.LoadFromText("<svg><rect script=\"tag\" fill=\"#ff0000\" data-x=\"1\"/>"
                     "<text script=\"words\">ignored</text></svg>");
    // The tag's own attributes win when the element starts; its end runs the script once
    // more, so a script's tag has the last word.
    const auto& rect = object<TSVGObjectRect>(doc, 0);
    EXPECT_EQ(rect.Fill, QStringLiteral("#00ff00"));
    EXPECT_EQ(rect.Width, 40);
    // The text from the script replaces the element text at its end tag.
    EXPECT_EQ(object<TSVGObjectText>(doc, 1).Text, QStringLiteral("from script"));
    EXPECT_TRUE(doc.unknown.contains(QStringLiteral("data-x")));
    EXPECT_TRUE(doc.unknown.contains(QStringLiteral("script")));
}

TEST(SVGModel, GroupsDoNotNest)
{
    auto doc = read("<svg><g id=\"a\"><rect/><g id=\"b\"><rect/></g><rect/></g><rect/></svg>");
    ASSERT_EQ(doc->Objects.size(), 6u);
    EXPECT_EQ(doc->Objects[1]->GroupIndex, 0);
    EXPECT_EQ(doc->Objects[2]->GroupIndex, 0);
    EXPECT_EQ(doc->Objects[3]->GroupIndex, 2);
    // The inner end closes grouping altogether.
    EXPECT_EQ(doc->Objects[4]->GroupIndex, -1);
    EXPECT_EQ(object<TSVGObjectGroup>(*doc, 0).LastMember, doc->Objects[2].get());
}
