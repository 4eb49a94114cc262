/*
 * Shows a welcome window that looks for program updates and new price lists and answers a modal
 * result: 1 starts the program, 2 ends it, 6 says that new lists were stored. The check is begun
 * by a timer once the window is shown, or by the button, and RunCheck lets only one run at a time.
 * CheckOnce asks the service away from the GUI thread under a wait message, stores the lists, then
 * offers the program update, which Download saves to a folder. A result of 0 leaves the window
 * open.
 */
#include "shell/update/TfrmUpdate.h"

#include "imaging/photo/PictureLoaders.h"
#include "ui_TfrmUpdate.h"

#include "controls/ZTToolBar.h"
#include "foundation/files/ShellUtils.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/startup/StartupChecks.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/ReadingDirection.h"
#include "ordering/FtpDownloadWindow.h"
#include "ordering/OffGuiThread.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace albumen {

namespace {

// Replaceable inputs shared by all update windows of the process; an empty function or folder
// means the built-in behaviour.
struct UpdateSeams {
    TUpdateMessageHook message;
    std::function<bool()> online;
    QString downloadFolder;
    TTransferTimings downloadTimings;
};

UpdateSeams& seams()
{
    static UpdateSeams value;
    return value;
}

bool computerIsOnline()
{
    if (seams().online)
        return seams().online();
    // The probe may wait up to its time-out: the window keeps painting meanwhile.
    return RunWithoutFreezing([] { return IsOnline(); });
}

// Lets the window paint while it waits, taking no input.
void pauseWithPainting(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // Input events are held back rather than lost: Qt delivers them once a loop runs without this
    // flag.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void SetUpdateMessageHook(TUpdateMessageHook hook)
{
    seams().message = std::move(hook);
}

void SetUpdateOnlineTest(std::function<bool()> test)
{
    seams().online = std::move(test);
}

void SetUpdateDownloadFolder(const QString& folder)
{
    seams().downloadFolder = folder;
}

// A folder that was set wins, then the system's download folder if it exists, then the home
// folder.
QString UpdateDownloadFolder()
{
    if (!seams().downloadFolder.isEmpty())
        return seams().downloadFolder;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return QDir::homePath();
}

void SetUpdateDownloadTimings(const TTransferTimings& timings)
{
    seams().downloadTimings = timings;
}

TfrmUpdate::TfrmUpdate(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfrmUpdate>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(490, 343);
    Image = m_ui->Image;
    labTitle = m_ui->labTitle;
    labInfo2 = m_ui->labInfo2;
    labInfo = m_ui->labInfo;
    chkbShowAtStartup = m_ui->chkbShowAtStartup;
    btUpdate = m_ui->btUpdate;
    btStart = m_ui->btStart;
    chkbShowAtStartup->hide();
    btUpdate->hide();
    connect(btUpdate, &QPushButton::clicked, this, [this] { btUpdateClick(); });
    connect(btStart, &QPushButton::clicked, this, [this] { SetModalResult(1); });
    // Must come before FormCreate, which asks it for the language.
    LNGSource = TLanguageSource::Attach(this);
    FormCreate();
}

TfrmUpdate::~TfrmUpdate() = default;

QString TfrmUpdate::Text(const QString& key) const
{
    return LNGSource ? LNGSource->GetText(key) : QString();
}

void TfrmUpdate::FormCreate()
{
    // Read first, since the steps below and the later check go by this one copy.
    m_config = TUpdateConfig::Read();
    // 1. Title and picture.
    labTitle->setText(ReadConfigValue(QStringLiteral("title")));
    const QPixmap picture
        = QPixmap::fromImage(LoadPictureOrNone(GetLocalizedDataFile(QStringLiteral("update.jpg"))));
    if (!picture.isNull())
        Image->setPixmap(picture);
    // 2. The welcome text.
    LoadWelcomeText();
    // 3. With the automatic check the program may start only once the check is over,
    // unless there is nothing to check with.
    const bool shown = !m_config.AutoUpdate || !computerIsOnline();
    // With the automatic check on and the computer online, the update button stays hidden and the
    // start button waits for the check. Offline, or with the automatic check off, both can be used
    // at once. The online test runs only when the automatic check is on.
    btUpdate->setVisible(shown);
    btStart->setEnabled(shown);
    // Enter starts the program, whichever button has the focus.
    btUpdate->setAutoDefault(false);
    btStart->setFocus();
    // 4. Chinese captions lose their style.
    if (LNGSource)
        AdjustFontsForLanguage(LNGSource->Language(), {labTitle, labInfo2}, 1);
}

void TfrmUpdate::LoadWelcomeText()
{
    QFile file(GetLanguageFolder() + QStringLiteral("welcome.txt"));
    QString text;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll().mid(2); // the byte-order mark
        text = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    }
    QString heading;
    // "<Hello> Text" gives the heading "Hello" and the body "Text". Without the closing mark the
    // whole rest is heading and the body stays empty; without an opening mark there is no heading.
    if (text.startsWith(u'<')) {
        const qsizetype end = text.indexOf(u'>');
        heading = end < 0 ? text.mid(1) : text.mid(1, end - 1);
        text = end < 0 ? QString() : text.mid(end + 1);
    }
    labInfo2->setText(heading.trimmed());
    labInfo->setText(text.trimmed());
    // Without a heading the body moves up 13 pixels into the free space.
    if (heading.trimmed().isEmpty())
        labInfo->move(labInfo->x(), labInfo->y() - 13);
    if (RightToLeftLayout()) {
        labInfo->setLayoutDirection(Qt::RightToLeft);
        labInfo->setAlignment(Qt::AlignRight | Qt::AlignTop);
    }
}

void TfrmUpdate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The automatic start waits until the window is up; the timer dies with the window.
    if (m_idleHandler && m_config.AutoUpdate && !m_started)
        QTimer::singleShot(0, this, [this] { IdleHandler(); });
}

void TfrmUpdate::IdleHandler()
{
    // Tested again because things may have changed since the timer was set: RemoveIdleHandler may
    // have been called, or a second show may have queued another call.
    if (!m_idleHandler || !m_config.AutoUpdate || m_started)
        return;
    m_idleHandler = false;
    // Set before the check, whose nested event loops could otherwise bring a second automatic
    // start.
    m_started = true;
    RunCheck(TUpdateCheckSource::Automatic);
}

void TfrmUpdate::RemoveIdleHandler()
{
    m_idleHandler = false;
}

void TfrmUpdate::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // During a check Esc is swallowed: closing then would pull the window away from under
        // CheckOnce.
        if (!m_running)
            SetModalResult(2);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmUpdate::reject()
{
    // The close box ends the program as Esc does; not while a check is under way.
    if (!m_running)
        SetModalResult(2);
}

void TfrmUpdate::SetModalResult(int result)
{
    // Kept in the member as well, because done() is skipped while the window is not visible.
    m_modalResult = result;
    if (isVisible())
        done(result);
}

int TfrmUpdate::Message(const QString& key, int type, int buttons, const QString& text)
{
    const QString shown = text.isEmpty() ? Text(key) : text;
    if (seams().message)
        return seams().message(key, shown, type, buttons);
    return MessageDlgW(shown, type, buttons);
}

void TfrmUpdate::btUpdateClick()
{
    RunCheck(TUpdateCheckSource::Button);
}

void TfrmUpdate::RunCheck(TUpdateCheckSource source)
{
    // The check runs nested event loops, so a second request can arrive before the first has
    // returned.
    if (m_running)
        return;
    const int result = CheckOnce(source);
    if (result != 0)
        SetModalResult(result);
}

int TfrmUpdate::CheckOnce(TUpdateCheckSource source)
{
    m_running = true;
    QPointer<TProgressWindow> wait;
    const std::function<void()> closeWait = [&wait] {
        // Frees the progress window only if it is still the one opened here, not one that has
        // taken its place. The pointer is cleared afterwards, so the error path and the guard can
        // call this again without effect.
        if (wait && ProgressWindow() == wait.data())
            FreeProgressWindow();
        wait = nullptr;
    };
    // 6. Whatever happens, the window is usable again afterwards.
    struct Restore {
        TfrmUpdate* window;
        const std::function<void()>& closeWait;
        ~Restore()
        {
            // The guard is declared after wait and closeWait and so is destroyed before them; both
            // still exist when this runs, on a return as on an exception.
            closeWait();
            window->setEnabled(true);
            window->btStart->setEnabled(true);
            window->m_running = false;
        }
    } restore{this, closeWait};

    try {
        // 1.
        setEnabled(false);
        wait = ShowWaitMessage(
            Text(QStringLiteral("MsgUpdateCheck")), Text(QStringLiteral("MsgUpdateCheck2")));
        pauseWithPainting(UpdateTimings().PauseMs);
        // 2, 3.
        const TUpdateConfig config = m_config;
        const THttpGet get = DefaultHttpGet();
        // The worker uses the local copy of the settings, not the window's members. Capturing by
        // reference works because the call returns only with the result, while both locals still
        // exist.
        TUpdateCheckResult found
            = RunWithoutFreezing([&config, &get] { return CheckForUpdates(config, get); });
        // These fields are copied out before the result is moved into m_found, which may leave its
        // texts empty.
        m_programUpdate = found.ProgramUpdate;
        m_updateFile = found.Program.RemoteFile;
        m_localName = found.Program.LocalName;
        m_found = std::move(found);
        // 4.
        closeWait();
        if (!m_programUpdate && m_found.PriceLists.empty()) {
            // With the automatic check on, finding nothing is reported only for a check asked for
            // by command; otherwise the start button simply becomes usable.
            if (!m_config.AutoUpdate || source == TUpdateCheckSource::Command)
                Message(QStringLiteral("MsgNoUpgrade"), mtInformation, mbOK);
            return 0;
        }
        // New lists are kept before anything else is asked, so a declined or failed
        // program update cannot cost them.
        int result = 0;
        if (!m_found.PriceLists.empty() && StorePriceLists(m_found) > 0)
            result = 6;
        // Each condition is reached only if the one before held: no update, no question; no
        // consent, no download. Stored lists keep their 6 even after a finished download. Without
        // new lists a finished download gives 1, and a refused or failed one gives 0.
        if (m_programUpdate
            && Message(QStringLiteral("MsgUpgrade"), mtInformation, mbYes | mbNo) == mrYes
            && Download() && result == 0)
            result = 1;
        return result;
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("Update check failed: %1").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        DebugLog(QStringLiteral("Update check failed"));
    }
    // 5.
    closeWait();
    Message(QStringLiteral("MsgUpgradeError"), mtError, mbOK);
    // The button is hidden while the automatic check is due; after a failure it offers another
    // try.
    btUpdate->show();
    return 0;
}

bool TfrmUpdate::Download()
{
    if (m_localName.isEmpty()) {
        btUpdate->show();
        Message(QStringLiteral("MsgError"), mtError, mbOK);
        return false;
    }
    const QString folder = UpdateDownloadFolder();
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(m_localName);
    const TTransferStatus status
        = DownloadFile(QStringLiteral("update"), m_updateFile, target, seams().downloadTimings);
    if (status == tsCancelled) {
        Message(QStringLiteral("MsgAbort"), mtInformation, mbOK);
        return false;
    }
    // The status alone is not enough: the file must also be there. Unlike a cancelled download, a
    // failed one brings the update button back.
    if (status != tsDone || !QFileInfo(target).isFile()) {
        btUpdate->show();
        Message(QStringLiteral("MsgError"), mtError, mbOK);
        return false;
    }
    // Nothing downloaded is ever run: the person installs the update from the folder.
    QFile::setPermissions(target,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
            | QFile::ReadOther);
    OpenURL(folder);
    QString text;
    try {
        // A translated text whose placeholders do not fit raises FormatError; the path is then put
        // on a line of its own, so the person still learns where the file is.
        text = Format(Text(QStringLiteral("MsgUpgradeSaved")), ShownLeftToRight(target));
    } catch (const FormatError&) {
        text = Text(QStringLiteral("MsgUpgradeSaved")) + QStringLiteral("\n")
            + ShownLeftToRight(target);
    }
    Message(QStringLiteral("MsgUpgradeSaved"), mtInformation, mbOK, text);
    return true;
}

} // namespace albumen
