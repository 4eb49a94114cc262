#include "shell/main/MainWindow.h"
#include "shell/editing/ImageEditCommands.h"
#include "shell/ordering/OrderCommands.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/NotAvailableYet.h"
#include "foundation/ui/Progress.h"
#include "platform/imageview/ImageViewWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace albumen {

namespace {

constexpr int kLeftWidth = 185;
constexpr int kRightWidth = 190;

QAction* addMenuItem(
    QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
}

QString TfrmMain::Text(const QString& key) const
{
    return LNGSource ? LNGSource->GetText(key) : QString();
}

void TfrmMain::FormCreate()
{
    setWindowTitle(FormatTitle(QStringLiteral("%s")));
    setMinimumSize(800, 400);
    AskUser = [](const QString& text, int type, int buttons) {
        return MessageDlgW(text, type, buttons);
    };
    ChooseSaveFile = [this](const QString& folder, const QString& proposed, bool archiveOption,
                         const QString& comment) {
        TProjectFileChoice choice;
        choice.FileName
            = QFileDialog::getSaveFileName(this, QString(), QDir(folder).filePath(proposed),
                QStringLiteral("*.bri"), nullptr, QFileDialog::DontConfirmOverwrite);
        choice.Accepted = !choice.FileName.isEmpty();
        choice.Archive = false;
        choice.Comment = comment;
        return choice;
    };
    ChooseOpenFile = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("*.bri"));
    };
    Now = [] { return QDateTime::currentDateTime(); };

    BuildMenus();
    BuildToolBar();
    InstallOrderCommands(*this); // the Order menu, the order tool button, the orderable book
    InstallImageEditCommands(*this); // Object > Edit on a photo, Window > Magnifier
    CreateWorkspace();
    LNGSource = TLanguageSource::Attach(this);
    // "TxtPanelCaptions": the four header captions in the order of their panels.
    const QStringList captions = Text(QStringLiteral("TxtPanelCaptions")).split(u';');
    int index = 0;
    for (const char* header : {"ppanBrowser", "ppanImages", "ppanToolbox", "ppanLayouts"})
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(header)))
            label->setText(captions.value(index++));
    UpdateCommandStates(63);
    UpdateStatus(25);
    QTimer::singleShot(0, this, [this] { FirstIdle(); });
}

void TfrmMain::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    mnuFileNew = addMenuItem(
        file, "mnuFileNew", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFileOpen = addMenuItem(
        file, "mnuFileOpen", QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFileSave = addMenuItem(
        file, "mnuFileSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSaveAs = addMenuItem(file, "mnuFileSaveAs", QStringLiteral("Save &as..."));
    file->addSeparator();
    mnuFileBackup = addMenuItem(file, "mnuFileBackup", QStringLiteral("&Backup..."));
    mnuFileRestore = addMenuItem(file, "mnuFileRestore", QStringLiteral("&Restore..."));
    file->addSeparator();
    mnuFileSettings = addMenuItem(file, "mnuFileSettings", QStringLiteral("Se&ttings..."));
    file->addSeparator();
    mnuFileExit = addMenuItem(file, "mnuFileExit", QStringLiteral("E&xit"));

    connect(mnuFileNew, &QAction::triggered, this, [this] { StartProject(true); });
    connect(mnuFileOpen, &QAction::triggered, this, [this] { OpenProject(QString(), true); });
    connect(mnuFileSave, &QAction::triggered, this, [this] { SaveProject(skSave); });
    connect(mnuFileSaveAs, &QAction::triggered, this, [this] { SaveProject(skSaveAs); });
    connect(mnuFileBackup, &QAction::triggered, this, [this] { BackupProject(); });
    connect(mnuFileRestore, &QAction::triggered, this, [this] { RestoreProject(); });
    connect(mnuFileSettings, &QAction::triggered, this, [this] {
        ShowNotAvailableYet(mnuFileSettings->text().remove(u'&').remove(QStringLiteral("...")));
    });
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);

    // The other menus come with their commands; their titles are here already.
    for (const char* name :
        {"mnuEdit", "mnuObject", "mnuOrder", "mnuView", "mnuWindow", "mnuHelp"}) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(name + 3));
        menu->setObjectName(QString::fromLatin1(name));
    }
}

void TfrmMain::BuildToolBar()
{
    ToolBar = addToolBar(QStringLiteral("ToolBar"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    auto button = [this](const char* name, QAction* action) {
        auto* b = new QToolButton(ToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(33, 32);
        if (action)
            b->setDefaultAction(action);
        else
            b->setEnabled(false);
        ToolBar->addWidget(b);
        return b;
    };
    auto separator = [this](const char* name) {
        ToolBar->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    button("tbNew", mnuFileNew);
    button("tbOpen", mnuFileOpen);
    tbSave = button("tbSave", mnuFileSave);
    separator("tbSep1");
    button("tbUndo", nullptr);
    button("tbRedo", nullptr);
    separator("tbSep2");
    button("tbAutoFill", nullptr);
    button("tbImage", nullptr);
    button("tbText", nullptr);
    separator("tbSep3");
    button("tbObjectCut", nullptr);
    button("tbObjectCopy", nullptr);
    button("tbObjectPaste", nullptr);
    button("tbObjectDelete", nullptr);
    separator("tbSep4");
    button("tbPreview", nullptr);
    separator("tbSep5");
    button("tbOrder", nullptr);
    separator("tbSep6");
    button("tbHelp", nullptr);
}

QWidget* TfrmMain::CreatePanel(const QString& name, const QStringList& headers, int width)
{
    auto* panel = new QWidget;
    panel->setObjectName(name);
    panel->setFixedWidth(width);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const QString& header : headers) {
        auto* label = new QLabel(panel);
        label->setObjectName(header);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        label->setStyleSheet(QStringLiteral("background: palette(highlight); color: white;"));
        label->setFixedHeight(20);
        layout->addWidget(label);
        auto* body = new QWidget(panel);
        body->setObjectName(header.mid(4) + QStringLiteral("Frame"));
        layout->addWidget(body, 1);
    }
    return panel;
}

void TfrmMain::CreateWorkspace()
{
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget* left = CreatePanel(QStringLiteral("panLeft"),
        {QStringLiteral("ppanBrowser"), QStringLiteral("ppanImages")}, kLeftWidth);
    QWidget* right = CreatePanel(QStringLiteral("panRight"),
        {QStringLiteral("ppanToolbox"), QStringLiteral("ppanLayouts")}, kRightWidth);
    auto* client = new QWidget(central);
    client->setObjectName(QStringLiteral("panClient"));
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* messageBar = new QWidget(client);
    messageBar->setObjectName(QStringLiteral("MessageBar"));
    auto* workspaceTools = new QWidget(client);
    workspaceTools->setObjectName(QStringLiteral("WorkspaceTools"));
    Image = new ImageViewWidget(client);
    Image->setObjectName(QStringLiteral("Image"));
    auto* navigation = new QWidget(client);
    navigation->setObjectName(QStringLiteral("Navigation"));
    column->addWidget(workspaceTools);
    column->addWidget(messageBar);
    column->addWidget(Image, 1);
    column->addWidget(navigation);
    row->addWidget(left);
    row->addWidget(client, 1);
    row->addWidget(right);
    setCentralWidget(central);

    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("StatusText"));
    statusBar()->setObjectName(QStringLiteral("Status"));
    statusBar()->addWidget(Status, 1);

    document_ = std::make_unique<TFBEdit>(&Image->View());
    document_->OnChange = [this](TZTProject*, std::uint8_t what, int) {
        if (what & ChangeFlag::Commands)
            UpdateCommandStates(63);
        if (what & ChangeFlag::Status)
            UpdateStatus(25);
    };
    // mouse, keys and drags on the workspace, the band of the creative mode
    document_->InstallWorkspaceInput();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    ImageResize();
}

void TfrmMain::ImageResize()
{
    if (!document_ || document_->NoBook)
        return;
    Image->View().FitToView(50, 60);
    Image->viewport()->update();
}

void TfrmMain::UpdateCommandStates(int mask)
{
    if (!(mask & 1) || !document_)
        return;
    const bool open = !document_->NoBook;
    mnuFileSave->setEnabled(open && document_->Modified);
    mnuFileSaveAs->setEnabled(open);
    mnuFileBackup->setEnabled(open);
}

void TfrmMain::UpdateStatus(int mask)
{
    QString title = FormatTitle(QStringLiteral("%s"));
    if (document_ && !document_->NoBook) {
        const QString name = document_->FileName.isEmpty()
            ? Text(QStringLiteral("TxtUnknown"))
            : QFileInfo(document_->FileName).completeBaseName();
        title
            = name + (document_->Modified ? QStringLiteral("* - ") : QStringLiteral(" - ")) + title;
        Status->setText(document_->ProductName);
    } else {
        Status->clear();
    }
    setWindowTitle(title);
}

// -- project commands -------------------------------------------------------------------------

void TfrmMain::FirstIdle()
{
    if (firstIdleDone_)
        return;
    firstIdleDone_ = true;
    const QStringList arguments = QApplication::arguments().mid(1);
    const QString first = arguments.value(0);
    if (!first.isEmpty() && QFileInfo(first).isFile()
        && QFileInfo(first).suffix().compare(QStringLiteral("bri"), Qt::CaseInsensitive) == 0) {
        OpenProject(QFileInfo(first).absoluteFilePath(), false);
        return;
    }
    StartProject(false);
}

TZTNewData TfrmMain::DefaultNewRequest()
{
    TZTNewData data;
    data.Product = QStringLiteral("00");
    data.Format = 1;
    data.Style = QStringLiteral("classic");
    data.PageCount = 0;
    return data;
}

void TfrmMain::StartProject(bool fromMenu)
{
    if (!fromMenu
        && ReadUserIniString(QStringLiteral("settings"), QStringLiteral("startassistant"))
            != QStringLiteral("1"))
        return;
    // The new-project assistant comes later; until then a new book is the sample edition's.
    NewProject(DefaultNewRequest());
}

// The document's error names a message key or is a text of its own.
QString TfrmMain::DocumentError(const QString& fallbackKey) const
{
    const QString error = document_->ErrorText;
    if (error.isEmpty())
        return Text(fallbackKey);
    const QString translated = Text(error);
    return translated.isEmpty() ? error : translated;
}

bool TfrmMain::RunDocumentTask(const QString& captionKey, const std::function<bool()>& step)
{
    document_->OnProgress = [](TZTProject*, int) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    bool ok = false;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ok = RunTaskWithProgress(
            Text(captionKey), Text(captionKey + QStringLiteral("2")), QImage(),
            [&](TProgressWindow*, bool& failed) {
                try {
                    failed = !step();
                } catch (...) {
                    failed = true;
                }
            },
            TCancelButton::Hidden);
    } catch (...) {
        ok = false;
    }
    QApplication::restoreOverrideCursor();
    document_->OnProgress = nullptr;
    return ok;
}

bool TfrmMain::NewProject(const TZTNewData& request)
{
    const int saved = SaveProject(skBeforeOtherAction);
    if (saved == srCancelled || saved == srFailed)
        return false;
    document_->SetViewMode(5);
    const bool ok = RunDocumentTask(QStringLiteral("TxtNewPhotobook"), [&] {
        document_->PreviewKind = 5;
        return document_->New(request);
    });
    if (!ok) {
        AskUser(DocumentError(QStringLiteral("MsgNewError")), mtError, mbOK);
        UpdateCommandStates(63);
        UpdateStatus(25);
        return false;
    }
    ProjectLoaded();
    return true;
}

bool TfrmMain::OpenAccepted(const QString& fileName)
{
    if (!IsProjectFileAccepted(fileName, true)) {
        AskUser(Text(QStringLiteral("MsgOpenError2")), mtError, mbOK);
        return false;
    }
    document_->SetViewMode(5);
    const bool ok = RunDocumentTask(QStringLiteral("TxtOpenPhotobook"), [&] {
        document_->PreviewKind = 5;
        return document_->Load(fileName);
    });
    if (!ok) {
        AskUser(DocumentError(QStringLiteral("MsgOpenError")), mtError, mbOK);
        UpdateCommandStates(63);
        UpdateStatus(25);
        return false;
    }
    ProjectLoaded();
    WriteUserIniValue(QStringLiteral("common"), QStringLiteral("lastproject"), fileName);
    return true;
}

bool TfrmMain::OpenProject(const QString& fileName, bool askToSave)
{
    if (askToSave) {
        const int saved = SaveProject(skBeforeOtherAction);
        if (saved == srCancelled || saved == srFailed)
            return false;
    }
    QString file = fileName;
    if (file.isEmpty()) {
        EnsureProjectsFolder();
        file = ChooseOpenFile(ExpandToNativePath(QStringLiteral("{_projects}")));
        if (file.isEmpty())
            return false;
    }
    return OpenAccepted(file);
}

void TfrmMain::RestoreProject()
{
    const int saved = SaveProject(skBeforeOtherAction);
    if (saved == srCancelled || saved == srFailed)
        return;
    const QString file
        = ChooseOpenFile(ReadUserIniString(QStringLiteral("common"), QStringLiteral("backup")));
    if (!file.isEmpty())
        OpenAccepted(file);
}

QString TfrmMain::WithProjectExtension(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString base = fileName;
    if (!suffix.isEmpty() && !info.fileName().startsWith(u'.'))
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".bri");
}

QString TfrmMain::BackupFileName(
    const QString& backupWord, const QString& projectName, const QDateTime& when)
{
    return backupWord + u'-' + projectName + when.toString(QStringLiteral(" (yyyy-MM-dd hh.mm)"))
        + QStringLiteral(".bri");
}

bool TfrmMain::SaveTo(const TSaveData& data)
{
    const bool ok = RunDocumentTask(QStringLiteral("TxtSavePhotobook"),
        [&] { return document_->Save(data.FileName, data.VersionTag, data.Comment); });
    if (!ok)
        AskUser(Text(QStringLiteral("MsgSaveError")), mtError, mbOK);
    return ok;
}

int TfrmMain::SaveProject(int kind)
{
    if (!document_ || document_->NoBook || (kind == skBeforeOtherAction && !document_->Modified))
        return srDone;
    if (kind == skBeforeOtherAction) {
        const int answer
            = AskUser(Text(QStringLiteral("MsgSaving")), mtWarning, mbYes | mbNo | mbCancel);
        if (answer != mrYes)
            return answer == mrNo ? srDeclined : srCancelled;
    }
    TSaveData data;
    if (!document_->FileName.isEmpty() && kind != skSaveAs) {
        data = {document_->FileName, document_->SaveMode, document_->Comment};
        if (kind == skSave && !document_->Modified)
            return srDone;
    } else {
        EnsureProjectsFolder();
        const QString proposed = document_->FileName.isEmpty()
            ? Text(QStringLiteral("TxtUnknown")) + QStringLiteral(".bri")
            : QFileInfo(document_->FileName).fileName();
        TProjectFileChoice choice = ChooseSaveFile(
            ExpandToNativePath(QStringLiteral("{_projects}")), proposed, true, document_->Comment);
        if (!choice.Accepted)
            return srCancelled;
        data.FileName = WithProjectExtension(choice.FileName);
        // The dialog confirmed its own name; a different final name that exists is asked again.
        if (data.FileName != choice.FileName && QFileInfo::exists(data.FileName)
            && AskUser(Text(QStringLiteral("MsgOverwrite"))
                           .replace(QStringLiteral("%s"), data.FileName),
                   mtWarning, mbYes | mbNo)
                != mrYes)
            return srCancelled;
        data.VersionTag = choice.Archive ? QStringLiteral("ver2a") : QString();
        data.Comment = choice.Comment;
    }
    int result = srDone;
    if (SaveTo(data))
        WriteUserIniValue(QStringLiteral("common"), QStringLiteral("lastproject"), data.FileName);
    else
        result = srFailed;
    UpdateCommandStates(63);
    UpdateStatus(25);
    return result;
}

void TfrmMain::BackupProject()
{
    if (!document_ || document_->NoBook)
        return;
    const QString name = document_->FileName.isEmpty()
        ? Text(QStringLiteral("TxtUnknown"))
        : QFileInfo(document_->FileName).completeBaseName();
    const QString folder = ReadUserIniString(QStringLiteral("common"), QStringLiteral("backup"));
    const TProjectFileChoice choice = ChooseSaveFile(folder,
        BackupFileName(Text(QStringLiteral("TxtBackup")), name, Now()), false, document_->Comment);
    if (!choice.Accepted)
        return;
    const QString file = WithProjectExtension(choice.FileName);
    WriteUserIniValue(
        QStringLiteral("common"), QStringLiteral("backup"), QFileInfo(file).absolutePath());
    if (file != choice.FileName && QFileInfo::exists(file)
        && AskUser(Text(QStringLiteral("MsgOverwrite")).replace(QStringLiteral("%s"), file),
               mtWarning, mbYes | mbNo)
            != mrYes)
        return;
    SaveTo({file, QStringLiteral("ver2a;export"), choice.Comment});
}

void TfrmMain::ProjectLoaded()
{
    document_->PreviewKind = dmWorkspace;
    // The workspace draws with the handler the user chose: 1 the editor's, else the default.
    document_->SetViewMode(
        ReadUserIniInteger(QStringLiteral("settings"), QStringLiteral("workspace")) == 1 ? 1 : 0);
    ImageResize();
    Image->viewport()->update();
    UpdateCommandStates(63);
    UpdateStatus(25);
}

void TfrmMain::SaveWindowLayout()
{
    if (ReadUserIniString(QStringLiteral("settings"), QStringLiteral("savedialogs"))
        != QStringLiteral("1"))
        return;
    WriteUserIniValue(QStringLiteral("dialogs"), QStringLiteral("splitter1"),
        QStringLiteral("1;%1").arg(kLeftWidth));
    WriteUserIniValue(QStringLiteral("dialogs"), QStringLiteral("splitter2"),
        QStringLiteral("1;%1").arg(kRightWidth));
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A failed save keeps the window open, so the book is not lost with it.
    int result = srDone;
    try {
        result = SaveProject(skBeforeOtherAction);
    } catch (...) {
        result = srFailed;
    }
    if (result == srCancelled || result == srFailed) {
        event->ignore();
        return;
    }
    try {
        SaveWindowLayout();
    } catch (...) {
    }
    event->accept();
}

void TfrmMain::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    document_.reset();
    // Only the registered temporary folder, and never one the protected-folder rule refuses.
    const QString temp = VirtualPathFolder(QStringLiteral("_tmp"));
    if (!temp.isEmpty() && !IsProtectedFolder(temp))
        DeleteFolderTree(temp);
}

} // namespace albumen
