#pragma once

// The welcome window of the start-up, which also checks the update server for a new
// program version and new price lists; Help > Update runs the same check without showing it.

#include "ordering/TransferStatus.h"
#include "shell/update/UpdateCheck.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Ui {
class TfrmUpdate;
}

namespace albumen {

class TLanguageSource;

// Who started a check: only Help > Update reports "no update" while the edition checks by
// itself.
enum class TUpdateCheckSource { Automatic, Button, Command };

// Seams of the window: its message boxes, the online test, where downloads go and the
// download's time-outs. The program leaves them alone; tests answer and record.
using TUpdateMessageHook
    = std::function<int(const QString& key, const QString& text, int type, int buttons)>;
void SetUpdateMessageHook(TUpdateMessageHook hook);
void SetUpdateOnlineTest(std::function<bool()> test);
// The folder downloads are saved in; empty: the user's download folder (home without one).
void SetUpdateDownloadFolder(const QString& folder);
QString UpdateDownloadFolder();
void SetUpdateDownloadTimings(const TTransferTimings& timings);

class TfrmUpdate : public QDialog {
    Q_OBJECT

public:
    explicit TfrmUpdate(QWidget* parent = nullptr);
    ~TfrmUpdate() override;

    // The check, steps 1 to 6.
    void RunCheck(TUpdateCheckSource source);
    // The automatic start is dropped (Help > Update runs the check itself).
    void RemoveIdleHandler();
    // What the window ended with, or what the check left when it was never shown.
    int ModalResult() const { return m_modalResult; }
    bool CheckStarted() const { return m_started; }
    bool CheckRunning() const { return m_running; }

    // Found by the last check.
    bool ProgramUpdateFound() const { return m_programUpdate; }
    bool PriceListsFound() const { return !m_found.PriceLists.empty(); }
    QString UpdateFile() const { return m_updateFile; }

    QString Text(const QString& key) const;

    QLabel* Image;
    QLabel* labTitle;
    QLabel* labInfo2;
    QLabel* labInfo;
    QCheckBox* chkbShowAtStartup;
    QPushButton* btUpdate;
    QPushButton* btStart;
    TLanguageSource* LNGSource = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormCreate();
    void LoadWelcomeText();
    void IdleHandler();
    void btUpdateClick();
    int CheckOnce(TUpdateCheckSource source);
    // True when the update was saved.
    bool Download();
    void SetModalResult(int result);
    int Message(const QString& key, int type, int buttons, const QString& text = {});

    std::unique_ptr<Ui::TfrmUpdate> m_ui;
    TUpdateConfig m_config;
    TUpdateCheckResult m_found;
    bool m_started = false;
    bool m_running = false;
    bool m_idleHandler = true;
    bool m_programUpdate = false;
    QString m_updateFile;
    QString m_localName;
    int m_modalResult = 0;
};

} // namespace albumen
