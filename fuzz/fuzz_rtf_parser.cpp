#include "imaging/text/RtfParser.h"

#include "FuzzSupport.h"

using namespace albumen;

// The rewriter that RTF from outside passes before the program takes it, with a font
// substitution so that the font table path is taken.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TZTRtfParser parser({QStringLiteral("Arial;Liberation Sans"), QStringLiteral("Symbol;")});
    parser.Execute(fuzz::bytesOf(data, size));
    (void)parser.Output();
    return 0;
}
