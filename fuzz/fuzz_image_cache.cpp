#include "foundation/files/StreamError.h"
#include "imaging/photo/ZTImageCache.h"
#include "platform/bitmap/ImageFileError.h"

#include "FuzzSupport.h"

using namespace albumen;

// A page object's cache file: its key, then both pictures under that key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::inputFile(data, size, "input.cac");
    try {
        TZTImageCache cache(3, path, 90);
        cache.Open(path);
        (void)cache.LoadBitmap(QStringLiteral("FULL"), cache.CacheKey);
        (void)cache.LoadBitmap(QStringLiteral("FILT"), cache.CacheKey);
    } catch (const EReadError&) {
    } catch (const ImageFileError&) {
    }
    return 0;
}
