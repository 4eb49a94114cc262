/*
 * Builds modal message boxes, runs them and turns the way they were closed into a result code.
 * CreateMessageDialogW does the measuring, placing and connecting, and the MessageDlg functions
 * adjust the form it returns, call exec() and read the extra controls back. They find those
 * controls by the object names given at creation ("OK", "Checkbox1"), so the names are part of the
 * contract between them. Button widths and the help handler are shared by all dialogs of the
 * process.
 */
#include "foundation/ui/MessageDialogs.h"

#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/ReadingDirection.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

namespace albumen {
namespace {

// The name serves twice: as the button's object name and, with "Txt" in front, as the key of its
// caption.
struct ButtonKind {
    int bit;
    const char* name;
    int result;
    const char* english; // when the language file cannot give the caption
};

// The row order is the order of the buttons from left to right, before any mirroring, and the
// order in which custom captions are handed out. Help has mrNone because it does not close the
// dialog.
constexpr ButtonKind kButtons[] = {
    {mbYes, "Yes", mrYes, "&Yes"},
    {mbNo, "No", mrNo, "&No"},
    {mbOK, "OK", mrOk, "OK"},
    {mbCancel, "Cancel", mrCancel, "Cancel"},
    {mbAbort, "Abort", mrAbort, "&Abort"},
    {mbRetry, "Retry", mrRetry, "&Retry"},
    {mbIgnore, "Ignore", mrIgnore, "&Ignore"},
    {mbAll, "All", mrAll, "&All"},
    {mbNoToAll, "NoToAll", mrNoToAll, "N&o to all"},
    {mbYesToAll, "YesToAll", mrYesToAll, "Yes to &all"},
    {mbHelp, "Help", mrNone, "&Help"},
};

// Indexed by message type, as is kEnglishTitles, so both must follow the order of the type values
// below mtCustom.
const char* const kTitleKeys[]
    = {"TxtMsgDlgWarning", "TxtMsgDlgError", "TxtMsgDlgInformation", "TxtMsgDlgConfirm"};
const char* const kEnglishTitles[] = {"Warning", "Error", "Information", "Confirm"};

// A dialog's own title and buttons: the messages that tell of a missing or damaged
// language file or settings file need them most, when the file cannot give them.
QString chromeText(const TLanguageSource& lng, const QString& key, const char* english)
{
    const QString text = lng.GetText(key);
    return text.startsWith(QLatin1String("$ERROR")) ? QString::fromLatin1(english) : text;
}

// One width per button kind for the whole process, measured when the kind is first shown,
// so buttons keep their size from dialog to dialog.
QHash<int, int>& buttonWidths()
{
    static QHash<int, int> widths;
    return widths;
}

// Empty until SetMessageHelpHandler is called, so it has to be tested before use.
std::function<void(int, const QString&)>& helpHandler()
{
    static std::function<void(int, const QString&)> handler;
    return handler;
}

// Empty pieces are dropped: "A;;B" gives two items, and B becomes the second box, not the third.
QStringList listItems(const QString& list)
{
    QStringList items;
    for (const QString& item : list.split(QLatin1Char(';')))
        if (!item.isEmpty())
            items.append(item);
    return items;
}

// The answer given in place of a dialog the user has switched off. It tries OK, Yes and Retry in
// the order used for the default button; a set with none of them gives mrOk.
int defaultResult(TMsgDlgButtons buttons)
{
    if (buttons & mbOK)
        return mrOk;
    if (buttons & mbYes)
        return mrYes;
    if (buttons & mbRetry)
        return mrRetry;
    return mrOk;
}

QStyle::StandardPixmap iconOf(int type)
{
    switch (type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxQuestion;
    }
}

} // namespace

TMessageForm::TMessageForm(QWidget* parent) : QDialog(parent), m_languageSource(nullptr)
{
    setObjectName(QStringLiteral("TMessageForm"));
    setFont(QApplication::font("QMessageBox"));
    m_languageSource = new TLanguageSource(this);
    // Both settings must be in place before Loaded, which reads the language and applies the
    // section.
    m_languageSource->SetReadLanguageFromIni(true);
    m_languageSource->SetSectionName(QStringLiteral("LanguageSource"));
    m_languageSource->Loaded();
    // Before the user's settings exist (a start that cannot write them) they name no
    // language: the chosen one, or else the language file's first, speaks instead.
    if (m_languageSource->Language().isEmpty()) {
        const QString chosen = EnvironmentValues().currentLanguage;
        // value(0) yields an empty string when the file lists no language, where indexing would
        // fail.
        m_languageSource->SetLanguage(
            chosen.isEmpty() ? m_languageSource->Languages().value(0) : chosen);
    }
}

TMessageForm::~TMessageForm() = default;

// Takes a plain Escape away from QDialog, which would call reject() and always answer mrCancel.
// Here the key answers with EscapeResult, such as mrNo in a Yes/No dialog, and is swallowed when
// that is mrNone.
void TMessageForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (EscapeResult != mrNone)
            done(EscapeResult);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMessageForm::reject()
{
    // Reached by closing the window: the answer is Cancel, as for any closed modal form.
    done(mrCancel);
}

// Measures everything before creating a control, because the fixed window size and the centred
// button row depend on the totals. The form is returned unshown and belongs to the caller, who can
// still set the help fields, focus or check marks before exec().
std::unique_ptr<TMessageForm> CreateMessageDialogW(const QString& text, int type,
    TMsgDlgButtons buttons, const QString& extraCaptions, const QString& buttonCaptions,
    TMessageExtra extra, int defaultButton)
{
    auto form = std::make_unique<TMessageForm>();
    TLanguageSource* lng = form->LanguageSource();
    const QFontMetrics metrics(form->font());

    // Dialog units, as the platform's own message box measures them.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The mean width of the 52 letters, kept at 1 or more so that the sizes derived from it do not
    // vanish.
    const int averageWidth = std::max(1, metrics.horizontalAdvance(letters) / 52);
    const int averageHeight = metrics.height();
    // Horizontal sizes are quarters of the average width, vertical ones eighths of the height.
    // With 7 by 16 pixels the margins are 14 and 16, and a button is at least 87 wide and 28 high.
    const int horizontalMargin = averageWidth * 8 / 4;
    const int verticalMargin = averageHeight * 8 / 8;
    const int horizontalSpacing = averageWidth * 10 / 4;
    const int verticalSpacing = averageHeight * 10 / 8;
    const int buttonHeight = averageHeight * 14 / 8;
    const int buttonSpacing = averageWidth * 4 / 4;
    const int minimumButtonWidth = averageWidth * 50 / 4;

    // Splitting an empty string would give one empty caption and blank the first button. Empty
    // pieces inside a list do count here, unlike in listItems.
    const QStringList customCaptions
        = buttonCaptions.isEmpty() ? QStringList() : buttonCaptions.split(QLatin1Char(';'));
    QStringList captions;
    int buttonCount = 0;
    int buttonWidth = minimumButtonWidth;
    for (const ButtonKind& kind : kButtons) {
        if (!(buttons & kind.bit))
            continue;
        // Custom captions go by position among the buttons shown: Yes, No and Cancel with
        // "Save;Drop" become Save, Drop and the language file's Cancel.
        const QString caption = buttonCount < customCaptions.size()
            ? customCaptions[buttonCount]
            : chromeText(*lng, QStringLiteral("Txt") + QLatin1String(kind.name), kind.english);
        captions.append(caption);
        ++buttonCount;
        // The first caption seen for a kind fixes its width until ResetMessageButtonWidths. All
        // buttons of a dialog then share the widest of their kinds' widths.
        if (!buttonWidths().contains(kind.bit))
            buttonWidths().insert(kind.bit, metrics.horizontalAdvance(caption) + 16);
        buttonWidth = std::max(buttonWidth, buttonWidths().value(kind.bit));
    }

    const QRect screen = QApplication::primaryScreen()
        ? QApplication::primaryScreen()->availableGeometry()
        : QRect(0, 0, 1024, 768);
    // Text wraps at half the usable screen width; boundingRect returns the smaller box it really
    // takes.
    int textWidth = std::max(1, screen.width() / 2);
    QRect textRect = metrics.boundingRect(
        QRect(0, 0, textWidth, 0), Qt::TextWordWrap | Qt::TextExpandTabs, text);
    const bool rightToLeft = lng->IsRightToLeftLanguage();
    // Right to left the text keeps its margin inside the label, which grows by it: the
    // lines break where they were measured.
    const int textMargin = rightToLeft ? RightToLeftTextMargin(metrics) : 0;
    textRect.setWidth(textRect.width() + 2 * textMargin);
    if (extra == TMessageExtra::Edit)
        textRect.setWidth(std::max(textRect.width(), 200));
    const bool hasIcon = type != mtCustom;
    const int iconSize = 32;
    const int textLeft = hasIcon ? iconSize + horizontalSpacing : 0;
    const int textHeight = hasIcon ? std::max(textRect.height(), iconSize) : textRect.height();

    // With no captions there is still one unlabelled box, so "Checkbox1" exists for the functions
    // that use it without a null test.
    QStringList extraItems = listItems(extraCaptions);
    if (extraItems.isEmpty())
        extraItems.append(QString());
    const int rowHeight = averageHeight * 12 / 8;
    // 21 pixels at 96 dpi, scaled with the screen: 26 at 120 dpi.
    const int editHeight = int(21.0 * form->logicalDpiY() / 96.0);
    int extrasHeight = 0;
    // Each row brings its own spacing, matching the steps of y when the controls are placed below;
    // change both together.
    if (extra == TMessageExtra::CheckBoxes || extra == TMessageExtra::RadioButtons)
        extrasHeight = int(extraItems.size()) * (rowHeight + verticalSpacing);
    else if (extra == TMessageExtra::Edit)
        extrasHeight = editHeight + verticalSpacing;

    // Three buttons of 87 with gaps of 7 take 275. The max keeps a dialog without buttons from
    // counting a negative gap.
    const int buttonsWidth
        = buttonCount * buttonWidth + std::max(0, buttonCount - 1) * buttonSpacing;
    // The range test also guards the two title arrays, which have no entry for mtCustom or an
    // unknown type.
    const QString title = type == mtCustom || type < 0 || type > mtCustom
        ? ReadConfigValue(QStringLiteral("title"))
        : chromeText(*lng, QLatin1String(kTitleKeys[type]), kEnglishTitles[type]);
    // The window is as wide as its title needs: a window manager cuts a title that does not
    // fit between the window's icon and its buttons (about six text lines wide together),
    // and window managers write titles in bold.
    QFont titleFont = form->font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) + 6 * averageHeight;
    // The widest of text, button row and title wins, but the screen width is the upper limit.
    const int clientWidth = std::min(
        std::max(
            std::max(textLeft + textRect.width(), buttonsWidth) + 2 * horizontalMargin, titleWidth),
        std::max(screen.width(), 1));
    const int clientHeight
        = textHeight + extrasHeight + verticalSpacing + buttonHeight + 2 * verticalMargin;
    form->setFixedSize(clientWidth, clientHeight);

    form->setWindowTitle(title);

    if (hasIcon) {
        auto* image = new QLabel(form.get());
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(form->style()->standardIcon(iconOf(type)).pixmap(iconSize, iconSize));
        image->setGeometry(horizontalMargin, verticalMargin, iconSize, iconSize);
    }
    auto* message = new QLabel(text, form.get());
    message->setObjectName(QStringLiteral("Message"));
    message->setWordWrap(true);
    // Markup in the message is shown as typed, which also fits the plain-text measuring above.
    message->setTextFormat(Qt::PlainText);
    // Right-aligned on the screen: in a right-to-left dialog Qt would take a plain
    // AlignRight as the end of the line, which is the left.
    message->setAlignment(
        (rightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft) | Qt::AlignTop);
    message->setContentsMargins(textMargin, 0, textMargin, 0);
    // The label reaches to the right margin, so it can be wider than measured when the buttons or
    // the title set the window's width.
    message->setGeometry(horizontalMargin + textLeft, verticalMargin,
        clientWidth - 2 * horizontalMargin - textLeft, textRect.height());

    int y = verticalMargin + textHeight + verticalSpacing;
    const int extraLeft = horizontalMargin + textLeft;
    const int extraWidth = clientWidth - extraLeft - horizontalMargin;
    if (extra == TMessageExtra::CheckBoxes || extra == TMessageExtra::RadioButtons) {
        for (int i = 0; i < extraItems.size(); ++i) {
            QAbstractButton* box;
            if (extra == TMessageExtra::CheckBoxes) {
                box = new QCheckBox(extraItems[i], form.get());
                // Numbered from 1; MessageDlgChecks reads the number back to find the box's bit.
                box->setObjectName(QStringLiteral("Checkbox%1").arg(i + 1));
            } else {
                box = new QRadioButton(extraItems[i], form.get());
                box->setObjectName(QStringLiteral("Radiobutton%1").arg(i + 1));
                // The first choice starts selected, so the group never opens without an answer.
                box->setChecked(i == 0);
            }
            box->setGeometry(extraLeft, y, extraWidth, rowHeight);
            y += rowHeight + verticalSpacing;
        }
    } else if (extra == TMessageExtra::Edit) {
        auto* edit = new QLineEdit(form.get());
        edit->setObjectName(QStringLiteral("Edit"));
        // Set explicitly so that the field does not take over the right-to-left direction given to
        // the form further down.
        edit->setLayoutDirection(Qt::LeftToRight);
        const int width = clientWidth * 2 / 3;
        edit->setGeometry((clientWidth - width) / 2, y, width, editHeight);
        y += editHeight + verticalSpacing;
    }

    int x = (clientWidth - buttonsWidth) / 2;
    const int buttonTop = clientHeight - verticalMargin - buttonHeight;
    int index = 0;
    // The caller's default counts only if that button is shown: mbNo works with Yes/No, but with
    // OK/Cancel the choice falls to OK. With 0 no button is made the default.
    const int defaultBit = (defaultButton & buttons) ? defaultButton
        : (buttons & mbOK)                           ? mbOK
        : (buttons & mbYes)                          ? mbYes
        : (buttons & mbRetry)                        ? mbRetry
                                                     : 0;
    // The button Escape stands for: Cancel, else No, else OK. With Abort, Retry and Ignore none
    // matches and EscapeResult keeps its initial value.
    const int escapeBit = (buttons & mbCancel) ? mbCancel
        : (buttons & mbNo)                     ? mbNo
        : (buttons & mbOK)                     ? mbOK
                                               : 0;
    // The lambdas hold this plain pointer because the unique_ptr is moved to the caller on return,
    // while the form itself stays where it is.
    TMessageForm* dialog = form.get();
    for (const ButtonKind& kind : kButtons) {
        if (!(buttons & kind.bit))
            continue;
        // Relies on this loop visiting the same kinds in the same order as the one that filled
        // captions.
        auto* button = new QPushButton(captions[index++], dialog);
        button->setObjectName(QLatin1String(kind.name));
        button->setGeometry(x, buttonTop, buttonWidth, buttonHeight);
        // Otherwise a button would become the default on gaining focus, and Enter would no longer
        // press the one chosen here.
        button->setAutoDefault(false);
        if (kind.bit == defaultBit) {
            button->setDefault(true);
            button->setFocus();
        }
        if (kind.bit == escapeBit)
            dialog->EscapeResult = kind.result;
        // Help leaves the dialog open. Context and file are read at the click, since callers set
        // them only after the form is built.
        if (kind.bit == mbHelp) {
            QObject::connect(button, &QPushButton::clicked, dialog, [dialog] {
                if (helpHandler())
                    helpHandler()(dialog->HelpContext, dialog->HelpFile);
            });
        } else {
            const int result = kind.result;
            QObject::connect(
                button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
        }
        x += buttonWidth + buttonSpacing;
    }

    // Comes last because it mirrors the positions of children that are already placed, within the
    // final window width.
    if (rightToLeft) {
        form->setLayoutDirection(Qt::RightToLeft);
        TLanguageSource::MirrorControls(form.get(), false);
    }
    form->move(screen.center() - QPoint(clientWidth / 2, clientHeight / 2));
    return form;
}

// A negative coordinate keeps the centred position on that axis: x = 100 with y = -1 moves the
// dialog sideways only.
int MessageDlgPosHelpW(const QString& text, int type, TMsgDlgButtons buttons, int helpContext,
    int x, int y, const QString& helpFile)
{
    auto form = CreateMessageDialogW(text, type, buttons, {}, {}, TMessageExtra::None);
    form->HelpContext = helpContext;
    form->HelpFile = helpFile;
    if (x >= 0 || y >= 0)
        form->move(x >= 0 ? x : form->x(), y >= 0 ? y : form->y());
    return form->exec();
}

int MessageDlgW(const QString& text, int type, TMsgDlgButtons buttons, int helpContext)
{
    return MessageDlgPosHelpW(text, type, buttons, helpContext, -1, -1, {});
}

// The stored flag means "still show": when it is false, no dialog appears and defaultResult
// answers at once. A ticked box stores false, whichever button closed the dialog.
int MessageDlgDontShowAgain(const QString& text, int type, TMsgDlgButtons buttons,
    const QString& checkBoxCaption, const QString& section, const QString& key,
    const QString& iniFile, int helpContext)
{
    if (!IniReadBool(iniFile, section, key))
        return defaultResult(buttons);
    auto form
        = CreateMessageDialogW(text, type, buttons, checkBoxCaption, {}, TMessageExtra::CheckBoxes);
    auto* box = form->findChild<QCheckBox*>(QStringLiteral("Checkbox1"));
    // Tested before the dialog opens; without a settings file the choice is not stored.
    const bool haveFile = QFileInfo::exists(iniFile);
    if (haveFile)
        box->setChecked(false);
    form->HelpContext = helpContext;
    const int result = form->exec();
    if (haveFile)
        IniWriteBool(iniFile, section, key, !box->isChecked());
    return result;
}

bool MessageDlgConfirmCheck(
    const QString& text, int type, int helpContext, const QString& checkBoxCaption)
{
    auto form = CreateMessageDialogW(
        text, type, mbOK | mbCancel, checkBoxCaption, {}, TMessageExtra::CheckBoxes);
    auto* box = form->findChild<QCheckBox*>(QStringLiteral("Checkbox1"));
    auto* ok = form->findChild<QPushButton*>(QStringLiteral("OK"));
    // OK starts disabled and follows the box, so the user has to tick it first and can clear it
    // again. Cancel, Escape and closing the window all make the function return false.
    ok->setEnabled(false);
    QObject::connect(box, &QCheckBox::toggled, ok, &QPushButton::setEnabled);
    form->HelpContext = helpContext;
    return form->exec() == mrOk && box->isChecked();
}

int MessageDlgButtons(const QString& text, int type, TMsgDlgButtons buttons,
    const QString& buttonCaptions, int helpContext, int defaultButton)
{
    auto form = CreateMessageDialogW(
        text, type, buttons, {}, buttonCaptions, TMessageExtra::None, defaultButton);
    // When the caller's default is not among the buttons, the focus goes to OK if there is one.
    if (!(defaultButton & buttons))
        if (auto* ok = form->findChild<QPushButton*>(QStringLiteral("OK")))
            ok->setFocus();
    form->HelpContext = helpContext;
    return form->exec();
}

// Bit n - 1 of checkMask stands for box n, both on entry and on return: 5 ticks boxes 1 and 3. The
// mask is rewritten whatever button was pressed, so callers must look at the result before using
// it.
int MessageDlgChecks(const QString& text, int type, TMsgDlgButtons buttons, int& checkMask,
    const QString& checkBoxCaptions, const QString& buttonCaptions, int helpContext)
{
    auto form = CreateMessageDialogW(
        text, type, buttons, checkBoxCaptions, buttonCaptions, TMessageExtra::CheckBoxes);
    const QList<QCheckBox*> boxes = form->findChildren<QCheckBox*>();
    // Cuts off the eight letters of "Checkbox": "Checkbox12" gives 12.
    auto boxNumber = [](const QCheckBox* box) { return box->objectName().mid(8).toInt(); };
    for (QCheckBox* box : boxes) {
        const int n = boxNumber(box);
        // Boxes past 31 have no bit, as the shift must stay within the positive range of an int;
        // they start clear and are not reported.
        box->setChecked(n >= 1 && n <= 31 && (checkMask & (1 << (n - 1))));
    }
    if (auto* ok = form->findChild<QPushButton*>(QStringLiteral("OK")))
        ok->setFocus();
    form->HelpContext = helpContext;
    const int result = form->exec();
    // Rebuilt from zero, so bits that belong to no box are lost.
    checkMask = 0;
    for (QCheckBox* box : boxes) {
        const int n = boxNumber(box);
        if (box->isChecked() && n >= 1 && n <= 31)
            checkMask |= 1 << (n - 1);
    }
    return result;
}

// Replaces the earlier handler for all dialogs, open ones included; an empty function makes the
// Help button do nothing.
void SetMessageHelpHandler(std::function<void(int, const QString&)> handler)
{
    helpHandler() = std::move(handler);
}

// Needed after a change of language or font, since widths measured for the old captions would
// otherwise stay in use.
void ResetMessageButtonWidths()
{
    buttonWidths().clear();
}

} // namespace albumen
