/*
 * Parses the input's parts directly, then runs the whole update check over the same bytes with a
 * local function in place of the network. Both virtual paths are registered in a fresh folder
 * before the check and the storing of its price lists.
 */
#include "foundation/files/ZTVirtualPath.h"
#include "shell/library/LibraryDownload.h"
#include "shell/update/UpdateCheck.h"

#include "FuzzSupport.h"

#include <stdexcept>

using namespace albumen;

// What the update server answers, and the links of the library's download page. Parts of
// the input: the program check's answer, the price-list check's answer, a link.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = fuzz::parts(fuzz::bytesOf(data, size), 3);
    const QString folder = fuzz::freshFolder("update");
    RegisterVirtualPath(
        QStringLiteral("_data"), folder + QStringLiteral("/user"), VirtualPathCreateFolder);
    RegisterVirtualPath(
        QStringLiteral("data"), folder + QStringLiteral("/edition"), VirtualPathCreateFolder);

    (void)ParseProgramCheckReply(fields[0]);
    (void)IsAcceptablePriceList(fields[1]);
    const QString link = QString::fromUtf8(fields[2]);
    (void)UpdateFileBaseName(link);
    (void)PackageRemoteName(link);

    TUpdateConfig config;
    config.CheckLink = QStringLiteral("http://updates.invalid/check?app=%s&version=%s");
    config.PriceUpdate = true;
    config.PriceCheckLink = QStringLiteral("http://updates.invalid/prices?x=1");
    config.ProductIds = {QStringLiteral("00"), QStringLiteral("01")};
    config.PriceListVersion = QStringLiteral("3");
    // The price link contains "/prices" and gets the second part; the program link, like any other
    // address, gets the first. The lambda holds fields by reference, so fields must outlive every
    // call of get.
    const THttpGet get = [&fields](const QString& url) {
        return url.contains(QLatin1String("/prices")) ? fields[1] : fields[0];
    };
    (void)ProgramUpdateAvailable(config, get);
    // An exception from the check skips the storing, since there is no result to store.
    try {
        const TUpdateCheckResult result = CheckForUpdates(config, get);
        StorePriceLists(result);
    } catch (const std::exception&) {
    }
    return 0;
}
