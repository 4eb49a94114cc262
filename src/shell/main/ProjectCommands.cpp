// The project commands of the main window: first idle, new, open, save, backup, restore,
// order and auto-fill.

#include "controls/dialogs/ZTOpenDialog.h"
#include "controls/dialogs/ZTSaveDialog.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/WriteFailureText.h"
#include "ordering/OrderingEntryPoints.h"
#include "shell/autofill/AutoFill.h"
#include "shell/check/PreOrderCheck.h"
#include "shell/main/Assistant.h"
#include "shell/main/MainWindow.h"
#include "shell/main/Tips.h"
#include "shell/panels/FmImageView.h"
#include "shell/startup/SplashHold.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace albumen {

// Fills the window's replaceable functions with the real dialogs, clock, command line and wizards.
// The commands below reach the person through these members, so they must be set before any
// command runs. Replacing one of them later changes what the commands ask without touching their
// logic.
void TfrmMain::InstallDefaultSeams()
{
    OpenDialog = new TZTOpenDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    SaveDialog = new TZTSaveDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    AskUser = [](const QString& text, int type, int buttons) {
        return MessageDlgW(text, type, buttons);
    };
    AskUserButtons = [](const QString& text, int type, int buttons, const QString& captions,
                         int defaultButton) {
        return MessageDlgButtons(text, type, buttons, captions, 0, defaultButton);
    };
    AskUserDontShowAgain = [this](const QString& text, int type, int buttons,
                               const QString& section, const QString& key) {
        return MessageDlgDontShowAgain(text, type, buttons,
            Text(QStringLiteral("TxtDontShowAgain")), section, key, UserIniFileName());
    };
    ChooseSaveFile = [this](const QString& folder, const QString& proposed, bool archiveOption,
                         const QString& comment) {
        SaveDialog->InitialDir = folder;
        SaveDialog->SetFileName(proposed);
        SaveDialog->HideArchive = !archiveOption;
        // The same dialog object serves each save, so the fields are set afresh here: an archive
        // tick from the last save must not carry over to this one.
        SaveDialog->AsArchive = false;
        SaveDialog->Comment = comment;
        TProjectFileChoice choice;
        choice.Accepted = SaveDialog->Execute();
        choice.FileName = SaveDialog->FileName();
        // The archive answer counts only where the option was offered; a backup passes false and
        // so gets false here whatever the dialog holds.
        choice.Archive = archiveOption && SaveDialog->AsArchive;
        choice.Comment = SaveDialog->Comment;
        return choice;
    };
    ChooseOpenFile = [this](const QString& folder) {
        OpenDialog->InitialDir = folder;
        // Clears the name left from the last use. An empty answer from this function means that
        // the person cancelled, and the callers rely on that.
        OpenDialog->SetFileName(QString());
        return OpenDialog->Execute() ? OpenDialog->FileName() : QString();
    };
    Now = [] { return QDateTime::currentDateTime(); };
    CommandLine = [] { return QApplication::arguments().mid(1); };
    ShowTips
        = [](int header, const QString& tip, bool& box) { return ExecuteTips(header, tip, box); };
    TipOnce = [](int header, const QString& tip, const QString& section, int flags,
                  const QString& key) { return ShowTipOnce(header, tip, section, flags, key); };
    RunAssistant
        = [](TZTNewData& request, bool fromMenu) { return ExecuteAssistant(request, fromMenu); };
    RunCheck = [](int mode) { return ExecuteCheck(mode, nullptr); };
    ConfirmCheck = [this](const QString& text) {
        return MessageDlgConfirmCheck(text, mtWarning, 0, Text(QStringLiteral("TxtConfirmOrder")));
    };
    RunOrder = [] { return ExecuteOrder(); };
    RunAutoFill = [this] { return AutoFillWithWizard(); };
}

// Does the start's real work once. It can be called repeatedly: while the splash is up it calls
// itself again after 50 ms, and while the window is not maximised it just returns and leaves the
// work to a later call.
void TfrmMain::FirstIdle()
{
    if (firstIdleDone_)
        return;
    // The start-up splash holds the first idle back until it is gone.
    if (StartupSplashShown()) {
        QTimer::singleShot(50, this, [this] { FirstIdle(); });
        return;
    }
    // Window managers and Xvfb may never report the maximised state: the requested one counts.
    if (!(windowState() & Qt::WindowMaximized) && !isMaximized())
        return;
    // Set before the work below, which can open dialogs: a call that arrives while one of them is
    // open returns at the top instead of starting a second book.
    firstIdleDone_ = true;
    // Without arguments value(0) gives an empty string, and the start goes on to the assistant.
    const QString first = CommandLine().value(0);
    const QFileInfo info(first);
    if (!first.isEmpty() && info.isFile()
        && info.suffix().compare(QStringLiteral("bri"), Qt::CaseInsensitive) == 0) {
        // No save question, as the start has no earlier book to lose. The assistant is left out
        // even if the open fails; OpenAccepted has then told the person why.
        OpenProject(info.absoluteFilePath(), false);
        return;
    }
    OfferCreativeMode();
    StartProject(false);
}

// Offers the mode as long as the creativemode entry is "1". The entry goes to "0" only after the
// tip answers true, so a tip that answers false leaves the offer for another start.
void TfrmMain::OfferCreativeMode()
{
    if (ReadUserIniString(QStringLiteral("messages"), QStringLiteral("creativemode"))
        != QStringLiteral("1"))
        return;
    bool box = false;
    if (!ShowTips(1, QStringLiteral("tip_creativemode"), box))
        return;
    WriteUserIniValue(
        QStringLiteral("messages"), QStringLiteral("creativemode"), QStringLiteral("0"));
    WriteUserIniValue(QStringLiteral("dialogs"), QStringLiteral("creative_mode"),
        box ? QStringLiteral("1") : QStringLiteral("0"));
    // The tick is stored either way, but the interface is switched only when it is set.
    if (box)
        SetCreativeModeUI(true, false);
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

// From the menu the assistant opens in any case; at the start only when the startassistant entry
// is exactly "1", so a missing entry means no assistant.
void TfrmMain::StartProject(bool fromMenu)
{
    if (!fromMenu
        && ReadUserIniString(QStringLiteral("settings"), QStringLiteral("startassistant"))
            != QStringLiteral("1"))
        return;
    TZTNewData request;
    switch (RunAssistant(request, fromMenu)) {
    case acNewBook:
        NewProject(request);
        break;
    case acOpenDialog:
        OpenProject(QString(), true);
        break;
    case acLastProject:
        // With no last project stored the name is empty, and OpenProject then shows the file
        // dialog instead of failing.
        OpenProject(
            ReadUserIniString(QStringLiteral("common"), QStringLiteral("lastproject")), true);
        break;
    default:
        break;
    }
}

// The document's error names a message key or is a text of its own.
QString TfrmMain::DocumentError(const QString& fallbackKey) const
{
    // Three cases: no error gives the caller's fallback message, an error that Text() knows as a
    // key gives its translation, and an error it has no text for is shown as it stands.
    const QString error = document_->ErrorText;
    if (error.isEmpty())
        return Text(fallbackKey);
    const QString translated = Text(error);
    if (translated.isEmpty())
        return error;
    try {
        FormatArguments arguments;
        for (const QString& argument : document_->ErrorArguments)
            arguments << argument;
        // Without arguments the text skips the formatter, so a percent sign in it cannot raise a
        // format error.
        return arguments.isEmpty() ? translated : FormatList(translated, arguments);
    } catch (const FormatError&) {
        // a language file whose text does not take the name still says what went wrong
        return translated;
    }
}

// Runs a piece of document work under a progress window and answers whether it succeeded. The step
// function answers 0 to be called again with the next number, 1 to end as failed and 2 to end as
// done. The window's second text comes from the caption key with "2" added, so TxtOpenPhotobook
// needs TxtOpenPhotobook2 beside it.
bool TfrmMain::RunDocumentSteps(
    const QString& captionKey, const std::function<int(int step, int& position)>& step)
{
    document_->OnProgress = [this](TZTProject*, int position) { EditorProgress(position); };
    bool ok = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ok = RunWithProgress(
            Text(captionKey), Text(captionKey + QStringLiteral("2")), QImage(), nullptr,
            [&](TProgressWindow*, void*, int& done, int&, int& position, int iteration) {
                // An exception from a step becomes the failure code here, so it does not unwind
                // through the progress window's own loop. The outer handler covers what the window
                // itself throws.
                try {
                    done = step(iteration, position);
                } catch (...) {
                    done = 1;
                }
            },
            nullptr, TCancelButton::Hidden);
    } catch (...) {
        ok = false;
    }
    // Qt stacks override cursors: this one call takes back the one set above, and it must be
    // reached on every path, which is why nothing is allowed to leave the try block.
    QApplication::restoreOverrideCursor();
    if (document_)
        document_->OnProgress = nullptr;
    return ok;
}

// Two rounds: step 0 makes the book and reports 90, step 1 shows it and reports 100. A failed New
// answers 1, which ends the run before ProjectLoaded can work on a book that was not made.
int TfrmMain::NewProjectTask(int step, const TZTNewData& request, int& position)
{
    int result = 2;
    if (step == 0) {
        document_->SetViewMode(5);
        result = document_->New(request) ? 0 : 1;
    } else {
        ProjectLoaded();
    }
    position = step * 10 + 90;
    return result;
}

// The same two rounds as for a new book. The file becomes the last project only after it has
// loaded and been shown, so a file that fails is not offered again as the last one.
int TfrmMain::OpenProjectTask(int step, const QString& fileName, int& position)
{
    int result = 2;
    if (step == 0) {
        document_->SetViewMode(5);
        result = document_->Load(fileName) ? 0 : 1;
    } else {
        ProjectLoaded();
        WriteUserIniValue(QStringLiteral("common"), QStringLiteral("lastproject"), fileName);
    }
    position = step * 10 + 90;
    return result;
}

// Does the whole save in one round, so it answers 2 or 1 and never 0.
int TfrmMain::SaveProjectTask(int, const TSaveData& data, int& position)
{
    // Another copy or user saving this book holds it for a while: the window says so, keeps
    // painting and offers Cancel, which ends this save without touching the book.
    bool waitShown = false;
    document_->OnWaitForSave = [this, &waitShown] {
        TProgressWindow* window = ProgressWindow();
        // The document may call this many times during one wait; the flag sets Cancel up once. If
        // there is no progress window yet the flag stays false, and the next call tries again.
        if (!waitShown && window) {
            waitShown = true;
            window->OnCancel = [this](TProgressWindow*) {
                if (document_)
                    document_->SetCancel(true);
            };
            window->OfferCancel(Text(QStringLiteral("MsgSaveWaiting")));
            // Changes the cursor on top of the stack instead of pushing another, so the single
            // restore in RunDocumentSteps still balances.
            QApplication::changeOverrideCursor(Qt::ArrowCursor);
        }
        // Lets the window paint and a click on Cancel arrive, for about 40 ms at most, before the
        // document goes on waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 40);
    };
    bool ok = false;
    // Exceptions are caught here and not left to RunDocumentSteps, because the callback refers to
    // the local waitShown and must be removed before this function ends.
    try {
        ok = document_->Save(data.FileName, data.VersionTag, data.Comment);
    } catch (...) {
        ok = false;
    }
    document_->OnWaitForSave = nullptr;
    position = 100;
    return ok ? 2 : 1;
}

int TfrmMain::AutoFillTask(int, int& position)
{
    position = 100;
    return 2;
}

// Replaces the current book. The save question comes first; a declined save goes on, a cancelled
// or failed one keeps the old book.
bool TfrmMain::NewProject(const TZTNewData& request)
{
    const int saved = SaveProject(skBeforeOtherAction);
    if (saved == srCancelled || saved == srFailed)
        return false;
    const bool ok = RunDocumentSteps(QStringLiteral("TxtNewPhotobook"),
        [&](int step, int& position) { return NewProjectTask(step, request, position); });
    if (!ok) {
        document_->SetViewMode(5);
        AskUser(DocumentError(QStringLiteral("MsgNewError")), mtError, mbOK);
        UpdateCommandStates(63);
        UpdateStatus(25);
        return false;
    }
    // Checked from left to right, so the question appears only if the configuration does not turn
    // auto-fill off and the person's autoask entry is "1". The new book stands and the answer is
    // true whether or not the filling is accepted or succeeds.
    if (ReadConfigValue(QStringLiteral("autofill"), QStringLiteral("gui")) != QStringLiteral("0")
        && ReadUserIniString(QStringLiteral("autofill"), QStringLiteral("autoask"))
            == QStringLiteral("1")
        && AskUserDontShowAgain(Text(QStringLiteral("MsgAutoFill")), mtConfirmation,
               mbOK | mbCancel, QStringLiteral("autofill"), QStringLiteral("autoask"))
            == mrOk)
        AutoFillProject();
    return true;
}

// The common end of opening and restoring. The file is checked before document_ is touched, so a
// refused file leaves the current book as it was.
bool TfrmMain::OpenAccepted(const QString& fileName)
{
    if (!IsProjectFileAccepted(fileName, true)) {
        AskUser(Text(QStringLiteral("MsgOpenError2")), mtError, mbOK);
        return false;
    }
    const bool ok = RunDocumentSteps(QStringLiteral("TxtOpenPhotobook"),
        [&](int step, int& position) { return OpenProjectTask(step, fileName, position); });
    if (!ok) {
        document_->SetViewMode(5);
        AskUser(DocumentError(QStringLiteral("MsgOpenError")), mtError, mbOK);
        UpdateCommandStates(63);
        UpdateStatus(25);
        return false;
    }
    return true;
}

// An empty name means that the person picks the file. The current book is dealt with before the
// file dialog, so cancelling that dialog leaves the book open, already saved if the person chose
// so.
bool TfrmMain::OpenProject(const QString& fileName, bool askToSave)
{
    if (askToSave) {
        // A failed save stops as well as a cancelled one: the book must not be dropped.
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

// Like opening, but the dialog starts in the folder BackupProject last stored. The backup is then
// opened as an ordinary book, and so becomes the last project too.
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

// Replaces the last suffix: "trip.txt" loses four characters, the suffix and its dot, and becomes
// "trip.bri"; "trip" just gains the ending. A name that starts with a dot keeps all of it, so
// ".album" becomes ".album.bri" and not a bare ".bri".
QString TfrmMain::WithProjectExtension(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString base = fileName;
    if (!suffix.isEmpty() && !info.fileName().startsWith(u'.'))
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".bri");
}

// The word "Backup" and the book "Trip" give "Backup-Trip (", the day, a time such as 14.07, and
// ").bri". The time has a dot because Windows allows no colon in file names. Two backups in the
// same minute get the same proposal.
QString TfrmMain::BackupFileName(
    const QString& backupWord, const QString& projectName, const QDateTime& when)
{
    return backupWord + u'-' + projectName + when.toString(QStringLiteral(" (yyyy-MM-dd hh.mm)"))
        + QStringLiteral(".bri");
}

// Saves and tells the person about a failure, with one exception: a book changed on disk returns
// false without a message, and SaveProject turns that into a question.
bool TfrmMain::SaveTo(const TSaveData& data)
{
    const bool ok = RunDocumentSteps(QStringLiteral("TxtSavePhotobook"),
        [&](int step, int& position) { return SaveProjectTask(step, data, position); });
    if (ok)
        return true;
    // The error is compared as a raw message key, before any translation, so these names must
    // match what the document sets.
    const QString& error = document_->ErrorText;
    if (error == QLatin1String("MsgSaveChangedOnDisk"))
        return false; // the caller asks what to do
    if (error == QLatin1String("MsgSaveCancelled"))
        AskUser(Text(error), mtInformation, mbOK);
    else
        // a book that is in place with a step of its save left says so as a warning
        AskUser(WithWriteFailureReason(
                    DocumentError(QStringLiteral("MsgSaveError")), document_->LastWriteFailure),
            error == QLatin1String("MsgSaveNotFinished") ? mtWarning : mtError, mbOK);
    return false;
}

// Answers srDone, srDeclined, srCancelled or srFailed. Callers about to replace the book must stop
// on the last two; srDeclined means that the person gave the changes up.
int TfrmMain::SaveProject(int kind)
{
    // A new book nobody changed has nothing to lose: no question on closing it.
    if (!document_ || document_->NoBook
        || (kind == skBeforeOtherAction && (!document_->Modified || document_->Untouched)))
        return srDone;
    if (kind == skBeforeOtherAction) {
        const int answer
            = AskUser(Text(QStringLiteral("MsgSaving")), mtWarning, mbYes | mbNo | mbCancel);
        // Anything but Yes and No counts as Cancel, so an unexpected answer keeps the book.
        if (answer != mrYes)
            return answer == mrNo ? srDeclined : srCancelled;
    }
    TSaveData data;
    // A book that has a file is saved there without a dialog, with its own mode and comment. "Save
    // as" and a book without a name go through the dialog.
    if (!document_->FileName.isEmpty() && kind != skSaveAs) {
        data = {document_->FileName, document_->SaveMode, document_->Comment};
        // A plain save of an unchanged book writes nothing, yet counts as done, so callers can go
        // on.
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
                           .replace(QStringLiteral("%s"), ShownLeftToRight(data.FileName)),
                   mtWarning, mbYes | mbNo)
                != mrYes)
            return srCancelled;
        data.VersionTag = choice.Archive ? QStringLiteral("ver2a") : QString();
        data.Comment = choice.Comment;
    }
    bool saved = SaveTo(data);
    if (!saved && document_->ErrorText == QLatin1String("MsgSaveChangedOnDisk")) {
        // Another copy or user saved this book since this copy opened or saved it, or it
        // cannot be read to tell: the person chooses, and nothing of theirs is replaced
        // unasked. Enter gives "Save as...", the answer that loses nobody's work.
        QString question = Text(QStringLiteral("MsgSaveChangedOnDisk"))
                               .replace(QStringLiteral("%s"), ShownLeftToRight(data.FileName));
        // A second argument is present only when there is a reason to add; it is put on a line of
        // its own under the question.
        if (document_->ErrorArguments.size() > 1)
            question += u'\n'
                + Text(QStringLiteral("TxtChangedBookUnreadable"))
                      .replace(QStringLiteral("%s"), document_->ErrorArguments[1]);
        const int answer = AskUserButtons(question, mtWarning, mbYes | mbNo | mbCancel,
            Text(QStringLiteral("TxtChangedBookButtons")), mbNo);
        // Starts over with the file dialog. The inner call does its own saving and updating, so
        // its result is passed on as it is.
        if (answer == mrNo)
            return SaveProject(skSaveAs);
        if (answer != mrYes)
            return srCancelled;
        // Only a clear Yes gets here: the document is told that it may replace the changed file,
        // and the same data is saved again.
        document_->ReplaceChangedBook = true;
        saved = SaveTo(data);
    }
    int result = srDone;
    if (saved) {
        WriteUserIniValue(QStringLiteral("common"), QStringLiteral("lastproject"), data.FileName);
        TipOnce(5, QStringLiteral("tip_ztoreminder"), QStringLiteral("messages"), 0,
            QStringLiteral("ztoreminder"));
    } else {
        result = srFailed;
    }
    // Done after a failed save as well, so that the commands and the status line show the state
    // the book is in now.
    UpdateCommandStates(63);
    UpdateStatus(25);
    return result;
}

// Writes a copy under a dated name. Unlike SaveProject it does not store the file as the last
// project, so the assistant goes on offering the book itself.
void TfrmMain::BackupProject()
{
    if (!document_ || document_->NoBook)
        return;
    // completeBaseName drops only the last suffix: "trip.v2.bri" gives "trip.v2".
    const QString name = document_->FileName.isEmpty()
        ? Text(QStringLiteral("TxtUnknown"))
        : QFileInfo(document_->FileName).completeBaseName();
    const QString folder = ReadUserIniString(QStringLiteral("common"), QStringLiteral("backup"));
    const TProjectFileChoice choice = ChooseSaveFile(folder,
        BackupFileName(Text(QStringLiteral("TxtBackup")), name, Now()), false, document_->Comment);
    if (!choice.Accepted)
        return;
    const QString file = WithProjectExtension(choice.FileName);
    // The folder is remembered before the overwrite question, so it stays chosen for the next
    // backup and for RestoreProject even if the person then answers No.
    WriteUserIniValue(
        QStringLiteral("common"), QStringLiteral("backup"), QFileInfo(file).absolutePath());
    if (file != choice.FileName && QFileInfo::exists(file)
        && AskUser(Text(QStringLiteral("MsgOverwrite"))
                       .replace(QStringLiteral("%s"), ShownLeftToRight(file)),
               mtWarning, mbYes | mbNo)
            != mrYes)
        return;
    SaveTo({file, QStringLiteral("ver2a;export"), choice.Comment});
}

// Each stage can end the order: saving the changes, the warning message, the check and the final
// confirmation. A book without such warnings goes straight from the save to the order.
void TfrmMain::OrderProject()
{
    if (!document_ || document_->NoBook)
        return;
    // The order needs the book on disk as it is on screen. A book without a name gets the file
    // dialog from SaveProject, and cancelling that ends the order too.
    if (document_->Modified
        && (AskUser(Text(QStringLiteral("MsgOrderSave")), mtConfirmation, mbOK | mbCancel) != mrOk
            || SaveProject(skSave) != srDone))
        return;
    // Empty objects alone do not hold an order up.
    if (!document_->HasWarnings(16)) {
        RunOrder();
        return;
    }
    if (AskUserDontShowAgain(Text(QStringLiteral("MsgOrderError")), mtWarning, mbOK,
            QStringLiteral("messages"), QStringLiteral("ordercheck"))
        != mrOk)
        return;
    if (!RunCheck(0))
        return;
    if (ConfirmCheck(Text(QStringLiteral("MsgOrderError2"))))
        RunOrder();
}

// Asks for the settings, then fills the book. It uses document_ without testing it, so callers
// check for an open book first, as AutoFillProject does.
bool TfrmMain::AutoFillWithWizard()
{
    TZTAutoFillData request;
    request.Fit = 1;
    request.DoublePageSteps = false;
    request.LastPage = document_->GetPageCount();
    // The proposed range runs from the current page to the last one. A current page number below 1
    // is raised to 1, so 0 gives a start at page 1.
    request.FirstPage = std::max(1, document_->GetCurrentPageNumber(false));
    if (!ExecuteAutoFill(request, document_.get()))
        return false;
    const bool ok
        = RunDocumentSteps(QStringLiteral("TxtAutoFillPhotobook"), [&](int, int& position) {
              const bool filled = document_->AutoFill(request);
              position = 100;
              return filled ? 2 : 1;
          });
    // The photo list is refreshed before the result is looked at, so a failed fill refreshes it
    // too.
    if (Images)
        Images->RefreshItems(0);
    if (!ok)
        AskUser(Text(QStringLiteral("MsgAutoFillError")), mtError, mbOK);
    else
        TellRefusedAutoFillPhotos(request);
    return ok;
}

bool TfrmMain::AutoFillProject()
{
    if (!document_ || document_->NoBook)
        return false;
    return RunAutoFill();
}

} // namespace albumen
