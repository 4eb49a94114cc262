#pragma once

// The program's main window: it owns the one document, hosts the panels, the info-bar
// stack, the menus, the tool bar and the status bar, and runs the project commands (new,
// open, save, save as, backup, restore). Book logic stays in the document.

#include "document/workspace/FBEdit.h"
#include "document/workspace/FBPaintStages.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace albumen {

class ImageViewWidget;
class TLanguageSource;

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

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    TFBEdit* Document() const { return document_.get(); }
    TLanguageSource* LNGSource = nullptr;

    // -- project commands ------------------------------------------------------------------
    void FirstIdle();
    void StartProject(bool fromMenu);
    bool NewProject(const TZTNewData& request);
    bool OpenProject(const QString& fileName, bool askToSave);
    int SaveProject(int kind);
    void BackupProject();
    void RestoreProject();
    void ProjectLoaded();
    void UpdateCommandStates(int mask);
    void UpdateStatus(int mask);
    void SaveWindowLayout();
    void ImageResize();

    // The request File > New makes until the new-project assistant exists: the sample
    // edition's first product, format and style.
    static TZTNewData DefaultNewRequest();
    // "TxtBackup-<name> (yyyy-mm-dd hh.nn).bri".
    static QString BackupFileName(
        const QString& backupWord, const QString& projectName, const QDateTime& when);
    // The extension ".bri" in place of any other.
    static QString WithProjectExtension(const QString& fileName);

    // Seams: the message boxes, the file dialogs and the clock.
    std::function<int(const QString& text, int type, int buttons)> AskUser;
    std::function<TProjectFileChoice(
        const QString& folder, const QString& proposed, bool archiveOption, const QString& comment)>
        ChooseSaveFile;
    std::function<QString(const QString& folder)> ChooseOpenFile;
    std::function<QDateTime()> Now;

    // Controls by their component names (menus and buttons).
    QAction* mnuFileNew = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFileBackup = nullptr;
    QAction* mnuFileRestore = nullptr;
    QAction* mnuFileSettings = nullptr;
    QAction* mnuFileExit = nullptr;
    QToolButton* tbSave = nullptr;
    ImageViewWidget* Image = nullptr;
    QLabel* Status = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void CreateWorkspace();
    QWidget* CreatePanel(const QString& name, const QStringList& headers, int width);
    void BuildMenus();
    void BuildToolBar();
    QString Text(const QString& key) const;
    bool RunDocumentTask(const QString& captionKey, const std::function<bool()>& step);
    bool SaveTo(const TSaveData& data);
    QString DocumentError(const QString& fallbackKey) const;
    bool OpenAccepted(const QString& fileName);
    void FormDestroy();

    std::unique_ptr<TFBEdit> document_;
    QToolBar* ToolBar = nullptr;
    bool firstIdleDone_ = false;
    bool destroyed_ = false;
};

} // namespace albumen
