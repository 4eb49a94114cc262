#pragma once

#include "platform/pascalscript/PascalScript.h"

#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace albumen::pascalscript::test {

// Compiles and runs a script whose Writeln lines are collected; on a compile or run
// failure the last line holds the message.
struct ScriptRun {
    bool compiled = false;
    bool ran = false;
    QStringList output;
    QString compileMessage;
    RunError error;
};

void registerWriteln(PascalScript& script, QStringList& output);
ScriptRun runScript(const QString& source, qint64 stepLimit = PascalScript::DefaultStepLimit);

} // namespace albumen::pascalscript::test
