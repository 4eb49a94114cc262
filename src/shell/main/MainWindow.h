#pragma once

// The program's main window: it owns the one document, hosts the docked panels, the
// info-bar stack, the menus, the tool bar and the status bar, and runs the project
// commands (new, open, save, save as, backup, restore, order, auto-fill). Book logic stays
// in the document; the panels are frames of their own (src/shell/panels) that the window
// drives through their Initialize, ProjectLoaded, LanguageChanged and SaveSettings calls.

#include "controls/QuietTeardown.h"
#include "document/workspace/FBEdit.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;
class QWidget;

namespace albumen {

class ImageViewWidget;
class TImageList;
class TLanguageSource;
class TSplitterEx;
class TStatusPanel;
class TZTMessageBar;
class TZTMessageBarContainer;
class TZTOpenDialog;
class TZTMenu;
class TZTPaintPanel;
class TZTToolBar;
class TZTSaveDialog;
class TfmExplorer;
class TfmImageView;
class TfmLibrary;
class TfmNavigation;
class TfmTools;
class TfmWorkspaceTools;

// A save request handed to the document's save step.
struct TSaveData {
    QString FileName; // always ".bri"
    QString VersionTag; // "ver2a" archive form, "ver2a;export" backup copy, empty folder form
    QString Comment;
};

// What SaveProject answers.
enum TSaveResult : int {
    srDone = 1, // saved, or nothing to do
    srCancelled = 2,
    srFailed = 3,
    srDeclined = 7, // the user chose not to save
};

// What SaveProject is asked to do.
enum TSaveKind : int {
    skBeforeOtherAction = 0, // save a modified book before new, open, restore or close
    skSaveAs = 1,
    skSave = 2,
};

// The answers of the save and open dialogs (tests replace the dialogs through this).
struct TProjectFileChoice {
    bool Accepted = false;
    QString FileName;
    bool Archive = false;
    QString Comment;
};

// The items of Edit > Pages before the page counts, and the page counts' tag.
constexpr int kPageCountItemsOffset = 3;
constexpr int kPageCountTag = 256;

// The column breaks of the page-count items of Edit > Pages: for each item (in order,
// counted after the three fixed items) whether it starts a new column.
std::vector<bool> PageCountColumnBreaks(int count);

// The left panel's drag limits (device-independent pixels).
constexpr int kLeftPanelMinWidth = 185;
constexpr int kLeftPanelMaxWidth = 400;
// A stored left width clamped to the drag limits; `fallback` for text that is no number.
int ClampLeftPanelWidth(const QString& stored, int fallback);

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    TFBEdit* Document() const { return document_.get(); }
    TLanguageSource* LNGSource = nullptr;

    // -- life cycle (MainWindow.cpp) -------------------------------------------------------
    void ApplySettings(bool first);
    void LoadGuiOptions();
    void ProjectLoaded();
    void SaveWindowLayout();
    void ImageResize();
    // The layout guard: above 0 while options are applied.
    int LayoutGuard() const { return layoutGuard_; }
    // Runs the action with the layout guard raised and the window's layout suspended, so a
    // window it opens or closes moves no panel; false (nothing run) while the guard is up.
    bool RunUnderLayoutGuard(const std::function<void()>& action);
    bool FirstIdleDone() const { return firstIdleDone_; }

    // -- project commands (ProjectCommands.cpp) --------------------------------------------
    void FirstIdle();
    void OfferCreativeMode();
    void StartProject(bool fromMenu);
    bool NewProject(const TZTNewData& request);
    bool OpenProject(const QString& fileName, bool askToSave);
    int SaveProject(int kind);
    void BackupProject();
    void RestoreProject();
    void OrderProject();
    bool AutoFillProject();
    // The auto-fill wizard, then the fill under the progress window (RunAutoFill's default).
    bool AutoFillWithWizard();

    // -- command states and menus (MainMenus.cpp) ------------------------------------------
    void UpdateCommandStates(int mask);
    void SetCreativeModeUI(bool on, bool hideMenuItem);
    bool CreativeMode() const { return creativeMode_; }
    void BuildWorkspacePopup();
    void BuildObjectMenus();
    void ApplyViewExtras(bool force);

    // -- command dispatch (shell/commands/CommandDispatch.cpp) ----------------------------
    void InstallCommandDispatch();
    void mnuEditClick(QObject* sender);
    void mnuObjectClick(QObject* sender);
    void mnuOrderClick(QObject* sender);
    void mnuViewClick(QObject* sender);
    void mnuHelpClick(QObject* sender);
    void WorkspacePopupClick(QObject* sender);
    // The context menu's OnPopup: which items the selected object offers.
    void WorkspacePopupShow();
    void ShowSettings();
    // The window's preview of a key press; true when the key was taken.
    bool FormKeyDown(int key, QWidget* focus);
    // Opens a web link (the browser by default; tests record it).
    std::function<bool(const QString& address)> OpenLink;

    // -- editor events, status bar and tip bars (EditorEvents.cpp) -------------------------
    void EditorChange(std::uint8_t what, int mask);
    void EditorObjectDblClick(TFBLayoutObject* object, int mode);
    void ObjectDblClick(TFBLayoutObject* object, int mode);
    void EditorReset();
    void MagnifierClose();
    void EditorProgress(int position);
    void SelectionChanged();
    void UpdateStatus(int mask);
    void ClearStatusPanels(int extra);
    void ShowTipBar(const QString& name, int imageIndex);
    // The tip bar's words ("bleed", "warnings", "spine") for the open product, and the tip
    // (a file of the language folder) a bar of `id` opens for it.
    QString TipBarText(const QString& name) const;
    QString TipName(const QString& id) const;
    int OwnWordsProduct() const;
    void MessageBarClick(TZTMessageBar* bar);
    void UpdateTipBarTexts();
    // The document's double-click event and the tip-bar service of the foundation go to
    // this window while it has its document; removed again before the document goes.
    void InstallDocumentEvents();
    void RemoveDocumentEvents();

    // The request a new book is made of when the assistant is bypassed (tests).
    static TZTNewData DefaultNewRequest();
    // "TxtBackup-<name> (yyyy-mm-dd hh.nn).bri".
    static QString BackupFileName(
        const QString& backupWord, const QString& projectName, const QDateTime& when);
    // The extension ".bri" in place of any other.
    static QString WithProjectExtension(const QString& fileName);

    // Seams: the message boxes, the file dialogs, the tips, the assistant and the clock.
    // AskUser's check box is the do-not-show-again box of (section, key) when given.
    std::function<int(const QString& text, int type, int buttons)> AskUser;
    // AskUser with the buttons' own captions (";" between them, in the buttons' order) and
    // the button Enter presses (one of the buttons' bits).
    std::function<int(
        const QString& text, int type, int buttons, const QString& captions, int defaultButton)>
        AskUserButtons;
    std::function<TProjectFileChoice(
        const QString& folder, const QString& proposed, bool archiveOption, const QString& comment)>
        ChooseSaveFile;
    std::function<QString(const QString& folder)> ChooseOpenFile;
    std::function<QDateTime()> Now;
    // The command line after the program's name.
    std::function<QStringList()> CommandLine;
    // (header number, tip name, box in/out) -> OK; the tip window by default.
    std::function<bool(int header, const QString& tip, bool& box)> ShowTips;
    // (request out, from menu) -> choice code; the assistant by default.
    std::function<int(TZTNewData& request, bool fromMenu)> RunAssistant;
    // "MsgAutoFill" and "MsgOrderError" with their do-not-show-again boxes, the pre-order
    // check and "MsgOrderError2" with its confirmation box.
    std::function<int(
        const QString& text, int type, int buttons, const QString& section, const QString& key)>
        AskUserDontShowAgain;
    std::function<bool(int mode)> RunCheck;
    std::function<bool(const QString& text)> ConfirmCheck;
    std::function<bool()> RunOrder;
    // (header, tip, section, flags, key) -> OK; ShowTipOnce by default.
    std::function<bool(
        int header, const QString& tip, const QString& section, int flags, const QString& key)>
        TipOnce;
    // The auto-fill wizard and step; true when the book was filled.
    std::function<bool()> RunAutoFill;

    // The steps of the progress window: 0 call the next step, 1 failed, 2 done.
    int NewProjectTask(int step, const TZTNewData& request, int& position);
    int OpenProjectTask(int step, const QString& fileName, int& position);
    int SaveProjectTask(int step, const TSaveData& data, int& position);
    int AutoFillTask(int step, int& position);

    // -- components by their names ---------------------------------------------------------
    TZTToolBar* ToolBar = nullptr;
    TZTMenu* XPMenu = nullptr; // the menus' flat look, switched on at start
    QWidget* panMain = nullptr; // the row of panels under the tool bar
    TSplitterEx* SplitterLeft = nullptr;
    QWidget* panLeft = nullptr;
    TSplitterEx* SplitterExLeft = nullptr;
    TSplitterEx* SplitterRight = nullptr;
    QWidget* panRight = nullptr;
    TSplitterEx* SplitterExRight = nullptr;
    TZTPaintPanel* ppanBrowser = nullptr;
    TZTPaintPanel* ppanImages = nullptr;
    TZTPaintPanel* ppanToolbox = nullptr;
    TZTPaintPanel* ppanLayouts = nullptr;
    QWidget* panClient = nullptr;
    ImageViewWidget* Image = nullptr;
    TZTMessageBarContainer* MessageBar = nullptr;
    QStatusBar* Status = nullptr;
    std::array<TStatusPanel*, 5> StatusPanels{};
    QMenu* pmnuObjectImage = nullptr;
    QMenu* pmnuObjectText = nullptr;
    QMenu* WorkspacePopup = nullptr;
    TZTOpenDialog* OpenDialog = nullptr;
    TZTSaveDialog* SaveDialog = nullptr;

    // The docked frames.
    TfmExplorer* Explorer = nullptr;
    TfmImageView* Images = nullptr;
    TfmTools* Tools = nullptr;
    TfmLibrary* Lib = nullptr;
    TfmNavigation* Navigation = nullptr;
    TfmWorkspaceTools* WorkspaceTools = nullptr;

    // The image lists: menus, info bars and status bar (16), tool bar (24).
    std::unique_ptr<TImageList> MenuImages;
    std::unique_ptr<TImageList> MenuImagesDisabled;
    // The status bar's and the tip bars' own pictures ("ZT_IL_STATUS"): 0 position, 1 size,
    // 2 rotation, 3 warning; the tip bars' icons 19 to 21 are its cells 4 to 6.
    std::unique_ptr<TImageList> StatusImages;
    std::unique_ptr<TImageList> ToolBarImages;
    std::unique_ptr<TImageList> ToolBarImagesDisabled;
    QStringList StandardObjects;
    QString PanelCaptions;
    QStringList UndoNames;

    // -- menus and tool buttons (MainMenus.cpp) --------------------------------------------
    QMenu* mnuFile = nullptr;
    QAction* mnuFileNew = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFileBackup = nullptr;
    QAction* mnuFileRestore = nullptr;
    QAction* mnuFileSettings = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuEditUndo = nullptr;
    QAction* mnuEditRedo = nullptr;
    QMenu* mnuEditNavigate = nullptr;
    QAction* mnuEditNavigateFirst = nullptr;
    QAction* mnuEditNavigatePrev = nullptr;
    QAction* mnuEditNavigateNext = nullptr;
    QAction* mnuEditNavigateLast = nullptr;
    QMenu* mnuEditMove = nullptr;
    QAction* mnuEditMoveLeft = nullptr;
    QAction* mnuEditMoveRight = nullptr;
    QMenu* mnuEditPages = nullptr;
    QAction* mnuEditPagesInsert = nullptr;
    QAction* mnuEditPagesDelete = nullptr;
    QAction* mnuEditPagesSep = nullptr;
    QAction* mnuEditAutoFill = nullptr;
    QMenu* mnuObject = nullptr;
    QMenu* mnuObjectImage = nullptr;
    QMenu* mnuObjectText = nullptr;
    QAction* mnuObjectEdit = nullptr;
    QAction* mnuObjectCut = nullptr;
    QAction* mnuObjectCopy = nullptr;
    QAction* mnuObjectPaste = nullptr;
    QAction* mnuObjectDelete = nullptr;
    QAction* mnuObjectContentCopy = nullptr;
    QAction* mnuObjectContentPaste = nullptr;
    QAction* mnuObjectLock = nullptr;
    QAction* mnuObjectAspectRatio = nullptr;
    QMenu* mnuObjectArrange = nullptr;
    QAction* mnuObjectArrangeToFront = nullptr;
    QAction* mnuObjectArrangeToBack = nullptr;
    QAction* mnuObjectArrangeUp = nullptr;
    QAction* mnuObjectArrangeDown = nullptr;
    QMenu* mnuOrder = nullptr;
    QAction* mnuOrderOrder = nullptr;
    QAction* mnuOrderCheck = nullptr;
    QAction* mnuOrderPriceSep = nullptr;
    QAction* mnuOrderPrice = nullptr;
    QAction* mnuOrderCDBurn = nullptr;
    QAction* mnuOrderUpload = nullptr;
    QMenu* mnuView = nullptr;
    QAction* mnuViewPreview = nullptr;
    QMenu* mnuViewExtras = nullptr;
    QAction* mnuViewExtrasShowHide = nullptr;
    std::array<QAction*, 5> mnuViewExtrasItems{}; // Grid, Selection, Objects, Bleed, Warnings
    QAction* mnuViewExtrasAll = nullptr;
    QAction* mnuViewExtrasNone = nullptr;
    QAction* mnuViewGridAlign = nullptr;
    QAction* mnuViewCreativeMode = nullptr;
    QMenu* mnuWindow = nullptr;
    QAction* mnuWindowMagnifier = nullptr;
    QAction* mnuWindowExplorer = nullptr;
    QAction* mnuWindowToolsLib = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpHelp = nullptr;
    QAction* mnuHelpTutorial = nullptr;
    QAction* mnuHelpEmergency = nullptr;
    QAction* mnuHelpUpdate = nullptr;
    QAction* mnuHelpWebsite = nullptr;
    QAction* mnuHelpInfo = nullptr;
    QToolButton* tbNew = nullptr;
    QToolButton* tbOpen = nullptr;
    QToolButton* tbSave = nullptr;
    QToolButton* tbUndo = nullptr;
    QToolButton* tbRedo = nullptr;
    QToolButton* tbAutoFill = nullptr;
    QToolButton* tbImage = nullptr;
    QToolButton* tbText = nullptr;
    QWidget* tbSep3 = nullptr;
    QToolButton* tbObjectCut = nullptr;
    QToolButton* tbObjectCopy = nullptr;
    QToolButton* tbObjectPaste = nullptr;
    QToolButton* tbObjectDelete = nullptr;
    QToolButton* tbPreview = nullptr;
    QToolButton* tbOrder = nullptr;
    QToolButton* tbHelp = nullptr;

    // The text of a key of the window's language section.
    QString Text(const QString& key) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void InstallDefaultSeams();
    void CreateWorkspace();
    void CreatePanels();
    void BuildMenus();
    void BuildToolBar();
    void PanelHeaderDraw(TZTPaintPanel* sender, QPainter& painter);
    void ToolBarCustomDraw(QPainter& painter);
    void UpdatePageCountItems();
    void TranslatePageCountItems();
    void SetPanelVisible(TSplitterEx* splitter, bool visible);
    // Runs the steps under the progress window with the document's progress callback
    // installed; the callback and the cursor are restored on every way out.
    bool RunDocumentSteps(
        const QString& captionKey, const std::function<int(int step, int& position)>& step);
    bool SaveTo(const TSaveData& data);
    QString DocumentError(const QString& fallbackKey) const;
    bool OpenAccepted(const QString& fileName);
    void FormDestroy();

    std::unique_ptr<TFBEdit> document_;
    // The progress windows that hold the hourglass (one override cursor each).
    QList<QObject*> waitCursorWindows_;
    int layoutGuard_ = 0;
    int rememberedLeftWidth_ = kLeftPanelMinWidth;
    bool creativeMode_ = false;
    bool firstIdleDone_ = false;
    bool destroyed_ = false;
    bool servicesInstalled_ = false;
    QuietTeardown quietTeardown_{this}; // the last member: see its header
};

// The main window while it exists (the panels reach the document through it).
TfrmMain* MainForm();

} // namespace albumen
