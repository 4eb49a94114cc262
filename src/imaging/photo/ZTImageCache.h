#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QString>

#include <cstdint>

namespace albumen {

// The cache file "<id>.cac" of one page object: its screen-size picture ("FULL") and the same
// picture after the adjustment pipeline ("FILT"), under a key that ties them to the photo and
// its settings.
class TZTImageCache {
public:
    // `encoding` is the image-blob kind of the stored pictures (1 BMP, 3 JPEG with `quality`).
    TZTImageCache(std::uint8_t encoding, const QString& fileName, int quality);

    Bitmap32 FullBitmap;
    Bitmap32 FilteredBitmap;
    std::uint8_t Encoding;
    std::int32_t Quality;
    QString FileName;
    QString CacheKey;
    qint64 FileSize = -1;

    // Remembers the name; when the file exists, takes its size and its key. Raises when the
    // file exists but cannot be read.
    void Open(const QString& fileName);
    // Writes the file (replacing it atomically); false on any failure.
    bool Save();
    // "FULL" or "FILT" under the key: true when that picture is (now) loaded. A picture
    // already loaded is kept while the file has not changed size; a file whose key is not
    // `key` is never read.
    bool LoadBitmap(const QString& chunkName, const QString& key);
    void Clear();
};

} // namespace albumen
