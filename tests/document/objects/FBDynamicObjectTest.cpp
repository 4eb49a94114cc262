/*
 * Checks that a dynamic object takes its caption from a shared list, by the number in its "id"
 * key, cannot be selected and paints a tinted box. The test fills the list first, then creates the
 * objects and reads their captions, and the fixture renews the list afterwards.
 */
#include "document/objects/FBDynamicObject.h"

#include "ImageObjectFixture.h"

namespace albumen::test {
namespace {

class DynamicObject : public ImageObjectFixture {
protected:
    void TearDown() override
    {
        // The captions are kept outside the fixture, so the list set by a test would otherwise
        // reach the tests that run after it.
        UpdateObjectCaptions();
        ImageObjectFixture::TearDown();
    }
};

TEST_F(DynamicObject, CaptionComesFromTheListByIdAndTheBoxIsTinted)
{
    // Replaces only the third list; the others are passed back with their present values.
    SetObjectCaptions(
        ImageCaption(), TextCaption(), QStringLiteral("Logo;Address;Barcode"), PageTitles());
    struct Case {
        QByteArray id;
        QString caption;
    };
    // Entries count from 0: no id gives the first, 2 the third. Numbers past the end or below zero
    // give an empty caption and no failure.
    const Case cases[] = {{"", "Logo"}, {"2", "Barcode"}, {"9", ""}, {"-1", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.constData());
        TFBObjectIni* keys = addObject(left(), otDynamic, "100;100;60;40;0");
        if (!c.id.isEmpty())
            keys->SetValue("id", c.id);
        auto* layer = static_cast<TFBDynamicObject*>(
            CreateLayoutObject<TFBDynamicObject>(&edit, dmWorkspace, &view.Layers(), keys));
        keys->Layer = layer;
        EXPECT_EQ(layer->Caption(), c.caption);
        EXPECT_FALSE(layer->State() & LayoutObjectState::losSelectable);
        dropLayers();
    }
    TFBObjectIni* keys = addObject(left(), otDynamic, "100;100;60;40;0");
    auto* layer = CreateLayoutObject<TFBDynamicObject>(&edit, dmWorkspace, &view.Layers(), keys);
    keys->Layer = layer;
    const Bitmap32 b = paint();
    const QPoint centre = QRectF(layer->GetScreenRect()).center().toPoint();
    // the tint, away from the caption
    const Color32 tinted = b.pixel(layer->GetScreenRect().left() + 3, centre.y() - 15);
    EXPECT_TRUE(near(tinted, 0xFFFFECD1u, 30)) << std::hex << tinted;
}

} // namespace
} // namespace albumen::test
