/*
 * Lets the user choose a disc writer and an order file, writes the file to disc and has it
 * compared afterwards. The constructor builds the widgets; PrepareBurn must follow, as it fills
 * the drive list and starts the timer. From then on TimerTimer keeps btBurn in step with the
 * selected drive, the file and the last readiness answer. Slow drive work runs on worker threads:
 * short readiness checks, which answer through m_check, and the writer that btBurnClick starts.
 * Neither touches a widget; the UI thread polls the state they share.
 */
#include "ordering/cdburn/CDBurnDialog.h"

#include "controls/ZTCustomComboEdit.h"
#include "controls/ZTToolBar.h"
#include "foundation/files/ShellUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/CodePage.h"
#include "foundation/ui/DialogKeys.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "ordering/OrderDialogParts.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "ordering/wizard/UploadDialog.h"
#include "platform/burn/DiscBurner.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <mutex>

// The writing animation lives among the ordering resources.
static void initCDBurnResources()
{
    // The macro refers to a function of the global namespace, so this helper has to stand outside
    // albumen.
    Q_INIT_RESOURCE(ordering);
}

namespace albumen {

// A name fits the ANSI code page when converting it there and back gives the same string; a
// character the page lacks would come back changed. Length counts UTF-16 units, so a plain name of
// 64 characters is kept and one of 65 becomes "order.zto".
QString NameOnDisc(const QString& orderFile)
{
    const QString name = QFileInfo(orderFile).fileName();
    const bool fitsAnsi = FromAnsi(ToAnsi(name)) == name;
    return fitsAnsi && name.size() <= 64 ? name : QStringLiteral("order.zto");
}

// One readiness check at a time, run off the UI thread; the answer waits here.
struct TfrmCDBurn::ReadinessCheck {
    // Guards the three fields below. The worker sets them together under the lock, so the UI
    // thread cannot pair one drive's answer with another drive's address.
    std::mutex mutex;
    QString drive;
    bool ready = false;
    bool answered = false;
};

namespace {

// How long the window waits for a drive to answer whether it is ready.
constexpr int kDriveAnswerMs = 3000;

} // namespace

TfrmCDBurn::TfrmCDBurn(QWidget* parent) : QDialog(parent)
{
    initCDBurnResources();
    setObjectName(QStringLiteral("frmCDBurn"));
    FormCreate();
}

TfrmCDBurn::~TfrmCDBurn()
{
    // Stopped first, so that no tick starts another check while the last one is being waited for.
    Timer->stop();
    if (!m_checkThread)
        return;
    // A drive that does not answer must not hold the window's end: its check keeps what it
    // uses, and goes once it has ended.
    if (!m_checkThread->wait(QDeadlineTimer(kDriveAnswerMs))) {
        connect(m_checkThread, &QThread::finished, m_checkThread, &QObject::deleteLater);
        return;
    }
    delete m_checkThread;
}

void TfrmCDBurn::FormCreate()
{
    setFixedSize(442, 243);
    QDir().mkpath(ExpandToNativePath(QStringLiteral("{_orders}")));
    // Must exist before any drive is added: the index change of cbDrives calls TimerTimer, which
    // locks m_check without testing it.
    m_check = std::make_shared<ReadinessCheck>();
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(0, 0, 120, 243);
    const auto label = [this](const char* name, const QRect& geometry) {
        return CreateDialogLabel(this, name, geometry, Qt::AlignLeft | Qt::AlignTop);
    };
    labTitle = label("labTitle", QRect(132, 10, 300, 40));
    labText2 = label("labText2", QRect(132, 56, 300, 34));
    cbDrives = new QComboBox(this);
    cbDrives->setObjectName(QStringLiteral("cbDrives"));
    cbDrives->setGeometry(132, 94, 300, 22);
    // A drive goes by its device path where it has no name of its own.
    KeepLeftToRight(cbDrives);
    labText3 = label("labText3", QRect(132, 126, 300, 34));
    feditFileName = new TZTCustomComboEdit(this);
    feditFileName->setObjectName(QStringLiteral("feditFileName"));
    feditFileName->setGeometry(132, 164, 300, 22);
    feditFileName->SetButtonWidth(21);
    feditFileName->OnButtonClick = [this](QObject*) { feditFileNameChange(); };
    const TOrderButtonRow buttons = CreateOrderButtonRow(
        this, "btBurn", QRect(144, 208, 92, 25), 100, QStringLiteral("cdburn"));
    btBurn = buttons.action;
    btCancel = buttons.cancel;
    btHelp = buttons.help;
    connect(btBurn, &QPushButton::clicked, this, [this] { btBurnClick(); });
    connect(cbDrives, &QComboBox::currentIndexChanged, this, [this] { TimerTimer(); });
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });

    LNGSource = TLanguageSource::Attach(this);
    ShowOrderPicture(Image, QStringLiteral("cdburn.jpg"));
    QFont font = labTitle->font();
    font.setBold(true);
    labTitle->setFont(font);
    AdjustFontsForLanguage(LNGSource->Language(), {labTitle}, 1);
}

// Call it once per dialog, as the drives are appended to whatever cbDrives holds. A given order
// file hides the file field, leaving the user only the drive to choose; with an empty name the
// field stays visible. The file is not tested here: TimerTimer does that on each round and keeps
// btBurn disabled while it is unusable.
bool TfrmCDBurn::PrepareBurn(const QString& orderFile)
{
    if (!disc::Start()) {
        ShowOrderMessage(LNGSource, QStringLiteral("MsgAspiError"), mtError);
        return false;
    }
    // The item shows the description, but its data is the address, which SelectedDrive returns and
    // the disc functions take. The first item added becomes current and so already starts a
    // readiness check.
    for (const disc::DriveInfo& drive : disc::ScanWriters())
        cbDrives->addItem(
            drive.Description.isEmpty() ? drive.Address : drive.Description, drive.Address);
    if (cbDrives->count() > 0)
        cbDrives->setCurrentIndex(0);
    if (!orderFile.isEmpty()) {
        m_orderFile = orderFile;
        feditFileName->SetText(QFileInfo(orderFile).fileName());
        feditFileName->hide();
        labText3->hide();
    }
    Timer->start();
    return true;
}

QString TfrmCDBurn::SelectedDrive() const
{
    return cbDrives->currentIndex() >= 0 ? cbDrives->currentData().toString() : QString();
}

void TfrmCDBurn::feditFileNameChange()
{
    const QString file = ChooseOrderFile(this, LNGSource, ChooseFile);
    if (!file.isEmpty())
        PickFile(file);
}

// An unsuitable file is ignored and the earlier choice stays. The edit field shows only the bare
// name, so m_orderFile is the one place that holds the full path.
void TfrmCDBurn::PickFile(const QString& fileName)
{
    if (!IsSendableOrderFile(fileName))
        return;
    m_orderFile = fileName;
    feditFileName->SetText(QFileInfo(fileName).fileName());
    // Updates btBurn at once instead of at the next tick, up to 500 ms later.
    TimerTimer();
}

bool TfrmCDBurn::fileUsable() const
{
    return IsSendableOrderFile(m_orderFile);
}

// Applies the last answer first and only then starts a new check, so a result shows one round
// after it arrives. While a check is still running no second one starts, even if another drive has
// been selected meanwhile.
void TfrmCDBurn::TimerTimer()
{
    const QString drive = SelectedDrive();
    bool ready = false;
    {
        std::lock_guard lock(m_check->mutex);
        // An answer counts only for the drive it was asked about. After a switch from drive A to
        // drive B, A's "ready" is ignored and btBurn stays disabled until B has answered.
        ready = m_check->answered && m_check->drive == drive && m_check->ready;
    }
    btBurn->setEnabled(!drive.isEmpty() && fileUsable() && ready);
    if (drive.isEmpty() || (m_checkThread && !m_checkThread->isFinished()))
        return;
    // The drive may take seconds to answer: never on the UI thread, one check at a time.
    if (m_checkThread)
        m_checkThread->deleteLater();
    // The worker gets its own reference to the check and a copy of the address, and does not
    // capture the dialog, so it can outlive the window.
    std::shared_ptr<ReadinessCheck> check = m_check;
    m_checkThread = QThread::create([check, drive] {
        // The drive is asked before the lock is taken. Holding the mutex during this call would
        // make TimerTimer block the UI thread for as long as the drive is silent.
        const bool ready = disc::CheckDrive(drive) == disc::Readiness::Ready;
        std::lock_guard lock(check->mutex);
        check->drive = drive;
        check->ready = ready;
        check->answered = true;
    });
    m_checkThread->start();
}

void TfrmCDBurn::btBurnClick()
{
    // Ticks must not start a readiness check on the drive while it is being written. Each path
    // that leaves the dialog open therefore has to start the timer again.
    Timer->stop();
    if (m_checkThread && !m_checkThread->wait(QDeadlineTimer(kDriveAnswerMs))) {
        // The drive has not answered its check: nothing is written to it until it does.
        btBurn->setEnabled(false);
        Timer->start();
        return;
    }
    const QString drive = SelectedDrive();
    QString source = m_orderFile;
    const QString name = NameOnDisc(m_orderFile);
    QString copy;
    // The file's own name cannot go on the disc, so a temporary copy under the substitute name is
    // written instead.
    if (name != QFileInfo(m_orderFile).fileName()) {
        copy = ExpandToNativePath(QStringLiteral("{wtmp}")) + QStringLiteral("/order.zto");
        // QFile::copy does not overwrite, and the copy's name is fixed, so a leftover would make
        // the copy fail.
        QFile::remove(copy);
        if (!QFile::copy(m_orderFile, copy)) {
            ShowOrderMessage(LNGSource, QStringLiteral("MsgWriteError"), mtError);
            Timer->start();
            return;
        }
        source = copy;
    }
    // State shared by the writer thread and the progress callbacks. The result and error are not
    // atomic: the writer sets them before it sets `finished`, and the UI thread reads them only
    // after seeing that flag or after the thread has ended.
    struct Shared {
        std::atomic_bool abort{false};
        std::atomic_int phase{0};
        std::atomic_int percent{0};
        std::atomic_bool finished{false};
        // Starts as a failure, so a writer that never ran is reported as a write error.
        disc::WriteResult result = disc::WriteResult::WriteError;
        QString error;
    };
    auto shared = std::make_shared<Shared>();
    const disc::WriteRequest request{
        drive, source, name, disc::VolumeIdFor(ReadConfigValue(QStringLiteral("title")))};
    QThread* writer = QThread::create([shared, request] {
        shared->result = disc::WriteAndVerify(
            request,
            [&shared](disc::Phase phase, qint64 done, qint64 total) {
                shared->phase = phase == disc::Phase::Comparing ? 1 : 0;
                // Multiplied in 64 bits before the division: 350 MB of 700 MB gives 50. An unknown
                // total of 0 gives 0 instead of a division by zero.
                shared->percent = total > 0 ? int(done * 100 / total) : 0;
            },
            shared->abort, shared->error);
        shared->finished = true;
    });
    int shownPhase = 0;
    const int outcome = RunWithProgressEvents(
        LNGSource->GetText(QStringLiteral("TxtTitle1")),
        LNGSource->GetText(QStringLiteral("TxtTitle2")),
        LoadBitmapResource(QStringLiteral("PB_CDWRITING")),
        [&](TProgressWindow* window, int& position) {
            // The comparison counts from 0 again, so the bar is reset and the status text changed
            // once, when the phase switches.
            if (shared->phase.load() != shownPhase) {
                shownPhase = shared->phase.load();
                window->ResetProgress();
                window->SetStatus(LNGSource->GetText(QStringLiteral("TxtTitle3")));
            }
            position = shared->percent.load();
            // Success and failure both have to end the progress window. Cancel() also serves for
            // write errors, which is why the outcome alone cannot tell a cancellation from a
            // failure and the result is consulted below.
            if (shared->finished.load()) {
                if (shared->result == disc::WriteResult::Done)
                    window->Finish();
                else
                    window->Cancel();
            }
        },
        [writer, shared](TProgressWindow*) {
            writer->start();
            // A writer the system did not let start would never finish: the write fails.
            if (!writer->isRunning() && !writer->isFinished()) {
                shared->error = QStringLiteral("no thread could be started to write the disc");
                shared->finished = true;
            }
        },
        [shared](TProgressWindow*) { shared->abort = true; }, TCancelButton::Shown);
    // Cancelling only sets the abort flag. The thread must have ended before it is deleted and
    // before the temporary copy it reads from is removed.
    writer->wait();
    delete writer;
    if (!copy.isEmpty())
        QFile::remove(copy);
    if (outcome == prOk && shared->result == disc::WriteResult::Done) {
        // A disc the desktop has mounted can be shown in the file manager.
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
            // The new disc is recognised by the order file in its root and by an "sr" device name,
            // as Linux gives optical drives (/dev/sr0). The loop ends at the first match, so the
            // question is asked once.
            if (!volume.isReady() || !QFileInfo::exists(volume.rootPath() + u'/' + name)
                || !volume.device().contains("sr"))
                continue;
            if (MessageDlgW(LNGSource->GetText(QStringLiteral("MsgSuccess")), mtInformation,
                    mbOK | mbCancel)
                == mrOk)
                OpenURL(volume.rootPath());
            break;
        }
        done(mrOk);
        return;
    }
    if (shared->result == disc::WriteResult::Cancelled
        || (outcome != prOk && !shared->finished.load())) {
        ShowOrderMessage(LNGSource, QStringLiteral("MsgCanceled"), mtError);
    } else {
        // A write error or a difference found by the comparison is no cancellation.
        DebugLog(QStringLiteral("disc writing: %1").arg(shared->error));
        ShowOrderMessage(LNGSource, QStringLiteral("MsgWriteError"), mtError);
    }
    Timer->start();
}

void TfrmCDBurn::keyPressEvent(QKeyEvent* event)
{
    if (!HandleDialogKey(*this, event, btHelp, mrCancel))
        QDialog::keyPressEvent(event);
}

} // namespace albumen
