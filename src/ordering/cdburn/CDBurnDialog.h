#pragma once

// Writing an order file to a CD or DVD for the print service: the dialog picks a writer
// and the order file, waits for a blank disc, writes and verifies it in the progress
// window.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QThread;
class QTimer;

namespace albumen {

class TLanguageSource;
class TZTCustomComboEdit;

// The name an order file gets on the disc: its own when it fits the ANSI code page and
// Joliet's 64 characters, else "order.zto" (a copy is written under that name).
QString NameOnDisc(const QString& orderFile);

class TfrmCDBurn : public QDialog {
    Q_OBJECT

public:
    explicit TfrmCDBurn(QWidget* parent = nullptr);
    ~TfrmCDBurn() override;

    // False, after "MsgAspiError", when disc writing cannot start here.
    bool PrepareBurn(const QString& orderFile);
    // Takes a file as if it had been picked in the open dialog.
    void PickFile(const QString& fileName);
    QString OrderFile() const { return m_orderFile; }
    QString SelectedDrive() const;
    // One round of the 500-ms timer: starts a readiness check of the selected drive when
    // none runs, and applies the last answer.
    void TimerTimer();
    void btBurnClick();

    TLanguageSource* LNGSource = nullptr;
    QLabel* Image = nullptr;
    QLabel* labTitle = nullptr;
    QLabel* labText2 = nullptr;
    QLabel* labText3 = nullptr;
    QComboBox* cbDrives = nullptr;
    TZTCustomComboEdit* feditFileName = nullptr;
    QPushButton* btBurn = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;
    QTimer* Timer = nullptr;

    std::function<QString(const QString& filter, const QString& folder)> ChooseFile;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void feditFileNameChange();
    bool fileUsable() const;

    QString m_orderFile;
    struct ReadinessCheck;
    std::shared_ptr<ReadinessCheck> m_check;
    QThread* m_checkThread = nullptr;
};

} // namespace albumen
