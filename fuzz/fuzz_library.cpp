/*
 * Looks up two entries in the input, then enumerates it with a callback that does nothing; an
 * EReadError skips whatever is left.
 */
#include "foundation/files/ZTLibReader.h"

#include "FuzzSupport.h"

using namespace albumen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::inputFile(data, size, "input.lib");
    try {
        TZTLibReader reader(path);
        reader.FindEntry(QStringLiteral("abc"), "CLIP", "DATA");
        reader.FindEntry(QStringLiteral("x"), "STY ");
        // A second reader keeps the walk independent of the state the lookups left.
        TZTLibReader walker(path);
        walker.EnumEntries({}, [](TZTLibReader&, const QString&, bool&) {});
    } catch (const EReadError&) {
    }
    return 0;
}
