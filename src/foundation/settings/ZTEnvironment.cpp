/*
 * Builds the process-wide environment in two passes and takes it down at the end. The first
 * registers the installation's folder tokens and loads the enciphered configuration; the second
 * registers the user's folders, seeds the settings file, settles the language and fills the values
 * that EnvironmentValues hands out. The configuration is loaded on first use and kept until it is
 * reset. Apart from that load, the shared state here has no lock, so the passes and the clean-up
 * must not overlap with readers on other threads.
 */
#include "foundation/settings/ZTEnvironment.h"

#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/RunFolderLock.h"
#include "foundation/files/ShellUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTCommonTypes.h"
#include "foundation/startup/Debug.h"
#include "foundation/startup/StartupChecks.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/Format.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Cursors.h"
#include "foundation/ui/LanguageFile.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/transfer/FtpClient.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace albumen {

namespace {

// ---------------------------------------------------------------- state

struct Configuration {
    // A once_flag cannot be set back, so loading the file again takes a new Configuration object,
    // which is what ResetConfiguration makes.
    std::once_flag loadOnce;
    std::unique_ptr<ini::IniFile> ini; // stays empty when the file could not be read
    bool loaded = false;
};

std::unique_ptr<Configuration>& configuration()
{
    static std::unique_ptr<Configuration> instance = std::make_unique<Configuration>();
    return instance;
}

// Empty means that no override was set and the running executable counts as the program file.
QString& programFileOverride()
{
    static QString fileName;
    return fileName;
}

TEnvironmentValues& values()
{
    static TEnvironmentValues instance;
    return instance;
}

// Filled by the second pass when a folder or file of the user's cannot be made, and cleared when
// that pass begins. Empty therefore means that no such failure was found.
QString& unwritableSettingsFile()
{
    static QString file;
    return file;
}

QString& unwritableUserFolder()
{
    static QString folder;
    return folder;
}

// The work folders this run made for itself ({wtmp}, {_tmp}); only these are deleted at
// the end.
QStringList& ownRunFolders()
{
    static QStringList folders;
    return folders;
}

TTempRootFailure& tempFolderFailure()
{
    static TTempRootFailure failure;
    return failure;
}

// One 32-bit colour per pixel of a row. The rows are as wide as the width given to
// InitSelectionPatterns, and they repeat downwards after 8 rows for the pattern and after 2 for
// the dash.
struct StippleRows {
    std::vector<std::uint32_t> pattern[8];
    std::vector<std::uint32_t> dash[2];
};

StippleRows& stippleRows()
{
    static StippleRows rows;
    return rows;
}

const QString settingsSection = QStringLiteral("settings");
const QString commonSection = QStringLiteral("common");

// ---------------------------------------------------------------- paths

QString withSeparator(const QString& folder)
{
    // An empty folder turns into "/", the root, so callers should pass a real path.
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString programFolder()
{
    return withSeparator(QFileInfo(ProgramFile()).absolutePath());
}

// The program file with its extension replaced ("albumen" -> "albumen.ini").
QString programFileWith(const QString& extension)
{
    // Only the last extension is removed: a program called "album.v2" gives "album.ini", not
    // "album.v2.ini".
    const QFileInfo info(ProgramFile());
    return withSeparator(info.absolutePath()) + info.completeBaseName() + extension;
}

QString programName()
{
    return QFileInfo(ProgramFile()).completeBaseName();
}

QString documentsFolder()
{
    const QString folder = GetSpecialFolder(SpecialFolderPersonal);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString environmentField(int field)
{
    // The fields count from 1. The raw bytes are decoded as UTF-8 here, unlike in ReadConfigValue,
    // which takes text from an ini set up with the ANSI code page. The key has to match the
    // configuration letter by letter, so its spelling must stay.
    return GetToken(field, QString::fromUtf8(ReadConfigBytes(QStringLiteral("enviroment"))), u';');
}

// The temporary folder of this run: one of its own in our private temporary root, so that
// nobody else can plant a name there and no other copy of the program empties or removes
// it, whatever the copy (another start that did not find this one, a sandbox sharing the
// temporary folder).
QString prepareRunTempFolder(const QString& name)
{
    const QString root = UserTempRoot();
    if (root.isEmpty()) {
        // The details are stored before the throw, because InitEnvironment turns an exception into
        // a plain false; UnusableTempFolder hands them out afterwards.
        tempFolderFailure() = UserTempRootFailure();
        throw std::runtime_error("no private temporary folder");
    }
    const QByteArray path = QFile::encodeName(root);
    // A cleaner of the temporary folder may have taken our root since it was made, and
    // another user may have made the name since.
    ::mkdir(path.constData(), 0700);
    struct stat info {};
    // The folder must be a real one, not a link, belong to the effective user and give no right to
    // group or others. Mode 0750 is refused, since 0750 & 077 leaves 050, while 0700 leaves 0.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        tempFolderFailure() = {QFileInfo(root).absolutePath(), EEXIST};
        throw std::runtime_error("the private temporary folder is not ours");
    }
    const QString folder = CreateRunFolder(root, name + u'-', RunFolderHold::Required);
    if (folder.isEmpty()) {
        // errno is taken straight after the failed call; a further system call put in between
        // could replace it.
        tempFolderFailure() = {root, errno};
        throw std::runtime_error("cannot create the temporary folder " + path.toStdString());
    }
    // Recording the folder here is what makes CleanupEnvironment delete it.
    ownRunFolders().append(folder);
    return folder;
}

// The working folder of this run's book, below the user's program folder. Its root is made
// private: the start-up sweep takes nothing from a folder others may write.
QString prepareRunWorkFolder(const QString& root)
{
    // Failure is told by an empty result, not by an exception as in prepareRunTempFolder, so that
    // the caller can name the folder to the user.
    if (!QDir().mkpath(root))
        return {};
    ::chmod(QFile::encodeName(root).constData(), 0700);
    const QString folder
        = CreateRunFolder(root, QStringLiteral("run-"), RunFolderHold::WhereTheSystemAllows);
    if (!folder.isEmpty())
        ownRunFolders().append(folder);
    return folder;
}

QString userApplicationFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/'
        + environmentField(1) + u'/' + environmentField(2);
}

// ---------------------------------------------------------------- configuration

void loadConfiguration(Configuration& config)
{
    auto ini = std::make_unique<ini::IniFile>(AnsiIniCodePage());
    QFile file(ConfigurationFileName());
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray plain;
        QBuffer target(&plain);
        target.open(QIODevice::WriteOnly);
        // A damaged file is refused as a whole: a configuration half deciphered is worse
        // than none, which the integrity check reports.
        if (DecryptStream(file, target, file.size(), ConfigPassword)) {
            // Parsing waits until the whole file has been deciphered, and `loaded` is set in this
            // branch alone, so it stays false for a missing file as well as for a damaged one.
            ini->parse(plain);
            config.loaded = true;
        }
    }
    // The ini is handed over even after a failure. configIni dereferences it without a test, and
    // lookups then run on an ini into which nothing was parsed.
    config.ini = std::move(ini);
}

const ini::IniFile& configIni()
{
    Configuration& config = *configuration();
    // Threads that arrive together wait for one load. If the load throws, the flag stays unset and
    // the next call tries again. The reference returned is valid until ResetConfiguration replaces
    // the object.
    std::call_once(config.loadOnce, [&] { loadConfiguration(config); });
    return *config.ini;
}

// ---------------------------------------------------------------- steps

void registerInstallationTokens()
{
    const QString folder = programFolder();
    RegisterVirtualPath(QStringLiteral("application"), folder);
    RegisterVirtualPath(QStringLiteral("help"), folder + QStringLiteral("help"));
    RegisterVirtualPath(QStringLiteral("data"), folder + QStringLiteral("data"));
    // This is the first step here that needs the configuration, so it starts the load. That works
    // because ConfigurationFileName is built from the program folder and not from a token.
    const QString f1 = environmentField(1);
    RegisterVirtualPath(QStringLiteral("ini"),
        GetSpecialFolder(SpecialFolderCommonAppData) + u'/' + f1 + u'/' + programName()
            + QStringLiteral(".ini"));
    RegisterVirtualPath(QStringLiteral("ini_"), programFileWith(QStringLiteral(".ini")));
}

void copyIfMissing(const QString& name)
{
    // Both `data` and `_data` have to be registered by now. CopyNoOverwrite keeps a file that the
    // user already has, with the changes made to it.
    const QString installed = ExpandToNativePath(QStringLiteral("{data}\\") + name);
    const QString user = ExpandToNativePath(QStringLiteral("{_data}\\") + name);
    if (QFileInfo(installed).isFile())
        CopyFiles(installed, user, CopyNoOverwrite);
}

// Runs the second pass's registrations in a fixed order, since later steps expand tokens
// registered by earlier ones. A temporary folder that cannot be made leaves by an exception; user
// folders that cannot be made and a settings file that cannot be provided give false.
bool registerUserTokens()
{
    const QString f1 = environmentField(1);
    const QString f2 = environmentField(2);
    const QString f4 = environmentField(4);
    const QString f5 = environmentField(5);
    const QString f6 = environmentField(6);
    const QString editionId = ReadConfigValue(QStringLiteral("licenseid"));
    // Stored at once, as FormattedUrl puts the edition id into link patterns.
    values().editionId = editionId;

    // 6, 7
    RegisterVirtualPath(
        QStringLiteral("customlng"), programFileWith(u'.' + editionId + QStringLiteral(".lng")));
    QString tempName = ReadConfigValue(QStringLiteral("tempfolder"));
    if (tempName.isEmpty())
        tempName = QStringLiteral("Brisolo");
    const QString tempFolder = prepareRunTempFolder(tempName);
    RegisterVirtualPath(QStringLiteral("wtmp"), tempFolder, VirtualPathCreateFolder);

    // 8, then the migration check against it
    const QString personal = documentsFolder() + u'/' + f1;
    const QString userConfig
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    RegisterVirtualPath(QStringLiteral("_ini"),
        userConfig + u'/' + f1 + u'/' + f2 + u'/' + programName() + QStringLiteral(".ini"));
    // Needs `_ini` from the line above and `ini` or `ini_` from the first pass. It has to come
    // before EnsureUserIni, which sees the gap left by a retired file and fills it with the
    // current defaults.
    RetireOutdatedUserIni();

    // 9 to 19. A folder of the user's that cannot be made (a read-only home, a file in its
    // place) is the user's to mend, not a damaged installation: the start names it.
    QString failedFolder;
    // A failure does not stop the registrations that follow. The first folder that failed is
    // remembered and reported once, after the others have been tried.
    const auto userFolder = [&failedFolder](const QString& token, const QString& folder,
                                int flags = VirtualPathCreateFolder) {
        try {
            RegisterVirtualPath(token, folder, flags);
        } catch (const std::exception&) {
            if (failedFolder.isEmpty())
                failedFolder = folder;
        }
    };
    const QString application = userApplicationFolder();
    userFolder(QStringLiteral("personal"), personal);
    userFolder(
        QStringLiteral("_application"), application, VirtualPathCreateFolder | VirtualPathHide);
    userFolder(QStringLiteral("_cache"), application + QStringLiteral("/cache"));
    const QString workRoot = application + QStringLiteral("/tmp");
    // The token points at this run's own subfolder and not at the shared root, so two running
    // copies do not work in the same folder.
    const QString work = prepareRunWorkFolder(workRoot);
    if (!work.isEmpty())
        userFolder(QStringLiteral("_tmp"), work);
    else if (failedFolder.isEmpty())
        failedFolder = workRoot;
    userFolder(QStringLiteral("_data"), application + QStringLiteral("/data"));
    userFolder(QStringLiteral("_libroot"), application + QStringLiteral("/lib"));
    userFolder(QStringLiteral("_favorites"), application + QStringLiteral("/favorites"));
    userFolder(QStringLiteral("_projects"), personal + u'/' + f5);
    userFolder(QStringLiteral("_orders"), personal + u'/' + f4);
    RegisterVirtualPath(QStringLiteral("_explorer"), personal);
    if (ReadConfigValue(QStringLiteral("download"), QStringLiteral("explorer"))
        == QLatin1String("1"))
        userFolder(QStringLiteral("_downloads"), personal + u'/' + f6);
    if (!failedFolder.isEmpty()) {
        // In a home that cannot be written the settings folder is the one to name; where
        // only another folder is in the way, that one.
        const QString settingsFolder = QFileInfo(UserIniFileName()).absolutePath();
        unwritableSettingsFile() = UserIniFileName();
        unwritableUserFolder()
            = QDir().mkpath(settingsFolder) ? ToNativePath(failedFolder) : settingsFolder;
        return false;
    }

    // The user folders exist by now. False here means that neither set of defaults could be
    // copied, and the test below tells whether defaults were there at all.
    if (!EnsureUserIni()) {
        // With the defaults at hand, only the writing can have failed: the user's folder,
        // not the installation, is what the start must name.
        if (QFileInfo(DefaultIniFileName()).isFile()) {
            unwritableSettingsFile() = UserIniFileName();
            unwritableUserFolder() = QFileInfo(UserIniFileName()).absolutePath();
        }
        return false;
    }

    // 20 to 23; a configured library root is used as written, tokens and all.
    QString libroot = IniReadString(DefaultIniFileName(), commonSection, QStringLiteral("lib"));
    if (libroot.isEmpty())
        libroot = programFolder() + QStringLiteral("lib");
    // The root is kept unexpanded, so EnvironmentValues shows it with its tokens just as the
    // default settings give it.
    values().libraryRoot = libroot;
    RegisterVirtualPath(QStringLiteral("libroot"), libroot);
    RegisterVirtualPath(QStringLiteral("clipart"), libroot + QStringLiteral("/cliparts"));
    RegisterVirtualPath(QStringLiteral("_clipart"), personal + QStringLiteral("/cliparts"));
    RegisterVirtualPath(QStringLiteral("common"), libroot + QStringLiteral("/common"));

    // These copies need the user's data folder, registered above as `_data`.
    copyIfMissing(QStringLiteral("mytext.dbf"));
    copyIfMissing(QStringLiteral("mytext.dbt"));

    QString priceLists = ReadConfigValue(QStringLiteral("pricelist"));
    if (priceLists.isEmpty())
        priceLists = QStringLiteral("prices.dat");
    // An outdated list is deleted here and nothing is put in its place. The answer is ignored,
    // because a missing or current list is no reason to stop the start.
    for (const QString& item : priceLists.split(u';', Qt::SkipEmptyParts))
        CheckPriceListVersion(item.trimmed());

    // Replaces the name beside the program that the first pass stored as a provisional value.
    // These fields are set last, so a pass that ended early leaves them as they were.
    values().settingsFile = UserIniFileName();
    values().programFileName = QFileInfo(ProgramFile()).fileName().toLower();
    values().helpRedirectPage = tempFolder + QStringLiteral("/Brisolo.html");
    return true;
}

} // namespace

bool SelectLanguage()
{
    values().languageFile = programFileWith(QStringLiteral(".lng"));
    // A language chosen for the next start waits under its own key. It is written as the current
    // language before the waiting key is deleted, so an interruption in between leaves the choice
    // in the file.
    const QString swap = ReadUserIniString(commonSection, QStringLiteral("languageswap"));
    if (!swap.isEmpty()) {
        WriteUserIniValue(commonSection, QStringLiteral("language"), swap);
        DeleteUserIniKey(commonSection, QStringLiteral("languageswap"));
    }
    QString language = ReadUserIniString(commonSection, QStringLiteral("language")).toLower();
    const QString offered = ReadConfigValue(QStringLiteral("languages"));
    // A language the edition does not offer gives way to the first one offered: with
    // "german;english" configured and "french" stored, "german" is used and written back. A stored
    // language that is offered keeps its case in the file; the copy in memory is in lower case.
    if (language.isEmpty() || !LanguageListContains(offered, language)) {
        language = GetToken(1, offered, u';');
        if (!language.isEmpty())
            WriteUserIniValue(commonSection, QStringLiteral("language"), language);
    }
    values().currentLanguage = language;
    // False means that no usable language was stored and the configured list has no first entry,
    // so the start cannot go on.
    return !language.isEmpty();
}

namespace {

void applyTitle()
{
    // Both passes come through here. Remembering the title keeps the second from creating the same
    // mutex again, while a title whose mutex could not be created is tried once more.
    static QString announced;
    const QString title = ReadConfigValue(QStringLiteral("title"));
    if (!title.isEmpty() && title != announced && CreateNamedMutex(title))
        announced = title;
    // The title is not made Qt's application display name: the platform would append it to
    // every window title, which already names the program where the window wants it
    // ("Albumen Photo Book - Untitled — Albumen Photo Book"), and cut dialog titles short.
}

std::uint32_t configColor(const char* key, std::uint32_t defaultValue)
{
    return HexToColor32(
        ReadConfigValue(QString::fromLatin1(key), QStringLiteral("gui")), defaultValue);
}

void setProcessValues()
{
    QString formats = ReadConfigValue(QStringLiteral("imageformats"));
    SetAcceptedImageFormats(formats.isEmpty() ? QStringLiteral(".jpg.jpeg.jpe") : formats);
    SetSaveableImageFormats(QStringLiteral(".bmp.png.jpg.jpe.jpeg.tif.tiff"));
    RegisterJpegPictureExtension(QStringLiteral("thumb"));
    RegisterJpegPictureExtension(QStringLiteral("image"));

    TEnvironmentValues& v = values();
    // Depends on SelectLanguage having set the current language, so setProcessValues must not move
    // ahead of it.
    v.rightToLeft = FindLanguageInfo(v.currentLanguage).RightToLeft == 1;
    v.swapTools = ReadConfigValue(QStringLiteral("swaptools")) == QLatin1String("1");
    v.defaultCodePage = IniTextToInteger(
        ReadUserIniString(commonSection, QStringLiteral("defaultcodepage")), 1250);
    v.imageColor = configColor("color_image", 0x80ADCAFF);
    v.textColor = configColor("color_text", 0x80E3EDFF);
    v.dynamicObjectColor = configColor("color_dynobj", 0x80FFD9A3);
    v.thumbCaptionColor = configColor("color_thumbcaption", 16751205);
    v.textDrawColor = configColor("color_textdraw", 0xEF6300);
}

int screenWidth()
{
    // The cast fails for a missing application object and for one without a user interface. Both
    // get 1024, as does a desktop that reports no screen, so the caller always has a width of at
    // least 1.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1024;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::max(screen->size().width(), 1) : 1024;
}

} // namespace

// ---------------------------------------------------------------- program file

QString ProgramFile()
{
    if (!programFileOverride().isEmpty())
        return programFileOverride();
    return QCoreApplication::applicationFilePath();
}

void SetProgramFile(const QString& fileName)
{
    // Stored as an absolute path so that a later change of the working folder cannot move it. A
    // configuration that is already loaded stays in use until ResetConfiguration is called.
    programFileOverride() = QFileInfo(fileName).absoluteFilePath();
}

// ---------------------------------------------------------------- configuration

QString ConfigurationFileName()
{
    return programFolder() + QStringLiteral("data/license.dat");
}

bool ConfigurationLoaded()
{
    // Called for its effect: `loaded` says nothing before the load has been tried.
    configIni();
    return configuration()->loaded;
}

void ResetConfiguration()
{
    // References taken from the old ini dangle after this, so no reader may be at work. The next
    // lookup reads the file again, from the program folder that applies then.
    configuration() = std::make_unique<Configuration>();
}

QString ReadConfigValue(const QString& key, const QString& section)
{
    return configIni().text(section.isEmpty() ? settingsSection : section, key);
}

QByteArray ReadConfigBytes(const QString& key, const QString& section)
{
    return configIni().value(section.isEmpty() ? settingsSection : section, key);
}

void ReadConfigList(const QString& section, QStringList& list)
{
    list.clear();
    const ini::IniFile& ini = configIni();
    // A missing count, or one that is no number, gives an empty list, and so does a negative one.
    // A count of 3 reads the keys "0", "1" and "2".
    const int count = IniTextToInteger(ini.text(section, QStringLiteral("count")), 0);
    for (int i = 0; i < count; ++i)
        list.append(ini.text(section, QString::number(i)));
}

// Picks and reorders items by a ";" list of 0-based positions. With the items A, B, C and the
// order "2;0" the result is C, A with the indexes 2, 0, and B is dropped. Without a configured
// order the items stay and the indexes count up from 0.
void ApplyConfigOrder(QStringList& items, QList<int>& originalIndexes, const QString& key)
{
    originalIndexes.clear();
    const QString order = ReadConfigValue(key);
    if (order.isEmpty()) {
        for (int i = 0; i < items.size(); ++i)
            originalIndexes.append(i);
        return;
    }
    QStringList ordered;
    // An empty token is no number either: the list ends there, as at any other.
    for (const QString& token : order.split(u';')) {
        bool ok = false;
        const int index = token.trimmed().toInt(&ok);
        // The first bad entry ends the list, but what came before it counts: "2;x;0" on three
        // items leaves just the third. A bad first entry leaves no items. Repeated positions are
        // not filtered out.
        if (!ok || index < 0 || index >= items.size())
            break;
        ordered.append(items[index]);
        originalIndexes.append(index);
    }
    items = ordered;
}

void ApplyConfigOrder(QComboBox* box, const QString& key)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    QList<int> indexes;
    ApplyConfigOrder(items, indexes, key);
    // The texts were copied above, so the box can be emptied. Each item comes back with its
    // original index as item data, which GetOriginalIndex reads; icons and earlier item data are
    // not carried over.
    box->clear();
    for (int i = 0; i < items.size(); ++i)
        box->addItem(items[i], indexes[i]);
}

int GetOriginalIndex(const QList<int>& originalIndexes, int position)
{
    return position >= 0 && position < originalIndexes.size() ? originalIndexes[position] : -1;
}

int GetOriginalIndex(const QComboBox* box, int position)
{
    if (!box || position < 0 || position >= box->count())
        return -1;
    bool ok = false;
    // An item without a number as its data gives -1, so the box must have gone through
    // ApplyConfigOrder or been filled in the same way.
    const int index = box->itemData(position).toInt(&ok);
    return ok ? index : -1;
}

// ---------------------------------------------------------------- language

bool LanguageListContains(const QString& list, const QString& language)
{
    // Without this test an empty language would match a blank entry, and splitting an empty list
    // yields exactly one of those.
    if (language.isEmpty())
        return false;
    for (const QString& item : list.split(u';'))
        if (item.trimmed().compare(language, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int GetLanguageIndex()
{
    // Read from the settings file on each call, not from the stored current language. With
    // "german;english;french" offered, "English" gives 1. No match gives 0, which cannot be told
    // apart from the first language.
    const QString language = ReadUserIniString(commonSection, QStringLiteral("language"));
    const QStringList offered = ReadConfigValue(QStringLiteral("languages")).split(u';');
    for (int i = 0; i < offered.size(); ++i)
        if (!language.isEmpty() && offered[i].trimmed().compare(language, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

QString GetLanguageFolder()
{
    const QString language = ReadUserIniString(commonSection, QStringLiteral("language"));
    return withSeparator(ExpandToNativePath(QStringLiteral("{data}\\lang\\") + language));
}

QString GetLocalizedDataFile(const QString& name)
{
    const QString localized = GetLanguageFolder() + ToNativePath(name);
    // The language's own file wins. The common path is answered without a test, so the caller
    // still has to cope with a file that does not exist.
    if (QFileInfo::exists(localized))
        return localized;
    return ExpandToNativePath(QStringLiteral("{data}\\") + name);
}

// ---------------------------------------------------------------- arguments, help, links

QString GetAutostartValue(const QString& key)
{
    const QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program itself, so an autostart file is the second. Anything that
    // is not an existing ".ini" file gives an empty value.
    if (arguments.size() < 2)
        return {};
    const QString file = arguments[1];
    if (!file.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) || !QFileInfo(file).isFile())
        return {};
    return IniReadString(file, QStringLiteral("autostart"), key);
}

QString FormattedUrl(const QString& pattern)
{
    // A pattern receives the language first and the edition id second; configured links have to
    // name their placeholders in that order.
    return Format(pattern, values().currentLanguage, values().editionId);
}

void OpenFormattedUrl(const QString& pattern)
{
    try {
        OpenURL(FormattedUrl(pattern));
    } catch (const std::exception&) {
        // A broken link pattern in the configuration opens nothing.
    }
}

QString FormatTitle(const QString& pattern)
{
    return Format(pattern, ReadConfigValue(QStringLiteral("title")));
}

// Looks for a target in order of preference: the configured index link, with or without a topic,
// then the configured quickstart link, then the local pages. A topic therefore ends at the
// quickstart link when that is the only link configured.
QString HelpTarget(const QString& topic)
{
    const QString helpFolder = withSeparator(ExpandToNativePath(QStringLiteral("{help}")));
    try {
        const QString index = ReadConfigValue(QStringLiteral("index"), QStringLiteral("help"));
        const QString quickstart
            = ReadConfigValue(QStringLiteral("quickstart"), QStringLiteral("help"));
        const bool isQuickstart = topic == QLatin1String("quickstart");
        if (topic.isEmpty() && !index.isEmpty())
            return FormattedUrl(index);
        if (!topic.isEmpty() && !isQuickstart && !index.isEmpty())
            return FormattedUrl(index + QStringLiteral("&topic=") + topic);
        if (!quickstart.isEmpty())
            return FormattedUrl(quickstart);

        // The language as the settings hold it, or in lower case as the edition's pages are
        // named ("index_german.html"): the settings keep it in either case.
        QString language = values().currentLanguage;
        if (!QFileInfo::exists(
                helpFolder + QStringLiteral("index_") + language + QStringLiteral(".html")))
            language = language.toLower();
        const QString localized = QStringLiteral("index_") + language + QStringLiteral(".html");
        const QString startPage
            = QFileInfo::exists(helpFolder + localized) ? localized : QStringLiteral("index.html");
        if (topic.isEmpty())
            return helpFolder + startPage;
        if (!isQuickstart) {
            // The topic travels as the query of the start page, which a plain file path cannot
            // carry. A small page is written that forwards the browser to it, and its path is
            // returned: the topic "print" leads to "index.html?print". The address is
            // percent-encoded and then HTML-escaped, because it stands inside an attribute.
            QUrl target = QUrl::fromLocalFile(helpFolder + startPage);
            target.setQuery(topic);
            const QString page = QStringLiteral("<html><head><meta http-equiv=\"refresh\" "
                                                "content=\"0; url=%1\"></head><body></body></html>")
                                     .arg(target.toString(QUrl::FullyEncoded).toHtmlEscaped());
            const QString redirect = values().helpRedirectPage.isEmpty()
                ? ExpandToNativePath(QStringLiteral("{wtmp}\\Brisolo.html"))
                : values().helpRedirectPage;
            if (!SafeFileWriter::writeFile(redirect, page.toUtf8()))
                throw std::runtime_error("cannot write the help redirect page");
            return redirect;
        }
        const QString localizedTopic = QStringLiteral("quickstart_") + language;
        const QString page
            = QFileInfo::exists(helpFolder + localizedTopic + QStringLiteral(".html"))
            ? localizedTopic
            : QStringLiteral("quickstart");
        return helpFolder + page + QStringLiteral(".html");
    } catch (const std::exception&) {
        // A bad link pattern or a redirect page that cannot be written ends at the plain start
        // page, so the caller gets a target in these cases too.
        return helpFolder + QStringLiteral("index.html");
    }
}

void ShowHelp(const QString& topic)
{
    OpenURL(HelpTarget(topic));
}

bool EnsureProjectsFolder()
{
    return QDir().mkpath(ExpandToNativePath(QStringLiteral("{_projects}")));
}

QString GetTempFolderPath()
{
    return ExpandToNativePath(QStringLiteral("{wtmp}"));
}

QString EnvPath(const QString& path)
{
    return ExpandVirtualPath(path);
}

TFtpSettings ReadFtpSettings()
{
    TFtpSettings settings;
    settings.passive = ReadUserIniBool(settingsSection, QStringLiteral("ftp_passive"));
    settings.useProxy = ReadUserIniBool(settingsSection, QStringLiteral("ftp_proxy_use"));
    // Without a proxy the remaining fields keep their defaults, whatever the file still holds for
    // them.
    if (!settings.useProxy)
        return settings;
    settings.proxyHost = ReadUserIniString(settingsSection, QStringLiteral("ftp_proxy_host"));
    settings.proxyPort = ReadUserIniInteger(settingsSection, QStringLiteral("ftp_proxy_port"));
    settings.proxyUserName
        = ReadUserIniString(settingsSection, QStringLiteral("ftp_proxy_username"));
    // The stored text is turned into bytes one to one as Latin-1, since the cipher works on bytes;
    // its result is then read in the ANSI code page.
    settings.proxyPassword = FromAnsi(PC1Decrypt(
        ReadUserIniString(settingsSection, QStringLiteral("ftp_proxy_password")).toLatin1(),
        SettingsKey));
    // The shift by one leaves 0 free for "no proxy". A missing key reads as 0 and so becomes 1,
    // the first kind.
    settings.proxyType = ReadUserIniInteger(settingsSection, QStringLiteral("ftp_proxy_type")) + 1;
    return settings;
}

void ApplyFtpSettings(transfer::FtpSettings& client)
{
    const TFtpSettings settings = ReadFtpSettings();
    client.mode = settings.passive ? transfer::FtpMode::Passive : transfer::FtpMode::Active;
    // The client's proxy fields are left as the caller passed them, so a reused settings object
    // keeps an earlier proxy.
    if (!settings.useProxy)
        return;
    client.proxy.host = settings.proxyHost;
    client.proxy.port = settings.proxyPort;
    client.proxy.userName = settings.proxyUserName;
    client.proxy.password = settings.proxyPassword;
    // The stored choice counts from 0 in the order of the proxy kinds after "none".
    const bool known = settings.proxyType >= int(transfer::ProxyType::HttpTunnel)
        && settings.proxyType <= int(transfer::ProxyType::Socks5Hostname);
    // The range test comes before the cast, so a number outside the known kinds, say from an
    // edited settings file, means no proxy rather than an invalid enumerator.
    client.proxy.type = known ? transfer::ProxyType(settings.proxyType) : transfer::ProxyType::None;
}

// ---------------------------------------------------------------- old projects, price lists

int MoveOldProjects()
{
    QString source = ReadConfigValue(QStringLiteral("movebri"), QStringLiteral("compatibility"));
    if (source.isEmpty())
        return 0;
    // "{common}" stands for the documents folder in this one setting. It is replaced by hand
    // before any expansion, because the registered `common` token points into the library.
    source.replace(QStringLiteral("{common}"), documentsFolder(), Qt::CaseInsensitive);
    source = ToNativePath(source);
    if (!QFileInfo(source).isDir())
        return 0;
    const QString target = ExpandToNativePath(QStringLiteral("{_projects}"));
    QDir().mkpath(target);
    int moved = 0;
    // The files are gathered before any is moved, as moving them during the walk would change the
    // tree the iterator is reading.
    QStringList found;
    // An older folder that holds the projects folder (documents itself, say) must not move
    // the projects already there onto new names on every start.
    const QString targetPrefix = withSeparator(QFileInfo(target).canonicalFilePath());
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info(file);
        // Canonical paths see through links on both sides. The prefix ends in a separator, so a
        // neighbour such as "Projects2" is not taken for part of "Projects".
        if (info.suffix().compare(QLatin1String("bri"), Qt::CaseInsensitive) == 0
            && !info.canonicalFilePath().startsWith(targetPrefix))
            found.append(file);
    }
    for (const QString& file : found) {
        const QFileInfo info(file);
        // Never replace a project of the same name: the older one takes a free name.
        QString name = info.fileName();
        // Counting starts at 2 and goes up to the first free name: "Trip.bri" becomes "Trip
        // (2).bri", then "Trip (3).bri".
        for (int n = 2; QFileInfo::exists(target + u'/' + name); ++n)
            name = info.completeBaseName() + QStringLiteral(" (%1).").arg(n) + info.suffix();
        // A file that cannot be moved stays where it is, uncounted, and is found again on the next
        // start.
        if (MoveFileOverwrite(file, target + u'/' + name))
            ++moved;
    }
    return moved;
}

bool CheckPriceListVersion(const QString& name)
{
    // The names come from the configuration; one that leaves `{_data}` is refused.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\')
        || name.contains(QLatin1String("..")))
        return false;
    const QString file = ExpandToNativePath(QStringLiteral("{_data}\\") + name);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    ini::IniFile prices(AnsiIniCodePage());
    // The list is deciphered in memory; the file on disk is not changed by the check.
    prices.parse(PC1Decrypt(in.readAll().trimmed(), SettingsKey));
    in.close();
    const QString version = prices.text(commonSection, QStringLiteral("version"));
    // False covers a current list as well as one that could not be opened. True means that a list
    // with another version was found and removed.
    if (version == ReadConfigValue(QStringLiteral("pricelistversion")))
        return false;
    return QFile::remove(file);
}

// ---------------------------------------------------------------- set-up and end

bool InitEnvironment(EnvironmentPass pass)
{
    bool result = true;
    if (pass == EnvironmentPass::First) {
        values().settingsFile = programFileWith(QStringLiteral(".ini"));
        try {
            registerInstallationTokens();
        } catch (const std::exception&) {
            result = false;
        }
        // The short circuit leaves the configuration check out when a token could not be
        // registered. applyTitle runs either way, so the title is announced whenever the
        // configuration can supply one.
        result = result && ConfigurationLoaded();
        applyTitle();
        return result;
    }

    // Findings of an earlier second pass are dropped first, so that the messages after a repeated
    // start describe this attempt alone.
    unwritableSettingsFile().clear();
    unwritableUserFolder().clear();
    tempFolderFailure() = {};
    try {
        result = registerUserTokens();
    } catch (const std::exception&) {
        result = false;
    }
    // Without a settings file the language choice would write a stub one that a later
    // start would take for the user's own and never seed.
    result = result && SelectLanguage();
    applyTitle();
    if (!result)
        return false;

    // From here on the tokens, the settings file and the language are in place. A failed pass
    // returned above, so none of these steps runs on half an environment.
    DebugLogInit();
    setProcessValues();
    // Old projects that cannot be moved must not keep the program from starting, so an exception
    // is swallowed here.
    try {
        MoveOldProjects();
    } catch (const std::exception&) {
    }
    LoadCursors();
    InitSelectionPatterns(screenWidth());
    return true;
}

TTempRootFailure UnusableTempFolder()
{
    return tempFolderFailure();
}

QString UserApplicationFolder()
{
    return userApplicationFolder();
}

// These are the parents in which registerUserTokens makes its run folders, so a change to either
// path there has to be made here too. The second depends on fields of the configuration.
QStringList RunFolderRoots()
{
    QStringList roots;
    if (!UserTempRoot().isEmpty())
        roots.append(UserTempRoot());
    roots.append(userApplicationFolder() + QStringLiteral("/tmp"));
    return roots;
}

QString UnwritableUserSettingsFile()
{
    return unwritableSettingsFile();
}

QString UnwritableUserFolder()
{
    return unwritableUserFolder();
}

void CleanupEnvironment()
{
    FreeSelectionPatterns();
    DebugLogDone();
    ResetConfiguration();
    // Only the folders this run made: those of another copy of the program stay, whether
    // that copy was found at the start or not.
    for (const QString& folder : std::as_const(ownRunFolders()))
        DeleteFolderTree(folder);
    // Emptied so that a second clean-up does not delete by names that are no longer this run's.
    ownRunFolders().clear();
    ReleaseReferencePrinter();
    values() = TEnvironmentValues();
}

const TEnvironmentValues& EnvironmentValues()
{
    return values();
}

bool RightToLeftLayout()
{
    return values().rightToLeft;
}

// ---------------------------------------------------------------- stipple rows

void InitSelectionPatterns(int width)
{
    // An 8 by 8 tile with a grey diamond outline on white, W for white and G for grey. It repeats
    // every 8 pixels, so row 0 is grey at x = 3, 4, 11, 12 and so on.
    static const char* const cells[8] = {"WWWGGWWW", "WWGWWGWW", "WGWWWWGW", "GWWWWWWG", "GWWWWWWG",
        "WGWWWWGW", "WWGWWGWW", "WWWGGWWW"};
    constexpr std::uint32_t white = 0xFFFFFFFF;
    constexpr std::uint32_t grey = 0xFFCCCCCC;
    StippleRows& rows = stippleRows();
    width = std::max(width, 0);
    for (int r = 0; r < 8; ++r) {
        rows.pattern[r].resize(width);
        for (int x = 0; x < width; ++x)
            rows.pattern[r][x] = cells[r][x % 8] == 'W' ? white : grey;
    }
    for (int r = 0; r < 2; ++r) {
        rows.dash[r].resize(width);
        // Runs of 8 pixels alternate. Row 0 is white for x = 0 to 7 and grey for 8 to 15; row 1 is
        // the reverse, so the two together form a checkerboard of dashes.
        for (int x = 0; x < width; ++x)
            rows.dash[r][x] = (((x / 8) % 2 == 0) == (r == 0)) ? white : grey;
    }
}

void FreeSelectionPatterns()
{
    StippleRows& rows = stippleRows();
    // Swapping with a temporary gives the memory back, which clear() would not do. The row
    // functions return empty rows from then on, until InitSelectionPatterns runs again.
    for (auto& row : rows.pattern)
        std::vector<std::uint32_t>().swap(row);
    for (auto& row : rows.dash)
        std::vector<std::uint32_t>().swap(row);
}

const std::vector<std::uint32_t>& SelectionPatternRow(int row)
{
    // The double remainder keeps negative rows in range: -1 gives (-1 + 8) % 8 = 7, the row above
    // row 0, so the pattern goes on without a seam. The reference shows whatever a later init or
    // free puts into the row.
    return stippleRows().pattern[((row % 8) + 8) % 8];
}

const std::vector<std::uint32_t>& SelectionDashRow(int row)
{
    // Rows alternate by parity, below zero as well: -1 gives 1 and -2 gives 0.
    return stippleRows().dash[((row % 2) + 2) % 2];
}

} // namespace albumen
