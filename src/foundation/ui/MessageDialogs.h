#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace albumen {

class TLanguageSource;

// Message types: the title key and the icon of the dialog.
enum TMsgDlgType : int {
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
    mtCustom = 4
};

// Buttons as a bit set, in the order they are laid out.
enum TMsgDlgBtn : int {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6,
    mbAll = 1 << 7,
    mbNoToAll = 1 << 8,
    mbYesToAll = 1 << 9,
    mbHelp = 1 << 10,
};
using TMsgDlgButtons = int;

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// What the dialog shows below its text.
enum class TMessageExtra : int { None = 0, CheckBoxes = 1, RadioButtons = 2, Edit = 3 };

// The translated message dialog: title and button captions from the section
// "LanguageSource" of the language file, the text as the caller looked it up. Buttons are
// named "Yes", "No", "OK", ... , check boxes "Checkbox1"..., radio buttons
// "Radiobutton1"..., the edit box "Edit", the text label "Message", the icon "Image".
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TMessageForm(QWidget* parent = nullptr);
    ~TMessageForm() override;

    TLanguageSource* LanguageSource() const { return m_languageSource; }
    int HelpContext = 0;
    QString HelpFile;

    // The result Esc gives, or mrNone when Esc does nothing.
    int EscapeResult = mrNone;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    TLanguageSource* m_languageSource;
};

// `defaultButton` (one of the buttons' bits) is the button Enter presses; without one, OK,
// else Yes, else Retry is.
std::unique_ptr<TMessageForm> CreateMessageDialogW(const QString& text, int type,
    TMsgDlgButtons buttons, const QString& extraCaptions, const QString& buttonCaptions,
    TMessageExtra extra, int defaultButton = 0);

int MessageDlgW(const QString& text, int type, TMsgDlgButtons buttons, int helpContext = 0);
// X and Y place the dialog when 0 or more; both negative centre it on the screen.
int MessageDlgPosHelpW(const QString& text, int type, TMsgDlgButtons buttons, int helpContext,
    int x, int y, const QString& helpFile);
// Not shown, answering the default button's result, while the flag under (section, key)
// of the ini file reads false; ticking the box stores "0".
int MessageDlgDontShowAgain(const QString& text, int type, TMsgDlgButtons buttons,
    const QString& checkBoxCaption, const QString& section, const QString& key,
    const QString& iniFile, int helpContext = 0);
// OK is enabled only while the box is ticked; true when OK closed the dialog.
bool MessageDlgConfirmCheck(
    const QString& text, int type, int helpContext, const QString& checkBoxCaption);
int MessageDlgButtons(const QString& text, int type, TMsgDlgButtons buttons,
    const QString& buttonCaptions, int helpContext = 0, int defaultButton = 0);
// Box n starts ticked when bit n-1 of the mask is set; the mask returns the ticked boxes.
int MessageDlgChecks(const QString& text, int type, TMsgDlgButtons buttons, int& checkMask,
    const QString& checkBoxCaptions, const QString& buttonCaptions = {}, int helpContext = 0);

// What the Help button does with the dialog's help context; the shell installs it.
void SetMessageHelpHandler(std::function<void(int helpContext, const QString& helpFile)> handler);

// Forgets the measured button widths (tests start from a fresh process state with it).
void ResetMessageButtonWidths();

} // namespace albumen
