/*
 * Shows a book's double pages in a modal window of fixed size. The constructor builds the bars,
 * puts a TFBPreview copy of the book on the view inside Image, and lays a zoom layer over the same
 * view. A navigation button removes that layer, moves the copy to another double page and builds a
 * new layer, so that the page starts fitted; the layer in turn reports zoom changes, which become
 * the view's scale. The busy_ flag keeps the two paths apart while a navigation runs. The zoom
 * layer and the copy must both go before the view does.
 */
#include "shell/preview/Preview.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/Label3DBorder.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/ReadingCaption.h"
#include "document/workspace/FBPreview.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/DialogKeys.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "platform/imageview/ImageViewWidget.h"
#include "platform/imageview/ZoomLayer.h"
#include "shell/commands/ShellEntryPoints.h"
#include "shell/main/MainWindow.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace albumen {

namespace {

// Button pictures of the tool-bar strip: first, previous, next, last.
constexpr int kFirstImage = 5;

// The view's updates held back for as long as the object lives, also when a step throws.
class TViewUpdates {
public:
    // BeginUpdate and EndUpdate have to stay paired, which the destructor ensures on every way out
    // of the scope.
    explicit TViewUpdates(ImageView& view) : view_(view) { view_.BeginUpdate(); }
    ~TViewUpdates() { view_.EndUpdate(); }
    // A copy would call EndUpdate a second time for a single BeginUpdate.
    TViewUpdates(const TViewUpdates&) = delete;
    TViewUpdates& operator=(const TViewUpdates&) = delete;

private:
    ImageView& view_;
};

} // namespace

const std::vector<float>& TfrmPreview::ZoomSteps()
{
    static const std::vector<float> steps{25, 50, 75, 100, 150, 200, 300, 400, 500, 600, 700, 800};
    return steps;
}

TfrmPreview::TfrmPreview(TFBEdit& book, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Preview"));

    // The screen of the main window less 40 pixels on every side, never smaller than a
    // window one can still look at a page in.
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // A free area of 1920 x 1040 gives a window of 1840 x 960. The minimum takes over once the
    // area is narrower than 720 or lower than 560.
    const int width = std::max(MinimumWidth, area.width() - 80);
    const int height = std::max(MinimumHeight, area.height() - 80);
    setGeometry(area.left() + 40, area.top() + 40, width, height);
    setFixedSize(width, height);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    images_ = CreateImageList(24, 24);
    disabledImages_ = CreateImageList(24, 24);
    LoadImageLists(images_.get(), disabledImages_.get(), QStringLiteral("ZT_IL_TOOLBAR"));

    ToolBar = CreateToolBar(
        this, QStringLiteral("ToolBar"), QSize(33, 32), images_.get(), disabledImages_.get());
    ToolBar->SetFlat(true);
    ToolBar->setFixedHeight(40);
    tbFirst = AddToolButton(ToolBar, QStringLiteral("tbFirst"), kFirstImage);
    tbPrev = AddToolButton(ToolBar, QStringLiteral("tbPrev"), kFirstImage + 1);
    tbSep5 = new QWidget(ToolBar);
    tbSep5->setObjectName(QStringLiteral("tbSep5"));
    tbSep5->resize(110, 32);
    AddToolItem(ToolBar, tbSep5);
    auto* captionBox = new QHBoxLayout(tbSep5);
    captionBox->setContentsMargins(4, 4, 4, 4);
    lab3DPage = new TLabel3DBorder(tbSep5);
    lab3DPage->setObjectName(QStringLiteral("lab3DPage"));
    lab3DPage->SetBorderStyle(TLabelBorderStyle::bsLight);
    lab3DPage->SetVerticalAlign(TVerticalAlign::vaCenter);
    lab3DPage->setAlignment(Qt::AlignCenter);
    captionBox->addWidget(lab3DPage);
    tbNext = AddToolButton(ToolBar, QStringLiteral("tbNext"), kFirstImage + 2);
    tbLast = AddToolButton(ToolBar, QStringLiteral("tbLast"), kFirstImage + 3);
    // The buttons share one handler that catches everything, because an exception must not travel
    // out through Qt's signal delivery.
    for (QToolButton* button : {tbFirst, tbPrev, tbNext, tbLast}) {
        connect(button, &QToolButton::clicked, this, [this, button] {
            try {
                ButtonClick(button);
            } catch (const std::exception& error) {
                ReportHandledError(QString::fromLocal8Bit(error.what()));
            } catch (...) {
                ReportHandledError(QStringLiteral("Preview navigation"));
            }
        });
    }
    column->addWidget(ToolBar);

    Image = new ImageViewWidget(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->View().Color = 0xFFFFFFFFu;
    column->addWidget(Image, 1);

    Bevel = new QFrame(this);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    column->addWidget(Bevel);
    panBottom = new QWidget(this);
    panBottom->setObjectName(QStringLiteral("panBottom"));
    auto* bottom = new QHBoxLayout(panBottom);
    // Help 8 pixels from the right edge, Cancel 4 pixels left of it.
    bottom->setContentsMargins(8, 6, 8, 6);
    bottom->setSpacing(4);
    btCancel = new QPushButton(QStringLiteral("Cancel"), panBottom);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(QStringLiteral("&Help"), panBottom);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btCancel->setAutoDefault(false);
    btHelp->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(btCancel);
    bottom->addWidget(btHelp);
    column->addWidget(panBottom);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btHelp, &QPushButton::clicked, this, &TfrmPreview::btHelpClick);

    // Right to left the book runs the other way: the buttons keep their places and arrows,
    // as on the main window's navigation bar, and do (and name) what their partner does.
    TLanguageSource::SetReadingPartners(tbFirst, tbLast);
    TLanguageSource::SetReadingPartners(tbPrev, tbNext);
    LNGSource = TLanguageSource::Attach(this);
    // Read once and kept, so that ButtonClick and UpdateButtons agree on the direction for as long
    // as the window lives.
    rightToLeft_ = LNGSource->IsRightToLeftLanguage();
    ToolBar->ArrangeButtons();

    // The read-only copy of the book on our own view; every double page starts fitted.
    preview_ = std::make_unique<TFBPreview>(book, 1, Image->View());
    const int workspace
        = ReadUserIniInteger(QStringLiteral("settings"), QStringLiteral("workspace")) == 1 ? 1 : 0;
    // The stored workspace value 1 gives view mode 3; any other value, or none, gives mode 2.
    preview_->SetViewMode(std::uint8_t(workspace + 2));
    preview_->OnNavigate = [this](TFBEdit*) { UpdateButtons(); };
    // The copy opens where the book stands. An index outside the copy's own range, such as -1,
    // falls back to the first double page.
    const int current = book.CurrentIndex >= 0 && book.CurrentIndex < preview_->DoublePageCount()
        ? book.CurrentIndex
        : 0;
    preview_->Navigate(current, false);

    // With a single page there is nowhere to navigate to.
    ToolBar->setVisible(book.GetPageCount() > 1);
    createZoomLayer();
    UpdateButtons();
}

TfrmPreview::~TfrmPreview()
{
    // Both objects work on the view inside Image. Image is a child widget, deleted by the base
    // class only after this body has run, so the view still exists here.
    freeZoomLayer();
    preview_.reset();
}

void TfrmPreview::createZoomLayer()
{
    // Dropping the old layer first means there is never more than one on the view, and callers can
    // use this method simply to fit the page again.
    freeZoomLayer();
    zoom_ = new TZoomLayer(&Image->View().Layers());
    zoom_->SetZoomSteps(ZoomSteps());
    zoom_->ZoomMode = 1;
    // Set before ZoomToFit, so that a zoom change reported during the fit already reaches the
    // view.
    zoom_->OnZoom = [this](TToolLayer& layer) { ButtonClick(static_cast<TZoomLayer&>(layer)); };
    zoom_->ZoomToFit(FitMargin);
}

void TfrmPreview::freeZoomLayer()
{
    delete zoom_;
    // Cleared so that a second call, or the destructor after a failed step, deletes nothing twice.
    zoom_ = nullptr;
}

// Turns the layer's percentage into the view's scale factor: a zoom of 150 becomes 1.5. Reports
// that arrive while a double page is being changed are ignored, since a fresh fit follows anyway.
void TfrmPreview::ButtonClick(TZoomLayer& layer)
{
    if (busy_ || !preview_)
        return;
    ImageView& view = Image->View();
    const TViewUpdates updates(view);
    view.SetScaleMode(ScaleMode::Scale);
    view.SetScale(layer.Zoom() / 100.0);
    // A negative x means the layer names no point to keep. Scrolling comes after scaling because
    // the position depends on the new scale.
    if (layer.ViewAnchor().x() >= 0)
        view.ScrollToKeep(QPointF(layer.BitmapCentre()), QPointF(layer.ViewAnchor()));
}

void TfrmPreview::ButtonClick(QToolButton* button)
{
    if (busy_ || !preview_)
        return;
    busy_ = true;
    // The layer goes before the double page changes, as its zoom belongs to the old one; the
    // clean-up below builds the next.
    freeZoomLayer();
    ImageView& view = Image->View();
    // Busy off, a fitted zoom layer and the view back on, also when navigating throws.
    struct TCleanUp {
        TfrmPreview& form;
        ~TCleanUp()
        {
            // The order matters. While busy_ is set, ButtonClick(TZoomLayer&) would drop a zoom
            // reported by the new layer's fit. EndUpdate follows the fit, so the view is released
            // only with the page already scaled, and the buttons are set last from the double page
            // that was reached.
            form.busy_ = false;
            form.createZoomLayer();
            form.Image->View().EndUpdate();
            form.UpdateButtons();
        }
    };
    // Comes before the clean-up object, whose destructor calls the matching EndUpdate.
    view.BeginUpdate();
    const TCleanUp cleanUp{*this};
    // In right-to-left languages the book runs the other way round.
    QToolButton* first = rightToLeft_ ? tbLast : tbFirst;
    // Example: right to left, a click on tbNext matches prev and runs PriorDoublePage.
    QToolButton* prev = rightToLeft_ ? tbNext : tbPrev;
    QToolButton* next = rightToLeft_ ? tbPrev : tbNext;
    QToolButton* last = rightToLeft_ ? tbFirst : tbLast;
    if (button == first)
        preview_->FirstDoublePage();
    else if (button == prev)
        preview_->PriorDoublePage();
    else if (button == next)
        preview_->NextDoublePage();
    else if (button == last)
        preview_->LastDoublePage();
}

// Without a current double page kind is -1, which matches neither end, so the four buttons are
// enabled and the caption is empty.
void TfrmPreview::UpdateButtons()
{
    const TFBDoublePage* page = preview_ ? preview_->GetCurrentDoublePage() : nullptr;
    const int kind = page ? page->Kind : -1;
    const bool notCover = kind != dpCover;
    const bool notLast = kind != dpLast;
    // Right to left, tbLast and tbNext lead towards the cover, so they are the ones switched off
    // there. This must mirror the mapping in ButtonClick.
    if (rightToLeft_) {
        tbLast->setEnabled(notCover);
        tbNext->setEnabled(notCover);
        tbPrev->setEnabled(notLast);
        tbFirst->setEnabled(notLast);
    } else {
        tbFirst->setEnabled(notCover);
        tbPrev->setEnabled(notCover);
        tbNext->setEnabled(notLast);
        tbLast->setEnabled(notLast);
    }
    lab3DPage->setText(page ? GetReadingCaption(*page) : QString());
}

void TfrmPreview::btHelpClick()
{
    ShowHelp(QStringLiteral("preview"));
}

void TfrmPreview::keyPressEvent(QKeyEvent* event)
{
    // The shared dialog keys come first, with btHelp as the help button; what they leave unhandled
    // goes to QDialog.
    if (!HandleDialogKey(*this, event, btHelp))
        QDialog::keyPressEvent(event);
}

void TfrmPreview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window hidden and shown again gets another show event; the fit and the hint belong to the
    // first one only.
    if (shown_)
        return;
    shown_ = true;
    // Only now does the view know its size: fit the first double page into it.
    createZoomLayer();
    // The hint comes once the window is on the screen.
    QMetaObject::invokeMethod(
        this, [this] { showInfo(); }, Qt::QueuedConnection);
}

void TfrmPreview::showInfo()
{
    // Handling events may close or even delete the window, so the guarded pointer is tested before
    // any member is touched.
    const QPointer<TfrmPreview> self(this);
    QCoreApplication::processEvents();
    if (!self || !isVisible())
        return;
    // The choice not to show this again belongs to "preview" in the "messages" section, whose
    // existing keys the settings dialog can set back to "1".
    MessageDlgDontShowAgain(LNGSource->GetText(QStringLiteral("MsgInfo")), mtInformation, mbOK,
        LNGSource->GetText(QStringLiteral("TxtDontShowAgain")), QStringLiteral("messages"),
        QStringLiteral("preview"), UserIniFileName());
}

// Runs the preview and returns once it is closed. The window works on the given book, which must
// therefore stay alive throughout; without a book or double pages nothing opens.
void ExecutePreviewOn(TFBEdit& book)
{
    if (book.NoBook || book.DoublePageCount() == 0)
        return;
    {
        // The inner block destroys the window before the events below are handled.
        TfrmPreview dialog(book, QApplication::activeWindow());
        dialog.exec();
    }
    QCoreApplication::processEvents();
}

void ExecutePreview()
{
    TfrmMain* main = MainForm();
    if (TFBEdit* book = main ? main->Document() : nullptr)
        ExecutePreviewOn(*book);
}

} // namespace albumen
