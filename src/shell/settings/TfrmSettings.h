#pragma once

// File > Settings: the interface language, hints, the start assistant, layout saving, the
// length unit, the grid and the workspace, and the FTP connection, read from and written to
// the user settings; the main window applies them afterwards (ApplySettings).

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace Ui {
class TfrmSettings;
}

namespace albumen {

class TFilterEdit;
class TLanguageSource;
class TZTColorButton2;
class TZTSpinEdit;

// The fixed table of interface languages whose position picks the caption in
// "TxtLanguages"; -1 for a name it does not hold.
int LanguageCaptionIndex(const QString& name);

// Where a chosen language is stored: [common] language takes effect at once, [common]
// languageswap at the next start. At once only when the reading direction stays and
// neither language is Chinese (their fonts need a fresh start).
enum class TLanguageTarget { Language, LanguageSwap };
TLanguageTarget LanguageTargetFor(const QString& current, const QString& chosen);

// The grid size's range, 3 to 210 mm, in a unit (cbMeasure index: 0 mm, 1 cm, 2 inch,
// 3 pt), two decimals.
struct TGridRange {
    double Minimum = 3;
    double Maximum = 210;
    double Increment = 1;
    int Decimals = 0;
};
TGridRange GridRangeFor(int measureIndex);

// Seams of the dialog: its message boxes, the help topics it opens and the colour dialog.
// The program leaves them alone; tests answer and record.
using TSettingsMessageHook = std::function<void(const QString& key, int type)>;
void SetSettingsMessageHook(TSettingsMessageHook hook);
void SetSettingsHelpHook(std::function<void(const QString& topic)> hook);
// Gets the colour (red in the low byte) and answers true on OK.
void SetSettingsColorHook(std::function<bool(quint32& color)> hook);

class TfrmSettings : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSettings(QWidget* parent = nullptr);
    ~TfrmSettings() override;

    // Only the tab of the index stays visible; -1 keeps them all.
    void ShowOnlyTab(int tab);

    // The handlers, as the controls call them.
    void ButtonClick(QObject* sender);
    void cbMeasureChange();
    void DialogChanged();
    void ColorPick();
    void LoadSettings();
    void StoreSettings();
    // The language test before storing; false keeps the dialog open.
    bool LanguageTestPassed() const;
    // The language file name of the chosen item, empty when none.
    QString ChosenLanguage() const;

    QString Text(const QString& key) const;

    QTabWidget* PageControl;
    QWidget* tsCommon;
    QWidget* tsView;
    QWidget* tsFtp;
    QWidget* tsSpellCheck;
    QLabel* labLanguage;
    QComboBox* cbLanguage;
    QCheckBox* chkbToolTips;
    QCheckBox* chkbStartAssistant;
    QCheckBox* chkbSaveSettings;
    QPushButton* btCache;
    QPushButton* btMsgDlg;
    TZTSpinEdit* seditGridSize;
    TZTSpinEdit* seditRotationSnap;
    QComboBox* cbGridStyle;
    QComboBox* cbWorkspace;
    QComboBox* cbMeasure;
    TZTColorButton2* sbtGridColor;
    QCheckBox* chkbProxyUse;
    QLineEdit* editProxyHost;
    QLineEdit* editProxyUsername;
    QLineEdit* editProxyPassword;
    TFilterEdit* editProxyPort;
    QComboBox* cbProxyType;
    QCheckBox* chkbFtpPassive;
    QPushButton* btOK;
    QPushButton* btCancel;
    QPushButton* btHelp;
    TLanguageSource* LNGSource = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void Message(const QString& key, int type);

    std::unique_ptr<Ui::TfrmSettings> m_ui;
    // The cbMeasure index the grid size is shown in.
    int m_gridUnit = 0;
};

// File > Settings on a tab (-1: all tabs); true when OK stored the values.
bool ExecuteSettingsDialog(int tab);

} // namespace albumen
