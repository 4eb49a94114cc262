/*
 * Shows a transfer's progress in a small modal dialog and starts and stops the thread that does
 * the work. Showing the window starts a single-shot timer, whose tick creates the thread through
 * CreateThread and starts it. The worker's reports come back through m_sync to ShowProgress, and
 * its finished signal leads to ThreadFinished, which closes the window. Cancel before the tick
 * closes it with no thread made; afterwards it stops the thread and waits. m_started and
 * m_cancelledEarly keep a window from creating more than one thread.
 */
#include "ordering/FtpTransferWindow.h"

#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "ordering/FtpTransferThread.h"
#include "ordering/TransferLog.h"
#include "ordering/TransferSync.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// Q_INIT_RESOURCE declares a function and so cannot be used inside a namespace; hence this static
// function at global scope.
static void initOrderingResources()
{
    Q_INIT_RESOURCE(ordering);
}

namespace albumen {

namespace {

constexpr int clientWidth = 352;
constexpr int clientHeight = 65;
constexpr int frameMilliseconds = 150;
constexpr int startMilliseconds = 100;

} // namespace

TFtpTransferWindow::TFtpTransferWindow(const QString& name, const QString& animationResource)
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(name);
    setModal(true);

    AnimatedImage = new QLabel(this);
    AnimatedImage->setObjectName(QStringLiteral("AnimatedImage"));
    AnimatedImage->setGeometry(12, 16, 32, 32);
    labStatus = new QLabel(this);
    labStatus->setObjectName(QStringLiteral("labStatus"));
    labStatus->setTextFormat(Qt::PlainText);
    labStatus->setWordWrap(true);
    labStatus->setGeometry(60, 8, 198, 30);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setGeometry(56, 40, 198, 16);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Keeps Enter from pressing Cancel, which QDialog would do with an auto-default button.
    btCancel->setAutoDefault(false);
    btCancel->setGeometry(265, 19, 75, 25);
    Timer = new QTimer(this);
    Timer->setInterval(startMilliseconds);
    Timer->setSingleShot(true);
    m_animation = new QTimer(this);
    m_animation->setInterval(frameMilliseconds);
    m_sync = new TTransferSync(this);

    connect(Timer, &QTimer::timeout, this, &TFtpTransferWindow::TimerTimer);
    connect(m_animation, &QTimer::timeout, this, &TFtpTransferWindow::NextFrame);
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    connect(m_sync, &TTransferSync::Progress, this, &TFtpTransferWindow::ShowProgress);

    initOrderingResources();
    m_strip = QImage(animationResource);
    // m_frame starts at -1, so this call shows frame 0 before the first tick.
    NextFrame();
    m_animation->start();

    LNGSource = new TLanguageSource(this);
    LNGSource->SetReadLanguageFromIni(true);
    LNGSource->SetLanguageChange(false);
    LNGSource->Loaded();

    setFixedSize(clientWidth, clientHeight);
    const QWidget* owner = QApplication::activeWindow();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area
        = owner ? owner->frameGeometry() : (screen ? screen->availableGeometry() : QRect());
    // The centre less half the size, 176 and 32, puts this window over the active one, or
    // mid-screen when none is active.
    if (!area.isEmpty())
        move(area.center() - QPoint(clientWidth / 2, clientHeight / 2));
}

TFtpTransferWindow::~TFtpTransferWindow()
{
    m_animation->stop();
    Timer->stop();
    // The thread's destructor stops and waits for the worker; nothing of it may escape.
    try {
        // Done while m_sync still exists, because the worker may post progress to it until it
        // ends.
        m_thread.reset();
    } catch (...) {
    }
}

TTransferStatus TFtpTransferWindow::Status() const
{
    if (m_thread)
        return m_thread->Status();
    // No thread and no early cancel means that CreateThread gave none or was never called.
    return m_cancelledEarly ? tsCancelled : tsError;
}

int TFtpTransferWindow::FrameCount() const
{
    // A strip of 256 x 32 pixels holds 256 / 32 = 8 square frames; an image that did not load has
    // height 0 and gives none.
    return m_strip.height() > 0 ? std::max(1, m_strip.width() / m_strip.height()) : 0;
}

void TFtpTransferWindow::NextFrame()
{
    const int frames = FrameCount();
    if (frames == 0)
        return;
    m_frame = (m_frame + 1) % frames;
    const int side = m_strip.height();
    AnimatedImage->setPixmap(QPixmap::fromImage(m_strip.copy(m_frame * side, 0, side, side)));
}

void TFtpTransferWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started && !m_cancelledEarly)
        Timer->start();
}

void TFtpTransferWindow::TimerTimer()
{
    Timer->stop();
    if (m_started || m_cancelledEarly)
        return;
    m_started = true;
    try {
        m_thread = CreateThread();
    } catch (const std::exception& error) {
        TransferLog(QStringLiteral("%1.TimerTimer: %2")
                        .arg(objectName(), QString::fromLocal8Bit(error.what())));
    }
    if (!m_thread) {
        done(QDialog::Rejected);
        return;
    }
    connect(m_thread.get(), &QThread::finished, this, &TFtpTransferWindow::ThreadFinished,
        Qt::QueuedConnection);
    // Started after the connect, so even a thread that ends at once has its finished signal
    // delivered.
    m_thread->start();
    // A transfer the system did not let start would never finish, and the window would wait
    // for it for ever: it ends as a transfer that could not be made.
    if (!m_thread->isRunning() && !m_thread->isFinished()) {
        TransferLog(QStringLiteral("%1.TimerTimer: no thread could be started for the transfer")
                        .arg(objectName()));
        done(QDialog::Rejected);
    }
}

void TFtpTransferWindow::ThreadFinished()
{
    // The window may already be closed, as a derived btCancelClick can do while the signal is
    // still queued.
    if (isVisible())
        done(QDialog::Accepted);
}

void TFtpTransferWindow::btCancelClick()
{
    if (!m_thread) {
        // Nothing runs yet: the transfer is simply never started.
        m_cancelledEarly = true;
        Timer->stop();
        done(QDialog::Rejected);
        return;
    }
    // Blocks until the worker has ended; the queued finished signal then closes the window from
    // the event loop.
    m_thread->Cancel();
}

void TFtpTransferWindow::ShowProgress(int percent, int remainingSeconds)
{
    const QString pattern = LNGSource->GetText(QStringLiteral("TxtTransfer"));
    QString text;
    try {
        text = Format(pattern, TTransferSync::RemainingMinutes(remainingSeconds),
            TTransferSync::RemainingSecondsOfMinute(remainingSeconds));
    } catch (const std::exception&) {
        // A damaged pattern in a language file shows as it stands rather than break the transfer.
        text = pattern;
    }
    labStatus->setText(text);
    // QProgressBar ignores values outside its range, so a percentage above 100 is cut to a full
    // bar.
    ProgressBar->setValue(std::clamp(percent, 0, 100));
}

void TFtpTransferWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape takes the button's path, so it does nothing while the button is hidden or
        // disabled.
        if (btCancel->isVisible() && btCancel->isEnabled())
            btCancel->click();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFtpTransferWindow::closeEvent(QCloseEvent* event)
{
    // Only the end of the transfer closes the window: the close box and Alt+F4 do not.
    event->ignore();
}

// QDialog calls reject for its own ways of closing; it is empty here, and the window's code closes
// it through done() instead.
void TFtpTransferWindow::reject()
{
}

} // namespace albumen
