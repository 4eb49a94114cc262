#pragma once

// A workspace with the input module installed: the classic sample book on its fourth
// double page (a middle one), shown at a known zoom, with helpers that place photo objects
// and play mouse and key events on the view as the widget hands them over.

#include "document/workspace/FBDropLayers.h"

#include "../BookFixture.h"

#include <cmath>

namespace albumen::test {

class WorkspaceFixture : public BookFixture {
protected:
    static constexpr int Page = 3;

    void openWorkspace(bool creative, double scale = 0.5)
    {
        openBook(0, QStringLiteral("classic"), 24);
        edit->InstallWorkspaceInput();
        edit->SetTool(WorkspaceTool::Select);
        edit->SetCreativeMode(creative);
        // the sample pages get their backgrounds from templates, which this test does not
        // apply: each page gets a plain one, as the first object of its page
        for (int side = 0; side < 2; ++side) {
            TFBSinglePage& p = *edit->DoublePages[Page]->Page(side);
            auto background
                = std::make_unique<TFBObjectIni>(edit.get(), QString(), otBackground, 0, &p);
            background->SetValue("position",
                QStringLiteral("%1;%2;%3;%4;0.000")
                    .arg(p.Width / 2.0, 0, 'f', 3)
                    .arg(p.Height / 2.0, 0, 'f', 3)
                    .arg(double(p.Width), 0, 'f', 3)
                    .arg(double(p.Height), 0, 'f', 3)
                    .toLatin1());
            p.Objects.insert(p.Objects.begin(), std::move(background));
        }
        edit->Navigate(Page, false);
        view.SetScaleMode(ScaleMode::Scale);
        view.SetScale(scale);
    }

    TFBDoublePage& page() { return *edit->DoublePages[Page]; }

    // An image object on the current double page with a layer (position "x;y;w;h;r").
    TFBLayoutObject* place(int side, const QByteArray& position, bool withPhoto = true)
    {
        TFBObjectIni* keys = addImage(*page().Page(side), position, withPhoto);
        TFBLayoutObject* layer = keys->CreateLayer(view, dmWorkspace);
        // on top of the page's objects, as a new object is put
        if (layer && layer->Index() < view.Layers().IndexOf(edit.get()))
            layer->SetIndex(view.Layers().IndexOf(edit.get()) - 1);
        edit->ArrangeLayers(1);
        return layer;
    }

    TFBLayoutObject* layerOf(const QString& id) const
    {
        TFBObjectIni* keys = edit->FindObjectById(id);
        return keys ? keys->Layer : nullptr;
    }

    // The view pixel of a point given in millimetres from the object's centre.
    QPoint at(const TFBLayoutObject& object, double dx = 0, double dy = 0) const
    {
        const QPointF mm = object.GetAbsoluteCentre() + QPointF(dx, dy);
        const QPointF v = view.BitmapToControl(mm * 72.0 / 25.4);
        return {int(std::lround(v.x())), int(std::lround(v.y()))};
    }

    void press(QPoint p, ShiftState shift = Shift::None, MouseButton button = MouseButton::Left)
    {
        view.MouseDown(button, shift, p.x(), p.y());
    }
    void move(QPoint p, ShiftState shift = Shift::None) { view.MouseMove(shift, p.x(), p.y()); }
    void release(QPoint p, ShiftState shift = Shift::None, MouseButton button = MouseButton::Left)
    {
        view.MouseUp(button, shift, p.x(), p.y());
    }
    // A drag in steps of a few pixels, as a mouse sends it.
    void drag(QPoint from, QPoint to, ShiftState shift = Shift::None, int steps = 8)
    {
        press(from, shift);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps, shift);
        release(to, shift);
    }
    void key(int code, ShiftState shift = Shift::None, bool down = true)
    {
        int k = code;
        if (down)
            view.KeyDown(k, shift);
        else
            view.KeyUp(k, shift);
    }

    TFBTransformationLayer* band() const
    {
        return dynamic_cast<TFBTransformationLayer*>(edit->ToolLayer);
    }
    TFBDragDropLayer* dropLayer() const
    {
        return dynamic_cast<TFBDragDropLayer*>(edit->DragDropLayer);
    }
};

} // namespace albumen::test
