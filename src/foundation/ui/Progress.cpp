/*
 * Shows a progress dialog while work runs, either in the GUI thread or on a worker thread. The
 * modal runners share runModal: it builds the window, lets the caller install callbacks, starts
 * Timer and enters the dialog's event loop, where tick drives those callbacks until closeWith ends
 * the loop with a result. RunInBackground uses the same loop to poll atomics that its worker sets.
 * Exceptions that must reach the caller are parked in m_exception and rethrown after the loop.
 * Live windows register in a shared stack, through which ProgressWindow finds the newest, and
 * modeless windows belong to their caller.
 */
#include "foundation/ui/Progress.h"

#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/Language.h"
#include "platform/crash/CrashReporter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that has to be found at
// global scope.
static void initFoundationResources()
{
    Q_INIT_RESOURCE(foundation);
}

namespace albumen {

namespace {

constexpr int labelLeft = 60;
constexpr int barLeft = 56;
constexpr int barTop = 40;
constexpr int barHeight = 16;
constexpr int minimumBarWidth = 198;
constexpr int cancelWidth = 75;
constexpr int cancelHeight = 25;
constexpr int cancelTop = 19;
constexpr int imageLeft = 12;
constexpr int imageTop = 16;
constexpr int imageSize = 32;
constexpr int clientHeight = 65;
constexpr int tickMilliseconds = 100;
constexpr int frameMilliseconds = 150;

// Holds plain pointers and owns nothing: the constructor appends, the destructor removes, and the
// last entry is the newest window.
std::vector<TProgressWindow*>& windowStack()
{
    static std::vector<TProgressWindow*> stack;
    return stack;
}

QImage builtInAnimation()
{
    initFoundationResources();
    return QImage(QStringLiteral(":/foundation/PB_WAITANI"));
}

// A position outside the range puts the bar at the nearer end, as the progress control of
// the original did. QProgressBar would ignore it and leave the bar where it was.
void moveBar(QProgressBar* bar, int position)
{
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

// Rethrows the exception to get at its type, so the pointer must not be null.
QString exceptionText(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// Setup runs before Timer starts, so the first tick already finds the callbacks. Being called at
// once, setup may capture the caller's locals by reference.
template <typename Setup>
int runModal(const QString& caption, const QString& statusText, const QImage& animation,
    TCancelButton cancelButton, Setup&& setup)
{
    auto window = std::make_unique<TProgressWindow>(caption, statusText, animation, cancelButton);
    setup(*window);
    window->Timer->start();
    int result = prNone;
    try {
        result = window->ShowModal();
    } catch (...) {
        // The window goes before the pending events are handled, so they run without it, and the
        // exception leaves only after that. The normal path below keeps the same order.
        window.reset();
        QCoreApplication::processEvents();
        throw;
    }
    window.reset();
    QCoreApplication::processEvents();
    return result;
}

} // namespace

TProgressWindow::TProgressWindow(const QString& caption, const QString& statusText,
    const QImage& animation, TCancelButton cancelButton)
    : QDialog(nullptr,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    // The window counts as the current one from here on, before it is shown.
    windowStack().push_back(this);

    AnimatedImage = new QLabel(this);
    AnimatedImage->setObjectName(QStringLiteral("AnimatedImage"));
    labStatus = new QLabel(this);
    labStatus->setObjectName(QStringLiteral("labStatus"));
    labStatus->setTextFormat(Qt::PlainText);
    labStatus->setWordWrap(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Keeps Enter from pressing Cancel as the dialog's automatic default button.
    btCancel->setAutoDefault(false);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    Timer = new QTimer(this);
    Timer->setInterval(tickMilliseconds);
    m_animation = new QTimer(this);
    m_animation->setInterval(frameMilliseconds);

    connect(Timer, &QTimer::timeout, this, &TProgressWindow::tick);
    connect(m_animation, &QTimer::timeout, this, &TProgressWindow::nextFrame);
    connect(btCancel, &QPushButton::clicked, this, &TProgressWindow::cancelClicked);

    m_strip = animation.isNull() ? builtInAnimation() : animation;
    // Starting at -1 makes the call below land on frame 0, so a picture is there before the first
    // animation tick.
    m_frame = -1;
    nextFrame();
    m_animation->start();

    LNGSource = new TLanguageSource(this);
    LNGSource->SetReadLanguageFromIni(true);
    LNGSource->SetLanguageChange(false);
    LNGSource->Loaded();

    // Caption and status text are set after the language source has loaded, so the caller's words
    // have the last say. layOut follows because it measures StatusText.
    setWindowTitle(caption);
    StatusText = statusText;
    labStatus->setText(statusText);
    layOut(cancelButton);
    if (cancelButton == TCancelButton::Hidden)
        setCursor(Qt::WaitCursor);
}

TProgressWindow::~TProgressWindow()
{
    Timer->stop();
    m_animation->stop();
    auto& stack = windowStack();
    // Removed by value, not popped, because windows may be freed in another order than they were
    // made.
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

void TProgressWindow::layOut(TCancelButton cancelButton)
{
    // The status text decides the bar's width: it is measured as the label will wrap it on
    // a screen-wide line, and the bar is never narrower than its designed 198 pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    const QRect measured = QFontMetrics(labStatus->font())
                               .boundingRect(QRect(0, 0, screenWidth, 10000),
                                   Qt::TextWordWrap | Qt::TextExpandTabs, StatusText);
    // The label wraps within its contents, which right to left keep a margin from both
    // edges: it is as much wider than the text, and as high as it says its lines need.
    const QMargins margins = labStatus->contentsMargins();
    // A text 120 pixels wide still gets the 198 pixel bar; one of 300 gets 300 plus the label's
    // margins.
    const int barWidth
        = std::max(measured.width() + margins.left() + margins.right() + 2 * labStatus->margin(),
            minimumBarWidth);
    const int labelHeight
        = std::max(labStatus->heightForWidth(barWidth), QFontMetrics(labStatus->font()).height());

    // The controls are placed left to right and, in a right-to-left language, mirrored
    // once they stand: the animation goes to the right, Cancel to the left. (Mirroring
    // first, as the language source does when the window is made, would be undone here.)
    const bool rightToLeft = isRightToLeft() || RightToLeftLayout();
    // For the narrowest bar of 198 the width is 198 + 60 + 75 + 28 = 361 with Cancel, 198 + 60 +
    // 12 = 270 without it, and 32 + 198 + 56 = 286 without it right to left. With Cancel the
    // button then starts at 361 - 75 - 12 = 274, clear of the label's end at 258.
    int width = 0;
    if (cancelButton == TCancelButton::Shown)
        width = barWidth + labelLeft + cancelWidth + 28;
    else if (rightToLeft)
        width = imageSize + barWidth + 56;
    else
        width = barWidth + labelLeft + 12;
    btCancel->setVisible(cancelButton == TCancelButton::Shown);
    AnimatedImage->setGeometry(imageLeft, imageTop, imageSize, imageSize);
    labStatus->setGeometry(labelLeft, 8, barWidth, labelHeight);
    ProgressBar->setGeometry(barLeft, barTop, barWidth, barHeight);
    btCancel->setGeometry(width - cancelWidth - 12, cancelTop, cancelWidth, cancelHeight);
    setFixedSize(width, clientHeight);
    if (rightToLeft) {
        setLayoutDirection(Qt::RightToLeft);
        TLanguageSource::MirrorControls(this, false);
    }

    // Centres on the active window, else on the screen's free area. With neither, the rectangle is
    // empty and the window is not moved.
    const QWidget* owner = QApplication::activeWindow();
    const QRect area
        = owner ? owner->frameGeometry() : (screen ? screen->availableGeometry() : QRect());
    if (!area.isEmpty())
        move(area.center() - QPoint(width / 2, clientHeight / 2));
}

// The strip holds square frames side by side, so its height is the frame size: 128 × 32 gives 4
// frames. A strip narrower than it is high counts as one frame, an empty one as none.
int TProgressWindow::FrameCount() const
{
    return m_strip.height() > 0 ? std::max(1, m_strip.width() / m_strip.height()) : 0;
}

void TProgressWindow::nextFrame()
{
    const int frames = FrameCount();
    if (frames == 0)
        return;
    // Wraps to the start: with 4 frames of 32 pixels, frame 3 is followed by frame 0, and frame 2
    // is cut out at x = 64.
    m_frame = (m_frame + 1) % frames;
    const int side = m_strip.height();
    AnimatedImage->setPixmap(QPixmap::fromImage(m_strip.copy(m_frame * side, 0, side, side)));
}

// Leaves the layout alone: a longer text has to fit the label as it was last measured.
void TProgressWindow::SetStatus(const QString& text)
{
    StatusText = text;
    labStatus->setText(text);
}

void TProgressWindow::OfferCancel(const QString& text)
{
    // It grows about the place it stands: the window layOut would centre it on is the one
    // active now, perhaps a dialog that just closed, or this one at its old size.
    const QPoint centre = frameGeometry().center();
    const bool shown = isVisible();
    SetStatus(text);
    layOut(TCancelButton::Shown);
    if (shown)
        move(centre - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    unsetCursor();
    btCancel->setEnabled(true);
}

// Moves the bar forward only; a position at or below the current one returns at once, without the
// wait. A negative wait moves the bar and handles no events, 0 handles them once, and a larger one
// keeps handling them for that long. Ticks and clicks can therefore run inside this call.
void TProgressWindow::SetProgress(int position, int waitMilliseconds)
{
    if (ProgressBar->value() >= position)
        return;
    moveBar(ProgressBar, position);
    if (waitMilliseconds < 0)
        return;
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(
            QEventLoop::AllEvents, int(std::max<qint64>(1, waitMilliseconds - clock.elapsed())));
    } while (clock.elapsed() < waitMilliseconds);
}

// The way back to the start, since SetProgress ignores a lower position.
void TProgressWindow::ResetProgress()
{
    ProgressBar->setValue(0);
}

int TProgressWindow::Position() const
{
    return ProgressBar->value();
}

void TProgressWindow::Cancel()
{
    // Timer stops first so that no further tick calls back into work that has ended.
    Timer->stop();
    closeWith(prCancel);
}

void TProgressWindow::Finish()
{
    Timer->stop();
    closeWith(prOk);
}

void TProgressWindow::closeWith(int result)
{
    // A modeless window only records the answer; its owner reads it and frees the window.
    if (m_modal)
        done(result);
    else
        setResult(result);
}

int TProgressWindow::ShowModal()
{
    // While this is set, closeWith ends the loop and a callback's exception is kept for the
    // caller; otherwise the window counts as modeless.
    m_modal = true;
    setResult(prNone);
    const int result = exec();
    m_modal = false;
    // The exchange empties the member, so the exception is not thrown again by a later run of the
    // same window.
    if (m_exception)
        std::rethrow_exception(std::exchange(m_exception, nullptr));
    return result;
}

// Runs one callback round. OnStart comes once, on the first tick; OnProgress or OnStep follows in
// that same tick, while OnTask waits for the next one. OnTask takes precedence over both, and
// OnProgress over OnStep. With none of them set, the window stays until something else ends it.
void TProgressWindow::tick()
{
    try {
        if (m_tag == 0 && OnStart) {
            // Marked before the call, so that OnStart does not run twice if it handles events
            // itself. The interval is also set first, which lets OnStart choose its own:
            // RunInBackground picks 10 ms there.
            m_tag = 1;
            Timer->setInterval(tickMilliseconds);
            OnStart(this);
        } else if (OnTask) {
            // The task may handle events, for instance through SetProgress, and a tick arriving
            // then would start it a second time.
            Timer->stop();
            bool failed = false;
            try {
                OnTask(this, failed);
            } catch (...) {
                // A throwing task is logged and ends as prCancel; its exception does not reach the
                // caller.
                DebugLog(
                    QStringLiteral("Progress task: ") + exceptionText(std::current_exception()));
                failed = true;
            }
            closeWith(failed ? prCancel : prOk);
            return;
        }

        if (OnProgress) {
            // Position goes in as the bar's current value, so a callback that leaves it alone
            // leaves the bar where it is.
            int position = ProgressBar->value();
            OnProgress(this, position);
            moveBar(ProgressBar, position);
        } else if (OnStep) {
            // The steps all run inside this one tick, with Timer stopped so that it cannot start a
            // second loop. The loop handles no events itself, so a click on Cancel is noticed only
            // if OnStep lets events through.
            Timer->stop();
            int iteration = -1;
            int done = 0;
            do {
                ++iteration;
                done = 0;
                // Set afresh for each step: -1 means no sleep unless OnStep asks for one.
                int sleepMilliseconds = -1;
                int position = ProgressBar->value();
                try {
                    OnStep(this, Data, done, sleepMilliseconds, position, iteration);
                } catch (...) {
                    DebugLog(QStringLiteral("Progress step %1: ").arg(iteration)
                        + exceptionText(std::current_exception()));
                    closeWith(prCancel);
                    return;
                }
                if (sleepMilliseconds >= 0)
                    QThread::msleep(ulong(sleepMilliseconds));
                moveBar(ProgressBar, position);
            } while (done == 0);
            // A done of 0 repeats the step with the next iteration number, starting from 0; 1 ends
            // as cancelled and other values end as success.
            closeWith(done == 1 ? prCancel : prOk);
        }
    } catch (...) {
        // Never across the event loop: the modal runner rethrows it once the loop is over.
        Timer->stop();
        // Exceptions from OnStart and OnProgress arrive here, those of OnTask and OnStep having
        // been caught above. A modeless window has no runner to rethrow them, so they go to the
        // crash reporter and the window stays open.
        if (m_modal) {
            m_exception = std::current_exception();
            closeWith(prCancel);
        } else {
            crash::CrashReporter::HandleException(std::current_exception());
        }
    }
}

void TProgressWindow::cancelClicked()
{
    try {
        if (OnCancel)
            OnCancel(this);
    } catch (...) {
        if (m_modal)
            m_exception = std::current_exception();
        else
            crash::CrashReporter::HandleException(std::current_exception());
    }
    // Reached even when OnCancel threw, so the dialog closes and ShowModal can rethrow.
    closeWith(prCancel);
}

void TProgressWindow::reject()
{
    // Esc: Cancel when it is offered, nothing otherwise.
    if (btCancel->isVisible() && btCancel->isEnabled())
        btCancel->click();
}

void TProgressWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgressWindow::closeEvent(QCloseEvent* event)
{
    // The window manager's close (Alt+F4, a close box) is swallowed: only a result ends it.
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

TProgressWindow* ProgressWindow()
{
    const auto& stack = windowStack();
    return stack.empty() ? nullptr : stack.back();
}

bool RunWithProgress(const QString& caption, const QString& statusText, const QImage& animation,
    void* data, TProgressStepEvent onStep, TProgressNotifyEvent onStart, TCancelButton cancelButton)
{
    return runModal(caption, statusText, animation, cancelButton, [&](TProgressWindow& window) {
        window.Data = data;
        window.OnStep = std::move(onStep);
        window.OnStart = std::move(onStart);
    }) == prOk;
}

bool RunTaskWithProgress(const QString& caption, const QString& statusText, const QImage& animation,
    TProgressTaskEvent onTask, TCancelButton cancelButton)
{
    return runModal(caption, statusText, animation, cancelButton, [&](TProgressWindow& window) {
        window.OnTask = std::move(onTask);
    }) == prOk;
}

int RunWithProgressEvents(const QString& caption, const QString& statusText,
    const QImage& animation, TProgressPositionEvent onProgress, TProgressNotifyEvent onStart,
    TProgressNotifyEvent onCancel, TCancelButton cancelButton)
{
    return runModal(caption, statusText, animation, cancelButton, [&](TProgressWindow& window) {
        window.OnProgress = std::move(onProgress);
        window.OnStart = std::move(onStart);
        window.OnCancel = std::move(onCancel);
    });
}

bool RunInBackground(const QString& caption, const QString& statusText, TCancelButton cancelButton,
    TBackgroundWork& state, const std::function<bool()>& work)
{
    std::atomic<bool> finished{false};
    bool result = false;
    std::exception_ptr error;
    const auto run = [&] {
        try {
            result = work();
        } catch (...) {
            error = std::current_exception();
        }
        finished.store(true);
    };
    std::thread worker;
    try {
        worker = std::thread(run);
    } catch (const std::system_error&) {
        // The system lets no thread start: the work is done here, without its progress
        // window's liveliness, rather than not at all.
        run();
    }
    // The window's own timer asks after the worker.
    RunWithProgressEvents(
        caption, statusText, QImage(),
        [&](TProgressWindow* window, int& position) {
            position = state.Position.load();
            if (!finished.load())
                return;
            if (result && !state.Stop.load())
                window->Finish();
            else
                window->Cancel();
        },
        [](TProgressWindow* window) { window->Timer->setInterval(10); },
        [&state](TProgressWindow*) { state.Stop.store(true); }, cancelButton);
    state.Stop.store(!finished.load() || state.Stop.load());
    // Every decode and filter asks for the stop as it goes (a row at a time): the wait ends
    // with the row being worked on.
    if (worker.joinable())
        worker.join();
    if (error)
        std::rethrow_exception(error);
    return result && !state.Stop.load();
}

TProgressWindow* ShowWaitMessage(const QString& caption, const QString& text)
{
    auto* window = new TProgressWindow(caption, text, QImage(), TCancelButton::Hidden);
    window->ProgressBar->hide();
    window->labStatus->move(window->labStatus->x(), 18);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

TProgressWindow* ShowProgressWindow(const QString& caption, const QString& text,
    const QImage& animation, TCancelButton cancelButton)
{
    auto* window = new TProgressWindow(caption, text, animation, cancelButton);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

void FreeProgressWindow()
{
    delete ProgressWindow();
}

} // namespace albumen
