#pragma once

// The links of the library's download page that name a template package
// ("ztdownload:<file>"). The page comes from a web server, so the name in such a link is
// foreign input: it must never be able to name a file outside the folder the package
// is downloaded into.

#include <QString>

namespace albumen {

// True when the address, trimmed and in any mix of case, begins with "ztdownload:".
bool IsDownloadLink(const QString& url);

// The package name a download link asks for ("ZTDownload:pkg.zip" gives "pkg.zip"),
// percent-escapes decoded. Empty when the address is no download link, or when the name
// is empty, ".", holds "/", "\", "..", a drive (":"), a control character or (decoded) a "%", or is
// an absolute path - in its written or in its decoded form.
QString DownloadLinkName(const QString& url);

} // namespace albumen
