/*
 * Carries script failures as C++ exceptions, guards the machine stack and converts values between
 * their run-time tags. A failed conversion goes through cannotConvert and raiseScriptError, which
 * wraps a new exception object in a ScriptException. Exhausted stack space throws ScriptAbort
 * instead, a separate type that handlers for ScriptException do not match. HostCall and
 * convertValue build on the same valueTo functions, then narrow the result to the declared type.
 */
#include "platform/pascalscript/ScriptRuntime.h"

#include "platform/pascalscript/ScriptLibrary.h"

#include <cmath>

#include <pthread.h>

namespace albumen::pascalscript {

ScriptException::ScriptException(Value exceptionObject, SourcePosition where)
    : object(std::move(exceptionObject)),
      position(where)
{
    // what() is noexcept and returns a bare pointer, so the text is encoded once here and kept
    // with the exception. A later change to the object's message does not reach it.
    utf8 = message().toUtf8();
}

QString ScriptException::message() const
{
    const ObjectData* o = object.object();
    if (!o || !o->instance)
        return QString();
    // The cast is unchecked: an object carried by a ScriptException must have an
    // ExceptionInstance, or no instance at all, behind it.
    return static_cast<const ExceptionInstance*>(o->instance.get())->message;
}

QString ScriptException::className() const
{
    const ObjectData* o = object.object();
    return o && o->classInfo ? o->classInfo->name : QStringLiteral("Exception");
}

void ScriptException::place(SourcePosition where)
{
    if (position.line == 0)
        position = where;
}

Value makeExceptionObject(const QString& className, const QString& message)
{
    // A name that yields no type, or a type without a class, falls back to Exception, so raising
    // an error never fails for want of its class.
    const Type* t = BuiltinTypes::instance().byName().value(className.toLower());
    const ClassInfo* ci
        = t && t->classInfo ? t->classInfo : BuiltinTypes::instance().exception->classInfo;
    auto o = std::make_shared<ObjectData>();
    o->classInfo = ci;
    auto e = std::make_shared<ExceptionInstance>();
    e->message = message;
    o->instance = e;
    return Value::fromObject(std::move(o));
}

void raiseScriptError(const QString& className, const QString& message)
{
    throw ScriptException(makeExceptionObject(className, message));
}

namespace {

// The floor of the calling thread's stack, worked out on the thread's first script call and
// kept: pthread_getattr_np reads and parses /proc/self/maps for the main thread, which cost
// more than the script call itself. A thread's stack neither moves nor shrinks while it runs,
// so the kept value stays exact.
struct ThreadStackFloor {
    bool known = false;
    const char* floor = nullptr;
};

// Returns null when the stack bounds cannot be read; checkStack then does no checking.
const char* computeStackFloor()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return nullptr;
    const char* floor = nullptr;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0 && low) {
        // The reserve covers host functions (text layout, images, Qt's own code) called
        // from the deepest script frame, and the unwinding that follows the error.
        const size_t reserve = std::min<size_t>(512 * 1024, size / 4);
        // An 8 MiB stack keeps 512 KiB in reserve, while a 1 MiB stack keeps a quarter, 256 KiB,
        // so that small thread stacks are not used up by the reserve.
        floor = static_cast<const char*>(low) + reserve; // the stack grows downwards
    }
    // The attributes were filled in by pthread_getattr_np and may own memory, so they are released
    // even when reading the bounds failed.
    pthread_attr_destroy(&attributes);
    return floor;
}

} // namespace

// The floor belongs to the calling thread, so a context that moves to another thread needs this
// call again there.
void Context::setStackFloorForThisThread()
{
    thread_local ThreadStackFloor thisThread;
    if (!thisThread.known) {
        thisThread.floor = computeStackFloor();
        // Set even when the result is null, so a failed query is not repeated on each script call.
        thisThread.known = true;
    }
    stackFloor = thisThread.floor;
}

void Context::throwStackOverflow() const
{
    throw ScriptAbort(QStringLiteral("Stack overflow: the script nests its calls and "
                                     "expressions too deeply"));
}

void checkTextLength(qint64 length)
{
    // The limit itself is allowed: 16777215 characters pass and 16777216 raise. Call this before
    // building the text, as it looks only at the length.
    if (length > MaxTextLength)
        raiseScriptError(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
}

static QString variantTypeName(const Value& v)
{
    switch (v.tag) {
    case ValueTag::Empty:
        return QStringLiteral("Empty");
    case ValueTag::Null:
        return QStringLiteral("Null");
    case ValueTag::Integer:
        return QStringLiteral("Int64");
    case ValueTag::Real:
        return QStringLiteral("Double");
    case ValueTag::Boolean:
        return QStringLiteral("Boolean");
    case ValueTag::Char:
    case ValueTag::String:
        return QStringLiteral("String");
    default:
        return QStringLiteral("Unknown");
    }
}

// Being noreturn, this can end a switch case in the conversions below without a return value after
// it.
[[noreturn]] static void cannotConvert(const Value& v, const char* to)
{
    raiseScriptError(QStringLiteral("EVariantError"),
        QStringLiteral("Could not convert variant of type (%1) into type (%2)")
            .arg(variantTypeName(v), QLatin1String(to)));
}

qint64 valueToInteger(const Value& v)
{
    switch (v.tag) {
    case ValueTag::Integer:
    case ValueTag::Boolean:
    case ValueTag::Char:
        return v.integer;
    case ValueTag::Real:
        // The bound lies just under 2^63, about 9.223e18, so the cast below stays within qint64.
        // NaN and infinities are refused as well.
        if (!std::isfinite(v.real) || std::fabs(v.real) >= 9.2e18)
            cannotConvert(v, "Integer");
        // Rounds instead of cutting off; in the default rounding mode ties go to the even number,
        // so 2.5 gives 2 and 3.5 gives 4.
        return static_cast<qint64>(std::nearbyint(v.real));
    case ValueTag::Empty:
        return 0;
    case ValueTag::String: {
        qint64 r = 0;
        // Whole numbers are tried first because a double cannot hold them all: 9007199254740993
        // would lose its last digit on the way through textToReal.
        if (textToInteger(v.text, r))
            return r;
        double d = 0;
        if (textToReal(v.text, d) && std::isfinite(d) && std::fabs(d) < 9.2e18)
            return static_cast<qint64>(std::nearbyint(d));
        cannotConvert(v, "Integer");
    }
    case ValueTag::Reference:
        return valueToInteger(*v.reference);
    default:
        // Null ends here and raises, unlike Empty, which counts as 0.
        cannotConvert(v, "Integer");
    }
}

double valueToReal(const Value& v)
{
    switch (v.tag) {
    case ValueTag::Real:
        return v.real;
    case ValueTag::Integer:
    case ValueTag::Boolean:
    case ValueTag::Char:
        // Integers beyond 2^53 may be rounded to the nearest double.
        return static_cast<double>(v.integer);
    case ValueTag::Empty:
        return 0;
    case ValueTag::String: {
        double d = 0;
        if (textToReal(v.text, d))
            return d;
        cannotConvert(v, "Double");
    }
    case ValueTag::Reference:
        return valueToReal(*v.reference);
    default:
        cannotConvert(v, "Double");
    }
}

QString valueToString(const Value& v)
{
    switch (v.tag) {
    case ValueTag::String:
        return v.text;
    case ValueTag::Char:
        return QString(QChar(static_cast<char16_t>(v.integer)));
    case ValueTag::Integer:
        return QString::number(v.integer);
    case ValueTag::Real:
        return floatToText(v.real);
    case ValueTag::Boolean:
        return v.integer ? QStringLiteral("True") : QStringLiteral("False");
    case ValueTag::Empty:
        return QString();
    case ValueTag::Null:
        // Null becomes empty text here, although the numeric conversions refuse it.
        return QString();
    case ValueTag::Reference:
        return valueToString(*v.reference);
    default:
        cannotConvert(v, "String");
    }
}

bool valueToBoolean(const Value& v)
{
    switch (v.tag) {
    case ValueTag::String:
        if (v.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (v.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        // Text other than the two words has to read as a number: "2" is true, "0" is false, and
        // text that is no number raises EVariantError.
        return valueToReal(v) != 0;
    case ValueTag::Real:
        // Tested directly because going through valueToInteger would round 0.4 to 0 and make it
        // false.
        return v.real != 0;
    case ValueTag::Reference:
        return valueToBoolean(*v.reference);
    default:
        return valueToInteger(v) != 0;
    }
}

// Looks through a reference first, so the result is a value and not a link to the caller's
// variable. The target's kind picks the conversion; kinds without a case, such as records and
// classes, are returned unchanged and unchecked.
Value convertValue(const Value& in, const Type* target)
{
    const Value& v = in.tag == ValueTag::Reference ? *in.reference : in;
    switch (target->kind) {
    case TypeKind::Integer:
        // Out-of-range numbers wrap without an error: 300 converted to Byte gives 44.
        return Value::fromInteger(truncateInteger(valueToInteger(v), target->integerKind));
    case TypeKind::Enum:
        return Value::fromInteger(valueToInteger(v));
    case TypeKind::Real:
        return Value::fromReal(storeReal(valueToReal(v), target->realKind));
    case TypeKind::Boolean:
        return Value::fromBoolean(valueToBoolean(v));
    case TypeKind::Char: {
        if (v.tag == ValueTag::String) {
            // Exactly one UTF-16 unit is needed; empty or longer text raises. Other tags are taken
            // as a character code.
            if (v.text.size() == 1)
                return Value::fromChar(v.text[0].unicode());
            cannotConvert(v, "Char");
        }
        return Value::fromChar(static_cast<char16_t>(valueToInteger(v)));
    }
    case TypeKind::String:
        return Value::fromString(valueToString(v));
    default:
        return v;
    }
}

qint64 HostCall::integer(int i) const
{
    return valueToInteger(argument(i));
}
double HostCall::real(int i) const
{
    return valueToReal(argument(i));
}
QString HostCall::string(int i) const
{
    return valueToString(argument(i));
}

void HostCall::setInteger(int i, qint64 v)
{
    // The declared type is known only with a signature that covers this index. Without it the
    // integer is stored untruncated.
    const Type* t = sig && i < int(sig->params.size()) ? sig->params[size_t(i)].type : nullptr;
    Value& dst = target(i);
    if (t && t->kind == TypeKind::Integer)
        dst.setInteger(truncateInteger(v, t->integerKind));
    else if (t && t->kind == TypeKind::Real)
        dst.setReal(storeReal(double(v), t->realKind));
    else
        dst.setInteger(v);
}

void HostCall::setReal(int i, double v)
{
    const Type* t = sig && i < int(sig->params.size()) ? sig->params[size_t(i)].type : nullptr;
    // Rounds to the declared precision when the parameter is a real type and otherwise stores v as
    // it is.
    target(i).setReal(t && t->kind == TypeKind::Real ? storeReal(v, t->realKind) : v);
}

} // namespace albumen::pascalscript
