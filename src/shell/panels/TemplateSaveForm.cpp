/*
 * Runs the dialog that saves the current double page as a template. FormCreate builds the controls
 * and an overview of the document on the dialog's own view; Initialize must follow before the
 * dialog is shown, since it fills both lists. A change of source makes DialogChange show just the
 * layers that source takes. ImagePaintStage draws the preview and, while m_renderingThumb is set,
 * the plain picture MakeTemplateThumb shrinks. OK runs writeTemplate, and the dialog closes with
 * mrOk only when the file was written.
 */
#include "shell/panels/TemplateSaveForm.h"

#include "controls/ZTToolBar.h"
#include "controls/templates/TemplateBox.h"
#include "controls/templates/TemplateCategories.h"
#include "document/content/FBTemplates.h"
#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBPreview.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/WriteFailureText.h"
#include "imaging/photo/BitmapHelpers.h"
#include "platform/imageview/ImageViewWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace albumen {
namespace {

// Parameters of the custom paint stages. FormCreate adds them in this order, so the pattern lies
// under the objects and the frame covers what sticks out of the page.
constexpr int kStageStipple = 1;
constexpr int kStageObjects = 10;
constexpr int kStageFrame = 20;
constexpr Color32 kThumbFrame = 0xFF808080u;
constexpr Color32 kShadow = 0xFF7F7F7Fu;

struct GroupFiles {
    const char* Folder;
    const char* Prefix;
};
// Indexed by m_group, which Initialize clamps to 0 to 2; the order must stay cover, background,
// layout.
constexpr GroupFiles kSaveGroups[3]
    = {{"{_cover}", "cv_"}, {"{_background}", "bg_"}, {"{_layout}", "lt_"}};

} // namespace

TfrmTemplateSave::TfrmTemplateSave(TFBEdit& document, QWidget* parent)
    : QDialog(parent),
      m_document(document)
{
    setObjectName(QStringLiteral("frmTemplateSave"));
    FormCreate();
}

TfrmTemplateSave::~TfrmTemplateSave()
{
    // The overview's layers live on the dialog's view: they go before it.
    m_overview.reset();
}

void TfrmTemplateSave::FormCreate()
{
    setFixedSize(332, 322);
    labCaption = new QLabel(this);
    labCaption->setObjectName(QStringLiteral("labCaption"));
    labCaption->setGeometry(8, 6, 316, 18);
    QFont bold = labCaption->font();
    bold.setBold(true);
    labCaption->setFont(bold);

    Image = new ImageViewWidget(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(8, 28, 316, 180);
    Image->setFrameShape(QFrame::NoFrame);

    // The offset of 3 roughly centres the 18-pixel label on its 22-pixel combo box.
    const auto label = [this](const char* name, int top) {
        auto* text = new QLabel(this);
        text->setObjectName(QString::fromLatin1(name));
        text->setGeometry(8, top + 3, 90, 18);
        return text;
    };
    const auto combo = [this](const char* name, int top) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(100, top, 224, 22);
        // activated is emitted for choices of the user and not for changes made by code, so
        // filling the lists does not come here; Initialize calls DialogChange itself.
        connect(box, &QComboBox::activated, this, [this, box] { DialogChange(box); });
        return box;
    };
    labCategory = label("labCategory", 216);
    cbCategory = combo("cbCategory", 216);
    labCategory->setBuddy(cbCategory);
    labSource = label("labSource", 244);
    cbSource = combo("cbSource", 244);
    labSource->setBuddy(cbSource);
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 276, 316, 2);

    const auto button = [this](const char* name, int left) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 288, 84, 25);
        // Push buttons in a dialog are auto-default otherwise, and a focused Cancel or Help would
        // take the Enter key from btOK.
        b->setAutoDefault(false);
        return b;
    };
    btOK = button("btOK", 60);
    btCancel = button("btCancel", 150);
    btHelp = button("btHelp", 240);
    btOK->setDefault(true);
    btOK->setEnabled(false);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ShowHelp(QStringLiteral("savetemplate")); });

    // The current double page on the dialog's own view, drawn only by the stages below.
    ImageView& view = Image->View();
    m_overview = std::make_unique<TFBWorkspaceOverview>(m_document, view);
    m_overview->Navigate(m_document.CurrentIndex, true);
    // Clearing first leaves exactly four stages: clear, pattern, objects and frame.
    view.Stages().Clear();
    view.Stages().Add(PaintStageKind::ClearBuffer);
    for (const int stage : {kStageStipple, kStageObjects, kStageFrame})
        view.Stages().Add(PaintStageKind::Custom, std::uint32_t(stage));
    view.OnPaintStage
        = [this](ImageView& v, Bitmap32& buffer, int index) { ImagePaintStage(v, buffer, index); };
    fitPage();

    LNGSource = TLanguageSource::Attach(this);
    AdjustFontsForLanguage(LNGSource->Language(), {labCaption}, 1);
}

void TfrmTemplateSave::fitPage()
{
    ImageView& view = Image->View();
    // The client size is set before fitting, so that the page is fitted to the viewport as it is
    // now.
    view.SetClientSize(Image->viewport()->size());
    view.FitToView(4, 4);
    view.StagesChanged();
    Image->viewport()->update();
}

void TfrmTemplateSave::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The view knows its final size only now.
    fitPage();
}

// Keeps the layout objects among the view's layers, in layer order. The indexes TemplateSaveLayers
// returns refer to this list and not to the view's own layer numbers, which also count other
// layers.
QList<TFBLayoutObject*> TfrmTemplateSave::objectLayers() const
{
    QList<TFBLayoutObject*> objects;
    const LayerCollection& layers = Image->View().Layers();
    for (int i = 0; i < layers.Count(); ++i)
        if (auto* object = dynamic_cast<TFBLayoutObject*>(layers.Items(i)))
            objects.append(object);
    return objects;
}

void TfrmTemplateSave::Initialize(int group, TTemplateBox* box)
{
    m_group = std::clamp(group, 0, 2);
    // Without a current double page the kind falls back to 0, the cover, and writeTemplate later
    // refuses to save.
    const TFBDoublePage* page = m_document.GetCurrentDoublePage();
    m_singlePage = page && page->SinglePage != 0;
    m_kind = page ? page->Kind : 0;
    m_rightToLeft = LNGSource->IsRightToLeftLanguage();
    const bool leftDouble = page && page->LeftPage && page->LeftPage->Spans != 0;
    const QList<int> offered = TemplateSaveOffer(m_group, m_document.BookFormat.ProjectLayout,
        m_kind, m_rightToLeft, leftDouble, int(objectLayers().size()));
    cbSource->clear();
    // The code goes along as item data, since the row number says nothing about it.
    for (const TTemplateSaveEntry& entry :
        TemplateSaveEntries(LNGSource->GetText(QStringLiteral("TxtType")), offered))
        cbSource->addItem(entry.Caption, entry.Code);
    cbSource->setCurrentIndex(cbSource->count() > 0 ? 0 : -1);

    cbCategory->clear();
    // Without a box the category list stays empty, which keeps OK disabled.
    if (box) {
        const QString shown = box->GetCategoryCaption();
        int chosen = -1;
        for (const TCategoryListEntry& entry : box->Catalogue().GetCategoryList()) {
            if (!entry.Item)
                continue;
            // Read before addItem, when count() is the row this entry is about to get; entries
            // without an item are skipped, so catalogue positions would not fit. The first of
            // several equal captions wins.
            if (chosen < 0 && entry.Caption == shown)
                chosen = cbCategory->count();
            cbCategory->addItem(entry.Caption, entry.Item->Id);
        }
        // Also needed for -1: adding to an empty combo box selects its first row, which would
        // preset a category nobody chose.
        cbCategory->setCurrentIndex(chosen);
    }
    // Builds the first preview and sets the state of OK, for which both lists must already be
    // filled.
    DialogChange(cbSource);
}

int TfrmTemplateSave::ChosenCode() const
{
    return cbSource->currentIndex() >= 0 ? cbSource->currentData().toInt() : -1;
}

int TfrmTemplateSave::writtenCode() const
{
    // With no source chosen the -1 passes through unchanged.
    return TemplateSaveCode(ChosenCode(), m_singlePage, m_rightToLeft, m_kind);
}

void TfrmTemplateSave::DialogChange(QObject* sender)
{
    // A new category does not alter the picture, so only the source rebuilds the preview.
    if (sender == cbSource) {
        const QList<TFBLayoutObject*> objects = objectLayers();
        // Taken from the overview, not from m_document: the side is found by comparing page
        // pointers, and the objects on this view belong to the overview's pages.
        const TFBDoublePage* page = m_overview->GetCurrentDoublePage();
        QList<TTemplateSaveLayer> layers;
        for (TFBLayoutObject* object : objects) {
            const TFBSinglePage* single = m_overview->GetObjectPage(object);
            layers.append({object->Kind(), page && single == page->RightPage.get() ? 1 : 0});
        }
        // No chosen source gives an empty list, and the loops below then leave every layer hidden.
        m_preview = ChosenCode() < 0
            ? QList<int>()
            : TemplateSaveLayers(ChosenCode(), layers, m_kind, m_rightToLeft);
        // Only the chosen objects are drawn: every other layer (the page's own included)
        // stays out of the picture.
        ImageView& view = Image->View();
        for (int i = 0; i < view.Layers().Count(); ++i)
            view.Layers().Items(i)->SetVisible(false);
        // The indexes fit only the objects list fetched above, from which the layer descriptions
        // were built in the same order.
        for (const int index : std::as_const(m_preview))
            objects[index]->SetVisible(true);
        view.Invalidate();
        Image->viewport()->update();
    }
    btOK->setEnabled(cbSource->currentIndex() >= 0 && cbCategory->currentIndex() >= 0);
}

void TfrmTemplateSave::ImagePaintStage(ImageView& view, Bitmap32& buffer, int stageIndex)
{
    const int stage = int(view.Stages()[stageIndex].Parameter);
    const QRect page = view.BitmapRectRounded() & buffer.boundsRect();
    // An empty paint rectangle is taken as a repaint of the whole buffer.
    const QRect clip = view.PaintRect().isEmpty() ? buffer.boundsRect()
                                                  : (view.PaintRect() & buffer.boundsRect());
    switch (stage) {
    case kStageStipple: {
        // The thumbnail gets a plain white ground in place of the pattern.
        if (m_renderingThumb) {
            buffer.fillRect(clip, 0xFFFFFFFFu);
            break;
        }
        const QRect area = page & clip;
        if (area.isEmpty())
            break;
        // A pattern row is read at the buffer's own x positions, so it must reach the rightmost
        // pixel: a right edge of 2999 needs 3000 entries. Asking for at least 2048 avoids a
        // rebuild for each small widening.
        if (int(SelectionPatternRow(0).size()) < area.right() + 1)
            InitSelectionPatterns(std::max(area.right() + 1, 2048));
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const std::vector<std::uint32_t>& pattern = SelectionPatternRow(y % 8);
            // QRect::right() is the last pixel inside, while std::copy wants the position after
            // it, hence the + 1.
            std::copy(pattern.begin() + area.left(), pattern.begin() + area.right() + 1,
                buffer.scanLine(y) + area.left());
        }
        break;
    }
    case kStageObjects:
        // Draws what DialogChange left visible.
        view.PaintLayers(buffer, LayerOption::Visible);
        break;
    case kStageFrame: {
        if (m_renderingThumb)
            break;
        // Unclipped on purpose: the margins, frame and shadow must follow the real page edges even
        // when only a part is repainted.
        const QRect whole = view.BitmapRectRounded();
        const Color32 face = QApplication::palette().color(QPalette::Button).rgba() | 0xFF000000u;
        // The buffer without the page is up to four rectangles. Filling them covers the parts of
        // objects that hang over the page edge.
        QRegion margins = QRegion(buffer.boundsRect()) - QRegion(whole);
        for (const QRect& r : margins)
            buffer.fillRect(r & clip, face);
        buffer.frameRect(whole.adjusted(-1, -1, 1, 1), 0xFF000000u);
        // The frame takes the pixel next to the page, so the shadow starts one further out: for a
        // page ending at x = 99 the frame is at 100 and the shadow at 101 to 103.
        buffer.fillRect(
            QRect(whole.right() + 2, whole.top() + 3, 3, whole.height()) & clip, kShadow);
        buffer.fillRect(
            QRect(whole.left() + 3, whole.bottom() + 2, whole.width(), 3) & clip, kShadow);
        break;
    }
    default:
        break;
    }
}

Bitmap32 TfrmTemplateSave::MakeTemplateThumb()
{
    ImageView& view = Image->View();
    QRect page = view.BitmapRectRounded();
    // At least one pixel each way, so that a view without a size still gives a bitmap.
    Bitmap32 picture(std::max(1, view.Width()), std::max(1, view.Height()));
    m_renderingThumb = true;
    // The flag must be reset on failure too, or the preview would go on being painted without
    // pattern and frame.
    try {
        view.PaintTo(picture, picture.boundsRect());
    } catch (...) {
        m_renderingThumb = false;
        throw;
    }
    m_renderingThumb = false;
    const int half = TemplateThumbHalf(writtenCode(), m_singlePage, m_rightToLeft, m_kind);
    // The first column of the right half. For a page from 10 to 209 it is 110, so the halves are
    // 10 to 109 and 110 to 209, 100 pixels each.
    const int middle = (page.left() + page.right() + 1) / 2;
    if (half == 0)
        page.setRight(middle - 1);
    else if (half == 1)
        page.setLeft(middle);
    page &= picture.boundsRect();
    // TRect takes the right and bottom edges as exclusive, QRect as inclusive, hence the + 1.
    CropBitmap32ToRect(
        picture, TRect{page.left(), page.top(), page.right() + 1, page.bottom() + 1});
    Bitmap32 thumb;
    DrawBitmap32Fitted(thumb, picture, 64, StretchFilter::Lanczos, 64);
    // Drawn after the reduction, so that scaling does not blur the frame.
    thumb.frameRect(thumb.boundsRect(), kThumbFrame);
    return thumb;
}

bool TfrmTemplateSave::writeTemplate()
{
    TFBDoublePage* page = m_document.GetCurrentDoublePage();
    if (!page || ChosenCode() < 0 || cbCategory->currentIndex() < 0)
        return false;
    const GroupFiles& files = kSaveGroups[m_group];
    const QString folder = ExpandToNativePath(QString::fromLatin1(files.Folder));
    // mkpath also succeeds for a folder that already exists, so the writable test is still needed.
    // Each false returned here ends in the error message of btOKClick.
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isWritable())
        return false;
    const QString file = NewTemplateFileName(folder, QString::fromLatin1(files.Prefix), Now());
    const int code = writtenCode();
    // Covers and backgrounds carry the kind and origin of the background they were made
    // from: the left page's for a left or single page, else the right page's.
    TFBSinglePage* from = (m_group == 1 && !m_singlePage && code != 4) ? page->RightPage.get()
                                                                       : page->LeftPage.get();
    // A right page with no background of its own falls back to the left page for type and source.
    if (m_group == 1 && from && from->GetBackground() == nullptr)
        from = page->LeftPage.get();
    QString type, source, data;
    // The background is looked for at the front of the page's objects only. If another kind stands
    // there, the three strings stay empty and the type becomes plain "custom".
    if (from && !from->Objects.empty() && from->Objects.front()->Kind == otBackground) {
        const TFBObjectIni& background = *from->Objects.front();
        type = QString::fromLatin1(background.GetValue("type"));
        source = background.GetValueUtf8("source");
        data = background.GetValueUtf8("data");
    }
    const TTemplateTypeAndSource kind = TemplateSaveTypeAndSource(m_group, type, source, data);
    const Bitmap32 thumb = MakeTemplateThumb();
    if (!WriteTemplateFile(*page, file, cbCategory->currentData().toString(), &thumb, code,
            kind.Source, kind.Type))
        return false;
    // Set only after a successful write, so a failed attempt leaves the earlier value.
    m_writtenFile = file;
    return true;
}

void TfrmTemplateSave::btOKClick()
{
    bool written = false;
    // Created before the attempt, so that a failure during it can be named in the message below.
    const WriteFailureWatch failures;
    try {
        written = writeTemplate();
    } catch (const std::exception& error) {
        // An exception counts as a failed save: it is logged, and written stays false.
        DebugLog(QStringLiteral("template save: %1").arg(QString::fromUtf8(error.what())));
    }
    if (written) {
        done(mrOk);
        return;
    }
    // Nothing was written: say so and let the user choose again or cancel.
    const QString message = WithWriteFailureReason(
        LNGSource->GetText(QStringLiteral("MsgSaveError")), failures.Failure());
    // A ShowError handler, when set, replaces the message box.
    if (ShowError)
        ShowError(message);
    else
        MessageDlgW(message, mtError, mbOK);
}

void TfrmTemplateSave::keyPressEvent(QKeyEvent* event)
{
    // Ends with mrCancel like the button, not with the result QDialog gives for Escape.
    if (event->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    if (event->key() == Qt::Key_F1) {
        btHelp->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ShowTemplateSave(TFBEdit& document, int group, TTemplateBox* box)
{
    int result = mrCancel;
    {
        // The inner block destroys the dialog, and with it the overview of the document, before
        // the function returns.
        TfrmTemplateSave dialog(document, QApplication::activeWindow());
        dialog.Initialize(group, box);
        result = dialog.exec();
    }
    return result == mrOk;
}

} // namespace albumen
