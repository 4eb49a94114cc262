/*
 * Opens the settings dialog from the main window and checks when a chosen language takes effect.
 * The fixture writes an edition with three languages, and its helper answers the modal dialog from
 * a timer. Hebrew produces one restart message and a pending entry in the user ini; German, chosen
 * next in the same window, switches at once and empties that entry.
 */
#include "foundation/ui/Language.h"
#include "main/ShellFixture.h"
#include "shell/settings/TfrmSettings.h"
#include "update/EditionConfig.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace albumen::test {
namespace {

class SettingsFromMainWindow : public ShellWindowTest {
protected:
    void prepareSettings() override
    {
        EditionConfig config(temp.filePath(QStringLiteral("edition")));
        config.Set("settings", "languages", QStringLiteral("English;German;Hebrew"));
        config.Set("settings", "multilanguage", QStringLiteral("1"));
    }

    void TearDown() override
    {
        ShellWindowTest::TearDown();
        ResetConfiguration();
    }

    // File > Settings with the language chosen in the dialog and OK pressed.
    void chooseLanguage(const QString& language)
    {
        bool handled = false;
        QTimer driver;
        // Ticks every 20 ms inside the dialog's own event loop, and does nothing until the
        // settings dialog is the active modal widget. The handled flag keeps a later tick from
        // pressing OK twice.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TfrmSettings*>(QApplication::activeModalWidget());
            if (!dialog || handled)
                return;
            handled = true;
            for (int i = 0; i < dialog->cbLanguage->count(); ++i) {
                dialog->cbLanguage->setCurrentIndex(i);
                if (dialog->ChosenLanguage() == language)
                    break;
            }
            dialog->btOK->click();
        });
        driver.start(20);
        // Tied to this call: a later test's dialog is not this watchdog's to close.
        QTimer::singleShot(5000, &driver, [&] {
            if (auto* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        // Blocks in the dialog until the driver presses OK or the watchdog closes it, so driver
        // and handled outlive every callback that refers to them.
        window->ShowSettings();
        EXPECT_TRUE(handled);
    }
};

TEST_F(SettingsFromMainWindow, ARightToLeftLanguageWaitsForTheNextStart)
{
    const QString restart = window->Text(QStringLiteral("MsgLanguageRestart"));
    // An empty text would let the comparison below pass without any real message.
    ASSERT_FALSE(restart.isEmpty());
    chooseLanguage(QStringLiteral("HEBREW"));
    EXPECT_EQ(asked, QStringList{restart});
    EXPECT_EQ(ReadUserIniString(QStringLiteral("common"), QStringLiteral("languageswap")),
        QStringLiteral("HEBREW"));

    // German goes the same way as English: at once, and the pending swap is dropped.
    asked.clear();
    chooseLanguage(QStringLiteral("GERMAN"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(
        ReadUserIniString(QStringLiteral("common"), QStringLiteral("languageswap")).isEmpty());
    EXPECT_EQ(window->LNGSource->Language().toUpper(), QStringLiteral("GERMAN"));
}

} // namespace
} // namespace albumen::test
