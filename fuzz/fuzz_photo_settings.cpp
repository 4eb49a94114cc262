#include "foundation/files/StreamError.h"
#include "imaging/photo/ImageProperties.h"

#include "FuzzSupport.h"

#include <QBuffer>

using namespace albumen;

// The "FLTR" settings record of a photo, as a project hands it over; what was read is
// written back and read again, as a save and a later load would.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = fuzz::bytesOf(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TFBImageProperties properties;
    try {
        ReadImageProperties(buffer, properties);
    } catch (const EReadError&) {
        return 0;
    }
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    WriteImageProperties(out, properties);
    out.close();
    QBuffer again(&written);
    again.open(QIODevice::ReadOnly);
    TFBImageProperties reread;
    ReadImageProperties(again, reread);
    return 0;
}
