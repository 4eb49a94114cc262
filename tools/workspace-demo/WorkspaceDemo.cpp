// workspace_demo [--screenshot file.png]
// A double page of the sample book "classic" with six photos. Click a photo to select it;
// in the creative mode (C switches it, on at the start) the band moves it, resizes it from
// its handles (Alt keeps the aspect, Ctrl from the centre) and turns it from just outside
// a corner (Ctrl snaps to 15 degrees); the arrow keys move it by a millimetre. Ctrl-drag a
// photo onto another one (or, outside the creative mode, just drag it) and the two photos
// change places. Ctrl+Z undoes, Ctrl+Y redoes, Del deletes, PgUp/PgDn turn the page.

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/imageview/ImageViewWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace albumen;

namespace {

// A made-up holiday photo: sky, sun, hills and a caption.
Bitmap32 HolidayPhoto(int w, int h, int seed)
{
    Bitmap32 bitmap(w, h);
    QPainter p(&bitmap.image());
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 37) % 360, 140, 250));
    sky.setColorAt(1, QColor::fromHsv((30 + seed * 53) % 360, 90, 255));
    p.fillRect(0, 0, w, h, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 120));
    p.drawEllipse(QPointF(w * (0.2 + 0.1 * (seed % 5)), h * 0.3), h * 0.12, h * 0.12);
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
    p.setFont(QFont(QStringLiteral("Liberation Sans"), h / 10, QFont::Bold));
    p.drawText(QRect(0, int(h * 0.78), w, int(h * 0.2)), Qt::AlignCenter,
        QStringLiteral("Holiday %1").arg(seed + 1));
    return bitmap;
}

class Demo : public QWidget {
public:
    Demo()
    {
        setWindowTitle(QStringLiteral("Albumen workspace demo"));
        resize(1200, 800);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new ImageViewWidget(this);
        view_->setObjectName(QStringLiteral("Image"));
        status_ = new QLabel(this);
        layout->addWidget(view_, 1);
        layout->addWidget(status_);

        ClearVirtualPaths();
        RegisterVirtualPath(QStringLiteral("libroot"), QStringLiteral(ALBUMEN_EDITION_LIB));
        RegisterVirtualPath(QStringLiteral("_libroot"), temp_.filePath(QStringLiteral("userlib")));
        RegisterVirtualPath(QStringLiteral("_tmp"), temp_.filePath(QStringLiteral("work")),
            VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("wtmp"), temp_.filePath(QStringLiteral("wtmp")),
            VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("clipboard"), temp_.filePath(QStringLiteral("clip")),
            VirtualPathCreateFolder);
        SetObjectCaptions(QStringLiteral("Drag a photo here"),
            QStringLiteral("Double-click to enter text"), QStringLiteral("Dynamic"), QString());
        RegisterObjectKinds();

        ImageView& v = view_->View();
        v.SetScaleMode(ScaleMode::Scale);
        edit_ = std::make_unique<TFBEdit>(&v);
        edit_->InstallWorkspaceInput();
        edit_->OnChange = [this](TZTProject*, std::uint8_t, int) { ShowStatus(); };

        auto key = [this](const QKeySequence& sequence, auto action) {
            auto* shortcut = new QShortcut(sequence, this);
            QObject::connect(shortcut, &QShortcut::activated, this, action);
        };
        key(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { edit_->Undo(); });
        key(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { edit_->Redo(); });
        key(QKeySequence(Qt::Key_Delete),
            [this] { edit_->DeleteObject(TFBEdit::AskFirst::DontAsk); });
        key(QKeySequence(Qt::Key_C), [this] {
            edit_->SetCreativeMode(!edit_->CreativeMode);
            ShowStatus();
        });
        key(QKeySequence(Qt::Key_PageDown), [this] { Turn(1); });
        key(QKeySequence(Qt::Key_PageUp), [this] { Turn(-1); });
    }

    ~Demo() override
    {
        edit_.reset();
        ClearVirtualPaths();
    }

    // The sample book with backgrounds and photos on its fourth double page.
    void Start()
    {
        int pages = 24;
        edit_->ProductCode = 0;
        edit_->Format = 1;
        edit_->StyleName = QStringLiteral("classic");
        edit_->RegisterLibraryPaths();
        edit_->ReadBookFormat();
        edit_->LoadStyle(edit_->StyleName, pages);
        edit_->RunCommonScript();
        const int count = (pages + 4) / 2;
        for (int i = 0; i < count; ++i) {
            auto d = std::make_unique<TFBDoublePage>(edit_.get());
            TFBDoublePage* page = d.get();
            edit_->DoublePages.push_back(std::move(d));
            page->SetUp(i == 0 ? dpCover : i == 1 ? dpFirst : i == count - 1 ? dpLast : dpMiddle);
        }
        edit_->NoBook = false;
        edit_->SetTool(WorkspaceTool::Select);
        edit_->SetCreativeMode(true);
        edit_->SetViewMode(1);
        edit_->SetViewExtras(ViewExtra::All & ~ViewExtra::Grid);
        Show(3);
    }

    void Turn(int step)
    {
        const int index = edit_->CurrentIndex + step;
        if (index >= 0 && index < edit_->DoublePageCount())
            Show(index);
    }

    // Shows a double page, giving it its backgrounds and photos the first time.
    void Show(int index)
    {
        TFBDoublePage& d = *edit_->DoublePages[std::size_t(index)];
        if (d.LeftPage->Objects.empty()) {
            for (int side = 0; side < (d.SinglePage ? 1 : 2); ++side) {
                TFBSinglePage& p = *d.Page(side);
                auto background
                    = std::make_unique<TFBObjectIni>(edit_.get(), QString(), otBackground, 0, &p);
                background->SetValue("position",
                    QStringLiteral("%1;%2;%3;%4;0.000")
                        .arg(p.Width / 2.0, 0, 'f', 3)
                        .arg(p.Height / 2.0, 0, 'f', 3)
                        .arg(double(p.Width), 0, 'f', 3)
                        .arg(double(p.Height), 0, 'f', 3)
                        .toLatin1());
                p.Append(std::move(background));
            }
        }
        edit_->Navigate(index, false);
        // the style's layout gives the page empty photo frames: each gets a photo
        int n = 0, frames = 0;
        for (int side = 0; side < 2; ++side)
            for (const auto& keys : d.Page(side)->Objects)
                if (keys->Kind == otImage && keys->Layer) {
                    ++frames;
                    if (keys->Layer->IsEmpty())
                        keys->Layer->AssignFile(photo(index * 8 + n++));
                }
        if (frames == 0) {
            // a page without frames gets six photos of its own
            const double w = d.LeftPage->Width, h = d.LeftPage->Height;
            for (int i = 0; i < 6; ++i) {
                // four across the top of the double page, one low on each page
                const double x = i < 4 ? w * (0.27 + 0.46 * i) : w * (0.5 + (i - 4));
                const double y = i < 4 ? h * 0.28 : h * 0.7;
                edit_->ObjectAdd2(otImage, photo(index * 8 + i), x, y, w * 0.4, h * 0.3, 0);
            }
            d.RedistributeObjects();
        }
        edit_->ClearSelection();
        edit_->UndoState = 0;
        ShowStatus();
    }

    // A photo file of its own for a frame.
    QString photo(int seed)
    {
        const QString file = temp_.filePath(QStringLiteral("photo%1.jpg").arg(seed));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(encodeJpeg(HolidayPhoto(2000, 1500, seed), 88));
        return file;
    }

    void ShowStatus()
    {
        QString selection = QStringLiteral("nothing selected");
        if (const TFBLayoutObject* s = edit_->Selected)
            selection = s->GetStatusText();
        status_->setText(QStringLiteral("  Double page %1   %2   %3   %4")
                             .arg(edit_->CurrentIndex)
                             .arg(edit_->CreativeMode ? QStringLiteral("creative mode (C)")
                                                      : QStringLiteral("browse mode (C)"))
                             .arg(selection)
                             .arg(edit_->UndoState == 1      ? QStringLiteral("Ctrl+Z undoes")
                                     : edit_->UndoState == 2 ? QStringLiteral("Ctrl+Y redoes")
                                                             : QString()));
    }

    ImageViewWidget* view_;
    QLabel* status_;
    QTemporaryDir temp_;
    std::unique_ptr<TFBEdit> edit_;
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
    if (at >= 0 && at + 1 < args.size()) {
        const QString file = args[at + 1];
        QTimer::singleShot(600, &demo, [&demo, file] {
            demo.grab().save(file);
            QApplication::quit();
        });
    }
    return app.exec();
}
