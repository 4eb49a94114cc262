/*
 * Reads arbitrary bytes as a TGA picture; ImageFileError is an accepted refusal, while any other
 * exception ends the run.
 */
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/TgaReader.h"

#include "FuzzSupport.h"

using namespace albumen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    try {
        (void)readTga(bytes);
    } catch (const ImageFileError&) {
    }
    return 0;
}
