#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/bitmap/JpegSegments.h"

#include "FuzzSupport.h"

#include <QBuffer>

using namespace albumen;

// A JPEG as each path of the program reads it: the header walkers, a thumbnail, a part at
// 1/8 as the order rendering takes it, and the whole picture as the image editor opens it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureSmallDecodeBudget();
    QByteArray bytes = fuzz::bytesOf(data, size);
    {
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        (void)readJpegFrameSize(device);
        device.seek(0);
        (void)readJpegHeaderSegments(device);
    }
    try {
        (void)readJpegInfo(bytes);
    } catch (const ImageFileError&) {
    }
    try {
        (void)decodeImage(bytes, ImageKind::Jpeg, QSize(128, 128));
    } catch (const ImageFileError&) {
    }
    try {
        (void)decodeJpegRegion(bytes, QRect(0, 0, 64, 64), 8);
    } catch (const ImageFileError&) {
    }
    try {
        (void)decodeImage(bytes, ImageKind::Jpeg);
    } catch (const ImageFileError&) {
    }
    return 0;
}
