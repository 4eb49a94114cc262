#pragma once

// The progress window through which every long operation runs, on the main thread: a wait
// animation, a status text, a bar from 0 to 100 and an optional Cancel button. The window
// runs no threads: its timer hands control to the caller's callbacks, which do the work in
// pieces.
//
// Step protocol (OnStep): `done` 0 asks for the next step, 1 reports failure, 2 success;
// `sleepMilliseconds` -1 means no pause, 0 or more makes the runner sleep that long after
// the step; `position` is the bar position the step wants (it starts as the present one);
// `iteration` counts the calls from 0.
//
// Windows nest: each one that exists is on a stack, and ProgressWindow() is the newest, so
// a window freed while another is shown never leaves a dangling reference behind.

#include <QDialog>
#include <QImage>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace albumen {

class TLanguageSource;
class TProgressWindow;

enum TProgressResult : int { prNone = 0, prOk = 1, prCancel = 2 };

enum class TCancelButton { Hidden, Shown };

using TProgressStepEvent = std::function<void(TProgressWindow* window, void* data, int& done,
    int& sleepMilliseconds, int& position, int& iteration)>;
using TProgressNotifyEvent = std::function<void(TProgressWindow* window)>;
using TProgressTaskEvent = std::function<void(TProgressWindow* window, bool& failed)>;
using TProgressPositionEvent = std::function<void(TProgressWindow* window, int& position)>;

class TProgressWindow : public QDialog {
    Q_OBJECT
public:
    // The animation is a strip of square frames; none takes the built-in "PB_WAITANI".
    TProgressWindow(const QString& caption, const QString& statusText, const QImage& animation,
        TCancelButton cancelButton);
    ~TProgressWindow() override;

    QLabel* AnimatedImage = nullptr;
    QLabel* labStatus = nullptr;
    QPushButton* btCancel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QTimer* Timer = nullptr;
    TLanguageSource* LNGSource = nullptr;

    void* Data = nullptr;
    QString StatusText;
    TProgressStepEvent OnStep;
    TProgressNotifyEvent OnCancel;
    TProgressNotifyEvent OnStart;
    TProgressTaskEvent OnTask;
    TProgressPositionEvent OnProgress;

    void SetStatus(const QString& text);
    // Shows `text` and the Cancel button in a window opened without it: the work found it
    // must wait for something outside the program. The window grows to fit.
    void OfferCancel(const QString& text);
    // Moves the bar forward (never back) and, for a wait of 0 or more, lets the event loop
    // run that many milliseconds.
    void SetProgress(int position, int waitMilliseconds);
    void ResetProgress();
    int Position() const;
    void Cancel();
    void Finish();
    // prOk, prCancel, or prNone while open.
    int ModalResult() const { return result(); }

    // Runs the window modally until a result closes it. An exception raised by a callback
    // outside the step and task protocol (OnStart, OnProgress, OnCancel) closes the window
    // and is rethrown here, once the modal loop has ended.
    int ShowModal();

    int FrameCount() const;
    int CurrentFrame() const { return m_frame; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public Q_SLOTS:
    void reject() override;

private:
    void tick();
    void nextFrame();
    void cancelClicked();
    void closeWith(int result);
    void layOut(TCancelButton cancelButton);

    QImage m_strip;
    QTimer* m_animation = nullptr;
    int m_frame = 0;
    int m_tag = 0;
    bool m_modal = false;
    std::exception_ptr m_exception;
};

// The newest progress window that exists, or none.
TProgressWindow* ProgressWindow();

bool RunWithProgress(const QString& caption, const QString& statusText, const QImage& animation,
    void* data, TProgressStepEvent onStep, TProgressNotifyEvent onStart,
    TCancelButton cancelButton);
bool RunTaskWithProgress(const QString& caption, const QString& statusText, const QImage& animation,
    TProgressTaskEvent onTask, TCancelButton cancelButton);
int RunWithProgressEvents(const QString& caption, const QString& statusText,
    const QImage& animation, TProgressPositionEvent onProgress, TProgressNotifyEvent onStart,
    TProgressNotifyEvent onCancel, TCancelButton cancelButton);

// What work run by RunInBackground shares with the window: the share done (0..100), which
// the window shows, and the request to stop, which Cancel sets.
struct TBackgroundWork {
    std::atomic<int> Position{0};
    std::atomic<bool> Stop{false};
};

// Runs `work` on a worker thread while the progress window shows; the GUI thread's event loop
// keeps running meanwhile (the step protocol would block it until the work is done). False
// when cancelled or when the work answers false; an exception of the work reaches the caller.
bool RunInBackground(const QString& caption, const QString& statusText, TCancelButton cancelButton,
    TBackgroundWork& state, const std::function<bool()>& work);

// Modeless: shown at once; the caller frees the window through ProgressWindow() when done.
TProgressWindow* ShowWaitMessage(const QString& caption, const QString& text);
TProgressWindow* ShowProgressWindow(const QString& caption, const QString& text,
    const QImage& animation, TCancelButton cancelButton);
// Frees the newest window (the modeless forms' end).
void FreeProgressWindow();

} // namespace albumen
