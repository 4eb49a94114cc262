#include "foundation/files/StreamError.h"
#include "imaging/vector/MarlixSAX.h"
#include "imaging/vector/ZTSvgImage.h"
#include "platform/bitmap/Bitmap32.h"

#include "FuzzSupport.h"

using namespace albumen;

// Clip-art files come from libraries, projects and the user's own folders: the record
// header, its chunks, the enciphered and packed data block and the drawing inside.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureGuiApplication();
    const QString path = fuzz::inputFile(data, size, "input.clp");
    TZTClipart clipart;
    try {
        clipart.LoadFromFile(path);
    } catch (const EReadError&) {
    } catch (const EMarlixSAX&) {
    }
    // Whatever was read must draw.
    Bitmap32 target(48, 48);
    clipart.DrawToBitmap(target, Rect(0, 0, 48, 48), true);
    return 0;
}
