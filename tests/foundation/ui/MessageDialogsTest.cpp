#include "foundation/ui/MessageDialogs.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/ReadingDirection.h"

#include "HebrewEdition.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace albumen;

namespace {

// Runs `show`, which opens a modal message dialog, and acts on the dialog once it is up.
// A dialog still open after five seconds is closed with -99, so a fault cannot hang.
int whileShown(const std::function<int()>& show, const std::function<void(TMessageForm*)>& act)
{
    QObject guard; // a dialog that never showed must not leave the action for the next one
    QTimer::singleShot(0, &guard, [act] {
        auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        QTimer::singleShot(5000, form, [form] { form->done(-99); });
        act(form);
    });
    return show();
}

class MessageDialogs : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString iniFile;

    void SetUp() override
    {
        SetProgramFile(dir.filePath(QStringLiteral("albumen")));
        iniFile = dir.filePath(QStringLiteral("albumen.ini"));
        QFile lng(dir.filePath(QStringLiteral("albumen.lng")));
        ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
        lng.write("$ENGLISH\r\n[LanguageSource]\r\nTxtMsgDlgWarning="
                  "\"Warning\"\r\nTxtMsgDlgConfirm=\"Question\"\r\n"
                  "TxtYes=\"Yes\"\r\nTxtNo=\"No\"\r\nTxtOK=\"OK\"\r\nTxtCancel="
                  "\"Cancel\"\r\nTxtRetry=\"Retry\"\r\n"
                  "TxtAbort=\"Abort\"\r\nTxtIgnore=\"Ignore\"\r\n");
        QFile ini(iniFile);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[common]\r\nlanguage=english\r\n[messages]\r\nconfirmdelete=1\r\n");
        ResetMessageButtonWidths();
    }
    void TearDown() override
    {
        TLanguageFileIndex::ClearCache();
        SetProgramFile(QString());
    }
};

} // namespace

TEST_F(MessageDialogs, EnterAndEscapeFollowTheButtonSet)
{
    struct Case {
        TMsgDlgButtons buttons;
        int enter;
        int escape;
    };
    const Case cases[] = {
        {mbOK, mrOk, mrOk},
        {mbOK | mbCancel, mrOk, mrCancel},
        {mbYes | mbNo, mrYes, mrNo},
        {mbYes | mbNo | mbCancel, mrYes, mrCancel},
        {mbAbort | mbRetry | mbIgnore, mrRetry, mrNone},
    };
    for (const Case& c : cases) {
        const int entered = whileShown(
            [&] { return MessageDlgW(QStringLiteral("Text"), mtConfirmation, c.buttons); },
            [](TMessageForm* f) { QTest::keyClick(f, Qt::Key_Return); });
        EXPECT_EQ(entered, c.enter) << "buttons " << c.buttons;
        const int escaped
            = whileShown([&] { return MessageDlgW(QStringLiteral("Text"), mtWarning, c.buttons); },
                [](TMessageForm* f) {
                    QTest::keyClick(f, Qt::Key_Escape);
                    // Without an Esc button the dialog stays: close it as a user would.
                    if (f->isVisible())
                        f->close();
                });
        EXPECT_EQ(escaped, c.escape == mrNone ? mrCancel : c.escape) << "buttons " << c.buttons;
    }
}

// A question whose safe answer is not its first button names the button Enter presses.
TEST_F(MessageDialogs, EnterPressesTheDefaultButtonTheQuestionNames)
{
    const struct {
        int defaultButton;
        int enter;
    } cases[] = {{0, mrYes}, {mbNo, mrNo}, {mbCancel, mrCancel}};
    for (const auto& c : cases) {
        QString focused;
        const int entered = whileShown(
            [&] {
                return MessageDlgButtons(QStringLiteral("Replace their book?"), mtWarning,
                    mbYes | mbNo | mbCancel, QStringLiteral("Save anyway;Save as...;Cancel"), 0,
                    c.defaultButton);
            },
            [&](TMessageForm* f) {
                if (QWidget* widget = f->focusWidget())
                    focused = widget->objectName();
                QTest::keyClick(f, Qt::Key_Return);
            });
        EXPECT_EQ(entered, c.enter) << "default " << c.defaultButton;
        if (c.defaultButton == mbNo) {
            EXPECT_EQ(focused, QStringLiteral("No"));
        }
    }
}

TEST_F(MessageDialogs, TitleButtonsAndCustomCaptions)
{
    QString title;
    QStringList names;
    QStringList captions;
    whileShown(
        [&] {
            return MessageDlgButtons(QStringLiteral("Replace the photo?"), mtConfirmation,
                mbYes | mbNo, QStringLiteral("Replace it;Keep the old one"));
        },
        [&](TMessageForm* f) {
            title = f->windowTitle();
            for (auto* b : f->findChildren<QPushButton*>()) {
                names << b->objectName();
                captions << b->text();
            }
            f->findChild<QPushButton*>(QStringLiteral("No"))->click();
        });
    EXPECT_EQ(title, QStringLiteral("Question"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_EQ(
        captions, (QStringList{QStringLiteral("Replace it"), QStringLiteral("Keep the old one")}));

    // A button kind keeps the width it was first measured with, for the whole process.
    auto form = CreateMessageDialogW(QStringLiteral("x"), mtWarning, mbOK, {},
        QStringLiteral("A much longer caption than OK"), TMessageExtra::None);
    const int wide = form->findChild<QPushButton*>(QStringLiteral("OK"))->width();
    auto later
        = CreateMessageDialogW(QStringLiteral("x"), mtWarning, mbOK, {}, {}, TMessageExtra::None);
    EXPECT_EQ(later->findChild<QPushButton*>(QStringLiteral("OK"))->width(), wide);
    EXPECT_EQ(later->findChild<QPushButton*>(QStringLiteral("OK"))->text(), QStringLiteral("OK"));
    EXPECT_TRUE(later->findChild<QPushButton*>(QStringLiteral("OK"))->isDefault());

    auto missing
        = CreateMessageDialogW(QStringLiteral("x"), mtError, mbHelp, {}, {}, TMessageExtra::None);
    // Without its text the title falls back to the built-in English word, never a key.
    EXPECT_EQ(missing->windowTitle(), QStringLiteral("Error"));
}

// A short message under a long title: the window is as wide as its title needs beside a
// window manager's icon and buttons, so that no title is cut.
TEST_F(MessageDialogs, TheWindowIsWideEnoughForItsTitle)
{
    const QString title = QStringLiteral("The photo book could not be saved in the folder chosen");
    QFile lng(dir.filePath(QStringLiteral("albumen.lng")));
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    lng.write("$ENGLISH\r\n[LanguageSource]\r\nTxtMsgDlgError=\"" + title.toLatin1()
        + "\"\r\nTxtOK=\"OK\"\r\n");
    lng.close();
    TLanguageFileIndex::ClearCache();
    const auto form
        = CreateMessageDialogW(QStringLiteral("x"), mtError, mbOK, {}, {}, TMessageExtra::None);
    EXPECT_EQ(form->windowTitle(), title);
    QFont bold = form->font();
    bold.setBold(true);
    EXPECT_GE(form->width(), QFontMetrics(bold).horizontalAdvance(title) + 80);
    // The buttons stay inside the wider window.
    const QPushButton* ok = form->findChild<QPushButton*>(QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    EXPECT_LE(ok->geometry().right(), form->width());
}

TEST_F(MessageDialogs, CheckBoxMaskGoesInAndOut)
{
    int mask = 5;
    QList<bool> ticked;
    const int result = whileShown(
        [&] {
            return MessageDlgChecks(QStringLiteral("Print what?"), mtConfirmation, mbOK | mbCancel,
                mask, QStringLiteral("Cover;Pages;Spine"));
        },
        [&](TMessageForm* f) {
            for (int i = 1; i <= 3; ++i)
                ticked
                    << f->findChild<QCheckBox*>(QStringLiteral("Checkbox%1").arg(i))->isChecked();
            f->findChild<QCheckBox*>(QStringLiteral("Checkbox1"))->setChecked(false);
            QTest::keyClick(f, Qt::Key_Return);
        });
    EXPECT_EQ(ticked, (QList<bool>{true, false, true}));
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(mask, 4);
}

TEST_F(MessageDialogs, ConfirmCheckEnablesOkOnlyWhileTicked)
{
    bool enabledAtStart = true;
    const bool confirmed = whileShown(
        [&] {
            return int(MessageDlgConfirmCheck(
                QStringLiteral("Delete all pages?"), mtWarning, 0, QStringLiteral("Yes, delete")));
        },
        [&](TMessageForm* f) {
            auto* ok = f->findChild<QPushButton*>(QStringLiteral("OK"));
            enabledAtStart = ok->isEnabled();
            f->findChild<QCheckBox*>(QStringLiteral("Checkbox1"))->setChecked(true);
            ok->click();
        });
    EXPECT_FALSE(enabledAtStart);
    EXPECT_TRUE(confirmed);
}

TEST_F(MessageDialogs, DontShowAgainStoresZeroThenSkips)
{
    // A key the settings lack: nothing is shown and the default button answers.
    bool shown = false;
    int result = whileShown(
        [&] {
            return MessageDlgDontShowAgain(QStringLiteral("x"), mtConfirmation, mbYes | mbNo,
                QStringLiteral("Do not ask again"), QStringLiteral("messages"),
                QStringLiteral("missingkey"), iniFile);
        },
        [&](TMessageForm* f) {
            shown = true;
            f->done(mrNo);
        });
    EXPECT_FALSE(shown);
    EXPECT_EQ(result, mrYes);

    result = whileShown(
        [&] {
            return MessageDlgDontShowAgain(QStringLiteral("Delete?"), mtConfirmation,
                mbOK | mbCancel, QStringLiteral("Do not ask again"), QStringLiteral("messages"),
                QStringLiteral("confirmdelete"), iniFile);
        },
        [&](TMessageForm* f) {
            shown = true;
            auto* box = f->findChild<QCheckBox*>(QStringLiteral("Checkbox1"));
            EXPECT_FALSE(box->isChecked());
            EXPECT_EQ(box->text(), QStringLiteral("Do not ask again"));
            box->setChecked(true);
            f->findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, mrCancel);
    QFile ini(iniFile);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("confirmdelete=0"));

    shown = false;
    result = whileShown(
        [&] {
            return MessageDlgDontShowAgain(QStringLiteral("Delete?"), mtConfirmation,
                mbOK | mbCancel, QStringLiteral("Do not ask again"), QStringLiteral("messages"),
                QStringLiteral("confirmdelete"), iniFile);
        },
        [&](TMessageForm* f) {
            shown = true;
            f->done(mrCancel);
        });
    EXPECT_FALSE(shown);
    EXPECT_EQ(result, mrOk);
}

namespace {
using HebrewMessageDialogs = albumen::test::HebrewEdition;
} // namespace

TEST_F(HebrewMessageDialogs, TheTextStandsAtTheRightEdge)
{
    // A short question over three buttons: the text area is wider than the text, and
    // in Hebrew the text ends at its right edge.
    const auto form = CreateMessageDialogW(QString::fromUtf8("לשמור?"), mtConfirmation,
        mbYes | mbNo | mbCancel, {}, {}, TMessageExtra::None);
    EXPECT_EQ(form->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("אישור"));
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("Cancel"))->text(),
        QString::fromUtf8("ביטול"));
    auto* message = form->findChild<QLabel*>(QStringLiteral("Message"));
    ASSERT_TRUE(message);
    const QImage image = message->grab().toImage();
    const auto [first, last] = albumen::test::inkColumns(image);
    ASSERT_GE(last, 0) << "the text is drawn";
    // at the right edge, less the room right-to-left text keeps there
    EXPECT_GE(last, image.width() - 6 - RightToLeftTextMargin(message->fontMetrics()));
    EXPECT_GT(first, image.width() / 2);
}

// A text of several lines, broken by the text itself or by the width: right to left each
// line moved by a blank in a box as wide as its widest line, and the box cut that line's
// first or last letter ("8 pages are removed" showed half the 8).
TEST_F(HebrewMessageDialogs, EveryLineOfAWrappedTextKeepsItsLetters)
{
    const char* const texts[] = {
        "8 עמודים יוסרו מהספר עם כל תוכנם.\r\nלהמשיך?",
        "לספר יתווספו 8 עמודים.\r\nלהמשיך?",
        "לפני ההזמנה כדאי לבדוק את הספר: בשני עמודים יש תמונות ברזולוציה נמוכה, ובעמוד אחד "
        "טקסט שאינו נכנס במסגרת שלו. האם להזמין בכל זאת את הספר כפי שהוא עכשיו, עם כל "
        "העמודים והתמונות שבו?",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto form = CreateMessageDialogW(
            QString::fromUtf8(text), mtWarning, mbOK | mbCancel, {}, {}, TMessageExtra::None);
        auto* message = form->findChild<QLabel*>(QStringLiteral("Message"));
        ASSERT_TRUE(message);
        const QImage image = message->grab().toImage();
        const auto [first, last] = albumen::test::inkColumns(image);
        ASSERT_GE(last, 0) << "the text is drawn";
        EXPECT_GT(first, 0) << "ink at the left edge";
        EXPECT_LT(last, image.width() - 1) << "ink at the right edge";
    }
}
