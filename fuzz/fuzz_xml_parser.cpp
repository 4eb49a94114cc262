#include "imaging/vector/SVGImage.h"

#include "FuzzSupport.h"

using namespace albumen;

// The parser on its own, then the whole vector reader over the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    try {
        TMarlixSAX parser(nullptr, nullptr, nullptr, nullptr);
        parser.Parse(bytes);
    } catch (const EMarlixSAX&) {
    }
    TSVGImage document;
    try {
        document.LoadFromText(bytes);
    } catch (const EMarlixSAX&) {
    }
    return 0;
}
