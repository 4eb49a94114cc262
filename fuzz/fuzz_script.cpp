#include "platform/pascalscript/PascalScript.h"

#include "FuzzSupport.h"

using namespace albumen::pascalscript;

// Scripts come with templates and clip-art: compiled, then run under a small step budget
// and call depth, as any script whose loops or recursion would not end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PascalScript script;
    // The host's output routine, so that scripts written for the tests compile.
    script.registry().registerFunction(QStringLiteral("procedure Writeln(const AValue: string);"),
        [](HostCall&) { return Value(); });
    if (!script.compile(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    script.setStepLimit(20000);
    script.setRecursionLimit(40);
    (void)script.execute();
    return 0;
}
