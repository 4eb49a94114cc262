#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/Layer.h"
#include "platform/imageview/PositionedLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace albumen;

namespace {

// A positioned layer that records the mouse events it gets.
class ProbeLayer : public PositionedLayer {
public:
    ProbeLayer(LayerCollection* c, std::string name, std::vector<std::string>* log)
        : PositionedLayer(c),
          name_(std::move(name)),
          log_(log)
    {
        SetMouseEvents(true);
    }
    bool Accept = true;
    std::function<void()> OnDown;
    bool HitTest(int x, int y) override { return Accept && PositionedLayer::HitTest(x, y); }
    void MouseDown(MouseButton, ShiftState, int x, int y) override
    {
        log_->push_back(name_ + " down " + std::to_string(x) + "," + std::to_string(y));
        // A copy: the handler may delete this layer.
        if (auto hook = OnDown)
            hook();
    }
    void MouseMove(ShiftState, int x, int y) override
    {
        log_->push_back(name_ + " move " + std::to_string(x) + "," + std::to_string(y));
    }
    void MouseUp(MouseButton, ShiftState, int x, int y) override
    {
        log_->push_back(name_ + " up " + std::to_string(x) + "," + std::to_string(y));
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

std::vector<std::string> Names(const LayerCollection& c)
{
    std::vector<std::string> names;
    for (int i = 0; i < c.Count(); ++i)
        names.push_back(std::to_string(c.Items(i)->Tag));
    return names;
}

struct Fixture {
    ImageView view;
    std::vector<std::string> log;
    Fixture()
    {
        view.SetBitmapSize(200, 100);
        view.SetClientSize(QSize(200, 100));
    }
    ProbeLayer* Add(const std::string& name, FloatRect where)
    {
        auto* layer = new ProbeLayer(&view.Layers(), name, &log);
        layer->SetLocation(where);
        return layer;
    }
};

} // namespace

TEST(LayerCollection, ZOrderOperations)
{
    ImageView view;
    LayerCollection& c = view.Layers();
    Layer* layers[5];
    for (int i = 0; i < 5; ++i) {
        layers[i] = new Layer(&c);
        layers[i]->Tag = i;
    }
    EXPECT_EQ(Names(c), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    layers[0]->BringToFront();
    layers[4]->SendToBack();
    EXPECT_EQ(Names(c), (std::vector<std::string>{"4", "1", "2", "3", "0"}));
    layers[3]->SetIndex(1);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"4", "3", "1", "2", "0"}));
    layers[2]->SetIndex(99); // clamped to the top
    EXPECT_EQ(layers[2]->Index(), 4);
    // Layers the new order leaves out stay below, in their order.
    c.Reorder({layers[0], layers[4]});
    EXPECT_EQ(Names(c), (std::vector<std::string>{"3", "1", "2", "0", "4"}));
    delete layers[1];
    EXPECT_EQ(Names(c), (std::vector<std::string>{"3", "2", "0", "4"}));
    c.Remove(layers[3]);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"2", "0", "4"}));
    EXPECT_EQ(layers[4]->Index(), 2);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

TEST(MouseRouting, TopmostAcceptingLayerTakesThePressAndCapturesTheDrag)
{
    Fixture f;
    ProbeLayer* bottom = f.Add("bottom", {0, 0, 200, 100});
    ProbeLayer* middle = f.Add("middle", {50, 0, 150, 100});
    ProbeLayer* top = f.Add("top", {100, 0, 200, 100});
    top->SetMouseEvents(false); // options decide first: this one never takes the mouse
    middle->Accept = false; // then the hit test
    Layer* took = nullptr;
    f.view.OnMouseDown = [&](MouseButton, ShiftState, int, int, Layer* l) { took = l; };

    f.view.MouseDown(MouseButton::Left, Shift::Left, 120, 10);
    EXPECT_EQ(took, bottom);
    // The drag stays with the pressed layer, wherever the pointer goes.
    middle->Accept = true;
    f.view.MouseMove(Shift::Left, 120, 20);
    f.view.MouseMove(Shift::Left, 500, -40);
    f.view.MouseUp(MouseButton::Left, Shift::None, 500, -40);
    // After the release the capture is gone: the next move goes to the layer under the point.
    f.view.MouseMove(Shift::None, 120, 30);
    EXPECT_EQ(f.log,
        (std::vector<std::string>{"bottom down 120,10", "bottom move 120,20", "bottom move 500,-40",
            "bottom up 500,-40", "middle move 120,30"}));
    // A press outside every layer reaches the view's own handler with no layer.
    f.view.MouseDown(MouseButton::Left, Shift::Left, 500, 500);
    EXPECT_EQ(took, nullptr);
}

TEST(MouseRouting, RedispatchHandsThePressToTheLayerNowUnderThePoint)
{
    Fixture f;
    ProbeLayer* workspace = f.Add("workspace", {0, 0, 200, 100});
    ProbeLayer* band = nullptr;
    workspace->OnDown = [&] {
        // The press selects something: a band appears above and must get this same press.
        if (band)
            return;
        band = f.Add("band", {10, 10, 60, 60});
        f.view.Layers().RedispatchMouseDown(MouseButton::Left, Shift::Left, 20, 20, workspace);
    };
    f.view.MouseDown(MouseButton::Left, Shift::Left, 20, 20);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(f.view.Layers().MouseListener(), band);
    f.view.MouseMove(Shift::Left, 30, 30);
    EXPECT_EQ(f.log,
        (std::vector<std::string>{"workspace down 20,20", "band down 20,20", "band move 30,30"}));

    // A redispatch that finds only the caller goes nowhere instead of looping.
    f.log.clear();
    EXPECT_EQ(
        f.view.Layers().RedispatchMouseDown(MouseButton::Left, Shift::Left, 150, 90, workspace),
        nullptr);
    EXPECT_TRUE(f.log.empty());
}

TEST(MouseRouting, LayerDeletedWhileHandlingThePressIsNotReported)
{
    Fixture f;
    ProbeLayer* doomed = f.Add("doomed", {0, 0, 200, 100});
    doomed->OnDown = [&] { delete doomed; };
    Layer* took = reinterpret_cast<Layer*>(1);
    f.view.OnMouseDown = [&](MouseButton, ShiftState, int, int, Layer* l) { took = l; };
    f.view.MouseDown(MouseButton::Left, Shift::Left, 5, 5);
    EXPECT_EQ(took, nullptr);
    EXPECT_EQ(f.view.Layers().MouseListener(), nullptr);
    f.view.MouseUp(MouseButton::Left, Shift::None, 5, 5); // nothing left to crash on
}

TEST(MouseRouting, CursorFollowsTheLayerUnderThePointer)
{
    Fixture f;
    ProbeLayer* left = f.Add("left", {0, 0, 100, 100});
    ProbeLayer* right = f.Add("right", {100, 0, 200, 100});
    left->SetCursor(CursorId::SizeAll);
    right->SetCursor(315);
    std::vector<int> shown;
    f.view.OnCursorChanged = [&](int c) { shown.push_back(c); };
    f.view.MouseMove(Shift::None, 10, 10);
    f.view.MouseMove(Shift::None, 150, 10);
    right->SetCursor(317); // a layer changing its cursor under the pointer shows at once
    f.view.MouseMove(Shift::None, 500, 10);
    EXPECT_EQ(shown, (std::vector<int>{CursorId::SizeAll, 315, 317, CursorId::Default}));
}

TEST(ViewInput, WheelAndKeysGoToTheOwner)
{
    ImageView view;
    int wheel = 0;
    view.OnMouseWheel = [&](int delta, ShiftState, int, int) {
        wheel += delta;
        return true;
    };
    EXPECT_TRUE(view.MouseWheel(120, Shift::None, 1, 1));
    EXPECT_EQ(wheel, 120);
    view.OnKeyDown = [](int& key, ShiftState) {
        if (key == Qt::Key_Left)
            key = 0;
    };
    int key = Qt::Key_Left;
    view.KeyDown(key, Shift::None);
    EXPECT_EQ(key, 0);
    key = Qt::Key_A;
    view.KeyDown(key, Shift::None);
    EXPECT_EQ(key, Qt::Key_A);
}
