/*
 * Opens the configured download page and installs the template package behind a link clicked on
 * it. ShowLibraryDownloadPage reads the page settings and hands the browser window a callback; the
 * callback runs InstallDownloadedTemplates, which checks the link, fetches the file, installs it
 * and reports the outcome. The message hook, the transfer timings and the browser function are
 * process-wide settings kept in function-local statics, so they should be set before a page is
 * opened.
 */
#include "shell/library/LibraryDownload.h"

#include "shell/library/TemplatePackage.h"

#include "foundation/files/FileUtils.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Format.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/FtpDownloadWindow.h"
#include "ordering/FtpTransfer.h"
#include "ordering/OrderingEntryPoints.h"

#include <QCoreApplication>
#include <QUrl>

namespace albumen {
namespace {

const QString kScheme = QStringLiteral("ztdownload:");

TLibraryMessageHook& downloadMessageHook()
{
    static TLibraryMessageHook hook;
    return hook;
}

TTransferTimings& downloadTimings()
{
    static TTransferTimings timings;
    return timings;
}

TLibraryBrowser& browser()
{
    static TLibraryBrowser function;
    return function;
}

// Returns the button pressed, or the hook's answer in its place. Without a Text function the key
// itself serves as the text.
int message(const TLibraryDownloadCaller& caller, const QString& key, int type,
    TMsgDlgButtons buttons, const QString& argument = QString())
{
    QString text = caller.Text ? caller.Text(key) : key;
    // Only a text with a percent sign is formatted. If formatting throws, the unformatted text is
    // shown.
    if (text.contains(u'%')) {
        try {
            text = Format(text, argument);
        } catch (const FormatError&) {
            // a translation with a wrong placeholder still says what happened
        }
    }
    if (downloadMessageHook())
        return downloadMessageHook()(key, text, type, int(buttons));
    return MessageDlgW(text, type, buttons);
}

int pixelsOr(const QString& text, int fallback)
{
    const int value = IniTextToInteger(text, fallback);
    // Zero and negative sizes are refused as well as unreadable ones: a width of "0" or "-5" gives
    // 700.
    return value > 0 ? value : fallback;
}

// The fetched package and the download's part file go on every path out.
struct TemporaryPackage {
    QString file;
    ~TemporaryPackage()
    {
        // QFile::remove merely answers false for a file that is not there, so this also suits a
        // download that left nothing behind.
        QFile::remove(file);
        QFile::remove(PartFileName(file));
    }
};

} // namespace

void SetLibraryMessageHook(TLibraryMessageHook hook)
{
    downloadMessageHook() = std::move(hook);
}

void SetLibraryDownloadTimings(const TTransferTimings& timings)
{
    downloadTimings() = timings;
}

void SetLibraryBrowser(TLibraryBrowser function)
{
    browser() = std::move(function);
}

TLibraryDownloadPage LibraryDownloadPage(
    const QString& productText, int format, const QString& group)
{
    const QString section = QStringLiteral("libdownload");
    TLibraryDownloadPage page;
    page.Width = pixelsOr(ReadConfigValue(QStringLiteral("width"), section), 700);
    page.Height = pixelsOr(ReadConfigValue(QStringLiteral("height"), section), 500);
    page.Navigation = ReadConfigValue(QStringLiteral("navigation"), section) == QLatin1String("1");
    const QString pattern = ReadConfigValue(QStringLiteral("url"), section);
    if (pattern.isEmpty())
        return page;
    // A pattern that does not fit its arguments leaves Url empty, which ShowLibraryDownloadPage
    // takes as no page at all.
    try {
        page.Url = Format(pattern, productText, format, group);
    } catch (const FormatError& error) {
        DebugLog(QStringLiteral("Library download page: %1").arg(QString::fromUtf8(error.what())));
    }
    return page;
}

QString PackageRemoteName(const QString& link)
{
    const QString trimmed = link.trimmed();
    if (!trimmed.startsWith(kScheme, Qt::CaseInsensitive))
        return {};
    const QString written = trimmed.mid(kScheme.size());
    const QString name = QUrl::fromPercentEncoding(written.toUtf8());
    // Both spellings must pass, since decoding can bring out a separator: "ztdownload:a%2Fb" is
    // harmless as written but decodes to "a/b" and yields an empty name. One bad form refuses the
    // whole link.
    for (const QString& form : {written, name}) {
        if (form.isEmpty() || form == QLatin1String(".") || form == QLatin1String("..")
            || form.contains(u'/') || form.contains(u'\\') || form.contains(u':'))
            return {};
        for (const QChar c : form)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return {};
    }
    return name;
}

// Goes step by step through question, name check, transfer and installation. After the user has
// agreed, each failing step shows its own message and returns false, and the temporary package is
// removed on return.
bool InstallDownloadedTemplates(const QString& link, const TLibraryDownloadCaller& caller)
{
    if (message(caller, QStringLiteral("MsgDownload"), mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    // The name goes to the FTP server as it stands: one that could name another folder
    // there is refused before anything is fetched.
    const QString remote = PackageRemoteName(link);
    if (remote.isEmpty()) {
        DebugLog(QStringLiteral("Refused download link: %1").arg(link));
        message(caller, QStringLiteral("MsgError"), mtError, mbOK);
        return false;
    }
    // The process id keeps two running programs (or test programs) apart in the shared
    // temporary root.
    TemporaryPackage package{GetUniqueTempName(QString::fromLatin1(PackageTempPrefix)
        + QString::number(QCoreApplication::applicationPid()) + u'-')};
    // A cancelled transfer is told apart from a failed one, so the user's own abort is not
    // reported as an error.
    const TTransferStatus status
        = DownloadFile(QStringLiteral("ftp_library"), remote, package.file, downloadTimings());
    if (status == tsCancelled) {
        message(caller, QStringLiteral("MsgAbort"), mtInformation, mbOK);
        return false;
    }
    if (status != tsDone) {
        message(caller, QStringLiteral("MsgError"), mtError, mbOK);
        return false;
    }
    const TPackageInstallResult result = InstallTemplatePackage(package.file, caller.ProductText);
    if (!result.Ok()) {
        DebugLog(QStringLiteral("Package %1 not installed: %2").arg(remote, result.Message));
        message(caller, QStringLiteral("MsgInstallationError"), mtError, mbOK);
        return false;
    }
    // A new category is no failure: the message names it by its id until the box knows it.
    QString caption = caller.CategoryCaption ? caller.CategoryCaption(result.Category) : QString();
    if (caption.isEmpty())
        caption = result.Category;
    message(caller, QStringLiteral("MsgDownloadOK"), mtInformation, mbOK, caption);
    return true;
}

bool ShowLibraryDownloadPage(
    const TLibraryDownloadCaller& caller, int format, const QString& group, TDownloadResult result)
{
    const TLibraryDownloadPage page = LibraryDownloadPage(caller.ProductText, format, group);
    if (page.Url.isEmpty())
        return false;
    // Runs for a link while the page is open. The caller is captured by value, so the callback has
    // its own copy of the functions and product text. True is answered only for TakenOnInstall;
    // with OnlyOnClose an installation alone does not decide the page's result.
    const auto event = [caller, result](const QString& link) {
        const bool installed = InstallDownloadedTemplates(link, caller);
        return installed && result == TDownloadResult::TakenOnInstall;
    };
    const QString caption = caller.Text ? caller.Text(QStringLiteral("TxtDownload")) : QString();
    const TLibraryBrowser& show = browser();
    // Height comes before width in both calls; swapping them would still compile.
    if (show)
        return show(caption, QStringLiteral("libdownload"), page.Url, page.Navigation, event,
            page.Height, page.Width);
    return ShowBrowser(caption, QStringLiteral("libdownload"), page.Url, page.Navigation, event,
        page.Height, page.Width);
}

} // namespace albumen
