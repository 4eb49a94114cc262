// imageview_demo [--screenshot file.png]
// Click a photo to select it and drag it (the band moves and resizes it); Ctrl+wheel
// zooms around the pointer, the wheel and scroll bars scroll, Z switches the zoom tool
// on and off (click, Ctrl-click, right click, drag a rectangle), F fits the page.

#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/BitmapLayer.h"
#include "platform/imageview/GridLayer.h"
#include "platform/imageview/ImageViewWidget.h"
#include "platform/imageview/TransformationLayer.h"
#include "platform/imageview/ZoomLayer.h"
#include "platform/imageview/ZoomStepTable.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

using namespace albumen;

namespace {

// The page size in bitmap pixels; the photo places in Demo are given in the same units and lie
// inside it.
constexpr int PageWidth = 2400, PageHeight = 1600;

// A made-up holiday photo: sky, sun, hills and a caption.
void PaintPhoto(Bitmap32& bitmap, int w, int h, int seed)
{
    bitmap.setSize(w, h);
    QPainter p(&bitmap.image());
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    // The seed shifts the hues, and % 360 keeps them in the range fromHsv accepts: seed 7 gives
    // (200 + 259) % 360 = 99.
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 37) % 360, 140, 250));
    sky.setColorAt(1, QColor::fromHsv((30 + seed * 53) % 360, 90, 255));
    p.fillRect(0, 0, w, h, sky);
    p.setBrush(QColor(255, 230, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * (0.2 + 0.1 * (seed % 5)), h * 0.3), h * 0.12, h * 0.12);
    // Three ranges from back to front, starting at 0.55, 0.67 and 0.79 of the height and getting
    // darker, so the nearer one covers the foot of the one behind. The path begins and ends at the
    // bottom corners, which makes the fill reach down to the edge.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills(QPointF(0, h));
        for (int i = 0; i <= 16; ++i) {
            const double x = w * i / 16.0;
            hills.lineTo(
                x, h * (0.55 + 0.12 * layer) + std::sin(x * 0.01 + seed + layer) * h * 0.07);
        }
        hills.lineTo(w, h);
        p.setBrush(QColor::fromHsv(
            (100 + seed * 23 + layer * 15) % 360, 120 + layer * 30, 160 - layer * 35));
        p.drawPath(hills);
    }
    p.setPen(Qt::white);
    p.setFont(QFont("Liberation Sans", h / 10, QFont::Bold));
    p.drawText(QRect(0, int(h * 0.78), w, int(h * 0.2)), Qt::AlignCenter,
        QStringLiteral("Holiday %1").arg(seed + 1));
}

// A window around one ImageView that holds the grid, the photos and the selection band as layers.
// A press on a photo runs through Select, which lays the band over it; changes of the band then
// come back through OnChange and move the photo. The band is made once and hidden when idle, while
// the zoom layer exists just as long as its tool is on.
class Demo : public QWidget {
public:
    Demo()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new ImageViewWidget(this);
        status_ = new QLabel(this);
        layout->addWidget(view_, 1);
        layout->addWidget(status_);
        resize(1100, 750);
        setWindowTitle(QStringLiteral("Image view demo"));

        ImageView& v = view_->View();
        v.SetBitmapSize(PageWidth, PageHeight);
        v.Color = 0xFFB8B4AC;
        // The stage list is emptied and rebuilt in painting order: background, paper, layers,
        // frame. The frame comes last so that a photo dragged over the page edge cannot cover it.
        v.Stages().Clear();
        v.Stages().Add(PaintStageKind::ClearBuffer);
        v.Stages().Add(PaintStageKind::Custom, 1); // paper and its shadow
        v.Stages().Add(PaintStageKind::DrawLayers, LayerOption::Visible);
        v.Stages().Add(PaintStageKind::Custom, 2); // page frame
        v.OnPaintStage = [](ImageView& view, Bitmap32& buffer, int index) {
            const QRect page = view.BitmapRectRounded();
            const QRect clip = view.PaintRect();
            // Both custom stages arrive here, and the parameter given to Add tells them apart. The
            // shadow is filled first, 6 pixels down and to the right, so the paper leaves just its
            // edge showing.
            if (view.Stages()[index].Parameter == 1) {
                buffer.fillRect(page.translated(6, 6) & clip, 0xFF807C74);
                buffer.fillRect(page & clip, 0xFFFFFFFF);
            } else {
                // Grown by a pixel on each side, so that the line runs around the page and not
                // over its border.
                buffer.frameRect(page.adjusted(-1, -1, 1, 1), 0xFF000000);
            }
        };

        auto* grid = new GridLayer(&v.Layers());
        grid->SetSpacing(100);
        grid->SetSubdivision(4);
        grid->SetStyle(GridLayer::StyleSubdivisions);
        grid->SetColor(0, 0x28000000);
        grid->SetColor(1, 0x50000000);

        // Each row is x, y, width and height on the page. The first, 900 by 600, gets a bitmap of
        // 1350 by 900. The loop below counts to 8, so it must change along with the rows.
        const int places[][4] = {{100, 120, 900, 600}, {1050, 100, 700, 466}, {1800, 160, 500, 700},
            {140, 800, 640, 640}, {850, 650, 900, 600}, {1850, 950, 450, 520},
            {600, 1300, 520, 260}, {1300, 1180, 460, 340}};
        for (int i = 0; i < 8; ++i) {
            const auto& r = places[i];
            auto* photo = new BitmapLayer(&v.Layers());
            // Pictures larger than their place, as photos are: shown shrunk at every zoom up to 150
            // %.
            PaintPhoto(photo->Bitmap(), r[2] * 3 / 2, r[3] * 3 / 2, i);
            photo->Bitmap().setDrawMode(DrawMode::Blend);
            photo->Bitmap().setStretchFilter(StretchFilter::Lanczos);
            if (i == 4)
                photo->Bitmap().setMasterAlpha(170); // one translucent picture over the others
            // Called after the painting and the drawing settings, which were all made on the
            // bitmap itself and not through the layer.
            photo->BitmapChanged();
            photo->SetScaled(true);
            photo->SetMouseEvents(true);
            photo->SetCursor(CursorId::HandPoint);
            photo->SetLocation(
                {double(r[0]), double(r[1]), double(r[0] + r[2]), double(r[1] + r[3])});
            // Kept in the order of the rows, which Stage() relies on to pick the translucent photo
            // by index 4.
            photos_.push_back(photo);
        }

        band_ = new TransformationLayer(&v.Layers());
        // These photos do not turn: the band offers moving and resizing only.
        band_->SetOptions(0x213F3E
            & ~(BandOption::Rotate | BandOption::RotateNearHandles | BandOption::MovablePivot
                | BandOption::PivotImage));
        band_->SetVisible(false);
        // Carries a move or resize of the band over to the photo. The band keeps its size and
        // changes its scale, so both are multiplied: 900 wide at scale 0.5 makes the photo 450
        // wide.
        band_->OnChange = [this](TransformationLayer& band) {
            if (!selected_)
                return;
            const QPointF p = band.Position();
            selected_->SetLocation({p.x(), p.y(), p.x() + band.Size().width() * band.Scale().x(),
                p.y() + band.Size().height() * band.Scale().y()});
        };

        v.OnMouseDown = [this](MouseButton button, ShiftState shift, int x, int y, Layer* layer) {
            // Presses on the band or the zoom tool must not change the selection. The test of
            // `zoom_` matters: with the tool off, a press on no layer would compare null with null
            // and return here instead of deselecting.
            if (layer == band_ || (zoom_ && layer == zoom_))
                return;
            // Null for the grid or the empty background, which clears the selection.
            auto* photo = dynamic_cast<BitmapLayer*>(layer);
            Select(photo);
            // The press that selected the photo goes on to the band, so the drag starts at once.
            if (photo)
                view_->View().Layers().RedispatchMouseDown(button, shift, x, y, photo);
        };
        v.OnMouseMove = [this](ShiftState, int x, int y, Layer*) { ShowStatus(QPoint(x, y)); };
        v.OnMouseWheel = [this](int delta, ShiftState shift, int x, int y) {
            // Without Ctrl the wheel is reported as not handled, which leaves it for scrolling.
            if (!(shift & Shift::Ctrl))
                return false;
            // The steps are percentages and the view's scale is a factor, hence the 100. After
            // FitToView the scale need not lie on a step, so the index is a float and the
            // neighbouring steps are looked up from it.
            const float index = steps_.IndexOf(float(view_->View().Scale() * 100));
            const int next = delta > 0 ? steps_.StepAbove(index) : steps_.StepBelow(index);
            ZoomAt(steps_[next], QPoint(x, y));
            return true;
        };
        // The key comes by reference and is set to 0 once used. The status line is renewed
        // afterwards because both keys change what it shows.
        v.OnKeyDown = [this](int& key, ShiftState) {
            if (key == Qt::Key_Z) {
                ToggleZoomTool();
                key = 0;
            } else if (key == Qt::Key_F) {
                view_->View().FitToView(24, 24);
                key = 0;
            }
            ShowStatus(view_->View().MousePosition());
        };
    }

    // To be called after show(), since fitting needs the size the layout gives the view.
    void Start()
    {
        view_->View().FitToView(24, 24);
        ShowStatus({});
    }

    // The look of the screenshot: zoomed in a little, scrolled, one photo selected.
    void Stage()
    {
        ImageView& v = view_->View();
        // The scale is set before scrolling, so that ScrollTo decides the final position.
        v.SetScale(0.5);
        v.ScrollTo(QPointF(180, 120));
        Select(photos_[4]);
        ShowStatus(QPoint(600, 400));
    }

private:
    void Select(BitmapLayer* photo)
    {
        // Cleared before the band is touched and set again at the end: if SetGeometry reports a
        // change, OnChange then finds no photo and cannot write the new geometry into the old one.
        selected_ = nullptr;
        if (photo) {
            const FloatRect r = photo->Location();
            // The band starts at scale 1 with the photo's size on the page, the base that OnChange
            // multiplies by the later scale.
            band_->SetGeometry({r.Left, r.Top}, {r.Width(), r.Height()}, 0, {1, 1});
            band_->SetVisible(true);
            band_->SetMouseEvents(true);
        } else {
            band_->SetVisible(false);
            band_->SetMouseEvents(false);
        }
        selected_ = photo;
    }

    void ZoomAt(float percent, QPoint anchor)
    {
        ImageView& v = view_->View();
        // The page point under the pointer has to be taken before the scale changes. With the
        // page's corner at 0 and scale 0.5, pointer 300 is over page point 600; at scale 1 that
        // point would lie at 600, so the view scrolls by 300 to bring it back.
        const QPointF keep = v.ControlToBitmap(QPointF(anchor));
        v.BeginUpdate();
        v.SetScale(percent / 100.0);
        v.ScrollToKeep(keep, QPointF(anchor));
        v.EndUpdate();
        ShowStatus(anchor);
    }

    void ToggleZoomTool()
    {
        ImageView& v = view_->View();
        // `zoom_` doubles as the on/off state that the mouse handler and the status line read, so
        // it must be null again after the delete.
        if (zoom_) {
            delete zoom_;
            zoom_ = nullptr;
            return;
        }
        zoom_ = new TZoomLayer(&v.Layers());
        zoom_->ZoomMode = 1;
        // Starts the tool from the present zoom, in percent, so it carries on from what the view
        // shows.
        zoom_->SetZoom(float(v.Scale() * 100));
        zoom_->OnZoom = [this](TToolLayer&) {
            ImageView& view = view_->View();
            view.BeginUpdate();
            view.SetScale(zoom_->Zoom() / 100.0);
            // A negative anchor means there is no point to hold in place, and just the scale
            // changes.
            if (zoom_->ViewAnchor().x() >= 0)
                view.ScrollToKeep(QPointF(zoom_->BitmapCentre()), QPointF(zoom_->ViewAnchor()));
            view.EndUpdate();
        };
    }

    // Shows the page point under `pointer`, given in view coordinates. The fractions are cut off,
    // and a scale of 0.5 reads as 50.0.
    void ShowStatus(QPoint pointer)
    {
        const ImageView& v = view_->View();
        const QPointF b = v.ControlToBitmap(QPointF(pointer));
        status_->setText(
            QStringLiteral(
                "  Zoom %1 %   Page point %2, %3   %4   (Ctrl+wheel zooms, Z zoom tool, F fits)")
                .arg(v.Scale() * 100, 0, 'f', 1)
                .arg(int(b.x()))
                .arg(int(b.y()))
                .arg(zoom_ ? QStringLiteral("zoom tool") : QStringLiteral("select and move")));
    }

    ImageViewWidget* view_;
    QLabel* status_;
    std::vector<BitmapLayer*> photos_;
    TransformationLayer* band_;
    // Null while nothing is selected, and for a moment inside Select.
    BitmapLayer* selected_ = nullptr;
    TZoomLayer* zoom_ = nullptr;
    // Zoom steps in percent, in rising order.
    ZoomStepTable steps_{{10, 15, 25, 33, 50, 75, 100, 150, 200, 300, 500}};
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Demo demo;
    demo.show();
    demo.Start();
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--screenshot"));
    // Without a file name after the option the demo simply runs as usual.
    if (at >= 0 && at + 1 < args.size()) {
        const QString file = args[at + 1];
        // The first wait lets the window appear and be laid out, the second lets the staged view
        // be painted before it is grabbed. Both timers need the event loop started below, and
        // `file` is captured by value because it is gone when they fire.
        QTimer::singleShot(300, &demo, [&demo, file] {
            demo.Stage();
            QTimer::singleShot(300, &demo, [&demo, file] {
                demo.grab().save(file);
                QApplication::quit();
            });
        });
    }
    return app.exec();
}
