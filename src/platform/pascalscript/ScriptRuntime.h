#pragma once

#include "platform/pascalscript/ScriptLexer.h"
#include "platform/pascalscript/ScriptType.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

namespace albumen::pascalscript {

// A run-time failure the script may catch with try/except: it carries the exception
// object (class Exception or a descendant) and where it was raised.
class ScriptException : public std::exception {
public:
    ScriptException(Value exceptionObject, SourcePosition where = {});
    const char* what() const noexcept override { return utf8.constData(); }

    Value object; // an Object value of an Exception class
    SourcePosition position;
    QString message() const;
    QString className() const;
    void place(SourcePosition where);

private:
    QByteArray utf8;
};

// A failure no script code may catch: the step budget or the call depth ran out.
class ScriptAbort : public std::exception {
public:
    ScriptAbort(QString text, SourcePosition where = {}) : message(std::move(text)), position(where)
    {
        utf8 = message.toUtf8();
    }
    const char* what() const noexcept override { return utf8.constData(); }
    QString message;
    SourcePosition position;
    bool positioned = false;

private:
    QByteArray utf8;
};

// Instance data behind every object of class Exception.
struct ExceptionInstance {
    QString message;
    int errorCode = -1; // the TIFException code of RaiseException, -1 otherwise
};

// Creates an exception object of the named built-in class (Exception, EConvertError,
// EDivByZero, ...) and throws it.
[[noreturn]] void raiseScriptError(const QString& className, const QString& message);

// The longest text a script may make, as long as SetLength allows: a script that asks for
// more ends with EOutOfMemory instead of taking the program's memory in one call.
inline constexpr qint64 MaxTextLength = 0x7FFFFFF / 8;
// Raises EOutOfMemory for a text longer than MaxTextLength.
void checkTextLength(qint64 length);
Value makeExceptionObject(const QString& className, const QString& message);

struct Frame {
    Value* slotValues = nullptr;
    Frame* outer = nullptr; // the frame of the enclosing routine (static link)
};

// The month and day names of the date routines (FormatDateTime's "mmm", "mmmm", "ddd",
// "dddd"): twelve months from January, seven days from Sunday. An empty list keeps the run
// time's English names; the host fills them for the language a script writes dates in.
struct DateNames {
    QStringList shortMonths, longMonths, shortDays, longDays;
};

class Context {
public:
    qint64 steps = 0;
    DateNames dateNames;
    qint64 stepLimit = 100'000'000;
    int depth = 0;
    int depthLimit = 1000;
    Frame* frame = nullptr;
    Frame* globals = nullptr;
    // Exceptions being handled, innermost last: "raise;" and ExceptionParam read them.
    std::vector<ScriptException> handling;

    // The lowest address the interpreter's own recursion may reach on this thread's
    // stack (null: unchecked). Deeply nested expressions inside a deep recursion use far
    // more machine stack per script call than the call depth alone suggests.
    const char* stackFloor = nullptr;

    // Sets stackFloor for the calling thread: its stack's low end plus a reserve for
    // host functions and the error handling that unwinds.
    void setStackFloorForThisThread();

    // Ends the script with "Stack overflow" before the machine stack runs out.
    void checkStack() const
    {
        if (stackFloor && static_cast<const char*>(__builtin_frame_address(0)) < stackFloor)
            throwStackOverflow();
    }
    [[noreturn]] void throwStackOverflow() const;

    void tick()
    {
        if (++steps > stepLimit)
            throw ScriptAbort(QStringLiteral("Script step limit of %1 exceeded").arg(stepLimit));
    }
    Frame* frameAt(int hops) const
    {
        Frame* f = frame;
        while (hops-- > 0)
            f = f->outer;
        return f;
    }
};

// What a host function sees of a call: its arguments (var/out arguments as references to
// the caller's storage), the object for methods, and the running context.
class HostCall {
public:
    HostCall(Context& context, Value* arguments, int count, const Signature* signature, Value* self)
        : ctx(context),
          args(arguments),
          n(count),
          sig(signature),
          selfValue(self)
    {
    }

    int count() const { return n; }
    const Value& argument(int i) const
    {
        const Value& v = args[i];
        return v.tag == ValueTag::Reference ? *v.reference : v;
    }
    // Storage of a var/out argument.
    Value& target(int i)
    {
        return args[i].tag == ValueTag::Reference ? *args[i].reference : args[i];
    }
    qint64 integer(int i) const;
    double real(int i) const;
    QString string(int i) const;
    bool boolean(int i) const { return argument(i).integer != 0; }
    // Stores an integer into a var/out argument, truncated to the declared parameter type.
    void setInteger(int i, qint64 v);
    void setReal(int i, double v);

    ObjectData* self() const { return selfValue ? selfValue->object() : nullptr; }
    template <typename T>
    T* selfAs() const
    {
        ObjectData* o = self();
        return o ? static_cast<T*>(o->instance.get()) : nullptr;
    }
    Context& context() const { return ctx; }
    const Signature* signature() const { return sig; }

private:
    Context& ctx;
    Value* args;
    int n;
    const Signature* sig;
    Value* selfValue;
};

// Conversions shared by the operators, variants and host calls.
qint64 valueToInteger(const Value& v);
double valueToReal(const Value& v);
QString valueToString(const Value& v);
bool valueToBoolean(const Value& v);
// Converts a value (typically a variant) to a declared type, raising EVariantError or
// EConvertError as Delphi does when it cannot.
Value convertValue(const Value& v, const Type* target);

} // namespace albumen::pascalscript
