/*
 * Supplies the type model behind scripts: starting values, narrowing of numbers to their declared
 * width, member lookup along class chains, and the shared table of built-in types. BuiltinTypes
 * builds that table once through BuiltinTypesBuilder, which owns the objects and fills the
 * lower-case name map. Everything else refers to these types by plain pointer, so they must not be
 * replaced or changed after construction. Names for method and property lookup must arrive already
 * lower-cased.
 */
#include "platform/pascalscript/ScriptType.h"

#include "platform/pascalscript/ScriptLibrary.h"
#include "platform/pascalscript/ScriptRuntime.h"

#include <cmath>

namespace albumen::pascalscript {

// Ignores case, as Pascal does, and returns -1 for an unknown field. The index also fits the
// fields of a RecordData made by defaultValue, which fills them in the same order.
int Type::fieldIndex(const QString& fieldName) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Builds the value a variable holds before its first assignment. Sets, static arrays and records
// get new data objects on each call, so two variables never start out sharing storage.
Value defaultValue(const Type* type)
{
    switch (type->kind) {
    case TypeKind::Integer:
    case TypeKind::Enum:
        return Value::fromInteger(0);
    case TypeKind::Real:
        return Value::fromReal(0);
    case TypeKind::Boolean:
        return Value::fromBoolean(false);
    case TypeKind::Char:
        return Value::fromChar(0);
    case TypeKind::String:
        return Value::fromString(QString());
    case TypeKind::Set:
        return Value::fromSet(std::make_shared<SetData>());
    case TypeKind::StaticArray: {
        auto a = std::make_shared<ArrayData>();
        a->isStatic = true;
        // Items are stored from 0 whatever the declared bounds: an array[1..3] has items 0 to 2
        // and keeps 1 in low.
        a->low = type->low;
        a->items.reserve(static_cast<size_t>(type->count()));
        // The call is repeated for each element so that nested arrays and records get data of
        // their own. The cost grows with the product of all nested bounds.
        for (qint64 i = 0; i < type->count(); ++i)
            a->items.push_back(defaultValue(type->element));
        Value v;
        v.tag = ValueTag::Array;
        v.aggregate = std::move(a);
        return v;
    }
    case TypeKind::DynamicArray:
    case TypeKind::OpenArray: {
        Value v;
        // An empty dynamic or open array has the Array tag but no aggregate, so code that reads
        // arrays has to expect a null one.
        v.tag = ValueTag::Array;
        return v;
    }
    case TypeKind::Record: {
        auto r = std::make_shared<RecordData>();
        // Order matters: position i here must belong to field i of the type, because fieldIndex
        // returns that number.
        for (const auto& f : type->fields)
            r->fields.push_back(defaultValue(f.type));
        Value v;
        v.tag = ValueTag::Record;
        v.aggregate = std::move(r);
        return v;
    }
    case TypeKind::Class:
    case TypeKind::Nil:
        return Value::nil();
    case TypeKind::Variant:
    case TypeKind::Void:
        return Value();
    }
    return Value();
}

// Keeps the low bits of the value and reads them with the sign of the target, with no range error:
// 200 as ShortInt gives -56, and -1 as Byte gives 255.
qint64 truncateInteger(qint64 v, IntegerKind kind)
{
    switch (kind) {
    case IntegerKind::ShortInt:
        return static_cast<std::int8_t>(v);
    case IntegerKind::Byte:
        return static_cast<std::uint8_t>(v);
    case IntegerKind::SmallInt:
        return static_cast<std::int16_t>(v);
    case IntegerKind::Word:
        return static_cast<std::uint16_t>(v);
    case IntegerKind::Integer:
        // Takes the low 32 bits first and then reads them as signed, so 2147483648 becomes
        // -2147483648.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    case IntegerKind::Cardinal:
        return static_cast<std::uint32_t>(v);
    case IntegerKind::Int64:
        return v;
    }
    return v;
}

// The result is still a double, but holds only what the declared type could keep. Double and
// Extended pass through unchanged.
double storeReal(double v, RealKind kind)
{
    switch (kind) {
    case RealKind::Single:
        // The trip through float drops the extra digits: 0.1 comes back as about 0.10000000149.
        return static_cast<double>(static_cast<float>(v));
    case RealKind::Currency:
        // Currency keeps four decimals: 1.23456 is scaled to 12345.6, rounded to 12346 and
        // returned as 1.2346.
        return std::nearbyint(v * 10000.0) / 10000.0;
    default:
        return v;
    }
}

// A class counts as inheriting from itself. Classes are compared by address and not by name, and a
// null argument gives false.
bool ClassInfo::inheritsFrom(const ClassInfo* other) const
{
    for (const ClassInfo* c = this; c; c = c->parent)
        if (c == other)
            return true;
    return false;
}

// Searches from this class upwards and stops at the first one that has the name. Its overload list
// is returned alone, so overloads of the same name in ancestors are hidden, not merged.
const std::vector<MethodInfo>* ClassInfo::findMethod(const QString& lowerName) const
{
    for (const ClassInfo* c = this; c; c = c->parent) {
        auto it = c->methods.constFind(lowerName);
        // The pointer leads into the class's own table, so it should not be held while methods are
        // still being registered.
        if (it != c->methods.constEnd())
            return &it.value();
    }
    return nullptr;
}

// The nearest class wins, so a property declared again in a descendant hides the inherited one.
// Null means that no class in the chain has it.
const PropertyInfo* ClassInfo::findProperty(const QString& lowerName) const
{
    for (const ClassInfo* c = this; c; c = c->parent) {
        auto it = c->properties.constFind(lowerName);
        if (it != c->properties.constEnd())
            return &it.value();
    }
    return nullptr;
}

struct BuiltinTypesBuilder {
    BuiltinTypes& b;

    // Creates a type owned by the table but does not enter its name; until alias() or cls() does
    // that, it can be reached only through its pointer. The unique_ptr keeps the address fixed
    // while the vector grows.
    Type* make(TypeKind kind, const QString& name)
    {
        b.owned.push_back(std::make_unique<Type>());
        Type* t = b.owned.back().get();
        t->kind = kind;
        t->name = name;
        return t;
    }
    const Type* integer(const char* name, IntegerKind k, qint64 low, qint64 high)
    {
        Type* t = make(TypeKind::Integer, QString::fromLatin1(name));
        t->integerKind = k;
        t->low = low;
        t->high = high;
        return t;
    }
    const Type* real(const char* name, RealKind k)
    {
        Type* t = make(TypeKind::Real, QString::fromLatin1(name));
        t->realKind = k;
        return t;
    }
    const Type* openArray(const Type* element, const char* name)
    {
        Type* t = make(TypeKind::OpenArray, QString::fromLatin1(name));
        t->element = element;
        return t;
    }
    // Makes the class and its type together, links them both ways and enters the name at once, so
    // later classes can find it as their parent.
    ClassInfo* cls(const QString& name, const ClassInfo* parent)
    {
        b.ownedClasses.push_back(std::make_unique<ClassInfo>());
        ClassInfo* c = b.ownedClasses.back().get();
        c->name = name;
        c->parent = parent;
        Type* t = make(TypeKind::Class, name);
        t->classInfo = c;
        c->type = t;
        b.names.insert(name.toLower(), t);
        return c;
    }
    // The name is entered as written, so it must be given in lower case to match lookups that
    // lower-case their key.
    void alias(const char* name, const Type* t) { b.names.insert(QString::fromLatin1(name), t); }
};

BuiltinTypes::BuiltinTypes()
{
    BuiltinTypesBuilder m{*this};
    voidType = m.make(TypeKind::Void, QStringLiteral("void"));
    integer = m.integer("Integer", IntegerKind::Integer, INT32_MIN, INT32_MAX);
    cardinal = m.integer("Cardinal", IntegerKind::Cardinal, 0, UINT32_MAX);
    shortInt = m.integer("ShortInt", IntegerKind::ShortInt, -128, 127);
    byte = m.integer("Byte", IntegerKind::Byte, 0, 255);
    smallInt = m.integer("SmallInt", IntegerKind::SmallInt, -32768, 32767);
    word = m.integer("Word", IntegerKind::Word, 0, 65535);
    int64 = m.integer("Int64", IntegerKind::Int64, INT64_MIN, INT64_MAX);
    single = m.real("Single", RealKind::Single);
    doubleType = m.real("Double", RealKind::Double);
    extended = m.real("Extended", RealKind::Extended);
    currency = m.real("Currency", RealKind::Currency);
    dateTime = m.real("TDateTime", RealKind::Double);
    Type* boolT = m.make(TypeKind::Boolean, QStringLiteral("Boolean"));
    boolT->low = 0;
    boolT->high = 1;
    // The order follows the ordinal values: position 0 is False and position 1 is True.
    boolT->enumNames = {QStringLiteral("False"), QStringLiteral("True")};
    boolean = boolT;
    Type* charT = m.make(TypeKind::Char, QStringLiteral("Char"));
    charT->low = 0;
    charT->high = 65535;
    charType = charT;
    string = m.make(TypeKind::String, QStringLiteral("string"));
    variant = m.make(TypeKind::Variant, QStringLiteral("Variant"));
    nil = m.make(TypeKind::Nil, QStringLiteral("nil"));
    // The element types are passed as pointers, so these lines have to follow the assignments of
    // variant, string, integer, single and doubleType.
    arrayOfConst = m.openArray(variant, "array of const");
    arrayOfString = m.openArray(string, "array of string");
    arrayOfInteger = m.openArray(integer, "array of Integer");
    arrayOfSingle = m.openArray(single, "array of Single");
    arrayOfDouble = m.openArray(doubleType, "array of Double");

    // Aliases share one Type object, so integer and longint are the same type even when compared
    // by address.
    m.alias("integer", integer);
    m.alias("longint", integer);
    m.alias("nativeint", integer);
    m.alias("cardinal", cardinal);
    m.alias("longword", cardinal);
    m.alias("dword", cardinal);
    m.alias("nativeuint", cardinal);
    m.alias("shortint", shortInt);
    m.alias("byte", byte);
    m.alias("smallint", smallInt);
    m.alias("word", word);
    m.alias("int64", int64);
    m.alias("qword", int64);
    m.alias("uint64", int64);
    m.alias("single", single);
    m.alias("double", doubleType);
    m.alias("real", doubleType);
    m.alias("extended", extended);
    m.alias("currency", currency);
    // The date names share a type of their own: it stores values as Double does, yet its address
    // differs from that of doubleType.
    m.alias("tdatetime", dateTime);
    m.alias("tdate", dateTime);
    m.alias("ttime", dateTime);
    m.alias("boolean", boolean);
    m.alias("bytebool", boolean);
    m.alias("wordbool", boolean);
    m.alias("longbool", boolean);
    m.alias("char", charType);
    m.alias("ansichar", charType);
    m.alias("widechar", charType);
    m.alias("string", string);
    m.alias("ansistring", string);
    m.alias("widestring", string);
    m.alias("unicodestring", string);
    m.alias("shortstring", string);
    m.alias("tbtstring", string);
    m.alias("variant", variant);
    m.alias("olevariant", variant);

    ClassInfo* objectClass = m.cls(QStringLiteral("TObject"), nullptr);
    tobject = objectClass->type;
    ClassInfo* exceptionClass = m.cls(QStringLiteral("Exception"), objectClass);
    exception = exceptionClass->type;
    // The unfinished table is passed in because instance() must not be entered again while its
    // static object is still being constructed. The value types and their names are already in
    // place at this point.
    installObjectMembers(*this, *objectClass, *exceptionClass);

    // The exception classes scripts may name in "on E: ... do"; run-time errors raise them.
    const struct {
        const char *name, *parent;
    } family[] = {
        {"EAbort", "Exception"},
        {"EConvertError", "Exception"},
        {"EMathError", "Exception"},
        {"EZeroDivide", "EMathError"},
        {"EInvalidOp", "EMathError"},
        {"EOverflow", "EMathError"},
        {"EUnderflow", "EMathError"},
        {"EIntError", "Exception"},
        {"EDivByZero", "EIntError"},
        {"ERangeError", "EIntError"},
        {"EIntOverflow", "EIntError"},
        {"EVariantError", "Exception"},
        {"EAccessViolation", "Exception"},
        {"EInOutError", "Exception"},
        {"EInvalidCast", "Exception"},
        {"EInvalidArgument", "EMathError"},
        {"EOutOfMemory", "Exception"},
    };
    for (const auto& e : family) {
        // Parents are looked up among the names entered so far, so each one must stand above its
        // children: EIntError has to come before EDivByZero. A parent not yet entered would give a
        // null pointer that the next line dereferences.
        const Type* parent = names.value(QString::fromLatin1(e.parent).toLower());
        m.cls(QString::fromLatin1(e.name), parent->classInfo);
    }
}

const BuiltinTypes& BuiltinTypes::instance()
{
    // Built on the first call; C++ makes this initialisation run once even when several threads
    // arrive together.
    static const BuiltinTypes types;
    return types;
}

} // namespace albumen::pascalscript
