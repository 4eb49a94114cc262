#include "ordering/web/DownloadLink.h"

#include <QUrl>

namespace albumen {
namespace {

const QString kScheme = QStringLiteral("ztdownload:");

bool safeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    // A leading "~" is a home folder to some shells and tools.
    return !name.startsWith(u'~');
}

} // namespace

bool IsDownloadLink(const QString& url)
{
    return url.trimmed().startsWith(kScheme, Qt::CaseInsensitive);
}

QString DownloadLinkName(const QString& url)
{
    if (!IsDownloadLink(url))
        return {};
    const QString written = url.trimmed().mid(kScheme.size()).trimmed();
    const QString decoded = QUrl::fromPercentEncoding(written.toUtf8()).trimmed();
    // A "%" left after decoding would let a second decoding make a new name.
    if (!safeName(written) || !safeName(decoded) || decoded.contains(u'%'))
        return {};
    return decoded;
}

} // namespace albumen
