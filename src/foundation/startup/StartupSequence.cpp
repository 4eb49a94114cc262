#include "foundation/startup/StartupSequence.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/RunFolderLock.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/StartupChecks.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/QtTranslations.h"
#include "foundation/ui/ReadingDirection.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace albumen {

namespace {

constexpr qint64 minimumMemory = 536870912;
constexpr int minimumScreenWidth = 1024;
constexpr qint64 minimumFreeSpace = 1073741824;

QString languageFile()
{
    const QString file = EnvironmentValues().languageFile;
    return file.isEmpty() ? TLanguageSource::DefaultLanguageFileName() : file;
}

// The language of the messages: the chosen one, or, when the start failed before a language
// was chosen, the first one of the language file.
QString messageLanguage()
{
    const QString chosen = EnvironmentValues().currentLanguage;
    if (!chosen.isEmpty())
        return chosen;
    QObject holder;
    TLanguageSource source(&holder);
    source.SetDefaultLanguageFile(false);
    source.SetLanguageFile(languageFile());
    source.Loaded();
    return source.Languages().value(0);
}

QString lookUp(const QString& section, const QString& key)
{
    return LoadLngTextW(languageFile(), messageLanguage(), section, key);
}

// A start that cannot read its own language file still says what went wrong.
QString mainText(const QString& key, const QString& fallback)
{
    const QString text = lookUp(QStringLiteral("frmMain"), key);
    return text.isEmpty() || text.startsWith(QLatin1String("$ERROR:")) ? fallback : text;
}

// A translation whose pattern is broken ("100%", "%d" for the title) must still reach the
// user: the start is ending anyway, and an exception here would turn it into a crash.
QString withTitle(const QString& pattern)
{
    try {
        return FormatTitle(pattern);
    } catch (const std::exception&) {
        return pattern;
    }
}

QString userSettingsErrorPattern()
{
    return QStringLiteral(
        "Your settings cannot be kept: the settings folder %s cannot be written (settings "
        "file: %s). Please make sure that you may write to this folder and that the settings "
        "file is no folder, then start the program again.");
}

// A translation whose pattern does not fit its arguments falls back to the built-in one.
QString formatted(const QString& pattern, const QString& fallback, const FormatArguments& arguments)
{
    try {
        return FormatList(pattern, arguments);
    } catch (const std::exception&) {
        return FormatList(fallback, arguments);
    }
}

QString tempFolderErrorPattern()
{
    return QStringLiteral("No private temporary folder can be made in %s: %s.\nPlease make room "
                          "there or point TMPDIR to a folder of your own, then start the program "
                          "again.");
}

// Why the system refused, in words a person can act on.
QString tempFolderReason(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        return mainText(
            QStringLiteral("TxtTempNoRoom"), QStringLiteral("there is no room left on its disk"));
    case EACCES:
    case EPERM:
    case EROFS:
        return mainText(QStringLiteral("TxtTempNotAllowed"),
            QStringLiteral("you may not create folders there"));
    case ENOENT:
    case ENOTDIR:
        return mainText(
            QStringLiteral("TxtTempMissing"), QStringLiteral("the folder does not exist"));
    case EEXIST:
        return mainText(QStringLiteral("TxtTempTaken"),
            QStringLiteral("another user has taken the name of yours there"));
    default:
        break;
    }
    const QString fallback = QStringLiteral("the system refused it (%s)");
    return formatted(mainText(QStringLiteral("TxtTempRefused"), fallback), fallback,
        {QString::fromLocal8Bit(std::strerror(errorNumber))});
}

TThreadRoom& threadRoom()
{
    static TThreadRoom room;
    return room;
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

QString IntegrityErrorText()
{
    return QStringLiteral("Integrity error. Please reinstall the photobook software.");
}

QString LanguageFileErrorText(const QString& languageFile)
{
    return QStringLiteral("The language file %1 is missing or damaged. Please reinstall the "
                          "photobook software.")
        .arg(languageFile);
}

void SetStartupThreadRoom(TThreadRoom room)
{
    threadRoom() = room;
}

QString ThreadShortageText(TThreadRoom room)
{
    const QString fallback = QStringLiteral(
        "%s cannot start: it needs %d threads at the same time, and the system lets it start "
        "only %d. A limit on memory or on processes (ulimit -v or -u, a container's limits) is "
        "set too low.\nPlease raise the limit or end other programs, then start the program "
        "again.");
    return withTitle(formatted(mainText(QStringLiteral("MsgThreadsError"), fallback), fallback,
        {QStringLiteral("%s"), room.needed, room.available}));
}

TStartupMessages DefaultStartupMessages()
{
    TStartupMessages messages;
    messages.showError = [](const QString& text) { MessageDlgW(text, mtError, mbOK); };
    messages.askSystemConfig = [](const QString& text, const QString& checkBoxCaption) {
        return MessageDlgDontShowAgain(text, mtWarning, mbOK | mbCancel, checkBoxCaption,
            QStringLiteral("messages"), QStringLiteral("systemconfig"), UserIniFileName());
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

    if (FindPrevInstance(1, pimHandOver, arguments) == TPrevInstanceResult::EndProcess)
        return stopped(TStartupStop::HandedOver, secNormal);

    if (!CheckDataIntegrity()) {
        messages.showError(IntegrityErrorText());
        return stopped(TStartupStop::DataIntegrity, secDataIntegrity);
    }

    // Every text the program shows comes from it, dialog buttons included: without it the
    // program would start speaking "$ERROR:" keys.
    if (!CheckLanguageFile(languageFile())) {
        messages.showError(LanguageFileErrorText(languageFile()));
        return stopped(TStartupStop::LanguageFile, secLanguageFile);
    }

    if (!InitEnvironment(EnvironmentPass::Full)) {
        // Not a damaged installation: the person can make room or choose another folder.
        const TTempRootFailure temp = UnusableTempFolder();
        if (!temp.folder.isEmpty()) {
            messages.showError(
                formatted(mainText(QStringLiteral("MsgTempFolderError"), tempFolderErrorPattern()),
                    tempFolderErrorPattern(),
                    {ShownLeftToRight(temp.folder), tempFolderReason(temp.errorNumber)}));
            return stopped(TStartupStop::Environment, secEnvironment);
        }
        const QString settings = UnwritableUserSettingsFile();
        if (!settings.isEmpty()) {
            const QString folder = UnwritableUserFolder();
            messages.showError(formatted(
                mainText(QStringLiteral("MsgUserSettingsError"), userSettingsErrorPattern()),
                userSettingsErrorPattern(),
                {ShownLeftToRight(folder), ShownLeftToRight(settings)}));
            return stopped(TStartupStop::Environment, secEnvironment);
        }
        messages.showError(
            withTitle(mainText(QStringLiteral("MsgIntegrityError"), IntegrityErrorText())));
        return stopped(TStartupStop::Environment, secEnvironment);
    }

    if (threadRoom().available < threadRoom().needed) {
        messages.showError(ThreadShortageText(threadRoom()));
        return stopped(TStartupStop::Threads, secThreads);
    }

    // Work folders of runs that were killed or crashed (an order build leaves its rendered
    // photos, a book its working copy) go now; those of a copy of the program still running
    // stay, whether or not this start found that copy.
    for (const QString& root : RunFolderRoots())
        RemoveStaleRunFolders(root);

    InstallQtTranslations(EnvironmentValues().currentLanguage);

    if (!HasReferencePrinter()) {
        messages.showError(withTitle(mainText(QStringLiteral("MsgSpoolerError"),
            QStringLiteral("%s needs a printer with a resolution of 300 dpi."))));
        return stopped(TStartupStop::ReferencePrinter, secReferencePrinter);
    }

    if (!CheckSystemRequirements(minimumMemory, minimumScreenWidth, minimumFreeSpace)
        && ReadUserIniBool(QStringLiteral("messages"), QStringLiteral("systemconfig"))) {
        const QString caption
            = lookUp(QStringLiteral("LanguageSource"), QStringLiteral("TxtDontShowAgain"));
        const QString text = mainText(QStringLiteral("MsgWrongSystemConfig"),
            QStringLiteral("This computer does not meet the system requirements. Start anyway?"));
        if (messages.askSystemConfig(text, caption) != mrOk)
            return stopped(TStartupStop::SystemRequirements, secNormal);
    }

    TStartupOutcome outcome;
    outcome.proceed = true;
    return outcome;
}

} // namespace albumen
