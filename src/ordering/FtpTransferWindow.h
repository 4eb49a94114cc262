#pragma once

// The small modal window in which an FTP transfer runs: an animation, the status line
// with the time left, a bar and Cancel. It starts the transfer thread from its timer once
// it is on screen, shows the thread's progress and closes when the thread has ended; the
// thread's status is the window's answer.

#include "ordering/TransferStatus.h"

#include <QDialog>
#include <QImage>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace albumen {

class TFtpTransferThread;
class TLanguageSource;
class TTransferSync;

class TFtpTransferWindow : public QDialog {
    Q_OBJECT

public:
    ~TFtpTransferWindow() override;

    QLabel* AnimatedImage = nullptr;
    QLabel* labStatus = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btCancel = nullptr;
    QTimer* Timer = nullptr;
    TLanguageSource* LNGSource = nullptr;

    // The messenger the thread reports its progress through.
    TTransferSync* Sync() const { return m_sync; }
    // The thread once the timer has created it, else none.
    TFtpTransferThread* Thread() const { return m_thread.get(); }
    // Read after the window has closed: the thread's status, or cancelled when the user
    // cancelled before the thread was started.
    TTransferStatus Status() const;

    int FrameCount() const;

protected:
    // The window's language section is its object name; the animation is a strip of
    // square frames from the resources.
    TFtpTransferWindow(const QString& name, const QString& animationResource);

    // The thread of this transfer, not started; called once, from the first timer tick.
    virtual std::unique_ptr<TFtpTransferThread> CreateThread() = 0;
    // Cancel clicked (or Esc): stops the thread and waits for it; the window closes when
    // the thread has ended, or at once when there is none yet.
    virtual void btCancelClick();

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public Q_SLOTS:
    void reject() override;

private:
    void TimerTimer();
    void ThreadFinished();
    void ShowProgress(int percent, int remainingSeconds);
    void NextFrame();

    TTransferSync* m_sync = nullptr;
    std::unique_ptr<TFtpTransferThread> m_thread;
    QImage m_strip;
    QTimer* m_animation = nullptr;
    int m_frame = -1;
    bool m_started = false;
    bool m_cancelledEarly = false;
};

} // namespace albumen
