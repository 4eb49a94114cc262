#include "platform/zip/ZipTypes.h"

namespace albumen::zip {

EntryCompression compressionForName(const QString& storedName)
{
    return storedName.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
            || storedName.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive)
        ? EntryCompression::Store
        : EntryCompression::Deflate;
}

} // namespace albumen::zip
