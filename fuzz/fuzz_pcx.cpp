#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PcxReader.h"

#include "FuzzSupport.h"

using namespace albumen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // Whole, and made small as the rows are read (bottom-up rows shrunk apart).
    for (const QSize wanted : {QSize(), QSize(3, 3)}) {
        try {
            (void)readPcx(bytes, wanted);
        } catch (const ImageFileError&) {
        }
    }
    return 0;
}
