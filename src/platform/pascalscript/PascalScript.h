#pragma once

#include "platform/pascalscript/ScriptRegistry.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

namespace albumen::pascalscript {

// Why a run ended early: a script exception nobody caught, the step budget, or the call
// depth.
struct RunError {
    QString message;
    QString className; // "Exception", "EDivByZero", ...; empty for an abort
    SourcePosition position;
    bool aborted = false; // the step budget or the call depth ran out
    // "[Runtime Error] (12:5): Division by zero"
    QString toString() const;
};

class ScriptRunError : public std::runtime_error {
public:
    explicit ScriptRunError(RunError e)
        : std::runtime_error(e.toString().toStdString()),
          error(std::move(e))
    {
    }
    RunError error;
};

// One script: the host's registrations, the compiled program and its global variables.
// Compile once, then run the main block and call routines by name as often as needed.
class PascalScript {
public:
    static constexpr qint64 DefaultStepLimit = 100'000'000;
    static constexpr int DefaultRecursionLimit = 1000;

    PascalScript();
    ~PascalScript();
    PascalScript(const PascalScript&) = delete;
    PascalScript& operator=(const PascalScript&) = delete;

    // Registrations apply to the next compilation.
    ScriptRegistry& registry() { return *currentRegistry; }
    // Starts over with an empty registry (the compiled program keeps its own).
    void resetRegistry();

    bool compile(const QString& source);
    bool isCompiled() const { return static_cast<bool>(program); }
    void clear(); // forgets the compiled program
    const std::vector<CompileMessage>& messages() const { return compileMessages; }

    // Runs the main block; false on a run-time error, described by lastError().
    bool execute();
    bool hasFunction(const QString& name) const;
    // Calls a top-level routine; throws ScriptRunError when the call fails.
    Value call(const QString& name, std::vector<Value> args = {});
    // Calls with text arguments converted to the declared parameter types.
    Value callWithTexts(const QString& name, const QStringList& args);
    const RunError& lastError() const { return error; }

    void setStepLimit(qint64 steps) { context.stepLimit = steps; }
    qint64 stepLimit() const { return context.stepLimit; }
    void setRecursionLimit(int depth) { context.depthLimit = depth; }
    // The month and day names the date routines write from now on.
    void setDateNames(DateNames names) { context.dateNames = std::move(names); }
    qint64 stepsUsed() const { return context.steps; }

private:
    std::shared_ptr<ScriptRegistry> currentRegistry;
    std::unique_ptr<CompiledProgram> program;
    std::vector<CompileMessage> compileMessages;
    std::vector<Value> globals;
    Frame globalFrame;
    Context context;
    RunError error;
    int running = 0;

    template <typename F>
    Value guarded(F&& body);
};

} // namespace albumen::pascalscript
