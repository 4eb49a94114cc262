/*
 * Loads a mask from the input held in memory; an EReadError is a normal refusal, while other
 * exceptions escape.
 */
#include "foundation/files/Mask32.h"

#include "FuzzSupport.h"

#include <QBuffer>

using namespace albumen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = fuzz::bytesOf(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TMask32 mask;
    try {
        mask.LoadFromStream(buffer);
    } catch (const EReadError&) {
    }
    return 0;
}
