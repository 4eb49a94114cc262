/*
 * Picks an entry's compression by its name's ending and tells whether a path leads to a regular
 * file.
 */
#include "platform/zip/ZipTypes.h"

#include <QFile>

#include <sys/stat.h>

namespace albumen::zip {

EntryCompression compressionForName(const QString& storedName)
{
    return storedName.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
            || storedName.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive)
        ? EntryCompression::Store
        : EntryCompression::Deflate;
}

bool isRegularFile(const QString& path)
{
    struct stat status {};
    // An empty path or a failing stat() counts as no regular file.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0
        && S_ISREG(status.st_mode);
}

} // namespace albumen::zip
