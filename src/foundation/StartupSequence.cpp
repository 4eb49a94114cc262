/*
 * Decides whether the program may start. RunStartupChecks goes through its checks in a fixed
 * order, and the first one that stops it ends the run with an outcome naming the reason and the
 * exit code. The environment is set up in two passes with the data integrity check between them,
 * and texts from the language file are used only after the full pass. Messages and the one
 * question go through TStartupMessages, so a caller can supply its own in place of the dialogs.
 */
#include "foundation/StartupSequence.h"

#include "foundation/Language.h"
#include "foundation/MessageDialogs.h"
#include "foundation/StartupChecks.h"
#include "foundation/UserIni.h"
#include "foundation/ZTEnvironment.h"

namespace albumen {

namespace {

// 536870912 is 512 * 1024 * 1024 and 1073741824 is 1024 * 1024 * 1024. Missing these limits leads
// to a question, not to an error.
constexpr qint64 minimumMemory = 536870912;
constexpr int minimumScreenWidth = 1024;
constexpr qint64 minimumFreeSpace = 1073741824;

QString languageFile()
{
    const QString file = EnvironmentValues().languageFile;
    return file.isEmpty() ? TLanguageSource::DefaultLanguageFileName() : file;
}

QString mainText(const QString& key)
{
    return LoadLngTextW(languageFile(), EnvironmentValues().currentLanguage, QStringLiteral("frmMain"), key);
}

TStartupOutcome stopped(TStartupStop stop, int exitCode)
{
    TStartupOutcome outcome;
    outcome.proceed = false;
    outcome.exitCode = exitCode;
    outcome.stop = stop;
    return outcome;
}

} // namespace

// Fixed text that needs no language file, because it is shown before the full environment pass.
QString IntegrityErrorText()
{
    return QStringLiteral("Integrity error. Please reinstall the photobook software.");
}

TStartupMessages DefaultStartupMessages()
{
    TStartupMessages messages;
    messages.showError = [](const QString& text) { MessageDlgW(text, mtError, mbOK); };
    // The section and key here are the ones RunStartupChecks reads before asking, so both places
    // must change together.
    messages.askSystemConfig = [](const QString& text, const QString& checkBoxCaption) {
        return MessageDlgDontShowAgain(text, mtWarning, mbOK | mbCancel, checkBoxCaption, QStringLiteral("messages"),
                                       QStringLiteral("systemconfig"), UserIniFileName());
    };
    return messages;
}

TStartupOutcome RunStartupChecks(const QStringList& arguments)
{
    return RunStartupChecks(arguments, DefaultStartupMessages());
}

TStartupOutcome RunStartupChecks(const QStringList& arguments, const TStartupMessages& messages)
{
    // A configuration that cannot be read fails the integrity check next.
    InitEnvironment(EnvironmentPass::First);

    // Handing over is a normal end: no message is shown and the exit code is secNormal.
    if (FindPrevInstance(1, pimHandOver, arguments) == TPrevInstanceResult::EndProcess)
        return stopped(TStartupStop::HandedOver, secNormal);

    if (!CheckDataIntegrity()) {
        messages.showError(IntegrityErrorText());
        return stopped(TStartupStop::DataIntegrity, secDataIntegrity);
    }

    if (!InitEnvironment(EnvironmentPass::Full)) {
        messages.showError(FormatTitle(mainText(QStringLiteral("MsgIntegrityError"))));
        return stopped(TStartupStop::Environment, secEnvironment);
    }

    if (!HasReferencePrinter()) {
        messages.showError(FormatTitle(mainText(QStringLiteral("MsgSpoolerError"))));
        return stopped(TStartupStop::ReferencePrinter, secReferencePrinter);
    }

    // The ini entry is read only when the requirements are not met. If it reads false, the start
    // goes on without a question.
    if (!CheckSystemRequirements(minimumMemory, minimumScreenWidth, minimumFreeSpace)
        && ReadUserIniBool(QStringLiteral("messages"), QStringLiteral("systemconfig"))) {
        const QString caption = LoadLngTextW(languageFile(), EnvironmentValues().currentLanguage,
                                             QStringLiteral("LanguageSource"), QStringLiteral("TxtDontShowAgain"));
        // Any answer but mrOk stops the start, as the user's choice and so with the normal exit
        // code.
        if (messages.askSystemConfig(mainText(QStringLiteral("MsgWrongSystemConfig")), caption) != mrOk)
            return stopped(TStartupStop::SystemRequirements, secNormal);
    }

    TStartupOutcome outcome;
    outcome.proceed = true;
    return outcome;
}

} // namespace albumen
