#pragma once

// The update server's side of the update check, without a window: what the edition
// configures, the links asked, how the answers are read and how new price lists are kept.
// The welcome window and Help > Update show the results.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace albumen {

// The edition's [update] section and the product settings the check needs.
struct TUpdateConfig {
    QString CheckLink; // [update] checklink: "%s" application, "%s" version
    bool AutoUpdate = false; // [update] autoupdate "1": the welcome window checks by itself
    bool PriceUpdate = false; // [update] priceupdate "1": price lists are checked too
    QString PriceCheckLink; // [update] priceupdate_checklink; the query parts are appended
    QStringList ProductIds; // [settings] productlist, else [settings] productid
    QString PriceListVersion; // [settings] pricelistversion

    static TUpdateConfig Read();
};

// How long the check waits: every request of the check has these limits, so a silent server
// cannot keep the welcome window's start button disabled.
struct TUpdateTimings {
    int RequestTimeoutMs = 10000;
    int PauseMs = 3000; // the wait message stays this long before the first request
};
TUpdateTimings UpdateTimings();
void SetUpdateTimings(const TUpdateTimings& timings); // tests

// The program check's answer: "<newest version>;<update file>" or "error".
struct TProgramCheckReply {
    bool Failed = true; // "error", or no version at all
    QString Version;
    QString RemoteFile; // as the server named it; "update.exe" when it named none
    QString LocalName; // its last path part; empty when that is no usable name
};
TProgramCheckReply ParseProgramCheckReply(const QByteArray& reply);

// The last part of a file name the server sent ("\" and "/" both separate); empty when
// nothing usable is left ("", "." and "..").
QString UpdateFileBaseName(const QString& serverName);

// [common] version of the installed default settings.
QString InstalledVersion();
// The check link formatted with the user's [common] application and version; empty when
// the edition configures none or the pattern does not fit.
QString ProgramCheckUrl(const TUpdateConfig& config);
// "{_data}\prices<p>.dat" when the user has one, else "{data}\prices<p>.dat" (native paths;
// the edition's name even when it does not exist).
QString CurrentPriceListFile(const QString& productId);
// Where a new list of the product is kept: "{_data}\prices<p>.dat".
QString UserPriceListFile(const QString& productId);
QString PriceListCheckUrl(const TUpdateConfig& config, const QString& productId);

// A price list the order wizard can read: enciphered ini text whose [common] version is set,
// no larger than a price list can sensibly be.
bool IsAcceptablePriceList(const QByteArray& body);
inline constexpr qsizetype kMaximumPriceListSize = 2 * 1024 * 1024;

// One GET: the body of a plain success (2xx) answer; anything else throws.
using THttpGet = std::function<QByteArray(const QString& url)>;
// The transfer layer's HTTP client with the check's time-outs.
THttpGet DefaultHttpGet();

struct TUpdateCheckResult {
    bool ProgramUpdate = false;
    TProgramCheckReply Program;
    // Target file -> the new list's bytes, in product order.
    std::vector<std::pair<QString, QByteArray>> PriceLists;
};

// The program check, then the price lists when configured. A failing program check throws;
// a failing or unusable price-list answer leaves that product out and the others go on.
TUpdateCheckResult CheckForUpdates(const TUpdateConfig& config, const THttpGet& get);

// The program check alone: true when the server names a version other than the installed
// one. Never throws: any failure is false.
bool ProgramUpdateAvailable(const TUpdateConfig& config, const THttpGet& get);

// Writes the found lists, each replacing its file only once it is safely written; a list
// that cannot be written is skipped. The number written.
int StorePriceLists(const TUpdateCheckResult& result);

} // namespace albumen
