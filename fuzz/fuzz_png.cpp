#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PngReader.h"

#include "FuzzSupport.h"

using namespace albumen;

// A PNG through Qt's reader and through libpng on its own (which 16-bit pictures with a
// transparent colour take), with a small machine's decode budget as in the JPEG target.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureGuiApplication();
    fuzz::ensureSmallDecodeBudget();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    try {
        (void)decodeImage(bytes, ImageKind::Png);
    } catch (const ImageFileError&) {
    }
    try {
        (void)readPngWithLibpng(bytes);
    } catch (const ImageFileError&) {
    }
    return 0;
}
