// The image editor's commands: new sources, save and copy, undo, reset, the crop frame's
// shape, and the modal filter actions that change pixels only after a preview.

#include "controls/ComponentTag.h"
#include "controls/JvxSliderSpinEdit.h"
#include "controls/dialogs/ZTFileDialog.h"
#include "controls/dialogs/ZTImageOpenDialog.h"
#include "document/objects/FBImageObject.h"
#include "editors/image/ImageEditHelpers.h"
#include "editors/image/TfrmImageEdit.h"
#include "foundation/files/ShellUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/WriteFailureText.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/RetouchFilters.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/imageview/ImageViewWidget.h"
#include "platform/scan/SaneScanner.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

namespace albumen {

using namespace imageedit;

namespace {

// Transparent parts of a saved or copied picture become white: the formats and the
// programs that get it do not all keep alpha.
void flattenOnWhite(Bitmap32& bitmap)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        Color32* line = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            const Color32 c = line[x];
            const unsigned a = c >> 24;
            if (a == 255)
                continue;
            // The channels are taken as not premultiplied, and the 127 rounds the division to
            // nearest. A black pixel at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127, and at
            // alpha 0 a channel becomes 255 whatever it held.
            const auto mix
                = [a](unsigned channel) { return (channel * a + 255 * (255 - a) + 127) / 255; };
            line[x] = 0xFF000000u | (mix((c >> 16) & 0xFF) << 16) | (mix((c >> 8) & 0xFF) << 8)
                | mix(c & 0xFF);
        }
    }
}

const QString SaveExtensions = QStringLiteral(".bmp.png.jpg.jpe.jpeg.tif.tiff");
// The order follows the filters of the dialog in Save, which looks the extension up by the index
// of the chosen filter: index 2 is PNG in both places.
const QStringList FilterExtensions = {
    QStringLiteral(".bmp"), QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".tif")};

} // namespace

bool TfrmImageEdit::AskNewImage()
{
    if (FWorking.empty())
        return true;
    return Message(QStringLiteral("MsgNewImage"), mtWarning, mbOK | mbCancel) == mrOk;
}

// One slot serves undo and redo, so a push replaces what it held, a possible redo included. Call
// it before FWorking or the settings change, since it takes both as they are now. State 1 means
// the slot holds the state to go back to, 2 the one to go forward to.
void TfrmImageEdit::PushUndo()
{
    FUndoBitmap = FWorking;
    FUndoSettings = GetProperties();
    FUndoState = 1;
}

void TfrmImageEdit::UndoRedo()
{
    DebugLog(Log + QStringLiteral("UndoRedo"));
    // A pending filter action pushes its own undo state when it is applied, so the picture is not
    // exchanged underneath its preview.
    if (FUndoState == 0 || FPending)
        return;
    Bitmap32 picture = FWorking;
    const TFBImageProperties settings = GetProperties();
    // The slot and the current state trade places, so a second call brings back what the first
    // took away: 1 becomes 2, then 1 again. The current settings must be read before SetControls
    // replaces them.
    FUndoState = FUndoState == 1 ? 2 : 1;
    FWorking = FUndoBitmap;
    SetControls(FUndoSettings);
    FUndoBitmap = std::move(picture);
    FUndoSettings = settings;
    try {
        BuildDisplayCopy();
        RenderPreview(0);
    } catch (...) {
    }
    View().Changed();
    UpdateCommands();
}

void TfrmImageEdit::Reset()
{
    DebugLog(Log + QStringLiteral("Reset"));
    if (Message(QStringLiteral("MsgReset"), mtWarning, mbOK | mbCancel) != mrOk)
        return;
    PushUndo();
    TFBImageProperties settings = DefaultImageProperties();
    FWorking = FSourceCopy;
    // The defaults do not describe this picture, so sizes and crop come from the restored copy.
    // Source and oriented sizes agree because the orientation is set back to unturned.
    settings.SourceWidth = settings.OrientedWidth = FWorking.width();
    settings.SourceHeight = settings.OrientedHeight = FWorking.height();
    settings.Orientation = QStringLiteral("0123");
    settings.CropRect = TRect{0, 0, FWorking.width(), FWorking.height()};
    settings.SourceChanged = FNewSource;
    settings.LockAspect = FLockAspect;
    SetSettings(settings);
}

void TfrmImageEdit::SelectAll()
{
    DebugLog(Log + QStringLiteral("SelectAll"));
    auto* frame = dynamic_cast<TViewLayer*>(FToolLayer);
    if (!frame)
        return;
    frame->SetLocation(
        FloatRect{0, 0, double(FSettings.OrientedWidth), double(FSettings.OrientedHeight)});
    RenderPreview(0);
}

void TfrmImageEdit::SelectAR()
{
    DebugLog(Log + QStringLiteral("SelectAR"));
    auto* frame = dynamic_cast<TViewLayer*>(FToolLayer);
    if (!frame || !FObject)
        return;
    const QSize size = GetOrientedSize();
    const TImageDrawGeometry g = FObject->GetDrawGeometry();
    // a frame without a placed size has no aspect to select
    if (g.DrawWidthMM <= 0 || g.DrawHeightMM <= 0)
        return;
    // The helper gets whole numbers, so the millimetres go in as hundredths: 89.5 mm becomes 8950
    // instead of being rounded to a full millimetre, which would shift the aspect.
    const QSize fit = ScaleToFit(
        RoundInt(g.DrawWidthMM * 100), RoundInt(g.DrawHeightMM * 100), size.width(), size.height());
    if (fit.width() <= 0 || fit.height() <= 0)
        return;
    const double left = (size.width() - fit.width()) / 2.0;
    const double top = (size.height() - fit.height()) / 2.0;
    frame->SetLocation(FloatRect{left, top, left + fit.width(), top + fit.height()});
    RenderPreview(0);
}

void TfrmImageEdit::LockAspectRatio()
{
    DebugLog(Log + QStringLiteral("LockAspectRatio"));
    // FLockAspect is the lasting value, which Reset copies into its fresh settings. FSettings and
    // the frame hold copies, so the three have to change together.
    FLockAspect = !FLockAspect;
    FSettings.LockAspect = FLockAspect;
    if (auto* frame = dynamic_cast<TViewLayer*>(FToolLayer)) {
        frame->SetAspectLock(FLockAspect);
        View().Changed();
    }
    UpdateCommands();
}

void TfrmImageEdit::Open()
{
    DebugLog(Log + QStringLiteral("Open"));
    QString fileName;
    if (OnChooseOpenFile) {
        fileName = OnChooseOpenFile();
    } else {
        TZTImageOpenDialog dialog(this);
        dialog.SetFileName(QString());
        if (dialog.Execute())
            fileName = dialog.FileName();
    }
    if (!fileName.isEmpty())
        InitImage(fileName);
}

void TfrmImageEdit::Paste()
{
    DebugLog(Log + QStringLiteral("Paste"));
    InitImageFromClipboard();
}

void TfrmImageEdit::Scan()
{
    DebugLog(Log + QStringLiteral("Scan"));
    const QString scanFile = ExpandToNativePath(QStringLiteral("{wtmp}\\scan.bmp"));
    SaneScanner::Source source;
    const bool chosen = OnSelectScanSource
        ? OnSelectScanSource(source)
        : SaneScanner::SelectSource(
            this, source, [](QDialog& dialog) { TLanguageSource::Attach(&dialog); });
    if (!chosen)
        return;
    QCoreApplication::processEvents();
    QString error;
    // The cancel button is shown here, so Acquire is handed the stop flag as well as the position.
    // An exception in the worker also comes back as false, and error may then be empty.
    const bool acquired = RunInWorker(Text(QStringLiteral("TxtScanning")), QString(), true,
        [&](std::atomic<int>& position, std::atomic<bool>& stop) {
            return SaneScanner::Acquire(source, scanFile, position, stop, error);
        });
    bool failed = !acquired;
    if (failed)
        DebugLog(Log + QStringLiteral("Scan failed: ") + error);
    if (acquired) {
        // a scan that cannot be read is a failed scan; a declined replacement is not
        if (!GetImageFileDimensions(scanFile).isValid())
            failed = true;
        else if (InitImage(scanFile))
            DoScanOptimize();
    }
    // The file goes after InitImage has had its turn with it and before the message waits for an
    // answer. This also clears away what a failed scan may have left.
    QFile::remove(scanFile);
    if (failed)
        Message(QStringLiteral("MsgScanError"), mtError, mbOK);
}

void TfrmImageEdit::DoScanOptimize()
{
    DebugLog(Log + QStringLiteral("DoScanOptimize"));
    PushUndo();
    QSize target;
    if (FObject) {
        const TImageDrawGeometry g = FObject->GetDrawGeometry();
        // an object without a placed size gives no target: the scan keeps its size
        if (g.DrawWidthMM > 0 && g.DrawHeightMM > 0) {
            const QSize scan = ScanTargetSize(g.DrawWidthMM, g.DrawHeightMM);
            target = ScaleToFill(FWorking.width(), FWorking.height(), scan.width(), scan.height());
        }
    }
    Bitmap32 picture = FWorking;
    const bool ok = RunInWorker(Text(QStringLiteral("TxtOptimizingScan")),
        Text(QStringLiteral("TxtDespeckle")), false, [&](std::atomic<int>&, std::atomic<bool>&) {
            // The filters run on the smaller picture. With a target of 2400 x 1800, a 4800 x 3600
            // scan is reduced first and then filtered, while a 1200 x 900 scan is filtered first
            // and then enlarged. Without a target the QSize is invalid and both resampling steps
            // are skipped.
            const bool resample = target.isValid() && target.width() > 0;
            const bool smaller = resample && picture.width() < target.width()
                && picture.height() < target.height();
            if (resample && !smaller)
                StretchBitmap32(picture, target.width(), target.height(), StretchFilter::Lanczos);
            Despeckle(picture, 1, -1, 256);
            ReduceNoise(picture, 8, 20);
            if (resample && smaller)
                StretchBitmap32(picture, target.width(), target.height(), StretchFilter::Lanczos);
            return true;
        });
    // The worker changed its own copy, so FWorking still holds the scan as it was loaded.
    if (!ok) {
        Message(QStringLiteral("MsgOutOfMemory"), mtError, mbOK);
        return;
    }
    FWorking = std::move(picture);
    TFBImageProperties settings = GetProperties();
    // The picture may have a new size, so sizes, orientation and crop are rewritten together. A
    // crop rectangle kept from before would be measured in pixels of the old size.
    settings.SourceWidth = settings.OrientedWidth = FWorking.width();
    settings.SourceHeight = settings.OrientedHeight = FWorking.height();
    settings.Orientation = QStringLiteral("0123");
    settings.AutoCorrection = 1;
    settings.Sharpness = 1;
    settings.SourceChanged = true;
    settings.CropRect = TRect{0, 0, FWorking.width(), FWorking.height()};
    SetSettings(settings);
}

Bitmap32 TfrmImageEdit::RenderFullResolution() const
{
    TFBImageProperties p = GetProperties();
    // The crop in the settings follows the oriented picture, but FWorking is stored unturned. The
    // rectangle is therefore mapped back and then clipped, so that the copy below stays inside the
    // picture.
    const TRect crop
        = GetOrientedCropRect(p).Intersected(TRect{0, 0, FWorking.width(), FWorking.height()});
    Bitmap32 bitmap(crop.Width(), crop.Height());
    FWorking.drawTo(bitmap, 0, 0, crop.toQRect());
    p.MaskFrame.Resolution = 300;
    p.MaskFrame.ScaleFactor = 1.0f;
    // From here on the cropped piece is the whole source, so the sizes must describe it and not
    // FWorking. The mask rectangle follows the turned picture: a 3000 x 2000 piece with a quarter
    // turn gets a mask 2000 wide and 3000 high.
    p.SourceWidth = bitmap.width();
    p.SourceHeight = bitmap.height();
    p.MaskRect = QuarterTurn(p.Orientation) ? TRect{0, 0, bitmap.height(), bitmap.width()}
                                            : TRect{0, 0, bitmap.width(), bitmap.height()};
    ApplyImageProperties(bitmap, p, 0);
    // This comes last so that transparency left by the settings is covered too.
    flattenOnWhite(bitmap);
    return bitmap;
}

void TfrmImageEdit::Save()
{
    DebugLog(Log + QStringLiteral("Save"));
    QString fileName;
    QString extension;
    if (OnChooseSaveFile) {
        fileName = OnChooseSaveFile();
    } else {
        TZTFileDialog dialog(
            this, QFileDialog::AcceptSave, QFileDialog::AnyFile, QStringLiteral("bmp"));
        dialog.SetFilter(
            QStringLiteral("BMP (*.bmp)|*.bmp|JPEG (*.jpg, *.jpe, *.jpeg)|*.jpg;*.jpe;*.jpeg|"
                           "PNG (*.png)|*.png|TIF (*.tif, *.tiff)|*.tif;*.tiff"));
        dialog.InitialDir
            = FSaveFolder.isEmpty() ? GetSpecialFolder(SpecialFolderMyPictures) : FSaveFolder;
        // The form keeps the filter of the last save in this property. When it is unset it reads
        // as 0, which selects BMP, and a value out of range is clamped.
        const int filter = std::clamp(property("imageformat").toInt(), 0, 3);
        dialog.selectNameFilter(dialog.nameFilters().value(filter));
        dialog.SetFileName(QString());
        if (!dialog.Execute())
            return;
        fileName = dialog.FileName();
        const int chosen
            = std::max(0, int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
        setProperty("imageformat", chosen);
        extension = FilterExtensions.value(chosen);
    }
    if (!fileName.isEmpty())
        SaveToFile(fileName.endsWith(u'.') ? fileName.chopped(1) : fileName, extension);
}

// An extension in the name wins over the filter: with the PNG filter "photo" becomes "photo.png"
// and "photo.jpg" stays as it is. "photo.v2" is refused, because v2 counts as its extension. True
// is returned after a completed write.
bool TfrmImageEdit::SaveToFile(const QString& chosen, const QString& filterExtension)
{
    QString fileName = chosen;
    QString suffix = QFileInfo(fileName).suffix().toLower();
    // a name without extension gets the one of the chosen filter
    if (suffix.isEmpty()) {
        fileName += filterExtension.isEmpty() ? QStringLiteral(".bmp") : filterExtension;
        suffix = QFileInfo(fileName).suffix().toLower();
    }
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!SaveExtensions.split(u'.', Qt::SkipEmptyParts).contains(suffix)) {
        // writing nothing without a word looked like success
        FSaveFolder = folder;
        Message(QStringLiteral("MsgSaveError"), mtError, mbOK);
        return false;
    }
    QCoreApplication::processEvents();
    WaitCursor wait;
    bool written = false;
    const WriteFailureWatch failures;
    const bool ran = RunInWorker(Text(QStringLiteral("TxtSaving")), QFileInfo(fileName).fileName(),
        false, [&](std::atomic<int>&, std::atomic<bool>&) {
            const Bitmap32 result = RenderFullResolution();
            written = SaveBitmap32AsImage(result, fileName, 90);
            return written;
        });
    if (!ran || !written) {
        Message(QStringLiteral("MsgSaveError"), mtError, mbOK, {}, failures.Failure());
        return false;
    }
    FSaveFolder = folder;
    return true;
}

void TfrmImageEdit::CopyToClipboard()
{
    DebugLog(Log + QStringLiteral("CopyToClipboard"));
    Bitmap32 result;
    const bool ran = RunInWorker(Text(QStringLiteral("TxtCopying")), QString(), false,
        [&](std::atomic<int>&, std::atomic<bool>&) {
            result = RenderFullResolution();
            return !result.empty();
        });
    if (!ran) {
        Message(QStringLiteral("MsgOutOfMemory"), mtError, mbOK);
        return;
    }
    // Qt wants the clipboard used from the GUI thread, so the worker just fills the result and the
    // hand-over waits until it has returned.
    QGuiApplication::clipboard()->setImage(result.toImage());
}

bool TfrmImageEdit::CheckImageSize()
{
    const int limit = ReadConfigValue(QStringLiteral("imageresample")).trimmed().toInt();
    if (ImageSizeAccepted(limit, FWorking.width(), FWorking.height()))
        return true;
    PageControl->setCurrentIndex(0);
    Message(QStringLiteral("MsgImageTooBig"), mtWarning, mbOK,
        {QString::number(limit), QString::number(limit)});
    return false;
}

// Callers pass lambdas that capture their locals by reference, so this must not return while the
// work still runs. False stands for a refusal by the work as well as for an exception, which is
// logged here and does not reach the caller.
bool TfrmImageEdit::RunInWorker(const QString& caption, const QString& status, bool cancelButton,
    const std::function<bool(std::atomic<int>&, std::atomic<bool>&)>& work)
{
    // Keep this declared before the progress hook, which refers to it: locals are destroyed in
    // reverse order, so the hook goes first.
    TBackgroundWork state;
    // the filters report through the process-wide hook; it only touches the atomics
    TScopedFilterProgress progress([&state](int percent, bool& cancel) {
        state.Position.store(percent);
        cancel = state.Stop.load();
    });
    try {
        return RunInBackground(caption, status,
            cancelButton ? TCancelButton::Shown : TCancelButton::Hidden, state,
            [&] { return work(state.Position, state.Stop); });
    } catch (const std::bad_alloc&) {
        DebugLog(Log + QStringLiteral("out of memory in ") + caption);
    } catch (...) {
        DebugLog(Log + QStringLiteral("failure in ") + caption);
    }
    return false;
}

// ---- modal actions ------------------------------------------------------------------------

void TfrmImageEdit::StartModalAction(bool pending, int tag, TModalActionEnd end)
{
    FPending = pending;
    FPendingTag = pending ? tag : 0;
    FActionCallback = pending ? std::move(end) : TModalActionEnd();
    // The tab handlers pass tag 1 for rotation, 2 for red eye, 3 for despeckle and 4 for noise.
    // Controls with the same tag or with 99 stay usable. Qt keeps a child disabled while its
    // parent is, so a container around such controls needs a fitting tag as well.
    if (QWidget* page = PageControl->currentWidget()) {
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const int t = ComponentTag(w);
            w->setEnabled(!pending || t == tag || t == 99);
        }
    }
    btActionApply->setVisible(pending);
    btActionCancel->setVisible(pending);
    btActionUndo->setVisible(!pending);
    btActionRedo->setVisible(!pending);
    SplitterBottom->handle(1)->setEnabled(!pending);
    btApply->setEnabled(!pending);
    btCancel->setEnabled(!pending);
    if (!pending)
        ShowAssistantPage(AssistantPageForTab(PageControl->currentIndex()));
    UpdateStatus();
    UpdateCommands();
    // The enabling above did not look at the picture. With an empty one there is nothing to apply,
    // so the button goes off again.
    if (!pending)
        btApply->setEnabled(!FWorking.empty());
}

void TfrmImageEdit::ActionClick(QObject* sender)
{
    const bool apply = sender == btActionApply || sender == pmnuToolsApply;
    DebugLog(Log + QStringLiteral("ActionClick = ") + (sender ? sender->objectName() : QString()));
    // The callback is taken out and cleared before it is called, so a second click during its work
    // finds nothing to run. FPending stays true meanwhile, which keeps the handlers from starting
    // another action.
    TModalActionEnd end = std::move(FActionCallback);
    FActionCallback = {};
    if (end) {
        try {
            end(this, apply);
        } catch (...) {
        }
    }
    // This is reached after an exception too, otherwise the editor would stay locked in the modal
    // state.
    StartModalAction(false, 0, {});
}

bool TfrmImageEdit::AskApplyFilter()
{
    const int answer
        = Message(QStringLiteral("MsgFilterApply"), mtWarning, mbOK | mbCancel | mbIgnore);
    if (answer == mrOk)
        ActionClick(btActionApply);
    else if (answer == mrIgnore)
        ActionClick(btActionCancel);
    // False tells the caller to give up what it was about to do; the filter is then still pending.
    return answer != mrCancel && answer != mrNone;
}

namespace {

// The end of the despeckle and noise previews: applied at full size in the worker, or the
// picture before the preview back.
void endFilterAction(TfrmImageEdit* e, bool apply, TJvxSliderSpinEdit* slider,
    const std::function<bool(Bitmap32&, double)>& filter, int& last)
{
    if (apply) {
        e->PushUndo();
        Bitmap32 picture = e->FWorking;
        // The slider is read before the worker starts, so the worker touches no widget. The filter
        // runs anew on the full-size copy; the preview pixels are not reused.
        const double value = slider->Value();
        const bool ok = e->RunInWorker(e->Text(QStringLiteral("TxtApply")),
            e->Text(QStringLiteral("TxtFiltering")), false,
            [&](std::atomic<int>&, std::atomic<bool>&) { return filter(picture, value); });
        if (ok) {
            e->FWorking = std::move(picture);
            e->FSettings.SourceChanged = true;
            e->FSourceChanged = true;
            e->BuildDisplayCopy();
            e->RenderPreview(0);
        } else {
            e->Message(QStringLiteral("MsgOutOfMemory"), mtError, mbOK);
        }
    } else {
        // The preview left FWorking alone, so cancelling has to put back just the screen bitmap.
        if (!e->FPreviewBase.empty()) {
            e->View().Bitmap() = e->FPreviewBase;
            e->View().BitmapChanged();
        }
        e->BuildDisplayCopy();
        e->View().Changed();
    }
    e->FPreviewBase = Bitmap32();
    {
        // Setting the slider may notify OptimizeClick, which would take the zero as a new request;
        // it returns at once while FBusy is set. The former value is put back because the flag may
        // already have been up.
        const bool busy = e->FBusy;
        e->FBusy = true;
        slider->SetValue(0);
        e->FBusy = busy;
    }
    last = 0;
    if (e->FToolLayer)
        e->FToolLayer->SetVisible(!e->FWorking.empty());
}

} // namespace

void TfrmImageEdit::ModalActionDespeckle(TfrmImageEdit* e, bool apply)
{
    const int width = e->FWorking.width();
    endFilterAction(
        e, apply, e->seditDespeckleSize,
        [width](Bitmap32& picture, double value) {
            // The preview applies the plain slider value to the smaller screen copy, so the full
            // size scales it by the width: 4 on a picture 2000 pixels wide gives 4 * 2000 / 400 =
            // 20, and at 400 pixels it stays 4.
            return Despeckle(picture, RoundInt(value * width / 400), -1, 256);
        },
        e->FLastDespeckle);
}

void TfrmImageEdit::ModalActionNoise(TfrmImageEdit* e, bool apply)
{
    endFilterAction(
        e, apply, e->seditNoiseSize,
        [](Bitmap32& picture, double value) {
            return ReduceNoise(picture, float(RoundInt(value)), 20);
        },
        e->FLastNoise);
}

void TfrmImageEdit::ModalActionRedEye(TfrmImageEdit* e, bool apply)
{
    if (apply) {
        if (auto* area = dynamic_cast<TRedEyeLayer*>(e->FToolLayer)) {
            WaitCursor wait;
            e->PushUndo();
            const FloatRect l = area->Location();
            const TRect oriented{
                RoundInt(l.Left), RoundInt(l.Top), RoundInt(l.Right), RoundInt(l.Bottom)};
            TFBImageProperties p = e->GetProperties();
            // The frame lies in oriented coordinates while the pixels of FWorking are unturned, so
            // the rectangle is mapped back before the filter gets it.
            RemoveRedEye(e->FWorking, OrientRect(p, oriented));
            e->FSettings.SourceChanged = true;
            e->FSourceChanged = true;
            e->BuildDisplayCopy();
            e->RenderPreview(0);
        }
    }
    e->sbtRedEye->setChecked(false);
    e->SetToolLayer(TToolKind::CropFrame);
}

void TfrmImageEdit::ModalActionRotate(TfrmImageEdit* e, bool apply)
{
    if (apply) {
        WaitCursor wait;
        e->PushUndo();
        Bitmap32 picture = e->FWorking;
        const float angle = float(e->seditFRotate->Value() + e->seditFRotateFine->Value());
        const RotateFit fit
            = e->chkbFFit->isChecked() ? RotateFit::FillFrame : RotateFit::ShowWhole;
        if (e->RunInWorker(e->Text(QStringLiteral("TxtApply")),
                e->Text(QStringLiteral("TxtFiltering")), false,
                [&](std::atomic<int>&, std::atomic<bool>&) {
                    RotateBitmap32(picture, fit, angle);
                    return true;
                })) {
            e->FWorking = std::move(picture);
            e->FSettings.SourceChanged = true;
            e->FSourceChanged = true;
            e->BuildDisplayCopy();
        }
    }
    // This is needed after a cancel as well, because RotationChange had rendered the preview with
    // 1 for the time of the action.
    e->RenderPreview(0);
    {
        // RotationChange does not look at FBusy. What keeps these resets from starting a second
        // rotation is FPending, which ActionClick leaves set until this callback has returned.
        const bool busy = e->FBusy;
        e->FBusy = true;
        e->seditFRotate->SetValue(0);
        e->seditFRotateFine->SetValue(0);
        e->chkbFFit->setChecked(true);
        e->FBusy = busy;
    }
    e->SetPaintStages(0);
    e->SetToolLayer(TToolKind::CropFrame);
}

} // namespace albumen
