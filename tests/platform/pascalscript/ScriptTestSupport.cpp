/*
 * Runs a Pascal script in a fresh interpreter and gathers its Writeln lines, compile message and
 * run error into one result for tests to check.
 */
#include "ScriptTestSupport.h"

namespace albumen::pascalscript::test {

void registerWriteln(PascalScript& script, QStringList& output)
{
    // The handler keeps a reference to output, so the list must outlive the script.
    script.registry().registerFunction(
        QStringLiteral("procedure Writeln(const AValue: string);"), [&output](HostCall& c) {
            output << c.string(0);
            return Value();
        });
}

ScriptRun runScript(const QString& source, qint64 stepLimit)
{
    ScriptRun r;
    PascalScript script;
    registerWriteln(script, r.output);
    script.setStepLimit(stepLimit);
    r.compiled = script.compile(source);
    if (!r.compiled) {
        r.compileMessage
            = script.messages().empty() ? QString() : script.messages().front().toString();
        return r;
    }
    r.ran = script.execute();
    r.error = script.lastError();
    return r;
}

} // namespace albumen::pascalscript::test
