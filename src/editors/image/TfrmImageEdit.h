#pragma once

#include "controls/QuietTeardown.h"
#include "editors/image/ImageEditLayers.h"
#include "editors/image/ImageEditRules.h"
#include "imaging/photo/ImageProperties.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/files/WriteFailure.h"
#include "platform/scan/SaneScanner.h"

#include <QDialog>
#include <QPointer>
#include <exception>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTextBrowser;
class QToolButton;
class QWidget;

namespace albumen {

class ImageView;
class ImageViewWidget;
class TClipboardMonitor;
class TFBImageObject;
class TImageList;
class TJvxSliderSpinEdit;
class TZTColorButton2;
class TZTComboBox;
class TZTSpinEdit;
class TZTToolBar;
class TfrmImageEdit;

// The end routine of a modal filter action: apply or cancel.
using TModalActionEnd = std::function<void(TfrmImageEdit* editor, bool apply)>;

// The modal window in which one photo of a page is edited: crop, turns, colours, filters,
// masks and frames, or a new picture from a file, the clipboard or a scanner. Nothing
// reaches the page before Apply. The six tabs' handlers live in TfrmImageEditTabs.cpp.
class TfrmImageEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImageEdit(QWidget* parent = nullptr);
    ~TfrmImageEdit() override;

    // ---- model ----
    TFBImageObject* FObject = nullptr;
    Bitmap32 FWorking;
    Bitmap32 FSourceCopy;
    Bitmap32 FDisplay;
    TFBImageProperties FSettings;
    Bitmap32 FUndoBitmap;
    TFBImageProperties FUndoSettings;
    int FUndoState = 0;
    bool FPending = false;
    int FPendingTag = 0;
    TModalActionEnd FActionCallback;
    bool FNewSource = false;
    QString FSourceFile;
    QString FSaveFolder;
    bool FBusy = false;
    bool FInitializing = false;
    Layer* FToolLayer = nullptr;
    TToolKind FToolKind = TToolKind::CropFrame;
    int FLastDespeckle = 0;
    int FLastNoise = 0;
    bool FLockAspect = true;
    bool FSourceChanged = false;
    double FPreviewScale = 1.0;
    int FPaintMode = 0;

    // ---- entry points ----
    void InitImage(TFBImageObject* object);
    bool InitImage(const QString& fileName);
    bool InitImageFromClipboard();
    // False when the size check refused (the window stays open).
    bool ApplyToObject();

    TFBImageProperties GetProperties() const;
    void SetControls(const TFBImageProperties& settings);
    void SetSettings(const TFBImageProperties& settings);
    QSize GetOrientedSize() const;

    void BuildDisplayCopy();
    // The toning buttons' pictures: the photo (or a sample without one) in each tone.
    void UpdateToningPreviews();
    void RenderPreview(std::uint8_t flags);
    void SetPaintStages(int mode);
    void ShowAssistantPage(const QString& page);
    QString AssistantHtml() const { return FAssistantHtml; }
    void UpdateCommands();
    void EnablePages();
    void UpdateStatus();
    QString StatusText(int panel) const { return FStatusTexts[panel]; }
    void SetToolLayer(TToolKind kind);
    // The rectangle in which the view shows the picture (view pixels).
    QRect PictureRect() const;
    ImageView& View() const;

    // ---- commands ----
    bool AskNewImage();
    void PushUndo();
    void UndoRedo();
    void Reset();
    void SelectAll();
    void SelectAR();
    void LockAspectRatio();
    void Open();
    void Paste();
    void Scan();
    void Save();
    // Save's work after the dialog: true when the file was written.
    bool SaveToFile(const QString& fileName, const QString& filterExtension = {});
    void CopyToClipboard();
    bool CheckImageSize();
    void DoScanOptimize();
    // The full-resolution result Save and Copy share: the crop of the working picture with
    // every setting at 300 pixels per inch, flattened on white. Runs in a worker.
    Bitmap32 RenderFullResolution() const;

    // ---- modal actions ----
    void StartModalAction(bool pending, int tag, TModalActionEnd end);
    void ActionClick(QObject* sender);
    bool AskApplyFilter();
    static void ModalActionDespeckle(TfrmImageEdit* editor, bool apply);
    static void ModalActionNoise(TfrmImageEdit* editor, bool apply);
    static void ModalActionRedEye(TfrmImageEdit* editor, bool apply);
    static void ModalActionRotate(TfrmImageEdit* editor, bool apply);
    // The picture shown before a preview began (restored by Cancel).
    Bitmap32 FPreviewBase;

    // Runs full-resolution work off the GUI thread while the progress window shows. The work
    // gets a position to report and a stop flag; false when it failed or was cancelled
    // (the message is the caller's).
    bool RunInWorker(const QString& caption, const QString& status, bool cancelButton,
        const std::function<bool(std::atomic<int>& position, std::atomic<bool>& stop)>& work);

    // ---- settings ----
    void LoadSettings();
    void SaveSettings();
    void ImageResize();

    // ---- seams: tests answer the dialogs here ----
    // (key, translated text, type, buttons, captions) -> modal result; unset: the dialog.
    std::function<int(const QString& key, const QString& text, int type, int buttons)> OnMessage;
    std::function<QString()> OnChooseOpenFile;
    std::function<QString()> OnChooseSaveFile;
    // The scanner's source dialog; unset: SaneScanner::SelectSource.
    std::function<bool(SaneScanner::Source& source)> OnSelectScanSource;

    // A failure given adds why and where a write failed to the text.
    int Message(const QString& key, int type, int buttons, const QStringList& args = {},
        const WriteFailure& failure = {});
    QString Text(const QString& key) const;

    // ---- components ----
    QMenuBar* MainMenu = nullptr;
    QMenu *mnuFile = nullptr, *mnuEdit = nullptr, *mnuWindow = nullptr, *mnuHelp = nullptr;
    QAction *mnuFileOpen = nullptr, *mnuFileScan = nullptr, *mnuFileClipboard = nullptr,
            *mnuFileSave = nullptr, *mnuFileApply = nullptr, *mnuFileCancel = nullptr;
    QAction *mnuEditUndo = nullptr, *mnuEditRedo = nullptr, *mnuEditReset = nullptr,
            *mnuEditSelectAll = nullptr, *mnuEditSelectAR = nullptr, *mnuEditLockAR = nullptr,
            *mnuEditClipboardCopy = nullptr;
    QAction *mnuWindowMagnifier = nullptr, *mnuWindowTools = nullptr, *mnuWindowTips = nullptr;
    QAction* mnuHelpIndex = nullptr;
    TZTToolBar* ToolBar = nullptr;
    QToolButton *tbOpen = nullptr, *tbScan = nullptr, *tbClipboard = nullptr, *tbSave = nullptr,
                *tbUndo = nullptr, *tbRedo = nullptr, *tbMagnifier = nullptr, *tbHelp = nullptr;
    QWidget* Align = nullptr;
    QPushButton *btApply = nullptr, *btCancel = nullptr;
    QSplitter* SplitterRight = nullptr;
    QSplitter* SplitterBottom = nullptr;
    ImageViewWidget* Image = nullptr;
    QWidget* panBrowser = nullptr;
    QTextBrowser* Viewer = nullptr;
    QWidget* panBottom = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget *tsSize = nullptr, *tsRotateMirror = nullptr, *tsColor = nullptr, *tsOptimize = nullptr,
            *tsEffects = nullptr, *tsMaskBorder = nullptr;
    QWidget* panAction = nullptr;
    QPushButton *btActionApply = nullptr, *btActionCancel = nullptr, *btActionUndo = nullptr,
                *btActionRedo = nullptr, *btActionReset = nullptr;
    QStatusBar* StatusBar = nullptr;
    QWidget* StatusPanels[4] = {};
    QMenu* pmnuTools = nullptr;
    QAction *pmnuToolsSelectAll = nullptr, *pmnuToolsSelectAR = nullptr, *pmnuToolsLockAR = nullptr,
            *pmnuToolsReset = nullptr, *pmnuToolsClipboard = nullptr, *pmnuToolsApply = nullptr,
            *pmnuToolsCancel = nullptr;

    // tsSize
    TZTSpinEdit *seditCropLeft = nullptr, *seditCropTop = nullptr, *seditCropWidth = nullptr,
                *seditCropHeight = nullptr;
    QToolButton* sbtCropApply = nullptr;
    TZTComboBox* cbResample = nullptr;
    TZTSpinEdit *seditResampleWidth = nullptr, *seditResampleHeight = nullptr;
    QToolButton* sbtResampleApply = nullptr;
    // tsRotateMirror
    QToolButton *sbtRotateLeft = nullptr, *sbtRotate180 = nullptr, *sbtRotateRight = nullptr,
                *sbtMirrorHorz = nullptr, *sbtMirrorVert = nullptr;
    TJvxSliderSpinEdit *seditFRotate = nullptr, *seditFRotateFine = nullptr;
    QCheckBox* chkbFFit = nullptr;
    // tsColor
    TJvxSliderSpinEdit *seditBrightness = nullptr, *seditContrast = nullptr, *seditGamma = nullptr,
                       *seditR = nullptr, *seditG = nullptr, *seditB = nullptr, *seditH = nullptr,
                       *seditS = nullptr, *seditL = nullptr;
    TZTComboBox* cbColorAutoCorrect = nullptr;
    // tsOptimize
    TJvxSliderSpinEdit *seditSharpness = nullptr, *seditDespeckleSize = nullptr,
                       *seditNoiseSize = nullptr;
    QToolButton* sbtRedEye = nullptr;
    // tsEffects
    QToolButton *sbtToningGray = nullptr, *sbtToningSepia = nullptr, *sbtToningBrown = nullptr,
                *sbtToningCold = nullptr;
    // tsMaskBorder
    QWidget* MaskTemplates = nullptr; // the template box of the effects
    TZTComboBox* cbMaskFrameStyle = nullptr;
    QWidget* panFrame = nullptr;
    TZTSpinEdit* seditFrameWidth = nullptr;
    TZTColorButton2* sbtFrameColor = nullptr;

    // The mask combo's entry, separators not counted.
    int MaskEntry() const;

    // ---- the tabs (TfrmImageEditTabs.cpp) ----
    void ConnectTabHandlers();
    void FillResampleList();
    // The resample size the selected entry proposes (covering it in the picture's aspect).
    QSize ResampleProposal() const;
    void SizeClick(QObject* sender);
    void RotateClick(QObject* sender);
    void RotationChange(QObject* sender);
    void ColorChange(QObject* sender);
    void ColorClick(QObject* sender);
    void OptimizeClick(QObject* sender);
    void EffectClick(QObject* sender);
    void MaskClick(QObject* sender);
    // Takes a record as the editor's, keeping the preview's mask rectangle and pixel flag.
    void StoreProperties(const TFBImageProperties& properties);
    bool FLoading = true;
    // Counters the tests read: preview renders and despeckle/noise preview runs.
    int FRenderCount = 0;
    int FPreviewFilterRuns = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void createComponents();
    void createTabs();
    void fillMaskCombo();
    void mnuWindowClick(QAction* item);
    void toggleMagnifier(bool on);
    void paintStage(Bitmap32& buffer, int stageIndex);
    void pageChanging(int index);
    void viewerLink(const QUrl& link);
    QList<QWidget*> tabControls(QWidget* sheet) const;
    void loadObjectPicture();
    // Tells the person that a picture cannot be opened and why (a refused or damaged file,
    // too little memory); nothing for no failure.
    void ShowRefusal(const QString& fileName, const std::exception_ptr& failure);
    // Why a picture could not be opened, in the interface language.
    QString RefusalReason(const std::exception_ptr& failure) const;
    void setNewWorkingSize();

    TClipboardMonitor* FClipMon = nullptr;
    std::unique_ptr<TImageList> FImages;
    std::unique_ptr<TImageList> FDisabledImages;
    QString FAssistantHtml;
    // What the assistant says in place of "no photo yet" when the frame's photo is in the book
    // but cannot be shown; empty otherwise.
    QString FRefusal;
    QString FStatusTexts[4];
    int FCurrentTab = 0;
    bool FWindowClickBusy = false;
    bool FRendering = false;
    QSize FDisplayClient;
    bool FScannerAvailable = false;
    QuietTeardown m_quietTeardown{this}; // the last member: see its header
};

// The image editor on one photo of a page: true when the user applied (the window closed
// with OK). `tab` >= 0 opens that tab, -1 the one last used.
bool ExecuteImageEdit(TFBImageObject* object, int tab);

// Window > Magnifier of the main window: shows or frees the magnifier; `onHide` hears
// when it goes away. False where the screen cannot be grabbed (the entry hides).
bool ToggleMagnifier(bool on, std::function<void()> onHide);
bool MagnifierVisible();

} // namespace albumen
