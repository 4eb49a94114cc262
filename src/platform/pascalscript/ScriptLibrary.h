#pragma once

// The standard routines every script sees (conversion, string, math, ordinal, Format,
// the date and time routines), registered by their Pascal declarations.

#include "platform/pascalscript/ScriptRuntime.h"
#include "platform/pascalscript/ScriptType.h"

#include <QString>
#include <vector>

namespace albumen::pascalscript {

struct LibraryFunction {
    QString declaration;
    HostFunction function;
};

// Every declaration of the standard library, in registration order.
const std::vector<LibraryFunction>& standardLibrary();
// The date and time routines of the date plug-in; part of the standard library.
void appendDateRoutines(std::vector<LibraryFunction>& out);

// Constructors, methods and properties of TObject and Exception.
void installObjectMembers(
    const BuiltinTypes& types, ClassInfo& objectClass, ClassInfo& exceptionClass);

// A real with nothing after the point as an Int64; "Invalid floating point operation"
// (EInvalidOp) where no Int64 holds it, as the floating-point unit reported in the original.
qint64 wholeRealToInteger(double whole);

// Pascal's StrToInt: optional sign, decimal or "$" hexadecimal, no blanks around.
bool textToInteger(const QString& text, qint64& out);
// A real in Pascal notation, "." as decimal point; blanks around are allowed.
bool textToReal(const QString& text, double& out);
// FloatToStr: the general format with up to `precision` significant digits.
QString floatToText(double value, int precision = 15);
// Format with the arguments of an "array of const".
QString formatText(const QString& format, const std::vector<Value>& args);
// FormatDateTime with the fixed format settings of the script run time; month and day names
// from the names given where they have an entry.
QString formatDateTimeText(
    const QString& format, double dateTime, const DateNames& names = DateNames());

// Short forms for the built-in routines' results.
inline Value boolean(bool b)
{
    return Value::fromBoolean(b);
}
inline Value integer(qint64 i)
{
    return Value::fromInteger(i);
}
inline Value real(double d)
{
    return Value::fromReal(d);
}

} // namespace albumen::pascalscript
