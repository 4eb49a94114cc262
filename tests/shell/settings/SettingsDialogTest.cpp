/*
 * Runs the settings dialog on a temporary edition and checks what its controls, OK, Cancel and the
 * extra buttons leave in the user settings. The fixture writes the language file, the program's
 * ini and the start values before a test builds its dialog, since the dialog takes its state from
 * them. Tests then operate the controls and mostly read user.ini back through python,
 * independently of the code that wrote it. Messages, help topics and the colour choice pass
 * through hooks that record or answer them. Hooks, virtual paths and the program name outlive a
 * test, so TearDown clears them.
 */
#include "controls/FilterEdit.h"
#include "controls/ZTSpinEdit.h"
#include "controls/colour/ZTColorButton2.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/LanguageFile.h"
#include "foundation/ui/MessageDialogs.h"
#include "shell/settings/TfrmSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "update/EditionConfig.h"

namespace albumen::test {
namespace {

// The user settings as an independent reader sees them: python's configparser, told about
// the UTF-16 form the settings take when a value needs it.
QJsonObject ReadIniWithPython(const QString& fileName)
{
    // The bytes FF FE at the start announce UTF-16 and are cut off before decoding; without them
    // the text is taken as cp1252. configparser turns key names into lower case but leaves section
    // names alone, so the tests ask for lower-case keys. The result is one object of strings per
    // section.
    static const char* script = R"(
import configparser, json, sys
raw = open(sys.argv[1], 'rb').read()
text = raw[2:].decode('utf-16-le') if raw[:2] == b'\xff\xfe' else raw.decode('cp1252')
parser = configparser.ConfigParser(interpolation=None, strict=False)
parser.read_string(text)
print(json.dumps({s: dict(parser[s]) for s in parser.sections()}))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromLatin1(script), fileName});
    // A missing interpreter, a timeout or an exception in the script marks the test as failed but
    // lets it go on; the empty object then yields empty values.
    if (!python.waitForFinished(10000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A missing section, a missing key and an empty value all give an empty string. Use HasIniKey
// where the difference matters.
QString IniValue(const QJsonObject& ini, const char* section, const char* key)
{
    return ini.value(QLatin1String(section)).toObject().value(QLatin1String(key)).toString();
}

bool HasIniKey(const QJsonObject& ini, const char* section, const char* key)
{
    return ini.value(QLatin1String(section)).toObject().contains(QLatin1String(key));
}

// Builds a small edition on disk and points the program at it. The start state is English, measure
// 1, which is millimetres, and a grid of 5.
class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored settings are read with python, so a machine without it skips these tests
        // instead of failing them.
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
            GTEST_SKIP() << "/usr/bin/python3 is not installed";
        ASSERT_TRUE(temp.isValid());
        // Paths and the language index are kept across tests in one process. They are dropped
        // first, so nothing found in another test's folder is used here.
        ClearVirtualPaths();
        TLanguageFileIndex::ClearCache();
        const QString edition = path("edition");
        QDir().mkpath(edition);
        // The sample edition's languages and one that needs a fresh start.
        QFile sample(sourceDir() + QStringLiteral("/data/edition/albumen.lng"));
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
        QFile lng(edition + QStringLiteral("/albumen.lng"));
        ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
        lng.write(sample.readAll());
        // The leading line break keeps the new block off the sample's last line. One caption is
        // enough for the language to be present in the file.
        lng.write("\r\n$SIMPCHINESE\r\n[frmSettings]\r\nbtOK-Caption=\"OK\"\r\n");
        // Closing writes out the buffered text before a dialog reads the file.
        lng.close();
        QFile ini(edition + QStringLiteral("/albumen.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[common]\r\nlanguage=English\r\n");
        ini.close();
        SetProgramFile(edition + QStringLiteral("/albumen"));
        // Four languages are offered; the tests count on that number and on English being the
        // first.
        config.Set("settings", "languages", QStringLiteral("English;German;Hebrew;SimpChinese"));
        config.Set("settings", "multilanguage", QStringLiteral("1"));
        RegisterVirtualPath(QStringLiteral("_ini"), path("user.ini"));
        // The cache lies inside the application folder, which the test that empties it depends on.
        RegisterVirtualPath(QStringLiteral("_application"), path("app"), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_cache"), path("app/cache"), VirtualPathCreateFolder);
        // Written after "_ini" is registered, so the values go into the temporary user.ini.
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("ENGLISH"));
        WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("measure"), 1);
        WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("grid_size"), 5);
        // The hooks record keys and topics in the fixture's lists, where the tests compare them.
        // They hold a pointer to the fixture and so must be gone before it is.
        SetSettingsMessageHook([this](const QString& key, int) { messages << key; });
        SetSettingsHelpHook([this](const QString& topic) { help << topic; });
    }

    void TearDown() override
    {
        SetSettingsMessageHook({});
        SetSettingsHelpHook({});
        SetSettingsColorHook({});
        ClearVirtualPaths();
        SetProgramFile({});
        ResetConfiguration();
    }

    QString path(const char* name) const { return temp.filePath(QString::fromLatin1(name)); }

    // Selects the items one after another until the dialog reports the wanted language, because
    // the list shows captions while callers pass the name used in the settings. The match stays
    // selected; without one the test is marked as failed.
    static void choose(TfrmSettings& dialog, const QString& language)
    {
        for (int i = 0; i < dialog.cbLanguage->count(); ++i) {
            dialog.cbLanguage->setCurrentIndex(i);
            if (dialog.ChosenLanguage() == language)
                return;
        }
        ADD_FAILURE() << "no item for " << language.toStdString();
    }

    QTemporaryDir temp;
    // Declared after temp, because members are initialised in the order of their declaration and
    // this one needs the folder.
    EditionConfig config{temp.filePath(QStringLiteral("edition"))};
    QStringList messages;
    QStringList help;
};

// German reads in the same direction as English and is stored as the language at once. Hebrew
// turns the direction and SimpChinese is Chinese, so both leave "language" at ENGLISH and go into
// "languageswap".
TEST_F(SettingsDialog, ALanguageTakesEffectAtOnceOnlyWithTheSameDirectionAndNoChinese)
{
    struct Case {
        const char* chosen;
        const char* language;
        const char* swap; // "" when none is pending
    };
    const Case cases[] = {
        {"GERMAN", "GERMAN", ""},
        {"HEBREW", "ENGLISH", "HEBREW"},
        {"SIMPCHINESE", "ENGLISH", "SIMPCHINESE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Undoes what the case before has stored; otherwise the second case would start in German.
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("ENGLISH"));
        DeleteUserIniKey(QStringLiteral("common"), QStringLiteral("languageswap"));
        TfrmSettings dialog;
        // The offered languages carry their captions from "TxtLanguages".
        ASSERT_EQ(dialog.cbLanguage->count(), 4);
        EXPECT_EQ(dialog.cbLanguage->itemText(0), QStringLiteral("English"));
        choose(dialog, QString::fromLatin1(c.chosen));
        dialog.btOK->click();
        EXPECT_EQ(dialog.result(), int(mrOk));
        const QJsonObject ini = ReadIniWithPython(path("user.ini"));
        EXPECT_EQ(IniValue(ini, "common", "language"), QString::fromLatin1(c.language));
        EXPECT_EQ(IniValue(ini, "common", "languageswap"), QString::fromLatin1(c.swap));
        // Needed besides the line above, which can't tell a missing key from an empty one. An
        // empty swap string begins with its terminating zero, so it demands that the key is
        // absent.
        EXPECT_EQ(HasIniKey(ini, "common", "languageswap"), *c.swap != 0);
    }
    // A postponed language is stored silently, without a message.
    EXPECT_TRUE(messages.isEmpty());
}

// A pending language takes precedence over the current one in the list. Cancel leaves it stored,
// while choosing the current language again and confirming removes it.
TEST_F(SettingsDialog, APendingLanguageIsShownAndSurvivesCancel)
{
    WriteUserIniValue(
        QStringLiteral("common"), QStringLiteral("languageswap"), QStringLiteral("HEBREW"));
    {
        TfrmSettings dialog;
        EXPECT_EQ(dialog.ChosenLanguage(), QStringLiteral("HEBREW"));
        dialog.btCancel->click();
        EXPECT_EQ(dialog.result(), int(mrCancel));
    }
    EXPECT_EQ(IniValue(ReadIniWithPython(path("user.ini")), "common", "languageswap"),
        QStringLiteral("HEBREW"));
    // Going back to the current language drops the pending one.
    TfrmSettings dialog;
    choose(dialog, QStringLiteral("ENGLISH"));
    dialog.btOK->click();
    const QJsonObject ini = ReadIniWithPython(path("user.ini"));
    EXPECT_FALSE(HasIniKey(ini, "common", "languageswap"));
    EXPECT_EQ(IniValue(ini, "common", "language"), QStringLiteral("ENGLISH"));
}

TEST_F(SettingsDialog, ALanguageTheFileLacksIsRefused)
{
    config.Set("settings", "languages", QStringLiteral("English;French"));
    TfrmSettings dialog;
    // French has no block in the language file: it is not offered.
    ASSERT_EQ(dialog.cbLanguage->count(), 1);
    // Clearing the selection is how the test gets to OK without a supported language, as the list
    // itself offers none that the file lacks.
    dialog.cbLanguage->setCurrentIndex(-1);
    dialog.btOK->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgLanguageNotSupported")});
    // The result is still its initial 0, so OK gave the message and didn't close the dialog.
    EXPECT_EQ(dialog.result(), 0);
}

// In Hebrew the dialog is mirrored once it is built, before its tab pages have their final
// width: every control of every tab still lies on its page, the captions at the right.
TEST_F(SettingsDialog, InHebrewEveryControlOfEveryTabLiesOnItsPage)
{
    // The direction is switched through the program's ini; user.ini still holds ENGLISH from
    // SetUp.
    QFile ini(path("edition/albumen.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[common]\r\nlanguage=Hebrew\r\n");
    ini.close();
    // The index may have been built for the former language, so it is dropped before the dialog is
    // created.
    TLanguageFileIndex::ClearCache();
    TfrmSettings dialog;
    dialog.show();
    // Positions count once the window is really on the screen and the layout has run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.layoutDirection(), Qt::RightToLeft);
    int pages = 0;
    for (int i = 0; i < dialog.PageControl->count(); ++i) {
        if (!dialog.PageControl->isTabVisible(i))
            continue;
        // A page is selected and the events are handled before measuring, because a page in the
        // background may not have its final size yet.
        dialog.PageControl->setCurrentIndex(i);
        QCoreApplication::processEvents();
        QWidget* page = dialog.PageControl->widget(i);
        ++pages;
        int controls = 0;
        for (QWidget* control : page->findChildren<QWidget*>()) {
            // Hidden controls take no room, and a popup list is a window of its own whose position
            // says nothing about the page.
            if (!control->isVisibleTo(page) || control->isWindow())
                continue;
            ++controls;
            // Controls may be nested, so the position is converted to the page's coordinates
            // before it is compared with the page's area.
            const QRect area(control->mapTo(page, QPoint()), control->size());
            EXPECT_TRUE(page->rect().contains(area))
                << control->objectName().toStdString() << " at " << area.x() << "," << area.y()
                << " " << area.width() << "x" << area.height() << " on a page of " << page->width()
                << "x" << page->height();
        }
        // Without this a page on which no control was found would pass unnoticed; the count of
        // pages after the loop guards against the same for the tabs.
        EXPECT_GT(controls, 0) << page->objectName().toStdString();
    }
    EXPECT_GE(pages, 2);
    // Mirrored: the language's caption stands right of its list.
    EXPECT_GT(dialog.labLanguage->x(), dialog.cbLanguage->x());
}

TEST_F(SettingsDialog, TheGridSizeIsConvertedThroughMillimetres)
{
    struct Case {
        int unit; // cbMeasure index
        double shown;
        const char* stored;
    };
    const Case cases[] = {{1, 0.5, "0.5"}, {2, 0.2, "0.2"}, {3, 14.17, "14.17"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        // OK in the case before has stored another unit and size, so both are set back before the
        // dialog reads them.
        WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("measure"), 1);
        WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("grid_size"), 5);
        TfrmSettings dialog;
        EXPECT_EQ(dialog.seditGridSize->Value(), 5);
        dialog.cbMeasure->setCurrentIndex(c.unit);
        EXPECT_NEAR(dialog.seditGridSize->Value(), c.shown, 1e-9);
        dialog.btOK->click();
        const QJsonObject ini = ReadIniWithPython(path("user.ini"));
        EXPECT_EQ(IniValue(ini, "settings", "grid_size"), QString::fromLatin1(c.stored));
        // The settings count units from 1 and the list from 0, so index 3 is stored as 4.
        EXPECT_EQ(IniValue(ini, "settings", "measure"), QString::number(c.unit + 1));
    }
    // The largest grid keeps its size in every unit, and the way back is exact.
    WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("grid_size"), 210);
    WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("measure"), 1);
    TfrmSettings dialog;
    // 210 mm become 21 cm and then 210 again, both within the allowed range, so neither step may
    // cut the value.
    dialog.cbMeasure->setCurrentIndex(1);
    EXPECT_NEAR(dialog.seditGridSize->Value(), 21, 1e-9);
    dialog.cbMeasure->setCurrentIndex(0);
    EXPECT_NEAR(dialog.seditGridSize->Value(), 210, 1e-9);
}

TEST(GridRange, IsThreeTo210MillimetresInEveryUnit)
{
    struct Case {
        int unit;
        double minimum, maximum;
    };
    for (const Case& c :
        {Case{0, 3, 210}, Case{1, 0.3, 21}, Case{2, 0.12, 8.27}, Case{3, 8.5, 595.28}}) {
        const TGridRange range = GridRangeFor(c.unit);
        EXPECT_NEAR(range.Minimum, c.minimum, 1e-9) << c.unit;
        EXPECT_NEAR(range.Maximum, c.maximum, 1e-9) << c.unit;
    }
}

// Fills in the proxy fields one by one and watches OK, then looks for the password in the file and
// reads it back in two ways.
TEST_F(SettingsDialog, AnIncompleteProxyKeepsOkDisabledAndThePasswordIsEnciphered)
{
    TfrmSettings dialog;
    EXPECT_TRUE(dialog.btOK->isEnabled());
    EXPECT_FALSE(dialog.editProxyHost->isEnabled());
    // Without stored values the port starts at 21 and passive mode is on.
    EXPECT_EQ(dialog.editProxyPort->text(), QStringLiteral("21"));
    EXPECT_TRUE(dialog.chkbFtpPassive->isChecked());
    dialog.chkbProxyUse->setChecked(true);
    EXPECT_TRUE(dialog.editProxyHost->isEnabled());
    dialog.editProxyHost->setText(QStringLiteral("proxy.example.org"));
    dialog.editProxyUsername->setText(QStringLiteral("ann"));
    dialog.cbProxyType->setCurrentIndex(4);
    // Host, user name and type are set, but the password is still missing.
    EXPECT_FALSE(dialog.btOK->isEnabled());
    dialog.editProxyPassword->setText(QStringLiteral("Plaintext-Secret"));
    EXPECT_TRUE(dialog.btOK->isEnabled());
    // Taking the type away again shows that OK follows later changes too and isn't merely released
    // once.
    dialog.cbProxyType->setCurrentIndex(-1);
    EXPECT_FALSE(dialog.btOK->isEnabled());
    dialog.cbProxyType->setCurrentIndex(4);
    dialog.btOK->click();
    ASSERT_EQ(dialog.result(), int(mrOk));

    QProcess grep;
    grep.start(QStringLiteral("grep"),
        {QStringLiteral("-c"), QStringLiteral("Plaintext-Secret"), path("user.ini")});
    ASSERT_TRUE(grep.waitForFinished(5000));
    // With -c grep prints the number of matching lines, and its exit code is 1 when there are
    // none, so the output is compared. A file that doesn't exist would give no "0" either.
    EXPECT_EQ(grep.readAllStandardOutput().trimmed(), "0");
    const QJsonObject ini = ReadIniWithPython(path("user.ini"));
    EXPECT_EQ(IniValue(ini, "settings", "ftp_proxy_type"), QStringLiteral("4"));
    // Shows that the password was stored in some form and not just left out, which the search
    // above would also accept.
    EXPECT_FALSE(IniValue(ini, "settings", "ftp_proxy_password").isEmpty());
    // The transfers read it back, and so does the dialog.
    const TFtpSettings ftp = ReadFtpSettings();
    EXPECT_EQ(ftp.proxyPassword, QStringLiteral("Plaintext-Secret"));
    // The stored type is the list index, 4, and the transfers get one more than that.
    EXPECT_EQ(ftp.proxyType, 5); // SOCKS5 with host name
    TfrmSettings again;
    EXPECT_EQ(again.editProxyPassword->text(), QStringLiteral("Plaintext-Secret"));
    EXPECT_EQ(again.cbProxyType->currentIndex(), 4);
}

// The button sets the hints back to 1 but leaves "creativemode" at its 0. OK isn't clicked, so the
// values must reach the file with the button itself.
TEST_F(SettingsDialog, ShowingMessagesAgainKeepsTheCreativeModeChoice)
{
    for (const char* key : {"creativemode", "preview", "bleed"})
        WriteUserIniValue(QStringLiteral("messages"), QString::fromLatin1(key), 0);
    // This question is kept in another section than the hints, yet it is switched back on together
    // with them.
    WriteUserIniValue(QStringLiteral("autofill"), QStringLiteral("autoask"), 0);
    TfrmSettings dialog;
    dialog.btMsgDlg->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgMsgDlg")});
    const QJsonObject ini = ReadIniWithPython(path("user.ini"));
    EXPECT_EQ(IniValue(ini, "messages", "creativemode"), QStringLiteral("0"));
    EXPECT_EQ(IniValue(ini, "messages", "preview"), QStringLiteral("1"));
    EXPECT_EQ(IniValue(ini, "messages", "bleed"), QStringLiteral("1"));
    EXPECT_EQ(IniValue(ini, "autofill", "autoask"), QStringLiteral("1"));
}

// First empties a cache that lies in the application folder, then points "_cache" at three places
// outside it and checks that marker files survive.
TEST_F(SettingsDialog, TheCacheIsEmptiedOnlyInTheProgramsOwnFolder)
{
    const QString cache = path("app/cache");
    // Opening the unnamed file for writing creates it empty, and it is closed at the end of the
    // statement.
    QFile(cache + QStringLiteral("/albumlist.txt")).open(QIODevice::WriteOnly);
    QFile(cache + QStringLiteral("/thumb1.jpg")).open(QIODevice::WriteOnly);
    {
        TfrmSettings dialog;
        EXPECT_TRUE(dialog.btCache->isEnabled());
        dialog.btCache->click();
        EXPECT_TRUE(QDir(cache).isEmpty());
        // Nothing is left to remove, so the button goes off.
        EXPECT_FALSE(dialog.btCache->isEnabled());
        EXPECT_EQ(messages, QStringList{QStringLiteral("MsgCache")});
    }
    // {_cache} pointed elsewhere: the home folder, the root, a folder outside the program's.
    const QByteArray savedHome = qgetenv("HOME");
    const QString home = path("home");
    QDir().mkpath(home);
    // The home folder is moved into the temporary folder, so this case works on a folder made for
    // the test and not on the user's own.
    qputenv("HOME", home.toLocal8Bit());
    const QString outside = path("outside");
    QDir().mkpath(outside);
    for (const QString& folder : {home, QStringLiteral("/"), outside}) {
        SCOPED_TRACE(folder.toStdString());
        // The markers are set anew for each folder, so a loss in one round shows in that round.
        for (const QString& dir : {home, outside}) {
            QFile canary(dir + QStringLiteral("/canary.txt"));
            ASSERT_TRUE(canary.open(QIODevice::WriteOnly));
        }
        // Registered after the files exist and before the dialog is built, so the dialog meets a
        // folder that has something to lose.
        RegisterVirtualPath(QStringLiteral("_cache"), folder);
        TfrmSettings dialog;
        dialog.btCache->click();
        EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/canary.txt")));
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/canary.txt")));
    }
    qputenv("HOME", savedHome);
}

TEST_F(SettingsDialog, TheRestOfTheTableIsStored)
{
    // Stands in for the colour dialog; returning true means that a colour was chosen.
    SetSettingsColorHook([](quint32& color) {
        color = 0x00663399; // red 0x99, green 0x33, blue 0x66
        return true;
    });
    TfrmSettings dialog;
    dialog.chkbToolTips->setChecked(true);
    dialog.chkbStartAssistant->setChecked(false);
    dialog.chkbSaveSettings->setChecked(true);
    dialog.cbGridStyle->setCurrentIndex(1);
    dialog.cbWorkspace->setCurrentIndex(1);
    dialog.seditRotationSnap->SetValue(7.5);
    dialog.chkbFtpPassive->setChecked(false);
    dialog.sbtGridColor->click();
    dialog.btOK->click();
    const QJsonObject ini = ReadIniWithPython(path("user.ini"));
    EXPECT_EQ(IniValue(ini, "settings", "tooltips"), QStringLiteral("1"));
    EXPECT_EQ(IniValue(ini, "settings", "startassistant"), QStringLiteral("0"));
    EXPECT_EQ(IniValue(ini, "settings", "savedialogs"), QStringLiteral("1"));
    EXPECT_EQ(IniValue(ini, "settings", "grid_style"), QStringLiteral("1"));
    EXPECT_EQ(IniValue(ini, "settings", "workspace"), QStringLiteral("1"));
    EXPECT_EQ(IniValue(ini, "settings", "grid_rotationsnap"), QStringLiteral("7.5"));
    // The number keeps red in its lowest byte while the text begins with red, so 0x00663399 is
    // written as "#993366".
    EXPECT_EQ(IniValue(ini, "settings", "grid_color"), QStringLiteral("#993366"));
    EXPECT_EQ(IniValue(ini, "settings", "ftp_passive"), QStringLiteral("0"));
    EXPECT_EQ(IniValue(ini, "settings", "ftp_proxy_use"), QStringLiteral("0"));
    // With the proxy switched off no type is stored as a value; IniValue gives an empty string for
    // a missing key as well.
    EXPECT_EQ(IniValue(ini, "settings", "ftp_proxy_type"), QString());
}

// Uploads are switched off before the dialog is built, which hides the connection page; the
// spelling page is hidden too. ShowOnlyTab then leaves a single page.
TEST_F(SettingsDialog, ATabIndexShowsOnlyThatTabAndKeysWork)
{
    config.Set("gui", "button_upload", QStringLiteral("0"));
    TfrmSettings dialog;
    QTabWidget* tabs = dialog.PageControl;
    EXPECT_TRUE(tabs->isTabVisible(0));
    EXPECT_TRUE(tabs->isTabVisible(1));
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(dialog.tsFtp)));
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(dialog.tsSpellCheck)));
    dialog.ShowOnlyTab(1);
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->isTabVisible(i), i == 1) << i;
    // The keys are sent straight to the dialog, so the test needs neither a shown window nor the
    // focus.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &f1);
    EXPECT_EQ(help, QStringList{QStringLiteral("settings")});
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &esc);
    EXPECT_EQ(dialog.result(), int(mrCancel));
}

// Ctrl+Tab and Ctrl+Shift+Tab step through the shown pages only: the spelling page and,
// where the edition switches uploads off, the connection page are never reached.
TEST_F(SettingsDialog, CtrlTabNeverReachesAHiddenPage)
{
    // The run with uploads is the counterpart: there the connection page must be reached, which
    // proves that the keys really move through the pages.
    for (const bool uploads : {true, false}) {
        config.Set("gui", "button_upload", QString::fromLatin1(uploads ? "1" : "0"));
        TfrmSettings dialog;
        QTabWidget* tabs = dialog.PageControl;
        QList<int> reached;
        const Qt::KeyboardModifiers directions[]
            = {Qt::ControlModifier, Qt::ControlModifier | Qt::ShiftModifier};
        for (const Qt::KeyboardModifiers modifiers : directions) {
            // Twice the number of tabs is enough to go round more than once, so the step from the
            // last shown page back to the first is covered in both directions.
            for (int step = 0; step < 2 * tabs->count(); ++step) {
                QTest::keyClick(tabs, Qt::Key_Tab, modifiers);
                reached << tabs->currentIndex();
                EXPECT_TRUE(tabs->isTabVisible(tabs->currentIndex()))
                    << "uploads " << uploads << ", step " << step << ": page "
                    << tabs->currentIndex();
            }
        }
        // The list collects the pages of both directions, and the connection page belongs in it
        // exactly when uploads are on.
        EXPECT_EQ(reached.contains(tabs->indexOf(dialog.tsFtp)), uploads);
        EXPECT_TRUE(reached.contains(0));
        EXPECT_TRUE(reached.contains(1));
        // With one page shown, the keys stay on it.
        dialog.ShowOnlyTab(1);
        QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(tabs->currentIndex(), 1);
    }
}

} // namespace
} // namespace albumen::test
