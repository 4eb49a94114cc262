#include "document/objects/ObjectScript.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/script/ZTScript.h"

#include <QBuffer>

#include "DocumentFixture.h"
#include "PlaceholderKind.h"
#include "TestSupport.h"

namespace albumen::test {
namespace {

constexpr double K = 72.0 / 25.4;

class LayoutObject : public DocumentFixture {
protected:
    TFBSinglePage& left() { return *edit.DoublePages[2]->LeftPage; }
    TFBSinglePage& right() { return *edit.DoublePages[2]->RightPage; }

    PlaceholderObject* layerOf(TFBObjectIni* keyStore, std::uint8_t mode = dmWorkspace)
    {
        auto* layer = static_cast<PlaceholderObject*>(
            CreateLayoutObject<PlaceholderObject>(&edit, mode, &view.Layers(), keyStore));
        if (IsLinkedDisplayMode(mode))
            keyStore->Layer = layer;
        return layer;
    }
    PlaceholderObject* object(TFBSinglePage& page, std::uint8_t kind, const QByteArray& position,
        std::uint8_t mode = dmWorkspace)
    {
        return layerOf(addObject(page, kind, position), mode);
    }
    Bitmap32 paint()
    {
        Bitmap32 buffer(view.Width(), view.Height());
        buffer.clear(Color32White);
        view.Stages().Clear();
        view.Stages().Add(PaintStageKind::DrawLayers, LayerOption::Visible);
        view.Invalidate();
        view.Paint(buffer);
        return buffer;
    }
};

TEST_F(LayoutObject, RotatedCornersTurnCounterClockwiseOnScreen)
{
    showView(*edit.DoublePages[2], 2.0);
    PlaceholderObject* o = object(right(), otImage, "50;60;40;20;90");
    // on the right page of a middle double page, at zoom 2
    const double offset = right().GetOffsetX();
    ASSERT_DOUBLE_EQ(offset, 210);
    const QPointF centre((50 + offset) * K * 2, 60 * K * 2);
    const double w = 40 * K * 2, h = 20 * K * 2;
    // turning +90 degrees counter-clockwise takes the top-left corner to below-left
    const QPointF expected[] = {centre + QPointF(-h / 2, w / 2), centre + QPointF(-h / 2, -w / 2),
        centre + QPointF(h / 2, -w / 2), centre + QPointF(h / 2, w / 2)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(o->Corners()[std::size_t(i)].x(), expected[i].x(), 1e-6) << i;
        EXPECT_NEAR(o->Corners()[std::size_t(i)].y(), expected[i].y(), 1e-6) << i;
    }
    const QRect bounds = o->GetBoundingRect();
    EXPECT_EQ(bounds.x(), int(std::floor(centre.x() - h / 2 + 0.5)) - 1);
    EXPECT_EQ(bounds.y() + bounds.height(), int(std::floor(centre.y() + w / 2 + 0.5)) + 1);
    // the hit test follows the turned box, not the location
    EXPECT_TRUE(o->HitTest(int(centre.x()), int(centre.y() + w / 2 - 3)));
    EXPECT_FALSE(o->HitTest(int(centre.x() + w / 2 - 3), int(centre.y())));
    o->SetState(o->State() & ~LayoutObjectState::losSelectable);
    EXPECT_FALSE(o->HitTest(int(centre.x()), int(centre.y())));
    // 30 degrees: the top-right corner rises above the top-left one
    o->SetGeometry(50, 60, 40, 20, 30);
    EXPECT_LT(o->Corners()[1].y(), o->Corners()[0].y());
}

TEST_F(LayoutObject, StateWordAndItsStoredBits)
{
    using namespace LayoutObjectState;
    struct Case {
        int stored;
        TFBLayoutObjectStates state;
    };
    const Case cases[] = {{0, 0}, {1, losFixedPosition}, {2, losFixedSize},
        {3, losFixedPosition | losFixedSize}, {4, losKeepAspectRatio}, {8, losSuperFixedPosition},
        {15, losFixedPosition | losFixedSize | losKeepAspectRatio | losSuperFixedPosition}};
    for (const Case& c : cases) {
        EXPECT_EQ(StateFromStoredBits(Initial | losSelectedCM | losFixedSize, c.stored),
            Initial | losSelectedCM | c.state);
        EXPECT_EQ(StateToStoredBits(c.state | Initial | losNoCutCopy), c.stored);
    }
    TFBObjectIni* keyStore = addObject(left(), otImage, "50;60;40;20;0");
    keyStore->SetValue("state", "3");
    PlaceholderObject* o = layerOf(keyStore);
    EXPECT_EQ(o->State(), Initial | losFixedPosition | losFixedSize);
    o->SaveToIni();
    EXPECT_EQ(keyStore->GetValue("state"), QByteArray("3"));
    // a background never gets a `state`
    TFBObjectIni* background = addObject(left(), otBackground, "108;151.5;216;303;0");
    layerOf(background)->SaveToIni();
    EXPECT_FALSE(background->HasKey("state"));
}

TEST_F(LayoutObject, EmptyCentreGoesToThePlacingAreaAndIsWrittenBack)
{
    TFBObjectIni* keyStore = addObject(left(), otImage, ";;50;40;0");
    keyStore->SetValue("offset", "12");
    PlaceholderObject* o = layerOf(keyStore);
    EXPECT_DOUBLE_EQ(o->X(), 108);
    EXPECT_DOUBLE_EQ(o->Y(), 151.5);
    // the saved `offset` places the layer, the page's own offset the transformation
    EXPECT_NEAR(o->Location().Left, (108 + 12 - 25) * K, 1e-9);
    o->SaveToIni();
    EXPECT_EQ(keyStore->GetValue("position"), QByteArray("108.000;151.500;50.000;40.000;0.000"));
    EXPECT_FALSE(keyStore->HasKey("offset"));
    EXPECT_EQ(keyStore->GetValue("index"), QByteArray::number(o->Index()));
}

// A book's geometry is read as the program writes it, and what a damaged or hostile file
// claims beyond any page is held to 100 m, so every pixel figure made from it fits an int.
TEST_F(LayoutObject, StoredGeometryReadsAsWrittenAndStaysWithinBounds)
{
    const struct {
        QByteArray position;
        double x, y, width, height, rotation;
    } rows[] = {
        {"50;60;40.250;20;30", 50, 60, 40.25, 20, 30},
        {" 50 ; -60.5 ;40,5;20;-30", 50, -60.5, 40.5, 20, -30}, // older files wrote a comma
        {"50;60;100000000000000;20;0", 50, 60, 100000, 20, 0},
        {"-100000000000000;60;40;-100000000000000;0", -100000, 60, 40, -100000, 0},
        // what the program never writes does not read: no 113 from "1e13"
        {"50;60;1e13;20;0", 50, 60, 0, 20, 0},
        {"12abc;60;4-0;2.0.0;1e400", 0, 60, 0, 0, 0},
        {"50;60;" + QByteArray(400, '9') + ";20;0", 50, 60, 0, 20, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position.constData());
        PlaceholderObject* o = object(left(), otImage, row.position);
        EXPECT_DOUBLE_EQ(o->X(), row.x);
        EXPECT_DOUBLE_EQ(o->Y(), row.y);
        EXPECT_DOUBLE_EQ(o->WidthMM(), row.width);
        EXPECT_DOUBLE_EQ(o->HeightMM(), row.height);
        EXPECT_DOUBLE_EQ(o->Rotation(), row.rotation);
        // the layer's own pixel box follows from the bounded size
        EXPECT_NEAR(o->Location().Right - o->Location().Left, row.width * K, 1e-6);
    }
    TFBObjectIni* keyStore = addObject(left(), otImage, "50;60;40;20;0");
    keyStore->SetValue("offset", "100000000000000");
    EXPECT_NEAR(layerOf(keyStore)->Location().Left, (50 + 100000 - 20) * K, 1e-6);
}

TEST_F(LayoutObject, GeometryWarningsByZone)
{
    // middle double page at zoom 1: 426 mm = 1208 px wide, the bleed 3 mm = 8 px, so the
    // fold lies at 604 px = 213 mm; the centre zone is 10 mm = 28 px each side
    struct Case {
        const char* position;
        int bits;
    };
    const Case cases[] = {
        {"213;100;14;20;0", 2}, // across the fold, inside the zone
        {"213;100;60;20;0", 2 | 4}, // across the fold and a zone edge
        {"208;100;6;20;0", 0}, // inside the zone on one side
        {"205;100;10;20;0", 4}, // across a zone edge only
        {"2;100;20;20;0", 1}, // over the outer bleed
        {"100;2;20;20;0", 1}, // over the top bleed
        {"100;100;20;20;0", 0},
    };
    for (const Case& c : cases) {
        PlaceholderObject* o = object(left(), otImage, c.position);
        EXPECT_EQ(o->CheckGeometry(), c.bits) << c.position;
        o->UpdateWarnings();
        const TFBWarningStates w = o->KeyStore()->Warnings;
        EXPECT_EQ(w.Contains(wlOverlapsBleed), (c.bits & 1) != 0);
        EXPECT_EQ(w.Contains(wlOverlapsMiddle), (c.bits & 2) != 0);
        EXPECT_EQ(w.Contains(wlNearMiddle), (c.bits & 4) != 0);
        EXPECT_TRUE(w.Contains(wlEmpty)) << "the data warning stays";
    }
    // a double page shown as one page has no middle
    edit.DoublePages[2]->SinglePage = 1;
    EXPECT_EQ(object(left(), otImage, "213;100;60;20;0")->CheckGeometry(), 0);
    edit.DoublePages[2]->SinglePage = 0;
    left().Options = PageOption::poSinglePageLayout;
    EXPECT_EQ(object(left(), otImage, "213;100;60;20;0")->CheckGeometry(), 0);
}

TEST_F(LayoutObject, FixedBitsStopMovesAndHandles)
{
    using namespace LayoutObjectState;
    PlaceholderObject* o = object(left(), otImage, "50;60;40;20;0");
    o->MoveTo(true, 5, 5);
    EXPECT_DOUBLE_EQ(o->X(), 55);
    o->SetState(o->State() | losFixedPosition);
    o->MoveTo(false, 1, 1);
    EXPECT_DOUBLE_EQ(o->X(), 55);
    // position fixed and size fixed: the band changes nothing
    o->SetState(o->State() | losFixedSize);
    o->SetBoundsFromHandles(10, 30, 30, 99, 99);
    EXPECT_DOUBLE_EQ(o->X(), 55);
    EXPECT_DOUBLE_EQ(o->WidthMM(), 40);
    // size fixed only: the band still moves it (centre on the double page)
    o->SetState(Initial | losFixedSize);
    o->SetBoundsFromHandles(10, 30, 30, 99, 99);
    EXPECT_DOUBLE_EQ(o->X(), 99);
    EXPECT_DOUBLE_EQ(o->WidthMM(), 40);
    EXPECT_EQ(o->KeyStore()->GetValue("position"), QByteArray("99.000;99.000;40.000;20.000;0.000"));
    EXPECT_EQ(o->GetTransformUndoType(1), UndoType::ObjectMove);
    EXPECT_EQ(o->GetTransformUndoType(15), UndoType::ObjectRotate);
    EXPECT_EQ(o->GetTransformUndoType(7), UndoType::ObjectStretch);
}

TEST_F(LayoutObject, ReloadWaitsForTheUpdateLock)
{
    PlaceholderObject* o = object(left(), otImage, "50;60;40;20;0");
    view.TakeDirtyRegion();
    o->BeginUpdate();
    o->KeyStore()->SetValue("position", "80;60;40;20;0");
    o->Reload();
    o->Changed();
    EXPECT_DOUBLE_EQ(o->X(), 50);
    EXPECT_TRUE(view.DirtyRegion().isEmpty());
    o->EndUpdate();
    EXPECT_FALSE(view.DirtyRegion().isEmpty());
    o->Reload();
    EXPECT_DOUBLE_EQ(o->X(), 80);
}

TEST_F(LayoutObject, LayersOutlivingTheirBookLetGoOfIt)
{
    // a window's view may free its layers after the main window freed the book
    ImageView bookView;
    ImageView thumbs;
    auto book = std::make_unique<TFBEdit>(&bookView);
    book->DoublePages.push_back(std::make_unique<TFBDoublePage>(book.get()));
    TFBSinglePage& page = *book->DoublePages[0]->LeftPage;
    TFBObjectIni* keyStore
        = page.Append(std::make_unique<TFBObjectIni>(book.get(), QString(), otImage, -1, &page));
    keyStore->SetValue("position", "50;60;40;20;0");
    auto* linked = static_cast<PlaceholderObject*>(CreateLayoutObject<PlaceholderObject>(
        book.get(), dmWorkspace, &bookView.Layers(), keyStore));
    keyStore->Layer = linked;
    auto* thumb = static_cast<PlaceholderObject*>(
        CreateLayoutObject<PlaceholderObject>(book.get(), dmThumbnail, &thumbs.Layers(), keyStore));
    book->Selected = thumb;
    const int before = bookView.Layers().Count();
    book.reset();
    EXPECT_LT(bookView.Layers().Count(), before) << "the linked layer went with its key store";
    ASSERT_EQ(thumbs.Layers().Count(), 1);
    EXPECT_EQ(thumb->Edit(), nullptr);
    EXPECT_EQ(thumb->KeyStore(), nullptr);
    delete thumb; // reaches neither the book nor its key store
    EXPECT_EQ(thumbs.Layers().Count(), 0);
}

TEST_F(LayoutObject, StoredIndexStaysAmongThePageObjects)
{
    auto* below = new BitmapLayer(&view.Layers()); // a view layer under the objects
    PlaceholderObject* a = object(left(), otImage, "50;60;40;20;0");
    PlaceholderObject* b = object(left(), otImage, "90;60;40;20;0");
    auto* above = new BitmapLayer(&view.Layers()); // a tool layer above them
    b->KeyStore()->SetValue("index", "0");
    b->Reload();
    EXPECT_EQ(b->Index(), below->Index() + 1) << "not below the view's own layers";
    a->KeyStore()->SetValue("index", "2147483647");
    a->Reload();
    EXPECT_EQ(a->Index(), above->Index() - 1) << "not above the tools";
    // the editor's workspace, grid, tool and drop layers, the two views' layers, a, b
    EXPECT_EQ(view.Layers().Count(), 8);
}

class ObjectScripts : public LayoutObject {
protected:
    void SetUp() override
    {
        LayoutObject::SetUp();
        QBuffer buffer;
        buffer.setData("function Greet(name: string; n: string): string;\nbegin\n"
                       "  Result := 'Hi ' + name + n;\nend;\nbegin\nend.");
        buffer.open(QIODevice::ReadOnly);
        ASSERT_TRUE(engine.LoadFromStream(buffer));
        edit.ScriptEngine = &engine;
        TZTScriptEngine::SetWarningHandler([this](const QString& t) { boxes << t; });
    }
    void TearDown() override
    {
        TZTScriptEngine::SetWarningHandler(nullptr);
        LayoutObject::TearDown();
    }
    TZTScriptEngine engine;
    QStringList boxes;
};

TEST_F(ObjectScripts, KeepFlagDecidesWhetherTheScriptStays)
{
    TFBObjectIni* once = addObject(left(), otText, "50;60;40;20;0");
    once->SetValue("script", "0;Greet('Ann', 7)");
    PlaceholderObject* o = layerOf(once);
    EXPECT_EQ(o->received, QStringList({"Hi Ann7"}));
    EXPECT_FALSE(once->HasKey("script"));

    TFBObjectIni* kept = addObject(left(), otText, "50;60;40;20;0");
    kept->SetValue("script", "1;Greet(\"Bo\",1.5)");
    PlaceholderObject* k = layerOf(kept);
    k->Reload();
    EXPECT_EQ(k->received, QStringList({"Hi Bo1.5", "Hi Bo1.5"}));
    EXPECT_TRUE(kept->HasKey("script"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ObjectScripts, OnlyLiteralCallsOfTheStyleScriptRunAndFailuresAreQuiet)
{
    struct Case {
        const char* call;
        bool parses;
    };
    const Case cases[] = {{"Greet('a','b')", true}, {"Greet", true}, {"Greet(1, -2.5)", true},
        {"Greet(x)", false}, {"Greet('a'); Halt", false}, {"Greet('a' + 'b')", false},
        {"Greet('it''s')", false}, {"1Greet()", false}, {"", false}, {"Greet(Greet('a'))", false}};
    for (const Case& c : cases) {
        TFBObjectScriptCall call;
        EXPECT_EQ(ParseObjectScriptCall(QString::fromLatin1(c.call), call), c.parses) << c.call;
    }
    // refused calls: none reaches a box; the log hears of the first only
    for (const char* script : {"1;Greet(x)", "1;WriteLn('x')", "1;Greet('a')"}) {
        TFBObjectIni* keyStore = addObject(left(), otText, "50;60;40;20;0");
        keyStore->SetValue("script", QByteArray(script));
        layerOf(keyStore);
    }
    EXPECT_TRUE(edit.ScriptErrorLogged);
    EXPECT_TRUE(boxes.isEmpty());
    QString result;
    EXPECT_FALSE(RunObjectScript(&edit, QStringLiteral("Greet('a')"), result))
        << "a call with too few arguments fails in the engine, quietly";
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(LayoutObject, PlaceholderCaptionAndBadgeProbes)
{
    // thumbnail mode: filled and outlined in the colour, black caption
    PlaceholderObject* thumb = object(left(), otImage, "60;80;80;60;0", dmThumbnail);
    const QRect box = thumb->GetScreenRect();
    // workspace mode with a severe warning: the red badge near the bottom-right corner
    PlaceholderObject* warned = object(right(), otImage, "100;100;80;60;0");
    TFBWarningStates w = warned->KeyStore()->Warnings;
    w.Include(wlBadRes);
    warned->KeyStore()->SetWarnings(w);
    PlaceholderObject* small = object(right(), otImage, "150;250;10;10;0");
    TFBWarningStates ws = small->KeyStore()->Warnings;
    ws.Include(wlLowRes);
    small->KeyStore()->SetWarnings(ws);
    EXPECT_LT(small->GetScreenRect().width(), 30);
    const Bitmap32 buffer = paint();

    // the fill (0x80ADCAFF over white) near a corner of the thumbnail box, away from the text
    const Color32 fill = buffer.pixel(box.x() + 4, box.y() + 4);
    EXPECT_EQ(fill, 0xFFD6E4FFu) << std::hex << fill;
    int dark = 0;
    for (int y = box.y(); y < box.y() + box.height(); ++y)
        for (int x = box.x(); x < box.x() + box.width(); ++x)
            dark += qGray(buffer.pixel(x, y)) < 60 ? 1 : 0;
    EXPECT_GT(dark, 40) << "the caption is drawn";
    EXPECT_TRUE(thumb->KeyStore()->Warnings.Contains(wlEmpty));

    const QRect r = warned->GetScreenRect();
    // badge place 0: the icon's top-left is the box point (w - 24, h - 24) less 7
    const QPoint icon(
        r.x() + warned->WidthPixels() - 24 - 7, r.y() + warned->HeightPixels() - 24 - 7);
    const Color32 red = buffer.pixel(icon.x() + 3, icon.y() + 11);
    EXPECT_GT(int(redOf(red)), 150) << std::hex << red;
    EXPECT_LT(int(greenOf(red)), 100);
    // the small form on a box under 30 pixels: yellow 9 x 8 icon
    const QRect s = small->GetScreenRect();
    const QPoint smallIcon(
        s.x() + small->WidthPixels() - 20 - 4, s.y() + small->HeightPixels() - 15 - 4);
    const Color32 yellow = buffer.pixel(smallIcon.x() + 3, smallIcon.y() + 6);
    EXPECT_GT(int(redOf(yellow)), 150) << std::hex << yellow;
    EXPECT_GT(int(greenOf(yellow)), 120);
    EXPECT_LT(int(blueOf(yellow)), 100);

    // no badge while the view hides warnings or the layer is rendered into a picture
    edit.ViewExtras &= ~ViewExtra::Warnings;
    EXPECT_NE(paint().pixel(icon.x() + 3, icon.y() + 11), red);
}

TEST_F(LayoutObject, CaptionSizeFitsAndSurvivesBoxesOfNoSize)
{
    const double wide
        = TFBLayoutObject::FitCaptionSize(QStringLiteral("Drag a photo here"), 80, 60);
    EXPECT_DOUBLE_EQ(wide, 8);
    const double narrow
        = TFBLayoutObject::FitCaptionSize(QStringLiteral("Drag a photo here"), 30, 60);
    EXPECT_NEAR(narrow, 8 * 30 / 45.0, 1e-9);
    const double low = TFBLayoutObject::FitCaptionSize(QStringLiteral("Drag a photo here"), 80, 6);
    EXPECT_LT(low, 8);
    EXPECT_GE(low, 0.5);
    for (double size : {0.0, -5.0, 1e-9})
        EXPECT_GT(TFBLayoutObject::FitCaptionSize(QStringLiteral("x y z"), size, size), 0);
    // painting an object of no size draws nothing wrong and does not crash
    object(left(), otImage, "50;60;0;0;0");
    object(left(), otImage, "50;60;-3;-4;0", dmThumbnail);
    paint();
}

TEST_F(LayoutObject, StatusTextGivesCentreSizeAndRotation)
{
    SetGlobalLengthUnit(1);
    PlaceholderObject* o = object(left(), otImage, "53;63.5;40;20;12.25");
    const QStringList parts = o->GetStatusText().split(u';');
    ASSERT_EQ(parts.size(), 3);
    // measured from the page origin (3, 3) of a middle double page
    EXPECT_TRUE(parts[0].contains(QStringLiteral("50"))) << parts[0].toStdString();
    EXPECT_TRUE(parts[0].contains(QStringLiteral("60"))) << parts[0].toStdString();
    EXPECT_TRUE(parts[1].contains(QStringLiteral("40"))) << parts[1].toStdString();
    EXPECT_EQ(parts[2], QStringLiteral(" 12.3\u00B0"));
}

// A double page of the fixture project, every object drawn by the base, saved for a look
// (build/tests/document/shots/LayoutObject.FixturePageScreenshot/page.png).
TEST_F(LayoutObject, FixturePageScreenshot)
{
    const ini::IniFile file = projectFile();
    // the sections are in `index` order, so the layers stack as the book has them
    for (const QString& section : file.sectionNames()) {
        if (section.compare(QStringLiteral("common"), Qt::CaseInsensitive) == 0)
            continue;
        TFBSinglePage& page = SectionField(section, 1) == QLatin1String("1") ? left() : right();
        const int index = file.text(section, QStringLiteral("index")).toInt();
        TFBObjectIni* keyStore
            = page.Append(TFBObjectIni::CreateFromSection(&edit, section, file, index, &page));
        if (keyStore->Kind != otNone)
            layerOf(keyStore)->UpdateWarnings();
    }
    Bitmap32 buffer = paint();
    const QString name = OwnTestFolder(QStringLiteral("shots")) + QStringLiteral("/page.png");
    ASSERT_TRUE(buffer.toImage().save(name));
    // the turned text box and the image box are both there
    EXPECT_LT(qGray(buffer.pixel(int(60 * K), int(80 * K))), 255);
    EXPECT_EQ(left().Objects.size(), 3u);
    EXPECT_EQ(right().Objects.size(), 5u);
}

} // namespace
} // namespace albumen::test
