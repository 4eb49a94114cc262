#pragma once

// The process environment: the folders behind the virtual path tokens, the edition
// configuration (read-only, stored enciphered in `{data}\license.dat`), the interface
// language of this user, and the values derived from them.
//
// Linux homes of the original folders:
//   program folder              the executable's folder
//   personal documents          the XDG documents folder; `{personal}` is <documents>/F1
//   common application data     the XDG data home: `{ini}` lies there when installed
//   per-user program folders    `{_application}` and below under the XDG data home,
//                               `{_ini}` under the XDG config home
//   `{wtmp}`                    <temporary root>/albumen-<uid>/<tempfolder>-<n>, both mode
//                               0700, one per run and held by it (RunFolderLock.h)
//   `{_tmp}`                    `{_application}`/tmp/run-<n>, one per run and held by it:
//                               another copy of the program never empties or removes it
// F1..F6 are the ";"-fields of the configuration value `enviroment`.

#include "foundation/files/FileUtils.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QComboBox;

namespace albumen {

enum class EnvironmentPass {
    First, // installation tokens and the title only
    Full, // everything else; fails when the user settings cannot be provided
};

// The program file the installation folders derive from; the running executable unless
// set (tests and tools point it into an edition folder).
QString ProgramFile();
void SetProgramFile(const QString& fileName);

bool InitEnvironment(EnvironmentPass pass);
// The user's settings file when the last full pass failed because it could not be made
// (its folder cannot be written, or a folder stands in its place); empty otherwise.
QString UnwritableUserSettingsFile();
// With it, the folder to name: the settings file's own, or the user's folder that could not
// be made while the settings folder could.
QString UnwritableUserFolder();
// Why the last full pass failed when no private temporary folder could be had: the folder
// it was to be made in and the system's error number; an empty folder otherwise.
TTempRootFailure UnusableTempFolder();
// Ends what the environment set up: the work folders this run made go, and nothing else.
void CleanupEnvironment();
// The user's own program folder (`{_application}`); known after the first pass already.
QString UserApplicationFolder();
// The folders whose work folders of ended runs a start removes (RemoveStaleRunFolders).
QStringList RunFolderRoots();

// ---- edition configuration
// The key's value ("settings" when no section is given); empty when missing. The first
// read loads the configuration; when that fails every read gives the empty text.
QString ReadConfigValue(const QString& key, const QString& section = QStringLiteral("settings"));
// The raw bytes of a value, for the few values stored in another form than the ANSI code page.
QByteArray ReadConfigBytes(const QString& key, const QString& section = QStringLiteral("settings"));
// The counted list of a section: `count`, then the keys "0" to count-1 (a missing item
// gives an empty line).
void ReadConfigList(const QString& section, QStringList& list);
// Loads the configuration when not done yet; false when it cannot be read.
bool ConfigurationLoaded();
// Forgets the loaded configuration, so the next read loads it again (tests).
void ResetConfiguration();
// The configuration file and its password.
QString ConfigurationFileName();

// Reorders or filters choice items by the configuration value `key` of [settings], a
// ";"-list of item indices; `originalIndexes` receives each remaining item's index before
// the reordering. Without such a value the items stay and carry their own indices. A token
// that is no number, or an index outside the items, ends the list there.
void ApplyConfigOrder(QStringList& items, QList<int>& originalIndexes, const QString& key);
void ApplyConfigOrder(QComboBox* box, const QString& key); // indices kept as item data
int GetOriginalIndex(const QList<int>& originalIndexes, int position);
int GetOriginalIndex(const QComboBox* box, int position);

// ---- language
// Moves a pending [common] languageswap of the user settings into [common] language and
// makes the user's language current; a language the edition does not offer gives way to
// the first offered one, which is stored. False when the edition offers none.
bool SelectLanguage();
int GetLanguageIndex();
QString GetLanguageFolder();
QString GetLocalizedDataFile(const QString& name);
// True when `language` is one whole item of a ";"-list, ignoring case.
bool LanguageListContains(const QString& list, const QString& language);

// ---- start arguments, help, links
QString GetAutostartValue(const QString& key);
// What ShowHelp opens for the topic: a web address, or a local file (after writing the
// redirect page when a topic needs one).
QString HelpTarget(const QString& topic);
void ShowHelp(const QString& topic);
// The pattern formatted with the current language and the edition identifier.
QString FormattedUrl(const QString& pattern);
void OpenFormattedUrl(const QString& pattern);
QString FormatTitle(const QString& pattern);

bool EnsureProjectsFolder();
QString GetTempFolderPath();
QString EnvPath(const QString& path);

namespace transfer {
struct FtpSettings;
}

// The user's FTP options, the proxy password deciphered.
struct TFtpSettings {
    bool passive = false;
    bool useProxy = false;
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUserName;
    QString proxyPassword; // deciphered
    int proxyType = 0; // the stored 0-based choice + 1
};
TFtpSettings ReadFtpSettings();
// Passive or active mode and, when the user asked for one, the proxy.
void ApplyFtpSettings(transfer::FtpSettings& client);

// Moves "*.bri" files from the configured older projects folder into `{_projects}`;
// a name that is taken gets " (2)", " (3)"… before its extension. The number moved.
int MoveOldProjects();
// The price-list version check of one item; true when the user copy was deleted.
bool CheckPriceListVersion(const QString& name);

// ---- process-wide values set by the full pass
struct TEnvironmentValues {
    QString currentLanguage; // lower case, or as configured when it fell back
    QString languageFile; // <program>.lng
    QString settingsFile; // the language component's settings file
    QString programFileName; // lower case
    QString helpRedirectPage;
    QString libraryRoot;
    QString editionId;
    bool rightToLeft = false;
    bool swapTools = false;
    int defaultCodePage = 1250;
    std::uint32_t imageColor = 0x80ADCAFF;
    std::uint32_t textColor = 0x80E3EDFF;
    std::uint32_t dynamicObjectColor = 0x80FFD9A3;
    std::uint32_t thumbCaptionColor = 16751205;
    std::uint32_t textDrawColor = 0xEF6300;
};
const TEnvironmentValues& EnvironmentValues();
bool RightToLeftLayout();

// ---- selection stipple rows (8 pattern rows, 2 dash rows, `width` colours each)
void InitSelectionPatterns(int width);
void FreeSelectionPatterns();
const std::vector<std::uint32_t>& SelectionPatternRow(int row);
const std::vector<std::uint32_t>& SelectionDashRow(int row);

} // namespace albumen
