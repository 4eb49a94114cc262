/*
 * Loads arbitrary bytes as a compact vector image from a read-only memory stream; EReadError is an
 * accepted outcome, any other exception ends the run.
 */
#include "foundation/files/StreamError.h"
#include "imaging/vector/SVGImage.h"

#include "FuzzSupport.h"

#include <QBuffer>

using namespace albumen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = fuzz::bytesOf(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TSVGImage document;
    try {
        document.LoadCompactFromStream(buffer);
    } catch (const EReadError&) {
    }
    return 0;
}
