#pragma once

// The library's download page and its installer. The library panel and the template
// manager both open the print service's download page in the web-page window; a link
// "ztdownload:<package>" on it comes back here: the package is fetched from the FTP
// service "ftp_library" into a temporary file, installed (TemplatePackage.h) and the
// temporary file removed, whatever happened.

#include "ordering/TransferStatus.h"

#include <QString>

#include <functional>

namespace albumen {

// What a caller of the page gives the installer.
struct TLibraryDownloadCaller {
    // Texts of the caller's language section ("MsgDownload", "MsgDownloadOK", ...).
    std::function<QString(const QString& key)> Text;
    // The caption of a category of the caller's box, called after a successful install;
    // empty when the box does not know the category (the message then names its id).
    std::function<QString(const QString& categoryId)> CategoryCaption;
    // The open project's product code text.
    QString ProductText;
};

// The page as the configuration's [libdownload] describes it for one group.
struct TLibraryDownloadPage {
    QString Url; // empty when no page is configured or its pattern does not fit
    int Width = 700;
    int Height = 500;
    bool Navigation = false;
};
TLibraryDownloadPage LibraryDownloadPage(
    const QString& productText, int format, const QString& group);

// The package name a link asks for: the text after "ztdownload:" (in any case, after
// blanks), percent escapes decoded. Empty when the link is no download link or the name
// could reach another folder of the server or of this computer: empty, "." or "..", a
// "/", "\", ":" or control character.
QString PackageRemoteName(const QString& link);

// The link handler: asks "MsgDownload", fetches, installs, reports. True after a
// successful installation.
bool InstallDownloadedTemplates(const QString& link, const TLibraryDownloadCaller& caller);

// Whether a successful installation makes the page's result true however it is closed.
enum class TDownloadResult { TakenOnInstall, OnlyOnClose };

// Shows the download page for the group; true when the page closed with its button, or
// (TakenOnInstall) a package was installed meanwhile.
bool ShowLibraryDownloadPage(
    const TLibraryDownloadCaller& caller, int format, const QString& group, TDownloadResult result);

// Seams for the tests. Messages: key, text, type, buttons -> the answer (mrYes, ...).
using TLibraryMessageHook
    = std::function<int(const QString& key, const QString& text, int type, int buttons)>;
void SetLibraryMessageHook(TLibraryMessageHook hook);
void SetLibraryDownloadTimings(const TTransferTimings& timings);
using TLibraryBrowser = std::function<bool(const QString& caption, const QString& helpKey,
    const QString& url, bool toolBarVisible, const std::function<bool(const QString& link)>& event,
    int height, int width)>;
// The web-page window (ShowBrowser when none is set).
void SetLibraryBrowser(TLibraryBrowser browser);

// The prefix of our temporary package files (followed by the process id and "-").
inline constexpr char PackageTempPrefix[] = "albumen-package-";

} // namespace albumen
