#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"

#include "FuzzSupport.h"

using namespace albumen;

// Any picture as the photo browser and a placed photo read it: the kind its first bytes tell
// (and TGA, which has no signature), as a thumbnail and whole, within a small machine's
// decode budget. Every kind's headers pass the one table of rules first; a run tries to get
// past it with a picture that costs more than its data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureGuiApplication();
    fuzz::ensureSmallDecodeBudget();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    for (ImageKind kind : {imageKindOfContent(bytes), ImageKind::Tga}) {
        if (kind == ImageKind::Unknown)
            continue;
        for (QSize wanted : {QSize(128, 128), QSize()}) {
            try {
                (void)decodeImage(bytes, kind, wanted);
            } catch (const ImageFileError&) {
            }
        }
    }
    return 0;
}
