/*
 * Asks the update server for another program version and, when configured, for new price lists,
 * and stores the lists that were accepted. TUpdateConfig::Read gathers the settings.
 * CheckForUpdates builds each link from them, fetches it through the THttpGet it is handed and
 * collects the usable answers in memory; no list reaches the disk until StorePriceLists is called
 * with that result. Answers are tested for their form before they count, since a page of another
 * kind can also arrive with a success status. The time limits sit in one shared value, which
 * DefaultHttpGet reads when it builds a getter.
 */
#include "shell/update/UpdateCheck.h"

#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/Md5.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/StringFields.h"
#include "ordering/OrderPricing.h"
#include "platform/transfer/HttpClient.h"
#include "shell/commands/CommandDispatch.h"

#include <QFileInfo>
#include <QUrl>

namespace albumen {

namespace {

TUpdateTimings& timings()
{
    static TUpdateTimings value;
    return value;
}

QString updateValue(const char* key)
{
    return ReadConfigValue(QString::fromLatin1(key), QStringLiteral("update"));
}

QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A version as servers write one; an error page or a portal's greeting is none.
bool looksLikeVersion(const QString& text)
{
    // The length limit and the ASCII set below turn away markup and prose: "2.10.3-b1" passes,
    // while "<html>" fails at its first character and "Please log in" at its first space.
    if (text.isEmpty() || text.size() > 64)
        return false;
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-' && c != u'_')
            return false;
    return true;
}

} // namespace

TUpdateConfig TUpdateConfig::Read()
{
    TUpdateConfig config;
    config.CheckLink = updateValue("checklink");
    config.AutoUpdate = updateValue("autoupdate") == QLatin1String("1");
    config.PriceUpdate = updateValue("priceupdate") == QLatin1String("1");
    config.PriceCheckLink = updateValue("priceupdate_checklink");
    QString products = ReadConfigValue(QStringLiteral("productlist"));
    if (products.trimmed().isEmpty())
        products = ReadConfigValue(QStringLiteral("productid"));
    // Empty and blank parts are dropped, so "12; 34;;" gives the two ids "12" and "34".
    for (const QString& id : products.split(u';', Qt::SkipEmptyParts))
        if (!id.trimmed().isEmpty())
            config.ProductIds << id.trimmed();
    config.PriceListVersion = ReadConfigValue(QStringLiteral("pricelistversion"));
    return config;
}

TUpdateTimings UpdateTimings()
{
    return timings();
}

void SetUpdateTimings(const TUpdateTimings& value)
{
    timings() = value;
}

QString UpdateFileBaseName(const QString& serverName)
{
    QString name = serverName.trimmed();
    // With one separator left, a single split serves both kinds: "files\new/setup.exe" leaves
    // "setup.exe", and a name that ends in a separator leaves nothing.
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    for (const QChar c : name)
        if (c.unicode() < 0x20)
            return {};
    return name;
}

TProgramCheckReply ParseProgramCheckReply(const QByteArray& reply)
{
    TProgramCheckReply result;
    const QString line = QString::fromUtf8(reply).section(u'\n', 0, 0).trimmed();
    const QString version = line.section(u';', 0, 0).trimmed();
    // "error" is made of letters and would pass as a version, so it is compared by itself. The
    // early return hands back the default result, whose Failed is still true.
    if (version.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0
        || !looksLikeVersion(version))
        return result;
    result.Failed = false;
    result.Version = version;
    result.RemoteFile = line.section(u';', 1, 1).trimmed();
    if (result.RemoteFile.isEmpty())
        result.RemoteFile = QStringLiteral("update.exe");
    // "2.1;files/setup.exe" thus gives version "2.1", RemoteFile "files/setup.exe" and LocalName
    // "setup.exe"; a bare "2.1" gives "update.exe" for both names.
    result.LocalName = UpdateFileBaseName(result.RemoteFile);
    return result;
}

QString InstalledVersion()
{
    return IniReadString(DefaultIniFileName(), QStringLiteral("common"), QStringLiteral("version"))
        .trimmed();
}

QString ProgramCheckUrl(const TUpdateConfig& config)
{
    if (config.CheckLink.isEmpty())
        return {};
    return FormatLink(config.CheckLink,
        {ReadUserIniString(QStringLiteral("common"), QStringLiteral("application")),
            ReadUserIniString(QStringLiteral("common"), QStringLiteral("version"))});
}

QString UserPriceListFile(const QString& productId)
{
    return ExpandToNativePath(QStringLiteral("{_data}\\") + TPriceList::FileNameFor(productId));
}

QString CurrentPriceListFile(const QString& productId)
{
    // The user's copy comes first because StorePriceLists writes there: after an update, the next
    // check describes the new list and not the one in {data}.
    const QString user = UserPriceListFile(productId);
    if (QFileInfo(user).isFile())
        return user;
    return ExpandToNativePath(QStringLiteral("{data}\\") + TPriceList::FileNameFor(productId));
}

QString PriceListCheckUrl(const TUpdateConfig& config, const QString& productId)
{
    QString digest;
    try {
        digest = FileMD5Hex(CurrentPriceListFile(productId)).toLower();
    } catch (const std::exception&) {
        // No list yet: the server sends the current one.
    }
    // The parts begin with "&", so the configured link must already hold a "?" and its first
    // parameter. Without a digest the link simply ends in "&version=".
    return config.PriceCheckLink + QStringLiteral("&productid=") + encoded(productId)
        + QStringLiteral("&pricelistversion=") + encoded(config.PriceListVersion)
        + QStringLiteral("&version=") + digest;
}

bool IsAcceptablePriceList(const QByteArray& body)
{
    // The size is tested before deciphering, so an oversized body costs no further work; exactly
    // 2097152 bytes still pass.
    if (body.isEmpty() || body.size() > kMaximumPriceListSize)
        return false;
    const QByteArray plain = PC1Decrypt(body.trimmed(), SettingsKey);
    if (plain.isEmpty())
        return false;
    TPriceList list;
    return list.LoadFromText(plain) && !list.Version().trimmed().isEmpty();
}

THttpGet DefaultHttpGet()
{
    // The limit is copied into the getter here: a later SetUpdateTimings leaves existing getters
    // as they are, and a running request does not touch the shared value.
    const int timeout = timings().RequestTimeoutMs;
    return [timeout](const QString& url) {
        transfer::HttpSettings settings;
        settings.timeoutMs = timeout;
        transfer::HttpClient client(settings);
        QByteArray body = client.get(url);
        const long status = client.lastStatus();
        if (status < 200 || status > 299)
            throw transfer::TransferError(transfer::TransferError::Kind::Failed,
                QStringLiteral("HTTP GET %1: server answered %2").arg(url).arg(status));
        return body;
    };
}

TUpdateCheckResult CheckForUpdates(const TUpdateConfig& config, const THttpGet& get)
{
    TUpdateCheckResult result;
    const QString link = ProgramCheckUrl(config);
    if (link.isEmpty())
        throw std::runtime_error("no program check link configured");
    result.Program = ParseProgramCheckReply(get(link));
    // Unlike a price-list failure, which the loop below contains, this ends the whole check before
    // any list is asked for.
    if (result.Program.Failed)
        throw std::runtime_error("the update server reported no version");
    // The versions are compared for difference, not for order: with "2.1" installed, a server
    // naming "2.0" also counts as an update.
    result.ProgramUpdate = result.Program.Version != InstalledVersion();
    if (!config.PriceUpdate)
        return result;
    for (const QString& product : config.ProductIds) {
        // A product id names a file: one that would leave the data folder is no product.
        if (product.contains(u'/') || product.contains(u'\\') || product.contains(u".."))
            continue;
        try {
            const QByteArray reply = get(PriceListCheckUrl(config, product));
            // This is the ordinary answer for a current list; it has to be caught before the test
            // below, which would log it as unusable.
            if (reply.trimmed().compare("noupdate", Qt::CaseInsensitive) == 0)
                continue;
            if (!IsAcceptablePriceList(reply)) {
                DebugLog(QStringLiteral("Price list update for product %1 is no price list (%2 "
                                        "bytes): kept the current one")
                             .arg(product)
                             .arg(reply.size()));
                continue;
            }
            // The bytes are kept as received, still enciphered, and the target is the user's file
            // even when the list in use came from {data}.
            result.PriceLists.emplace_back(UserPriceListFile(product), reply);
        } catch (const std::exception& error) {
            DebugLog(QStringLiteral("Price list check for product %1 failed: %2")
                         .arg(product, QString::fromUtf8(error.what())));
        }
    }
    return result;
}

bool ProgramUpdateAvailable(const TUpdateConfig& config, const THttpGet& get)
{
    try {
        const QString link = ProgramCheckUrl(config);
        if (link.isEmpty())
            return false;
        const TProgramCheckReply reply = ParseProgramCheckReply(get(link));
        // Failed is tested first, because a failed reply has an empty Version, which would differ
        // from the installed one.
        return !reply.Failed && reply.Version != InstalledVersion();
    } catch (...) {
        return false;
    }
}

int StorePriceLists(const TUpdateCheckResult& result)
{
    int written = 0;
    for (const auto& [file, bytes] : result.PriceLists) {
        // The try sits inside the loop and the count rises only after the write returned, so three
        // lists with one failure give 2.
        try {
            QDir().mkpath(QFileInfo(file).absolutePath());
            StringToFile(file, bytes);
            ++written;
        } catch (const std::exception& error) {
            DebugLog(QString::fromUtf8(error.what()));
        }
    }
    return written;
}

} // namespace albumen
