// The six tabs of the image editor: size, turns and mirrors, colours, optimisation, effects,
// masks and frames. Every handler logs "ImageEditor: <handler> = <sender>" and does nothing
// while the form is loading or the editor changes its controls itself.

#include "controls/JvxSliderSpinEdit.h"
#include "controls/ZTComboBox.h"
#include "controls/ZTSpinEdit.h"
#include "controls/colour/ZTColorButton2.h"
#include "controls/templates/TemplateBox.h"
#include "controls/templates/TemplateCategories.h"
#include "document/objects/FBImageObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "editors/image/ImageEditHelpers.h"
#include "editors/image/TfrmImageEdit.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Format.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/RetouchFilters.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/ImageViewWidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QToolButton>

namespace albumen {

using namespace imageedit;

namespace {

// Sets a flag for the lifetime of the object.
class Flag {
public:
    // The former value is remembered instead of assuming false, so that nested guards on the same
    // flag do not lower it too early. The flag is held by reference and must outlive the guard.
    explicit Flag(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~Flag() { flag_ = previous_; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

private:
    bool& flag_;
    bool previous_;
};

QString senderName(QObject* sender)
{
    return sender ? sender->objectName() : QString();
}

} // namespace

// Each handler gets the control as its sender and picks its branch by comparing that pointer.
// Combo boxes also signal when code changes them, which is why the handlers check FLoading and
// FBusy.
void TfrmImageEdit::ConnectTabHandlers()
{
    // crop and resample edits: arrow clicks and leaving the field, not typing
    for (TZTSpinEdit* edit : {seditCropLeft, seditCropTop, seditCropWidth, seditCropHeight,
             seditResampleWidth, seditResampleHeight}) {
        edit->OnTopClick = edit->OnBottomClick = [this](QObject* s) { SizeClick(s); };
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { SizeClick(edit); });
    }
    connect(cbResample, &QComboBox::currentIndexChanged, this, [this] { SizeClick(cbResample); });
    for (QToolButton* b : {sbtCropApply, sbtResampleApply})
        connect(b, &QToolButton::clicked, this, [this, b] { SizeClick(b); });

    for (QToolButton* b :
        {sbtRotateLeft, sbtRotate180, sbtRotateRight, sbtMirrorHorz, sbtMirrorVert})
        connect(b, &QToolButton::clicked, this, [this, b] { RotateClick(b); });
    for (TJvxSliderSpinEdit* edit : {seditFRotate, seditFRotateFine}) {
        edit->OnChange = edit->OnSpin = [this](QObject* s) { RotationChange(s); };
        edit->OnTopClick = edit->OnBottomClick = [this](QObject* s) { RotationChange(s); };
    }
    // Qt emits clicked for the user's click but not for setChecked, so the reset in
    // ModalActionRotate does not come back through here.
    connect(chkbFFit, &QCheckBox::clicked, this, [this] { RotationChange(chkbFFit); });

    // colour sliders and sharpness: before and after a drag, arrow clicks, leaving the field
    const auto phased = [this](TJvxSliderSpinEdit* edit, void (TfrmImageEdit::*handler)(QObject*)) {
        // The handler pointer is captured by value because these callbacks live on after this
        // method and its local lambdas are gone.
        const TNotifyEvent run = [this, handler](QObject* s) { (this->*handler)(s); };
        edit->OnBeforeSpin = edit->OnAfterSpin = run;
        edit->OnTopClick = edit->OnBottomClick = run;
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, handler] {
            // Leaving the field during a drag is ignored; the end of the drag reports the value
            // itself.
            if (!edit->Sliding())
                (this->*handler)(edit);
        });
    };
    for (TJvxSliderSpinEdit* edit : {seditBrightness, seditContrast, seditGamma, seditR, seditG,
             seditB, seditH, seditS, seditL})
        phased(edit, &TfrmImageEdit::ColorChange);
    phased(seditSharpness, &TfrmImageEdit::OptimizeClick);
    connect(cbColorAutoCorrect, &QComboBox::currentIndexChanged, this,
        [this] { ColorClick(cbColorAutoCorrect); });
    // despeckle and noise: before and after a drag and arrow clicks only
    for (TJvxSliderSpinEdit* edit : {seditDespeckleSize, seditNoiseSize}) {
        edit->OnBeforeSpin = edit->OnAfterSpin = [this](QObject* s) { OptimizeClick(s); };
        edit->OnTopClick = edit->OnBottomClick = [this](QObject* s) { OptimizeClick(s); };
    }
    connect(sbtRedEye, &QToolButton::clicked, this, [this] { OptimizeClick(sbtRedEye); });

    QToolButton* toning[] = {sbtToningGray, sbtToningSepia, sbtToningBrown, sbtToningCold};
    // The lambda copies the whole array, so it stays valid after this method returns. Raising the
    // other buttons with setChecked emits no clicked signal, so EffectClick runs once for a click.
    for (QToolButton* b : toning)
        connect(b, &QToolButton::clicked, this, [this, b, toning](bool down) {
            // one group, and all may be up
            if (down)
                for (QToolButton* other : toning)
                    if (other != b)
                        other->setChecked(false);
            EffectClick(b);
        });

    connect(cbMaskFrameStyle, &QComboBox::currentIndexChanged, this,
        [this] { MaskClick(cbMaskFrameStyle); });
    connect(static_cast<TTemplateBox*>(MaskTemplates), &TTemplateBox::SelectTemplate, this,
        [this] { MaskClick(MaskTemplates); });
    seditFrameWidth->OnTopClick = seditFrameWidth->OnBottomClick
        = [this](QObject* s) { MaskClick(s); };
    sbtFrameColor->OnColorSelect = [this](QObject* s) { MaskClick(s); };
    connect(
        seditFrameWidth, &QLineEdit::editingFinished, this, [this] { MaskClick(seditFrameWidth); });
}

// ---- size ----------------------------------------------------------------------------------

void TfrmImageEdit::FillResampleList()
{
    Flag busy(FBusy);
    cbResample->clear();
    QStringList fields = Text(QStringLiteral("TxtResample")).split(u';');
    // The entries below use the fields 1 to 9, so a shorter text is padded to keep the index in
    // range.
    while (fields.size() < 9)
        fields.append(QString());
    const QString unitName = GlobalLengthUnitName();
    for (QString& field : fields)
        field.replace(QLatin1String("{unit}"), unitName);
    const int unit = GlobalLengthUnit();
    const auto add = [&](int field, double widthMM, double heightMM) {
        QString text = fields[field - 1];
        try {
            text = Format(
                text, FormatLength(unit, 300, -1, widthMM), FormatLength(unit, 300, -1, heightMM));
        } catch (...) {
            // a text without the two places shows as it stands
        }
        // Both sides travel in one number, height in the upper 16 bits and width in the lower: 150
        // x 100 mm is 100 * 65536 + 150 = 6553750. Fractions of a millimetre are lost here, though
        // the text still shows them.
        const int value = RoundInt(heightMM) * 65536 + RoundInt(widthMM);
        cbResample->addItem(text, value);
    };
    // A separator takes up an index like an entry but carries no data. Read as a number that gives
    // 0, so ResampleProposal finds no size and proposes nothing.
    const auto separator = [&] { cbResample->addItem(QStringLiteral("-")); };
    if (FObject) {
        const TImageDrawGeometry g = FObject->GetDrawGeometry();
        add(1, g.DrawWidthMM, g.DrawHeightMM);
    } else {
        add(1, 0, 0);
    }
    separator();
    const TFBEdit* edit = FObject ? FObject->Edit() : nullptr;
    const TFBDoublePage* page = edit ? edit->GetCurrentDoublePage() : nullptr;
    if (page) {
        const TFBBookFormat& format = edit->BookFormat;
        if (page->Kind == dpCover) {
            add(2, format.Entry(dpCover).Width, format.Entry(dpCover).Height);
        } else if (page->Kind == dpFirst || page->Kind == dpLast) {
            add(3, format.Entry(dpFirst).Width, format.Entry(dpFirst).Height);
        } else {
            add(3, format.Entry(dpMiddle).Width, format.Entry(dpMiddle).Height);
            add(4, 2 * format.Entry(dpMiddle).Width, format.Entry(dpMiddle).Height);
        }
        separator();
    }
    add(5, 150, 100);
    add(6, 180, 110);
    add(7, 200, 150);
    add(8, 300, 200);
    separator();
    // This entry has to stay the last one, because ResampleProposal recognises the free size by
    // its position and not by its data.
    add(9, 0, 0);
    cbResample->setCurrentIndex(0);
    seditResampleWidth->setText(QString());
    seditResampleHeight->setText(QString());
    // SizeClick returns at once while FBusy is set, so the flag is lowered by hand for this call.
    // The guard still puts the former value back at the end.
    FBusy = false;
    SizeClick(cbResample);
}

QSize TfrmImageEdit::ResampleProposal() const
{
    const int index = cbResample->currentIndex();
    if (index < 0 || FWorking.empty())
        return {};
    QSize target;
    if (index == cbResample->count() - 1) {
        // the free size starts from the picture's own pixels (millimetres read as pixels
        // proposed a tenth of the picture)
        target = QSize(FWorking.width(), FWorking.height());
    } else {
        const int value = cbResample->itemData(index).toInt();
        // This undoes the packing of FillResampleList: 6553750 gives a width of 150 and a height
        // of 100 mm, which at 300 pixels per inch are 1772 and 1181 pixels.
        target = QSize(
            int(MMToPixelsRound(300, value & 0xFFFF)), int(MMToPixelsRound(300, value >> 16)));
    }
    if (target.width() <= 0 || target.height() <= 0)
        return {};
    return ScaleToFill(FWorking.width(), FWorking.height(), target.width(), target.height());
}

void TfrmImageEdit::SizeClick(QObject* sender)
{
    if (FLoading || FBusy)
        return;
    if (!FInitializing)
        DebugLog(Log + QStringLiteral("SizeClick = ") + senderName(sender));
    Flag busy(FBusy);
    // The settings are brought up to date first, since the oriented sizes read next are the limits
    // for the crop fields.
    StoreProperties(GetProperties());
    const int W = FSettings.OrientedWidth, H = FSettings.OrientedHeight;
    if (sender == seditCropLeft || sender == seditCropTop || sender == seditCropWidth
        || sender == seditCropHeight) {
        // a left or top at the far side left no width: keep room for the smallest frame
        const double left = std::min(seditCropLeft->Value(), W - ToolMinimumSide(32, W));
        const double top = std::min(seditCropTop->Value(), H - ToolMinimumSide(32, H));
        double width = seditCropWidth->Value(), height = seditCropHeight->Value();
        // A frame that reaches the far edge is cut to end exactly there. With W = 1000, left 900
        // and width 150 the sum 1050 is over 999, so the width becomes 100.
        if (RoundInt(left + width) > W - 1)
            width = W - left;
        if (RoundInt(top + height) > H - 1)
            height = H - top;
        if (auto* frame = dynamic_cast<TViewLayer*>(FToolLayer))
            frame->SetLocation(FloatRect{double(RoundInt(left)), double(RoundInt(top)),
                double(RoundInt(left + width)), double(RoundInt(top + height))});
        UpdateStatus();
        View().Changed();
    } else if (sender == sbtCropApply) {
        WaitCursor wait;
        PushUndo();
        const TRect crop = GetOrientedCropRect(GetProperties());
        // The worker gets a copy, so FWorking keeps its pixels if the crop fails or yields
        // nothing.
        Bitmap32 picture = FWorking;
        if (RunInWorker(Text(QStringLiteral("TxtApply")), QString(), false,
                [&](std::atomic<int>&, std::atomic<bool>&) {
                    CropBitmap32ToRect(picture, crop);
                    return !picture.empty();
                })) {
            FWorking = std::move(picture);
            setNewWorkingSize();
        } else {
            Message(QStringLiteral("MsgOutOfMemory"), mtError, mbOK);
        }
    } else if (sender == cbResample) {
        const QSize proposal = ResampleProposal();
        // Without a proposal, as on a separator or with no picture, the two fields keep what they
        // show.
        if (proposal.isValid()) {
            seditResampleWidth->SetValue(proposal.width());
            seditResampleHeight->SetValue(proposal.height());
        }
    } else if (sender == sbtResampleApply) {
        const int width = RoundInt(seditResampleWidth->Value());
        const int height = RoundInt(seditResampleHeight->Value());
        // A zero side ends here silently. Reducing goes ahead without a question, while one larger
        // side is enough to ask: for a 3000 x 2000 picture 3001 x 1500 asks, 3000 x 1500 does not.
        if (width > 0 && height > 0
            && ((width <= FWorking.width() && height <= FWorking.height())
                || Message(QStringLiteral("MsgResample"), mtWarning, mbOK | mbCancel) == mrOk)) {
            WaitCursor wait;
            PushUndo();
            Bitmap32 picture = FWorking;
            if (RunInWorker(Text(QStringLiteral("TxtApply")), QString(), false,
                    [&](std::atomic<int>&, std::atomic<bool>&) {
                        return StretchBitmap32(picture, width, height, StretchFilter::Lanczos);
                    })) {
                FWorking = std::move(picture);
                setNewWorkingSize();
            } else {
                Message(QStringLiteral("MsgOutOfMemory"), mtError, mbOK);
            }
        }
    } else if (sender == seditResampleWidth || sender == seditResampleHeight) {
        // the two sides keep the picture's aspect
        if (!FWorking.empty()) {
            // The side that was edited leads. For 3000 x 2000 the ratio is 1.5, so a width of 1200
            // sets the height to 800 and a height of 600 sets the width to 900.
            const double ratio = double(FWorking.width()) / FWorking.height();
            if (sender == seditResampleWidth)
                seditResampleHeight->SetValue(seditResampleWidth->Value() / ratio);
            else
                seditResampleWidth->SetValue(seditResampleHeight->Value() * ratio);
        }
    }
    FBusy = false;
    UpdateCommands();
}

// Call this after FWorking has received its new pixels, because the sizes are read from it.
void TfrmImageEdit::setNewWorkingSize()
{
    TFBImageProperties p = GetProperties();
    const bool turned = QuarterTurn(p.Orientation);
    p.SourceWidth = FWorking.width();
    p.SourceHeight = FWorking.height();
    // The orientation is kept, so a quarter turn swaps the sides: new pixels of 1500 x 1000 appear
    // as 1000 x 1500. The crop then covers the whole new picture, as the old rectangle was
    // measured in the former pixels.
    p.OrientedWidth = turned ? FWorking.height() : FWorking.width();
    p.OrientedHeight = turned ? FWorking.width() : FWorking.height();
    p.SourceChanged = true;
    FSourceChanged = true;
    p.CropRect = TRect{0, 0, p.OrientedWidth, p.OrientedHeight};
    // SizeClick still holds FBusy at this point. It is lowered so that SetSettings does not run
    // under the handler's guard.
    FBusy = false;
    SetSettings(p);
}

// The mask rectangle and the change mark belong to FSettings and survive the copy, whatever p
// holds for them. A caller that wants to mark the source as changed must therefore set FSettings
// directly or go through SetSettings.
void TfrmImageEdit::StoreProperties(const TFBImageProperties& p)
{
    const TRect maskRect = FSettings.MaskRect;
    const bool changed = FSettings.SourceChanged;
    CloneImageProperties(FSettings, p);
    FSettings.MaskRect = maskRect;
    FSettings.SourceChanged = changed;
}

// ---- turns and mirrors ---------------------------------------------------------------------

void TfrmImageEdit::RotateClick(QObject* sender)
{
    if (FLoading || FBusy || FWorking.empty())
        return;
    DebugLog(Log + QStringLiteral("RotateClick = ") + senderName(sender));
    StoreProperties(GetProperties());
    QCoreApplication::processEvents();
    PushUndo();
    const TTurn turn = sender == sbtRotateLeft ? TTurn::Left
        : sender == sbtRotate180               ? TTurn::HalfTurn
        : sender == sbtRotateRight             ? TTurn::Right
        : sender == sbtMirrorHorz              ? TTurn::MirrorHorizontal
                                               : TTurn::MirrorVertical;
    // Turning alters the settings and not the pixels, so FWorking stays unturned and no source
    // change is marked here. The size passed is the one before this turn.
    const TFBImageProperties next = TurnOrMirror(GetProperties(), turn, GetOrientedSize());
    SetSettings(next);
}

void TfrmImageEdit::RotationChange(QObject* sender)
{
    if (FLoading || FWorking.empty())
        return;
    DebugLog(Log + QStringLiteral("RotationChange = ") + senderName(sender));
    const double angle = seditFRotate->Value() + seditFRotateFine->Value();
    // With the fit box checked the first event starts the action even at angle 0; unchecked, it
    // takes an angle. Later events just repaint, and the pixels are turned once, in
    // ModalActionRotate, so repeated changes do not add up losses.
    if (!FPending && (chkbFFit->isChecked() || angle != 0)) {
        ShowAssistantPage(QStringLiteral("ie_freerotation"));
        StartModalAction(true, 1, ModalActionRotate);
        RenderPreview(1);
        SetPaintStages(1);
        SetToolLayer(TToolKind::Rotation);
    }
    View().Changed();
}

// ---- colours -------------------------------------------------------------------------------

void TfrmImageEdit::ColorChange(QObject* sender)
{
    if (FLoading || FBusy)
        return;
    DebugLog(Log + QStringLiteral("ColorChange = ") + senderName(sender));
    const auto* slider = qobject_cast<TJvxSliderSpinEdit*>(sender);
    // State 1 is the start of a drag, so the undo state is taken once, before the value moves. The
    // other events render the preview.
    if (slider && slider->SpinState() == 1) {
        PushUndo();
        UpdateStatus();
        UpdateCommands();
    } else {
        RenderPreview(0);
    }
}

void TfrmImageEdit::ColorClick(QObject* sender)
{
    if (FLoading || FBusy || FWorking.empty())
        return;
    DebugLog(Log + QStringLiteral("ColorClick = ") + senderName(sender));
    PushUndo();
    // No selection gives a negative index, which is stored as 0.
    FSettings.AutoCorrection = std::uint8_t(std::max(0, cbColorAutoCorrect->GetSelectedIndex()));
    RenderPreview(0);
}

// ---- optimise ------------------------------------------------------------------------------

void TfrmImageEdit::OptimizeClick(QObject* sender)
{
    if (FLoading || FBusy || FWorking.empty())
        return;
    DebugLog(Log + QStringLiteral("OptimizeClick = ") + senderName(sender));
    Flag busy(FBusy);
    const auto* slider = qobject_cast<TJvxSliderSpinEdit*>(sender);
    const int phase = slider ? slider->SpinState() : 0;
    if (sender == seditSharpness) {
        if (phase == 1) {
            PushUndo();
            UpdateStatus();
            UpdateCommands();
        } else {
            RenderPreview(0);
        }
    } else if (sender == seditDespeckleSize || sender == seditNoiseSize) {
        const bool despeckle = sender == seditDespeckleSize;
        // The first event opens the action and later ones refresh its preview, until ActionClick
        // ends it.
        if (!FPending) {
            ShowAssistantPage(
                despeckle ? QStringLiteral("ie_dustremoval") : QStringLiteral("ie_noise"));
            StartModalAction(
                true, despeckle ? 3 : 4, despeckle ? ModalActionDespeckle : ModalActionNoise);
            // This is the screen bitmap before filtering. Previews start from it, so going from
            // size 5 to 3 shows 3 alone and not 3 on top of 5. On cancel endFilterAction puts it
            // back.
            FPreviewBase = View().Bitmap();
            if (FToolLayer)
                FToolLayer->SetVisible(false);
        }
        int& last = despeckle ? FLastDespeckle : FLastNoise;
        const int size = RoundInt(slider->Value());
        // the preview runs on the screen copy, and only for a size not shown yet
        if (phase != 1 && size != last && !FPreviewBase.empty()) {
            WaitCursor wait;
            View().BeginUpdate();
            Bitmap32 picture = FPreviewBase;
            if (despeckle)
                Despeckle(picture, size, -1, 256);
            else
                ReduceNoise(picture, float(size), 20);
            View().Bitmap() = std::move(picture);
            ++FPreviewFilterRuns;
            last = size;
            View().EndUpdate();
        }
    } else if (sender == sbtRedEye) {
        if (!FPending) {
            ShowAssistantPage(QStringLiteral("ie_redeye"));
            StartModalAction(true, 2, ModalActionRedEye);
            SetToolLayer(TToolKind::RedEye);
        }
        // A second click would release the button while the action is still pending, so it is
        // pressed again; ModalActionRedEye lets it go.
        sbtRedEye->setChecked(true);
    }
    View().Changed();
}

// ---- effects, masks and frames -------------------------------------------------------------

void TfrmImageEdit::EffectClick(QObject* sender)
{
    if (FLoading || FBusy || FWorking.empty())
        return;
    DebugLog(Log + QStringLiteral("EffectClick = ") + senderName(sender));
    PushUndo();
    QToolButton* toning[] = {sbtToningGray, sbtToningSepia, sbtToningBrown, sbtToningCold};
    // With all buttons up the value stays 0, no toning. Otherwise it is the position in the array
    // plus one, so sepia is stored as 2 and the order of the buttons must not change.
    FSettings.Toning = 0;
    for (int i = 0; i < 4; ++i)
        if (toning[i]->isChecked())
            FSettings.Toning = std::uint8_t(i + 1);
    RenderPreview(0);
}

void TfrmImageEdit::MaskClick(QObject* sender)
{
    if (FLoading || FBusy || FWorking.empty())
        return;
    DebugLog(Log + QStringLiteral("MaskClick = ") + senderName(sender));
    auto* templates = static_cast<TTemplateBox*>(MaskTemplates);
    const int entry = MaskEntry();
    const QPoint data = cbMaskFrameStyle->currentData().toPoint(); // (category, mask type)
    // Choosing a style just shows its templates; the picture changes when a template is selected.
    // Entry 0 takes the mask away at once.
    if (sender == cbMaskFrameStyle) {
        if (entry > 0 && data.x() >= 0) {
            templates->ShowCategory(data.x(), false, QString());
        } else if (entry == 0) {
            PushUndo();
            FSettings.MaskFrame.Kind = mfNone;
            FSettings.MaskFrame.EffectName.clear();
            FreeEffectResources(FSettings.MaskFrame);
            templates->Clear();
            RenderPreview(0);
        }
    } else if (templates->Selection().Current && entry > 0) {
        // Template, width and colour events all end here and rebuild the mask from the current
        // controls, which needs a selected template.
        PushUndo();
        TMaskFrameData& mask = FSettings.MaskFrame;
        // The resources belong to the effect being replaced, so they are released before the new
        // name is set.
        FreeEffectResources(mask);
        mask.EffectName = templates->Selection().Current->Template()->Name;
        mask.Kind = std::uint8_t(data.y());
        mask.UseColor = false;
        if (data.y() >= mfFrame) {
            mask.FrameWidth = float(seditFrameWidth->Value());
            mask.Color = sbtFrameColor->Color();
        } else {
            mask.FrameWidth = 0;
            mask.Color = 0xFF000000u;
        }
        RenderPreview(0);
    }
    UpdateCommands();
}

} // namespace albumen
