/*
 * Runs a real TfrmMain in a temporary folder and replaces its callbacks to the user with lambdas
 * that record the call and return a value the test chose beforehand. SetUp registers paths and
 * writes settings, lets prepareSettings change them, and only then makes the window and installs
 * the lambdas. A test fills fields such as answers and saveAs, runs a window command, then checks
 * asked, proposals or events. AssistantRequest works apart from the fixture: it clicks through a
 * real assistant to get a request for NewProject.
 */
#pragma once

// The main window on the sample edition's library, with every message box, file dialog,
// tip, assistant and ordering step answered by the test and recorded.

#include "document/objects/FBObjectKinds.h"
#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/MessageDialogs.h"
#include "shell/main/Assistant.h"
#include "shell/main/MainWindow.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace albumen::test {

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If this fails, SetUp returns with window still null; gtest then skips the test body but
        // still calls TearDown, where resetting a null pointer does nothing.
        ASSERT_TRUE(temp.isValid());
        ClearVirtualPaths();
        // The library and data are used straight from the source tree. The paths registered after
        // these two lie below temp, so whatever is written through them disappears with it.
        RegisterVirtualPath(
            QStringLiteral("libroot"), sourceDir() + QStringLiteral("/data/edition/lib"));
        RegisterVirtualPath(
            QStringLiteral("data"), sourceDir() + QStringLiteral("/data/edition/data"));
        RegisterVirtualPath(QStringLiteral("_libroot"), temp.filePath(QStringLiteral("userlib")));
        RegisterVirtualPath(
            QStringLiteral("_tmp"), temp.filePath(QStringLiteral("work")), VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("wtmp"), temp.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_projects"), temp.filePath(QStringLiteral("projects")),
            VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
        // The program's own files beside a program file in the temporary folder: the
        // language files of the sample edition and default settings in English.
        const QString edition = temp.filePath(QStringLiteral("edition"));
        // QFile::copy does not create folders, so this one has to exist before the language files
        // are copied.
        QDir().mkpath(edition);
        for (const char* name : {"albumen.lng", "albumen.albumen-sample.lng"})
            QFile::copy(sourceDir() + QStringLiteral("/data/edition/") + QLatin1String(name),
                QDir(edition).filePath(QLatin1String(name)));
        QFile ini(QDir(edition).filePath(QStringLiteral("albumen.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[common]\r\nlanguage=English\r\n");
        ini.close();
        SetProgramFile(QDir(edition).filePath(QStringLiteral("albumen")));
        RegisterVirtualPath(QStringLiteral("customlng"),
            QDir(edition).filePath(QStringLiteral("albumen.albumen-sample.lng")));
        // The language stands in both the program's ini and the user's settings, and the two must
        // agree; SampleProductsInGerman overwrites both.
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("English"));
        RegisterObjectKinds();
        // Called after the defaults, so an override can replace a path such as libroot or the
        // language, and before the window is made from them.
        prepareSettings();
        window = std::make_unique<TfrmMain>();
        installSeams();
    }

    // Settings written before the window is made.
    virtual void prepareSettings() {}

    void installSeams()
    {
        // Answers are taken from the front, one per question, and an empty list means Cancel. With
        // {mrYes, mrOk}, a save question gets Yes and the error message after it gets OK.
        window->AskUser = [this](const QString& text, int, int) {
            asked << text;
            return answers.isEmpty() ? int(mrCancel) : answers.takeFirst();
        };
        window->AskUserButtons
            = [this](const QString& text, int, int, const QString& captions, int defaultButton) {
                  // The captions follow the text after a bar, as in "...|Save anyway;Save
                  // as...;Cancel", so a test can check them with endsWith.
                  asked << text + u'|' + captions;
                  askedDefaults << defaultButton;
                  return answers.isEmpty() ? int(mrCancel) : answers.takeFirst();
              };
        window->AskUserDontShowAgain
            = [this](const QString& text, int, int, const QString& section, const QString& key) {
                  // A question that is turned off is still recorded, but it leaves the answers
                  // untouched for the next one.
                  asked << text;
                  if (ReadUserIniString(section, key) == QStringLiteral("0"))
                      return int(mrOk); // turned off counts as OK
                  return answers.isEmpty() ? int(mrCancel) : answers.takeFirst();
              };
        window->ChooseSaveFile
            = [this](const QString&, const QString& proposed, bool archiveOption, const QString&) {
                  proposals << proposed;
                  archiveOffered << archiveOption;
                  TProjectFileChoice choice;
                  // An empty saveAs plays the part of a cancelled dialog.
                  choice.Accepted = !saveAs.isEmpty();
                  choice.FileName = saveAs;
                  choice.Archive = archive;
                  return choice;
              };
        window->ChooseOpenFile = [this](const QString&) {
            events << QStringLiteral("open dialog");
            return openFile;
        };
        window->ShowTips = [this](int header, const QString& tip, bool& box) {
            // Tests compare this text, such as "tip 5 tip_ztoreminder", and cut the tip's name out
            // after the second space, so the layout must stay the same here and in TipOnce.
            events << QStringLiteral("tip %1 %2").arg(header).arg(tip);
            box = tipBox;
            return tipOk;
        };
        window->TipOnce
            = [this](int header, const QString& tip, const QString&, int, const QString&) {
                  events << QStringLiteral("tip %1 %2").arg(header).arg(tip);
                  return true;
              };
        window->RunAssistant = [this](TZTNewData& request, bool fromMenu) {
            events << QStringLiteral("assistant %1").arg(fromMenu ? 1 : 0);
            // Whatever request came in is replaced by the default one; a test that needs a certain
            // product passes AssistantRequest to NewProject itself.
            request = TfrmMain::DefaultNewRequest();
            return assistantChoice;
        };
        window->RunCheck = [this](int mode) {
            events << QStringLiteral("check %1").arg(mode);
            return checkOk;
        };
        window->ConfirmCheck = [this](const QString& text) {
            asked << text;
            return confirmOk;
        };
        window->RunOrder = [this] {
            events << QStringLiteral("order");
            return true;
        };
        window->RunAutoFill = [this] {
            events << QStringLiteral("autofill");
            return true;
        };
    }

    void TearDown() override
    {
        // The window goes first, while the paths and the program file it was made with are still
        // set.
        window.reset();
        SetProgramFile({});
        ClearVirtualPaths();
        ResetConfiguration();
    }

    // An edition configuration (the ini text data/edition/data/license.ini holds) beside the
    // program file, enciphered as the edition packs it; the next read takes it.
    void writeConfiguration(QByteArray plain)
    {
        // QBuffer needs a byte array it may modify, which is why plain is taken by value.
        QBuffer in(&plain);
        in.open(QIODevice::ReadOnly);
        QByteArray stored;
        QBuffer out(&stored);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(EncryptStream(in, out, ConfigPassword));
        // SetUp makes only the edition folder, not the data folder inside it.
        QDir().mkpath(temp.filePath(QStringLiteral("edition/data")));
        QFile file(ConfigurationFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(stored), stored.size());
        file.close();
        // Done after the file is closed, so that the next read finds the complete file instead of
        // settings kept from before.
        ResetConfiguration();
    }

    void newBook()
    {
        ASSERT_TRUE(window->NewProject(TfrmMain::DefaultNewRequest()))
            << asked.join(u'\n').toStdString();
        ASSERT_FALSE(window->Document()->NoBook);
    }

    // Declared before window so that it is destroyed after it; the folder is removed at that
    // point.
    QTemporaryDir temp;
    std::unique_ptr<TfrmMain> window;
    // The fixture never empties its recording lists, so a test clears them before the step whose
    // questions it counts.
    QStringList asked;
    QList<int> askedDefaults; // the button Enter presses, for each question with own captions
    QList<int> answers;
    QStringList proposals;
    QList<bool> archiveOffered;
    QStringList events;
    // Not used up like answers: the same name serves each save dialog until the test changes it.
    QString saveAs;
    QString openFile;
    bool archive = true;
    bool tipOk = true;
    bool tipBox = false;
    int assistantChoice = 4;
    bool checkOk = true;
    bool confirmOk = true;
};

// The request the new-project assistant answers when the user picks the product and the
// format at these positions of its lists.
inline TZTNewData AssistantRequest(int product, int format)
{
    // The dialog is never shown modally; the clicks alone move it on. Rows count from 0, so (1, 0)
    // is the first format of the second product, and the product must be chosen before the format.
    TfrmAssistant assistant;
    assistant.StartAtProductPage();
    assistant.cbProduct->setCurrentRow(product);
    assistant.btNextPrev->click();
    assistant.cbFormat->setCurrentRow(format);
    assistant.btOK->click();
    // 1 is QDialog's Accepted. EXPECT is used because gtest's ASSERT macros work only in functions
    // returning void.
    EXPECT_EQ(assistant.result(), 1) << product << "/" << format;
    return assistant.Request();
}

} // namespace albumen::test
