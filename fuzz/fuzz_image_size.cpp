#include "imaging/photo/PictureLoaders.h"

#include "FuzzSupport.h"

using namespace albumen;

// The header readers measure a picture from its first bytes without decoding it; every one
// of them gets every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::inputFile(data, size, "input.img");
    for (QString (*measure)(const QString&) : {GetBmpSize, GetJpegSize, GetPngSize, GetTiffSize,
             GetPsdSize, GetGifSize, GetPcxSize, GetTgaSize, GetIcoSize})
        (void)measure(path);
    return 0;
}
