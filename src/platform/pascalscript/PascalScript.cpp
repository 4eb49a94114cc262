/*
 * Runs one Pascal script for a host program: it has the source compiled into a tree, holds the
 * script's global variables, and runs the main block or a routine the host names. A successful
 * compile() has to come first, since it installs the program and gives the globals their starting
 * values. execute() and call() both run script code through guarded(), which sets up the budget
 * and turns a failure into a RunError. The globals are not reset between runs, so a later call
 * sees what an earlier one left in them.
 */
#include "platform/pascalscript/PascalScript.h"

namespace albumen::pascalscript {

QString RunError::toString() const
{
    // The message goes in last: arg() fills the lowest remaining placeholder, so a "%1" inside the
    // message text stays as it is.
    return QStringLiteral("[Runtime Error] (%1:%2): %3")
        .arg(position.line)
        .arg(position.column)
        .arg(message);
}

PascalScript::PascalScript() : currentRegistry(std::make_shared<ScriptRegistry>())
{
    context.stepLimit = DefaultStepLimit;
    context.depthLimit = DefaultRecursionLimit;
}

PascalScript::~PascalScript() = default;

void PascalScript::resetRegistry()
{
    currentRegistry = std::make_shared<ScriptRegistry>();
}

void PascalScript::clear()
{
    if (running > 0)
        return; // the running program keeps its tree and variables until it ends
    globals.clear();
    program.reset();
}

bool PascalScript::compile(const QString& source)
{
    if (running > 0) {
        // The running program's nodes are in use: replacing them now would pull the tree
        // out from under the interpreter.
        compileMessages = {{CompileMessage::Severity::Error,
            QStringLiteral("A script cannot be compiled while it runs"), {}}};
        return false;
    }
    // The old program goes before the new source is compiled, so after a failed compilation
    // isCompiled() returns false and there is nothing left to run.
    clear();
    compileMessages.clear();
    auto compiled = std::make_unique<CompiledProgram>();
    // The tree points straight at signatures and functions of the registered classes, so the
    // program shares ownership of its registry and survives resetRegistry().
    compiled->registry = currentRegistry;
    if (!ScriptCompiler::compileProgram(
            source, currentRegistry->scope(), *compiled, compileMessages))
        return false;
    globals.resize(size_t(compiled->globalSlotCount));
    for (const auto& [slot, init] : compiled->globalInits)
        globals[size_t(slot)] = init.copyForStore();
    program = std::move(compiled);
    // The frame keeps a raw pointer into the vector, so this has to follow the resize and be
    // repeated whenever globals is resized.
    globalFrame.slotValues = globals.data();
    globalFrame.outer = nullptr;
    return true;
}

// Runs script code with the budget set up for a top-level entry, turning every
// failure into a RunError. Nested entries (a host function calling back into the
// script) share the running budget.
template <typename F>
Value PascalScript::guarded(F&& body)
{
    Frame* savedFrame = context.frame;
    const int savedDepth = context.depth;
    if (running == 0) {
        context.steps = 0;
        context.depth = 0;
        context.handling.clear();
        context.setStackFloorForThisThread();
    }
    context.globals = &globalFrame;
    context.frame = &globalFrame;
    ++running;
    // The destructor also runs when body() throws, so an enclosing entry gets back its frame and
    // depth, and running stays balanced.
    struct Leave {
        PascalScript& s;
        Frame* frame;
        int depth;
        ~Leave()
        {
            --s.running;
            s.context.frame = frame;
            s.context.depth = depth;
        }
    } leave{*this, savedFrame, savedDepth};
    try {
        return body();
    } catch (const ScriptException& e) {
        error = RunError{e.message(), e.className(), e.position, false};
    } catch (const ScriptAbort& a) {
        error = RunError{a.message, QString(), a.position, true};
    } catch (const std::bad_alloc&) {
        // A script that grows a string or array without bound must not take the program down.
        error = RunError{QStringLiteral("Out of memory"), QString(), SourcePosition{}, true};
    }
    throw ScriptRunError(error);
}

bool PascalScript::execute()
{
    error = RunError{};
    if (!program) {
        error.message = QStringLiteral("No compiled script");
        return false;
    }
    try {
        guarded([&] {
            program->main->run(context);
            return Value();
        });
    } catch (const ScriptRunError&) {
        return false;
    }
    return true;
}

bool PascalScript::hasFunction(const QString& name) const
{
    return program && program->routines.contains(name.toLower());
}

Value PascalScript::call(const QString& name, std::vector<Value> args)
{
    error = RunError{};
    if (!program) {
        error.message = QStringLiteral("No compiled script");
        throw ScriptRunError(error);
    }
    auto it = program->routines.constFind(name.toLower());
    Routine* routine = nullptr;
    if (it != program->routines.constEnd()) {
        // Overloads are told apart by argument count alone, and the first that fits wins. With
        // parameters (A; B = 0) required is 1, so one or two arguments are accepted.
        for (Routine* r : it.value()) {
            size_t required = 0;
            for (const Param& p : r->signature.params)
                if (!p.hasDefault)
                    ++required;
            if (args.size() >= required && args.size() <= r->signature.params.size()) {
                routine = r;
                break;
            }
        }
        if (!routine) {
            error.message
                = QStringLiteral("Invalid number of parameters in call to '%1'").arg(name);
            error.className = QStringLiteral("Exception");
            throw ScriptRunError(error);
        }
    } else {
        error.message = QStringLiteral("Could not call proc: unknown function '%1'").arg(name);
        error.className = QStringLiteral("Exception");
        throw ScriptRunError(error);
    }
    return guarded([&] {
        const Signature& sig = routine->signature;
        std::vector<Value> slotValues(size_t(routine->slotCount));
        for (size_t i = 0; i < sig.params.size(); ++i) {
            const Param& p = sig.params[i];
            if (i >= args.size()) {
                args.push_back(p.defaultValue);
            } else if (!p.byReference()) {
                args[i] = convertValue(args[i], p.type);
            }
            // Parameter i sits in slot i, the order in which the compiler allocates them. A
            // by-reference parameter points at this function's own copy of the argument, so the
            // host does not see what the script writes there.
            slotValues[i]
                = p.byReference() ? Value::fromReference(&args[i]) : args[i].copyForStore();
        }
        for (const auto& [slot, init] : routine->localInits)
            slotValues[size_t(slot)] = init.copyForStore();
        Frame f{slotValues.data(), &globalFrame};
        context.checkStack();
        // Leave in guarded() restores the depth, so no decrement is needed on the normal or the
        // throwing path.
        if (++context.depth > context.depthLimit)
            throw ScriptAbort(
                QStringLiteral("Stack overflow: call depth exceeds %1").arg(context.depthLimit));
        context.frame = &f;
        routine->body->run(context);
        return routine->resultSlot >= 0 ? std::move(slotValues[size_t(routine->resultSlot)])
                                        : Value();
    });
}

Value PascalScript::callWithTexts(const QString& name, const QStringList& args)
{
    std::vector<Value> values;
    values.reserve(size_t(args.size()));
    for (const QString& a : args)
        values.push_back(Value::fromString(a));
    return call(name, std::move(values));
}

} // namespace albumen::pascalscript
