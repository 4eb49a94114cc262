#pragma once

// The tip window: one short HTML tip in the interface language with a header, an icon and
// one check box, used behind the tip bars, for the one-time offer of creative mode and for
// the reminder after saving.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextBrowser;

namespace albumen {

class TLanguageSource;
class TZTPanel;

// Flag bits of the tip window.
namespace TipFlag {
constexpr int HideBox = 1; // the check box is hidden
constexpr int Forced = 2; // shown even when turned off, and nothing is stored
} // namespace TipFlag

class TfrmTips : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTips(QWidget* parent = nullptr);

    // Reads the tip and sets header, flags and settings key; false when the tip file
    // cannot be read (the window then shows an empty page).
    bool Prepare(
        int header, const QString& tipName, int flags, const QString& section, const QString& key);

    QLabel* labHeader = nullptr;
    QLabel* Image = nullptr;
    TZTPanel* Panel = nullptr;
    QTextBrowser* Viewer = nullptr;
    QCheckBox* chkbShowAtStartup = nullptr;
    QPushButton* btClose = nullptr;
    TLanguageSource* LNGSource = nullptr;

    void btCloseClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int flags_ = 0;
    QString section_;
    QString key_;
};

// The tip's HTML: "<language folder><tip>.html" read as UTF-16LE after its byte-order mark,
// every "{root}" (any case) replaced by the file URL of "{data}\lang". Empty when missing.
QString ReadTipHtml(const QString& tipName);

// Shows a tip with its box preset from `box`; true for OK, and then `box` is the box's state.
bool ExecuteTips(int header, const QString& tipName, bool& box);
// Shows a tip unless the user turned it off ([section] key = "0"), or always with
// TipFlag::Forced; true for OK.
bool ShowTipOnce(
    int header, const QString& tipName, const QString& section, int flags, const QString& key);

} // namespace albumen
