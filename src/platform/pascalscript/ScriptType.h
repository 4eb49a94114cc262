#pragma once

#include "platform/pascalscript/ScriptValue.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace albumen::pascalscript {

enum class TypeKind {
    Void,
    Integer,
    Real,
    Boolean,
    Char,
    String,
    Enum,
    Set,
    StaticArray,
    DynamicArray,
    OpenArray, // parameters only: "array of T" and "array of const"
    Record,
    Class,
    Variant,
    Nil,
};

enum class IntegerKind { ShortInt, Byte, SmallInt, Word, Integer, Cardinal, Int64 };
enum class RealKind { Single, Double, Extended, Currency };

struct Type;

struct RecordField {
    QString name;
    const Type* type = nullptr;
};

struct Type {
    TypeKind kind = TypeKind::Void;
    QString name;
    IntegerKind integerKind = IntegerKind::Integer;
    RealKind realKind = RealKind::Double;
    // Ordinal range of integers, chars, booleans, enumerations and subranges; index range
    // of static arrays.
    qint64 low = 0;
    qint64 high = 0;
    QStringList enumNames;
    const Type* element = nullptr; // sets and arrays
    const Type* indexType = nullptr;
    std::vector<RecordField> fields;
    const ClassInfo* classInfo = nullptr;
    const Type* base = nullptr; // a subrange's host type; an alias's original

    bool isOrdinal() const
    {
        return kind == TypeKind::Integer || kind == TypeKind::Boolean || kind == TypeKind::Char
            || kind == TypeKind::Enum;
    }
    bool isNumeric() const { return kind == TypeKind::Integer || kind == TypeKind::Real; }
    bool isArray() const
    {
        return kind == TypeKind::StaticArray || kind == TypeKind::DynamicArray
            || kind == TypeKind::OpenArray;
    }
    // Static arrays and records are copied on assignment.
    bool copiesOnStore() const { return kind == TypeKind::StaticArray || kind == TypeKind::Record; }
    int fieldIndex(const QString& fieldName) const;
    qint64 count() const { return high - low + 1; }
};

// Default (zero) value of a variable of the type: empty text, zeroed records, filled
// static arrays.
Value defaultValue(const Type* type);

// Truncates an integer to the width of its declared kind, as a store does.
qint64 truncateInteger(qint64 v, IntegerKind kind);

// Rounds a real to what a variable of the kind can hold.
double storeReal(double v, RealKind kind);

// The predefined types every script sees.
struct BuiltinTypes {
    const Type *voidType, *integer, *cardinal, *shortInt, *byte, *smallInt, *word, *int64;
    const Type *single, *doubleType, *extended, *currency, *dateTime;
    const Type *boolean, *charType, *string, *variant, *nil;
    const Type *arrayOfConst, *arrayOfString, *arrayOfInteger, *arrayOfSingle, *arrayOfDouble;
    const Type *tobject, *exception;

    static const BuiltinTypes& instance();
    // Lower-case name -> type, for declarations ("integer", "longint", "widestring", ...).
    const QHash<QString, const Type*>& byName() const { return names; }

private:
    QHash<QString, const Type*> names;
    std::vector<std::unique_ptr<Type>> owned;
    std::vector<std::unique_ptr<ClassInfo>> ownedClasses;
    BuiltinTypes();
    friend struct BuiltinTypesBuilder;
};

// Parameter passing modes.
enum class ParamMode { Value, Const, Var, Out };

struct Param {
    QString name;
    const Type* type = nullptr;
    ParamMode mode = ParamMode::Value;
    bool hasDefault = false;
    Value defaultValue;
    bool byReference() const { return mode == ParamMode::Var || mode == ParamMode::Out; }
};

class HostCall;
using HostFunction = std::function<Value(HostCall&)>;

struct Signature {
    QString name;
    std::vector<Param> params;
    const Type* result = nullptr; // null for procedures
};

struct PropertyInfo {
    QString name;
    const Type* type = nullptr;
    HostFunction getter; // self in HostCall::self()
    std::function<void(HostCall&, const Value&)> setter;
};

struct MethodInfo {
    Signature signature;
    HostFunction function;
    bool isConstructor = false;
};

// A class the host makes visible to scripts: constructors, methods and properties
// implemented natively. Lookup walks up to the parent.
struct ClassInfo {
    QString name;
    const ClassInfo* parent = nullptr;
    const Type* type = nullptr;
    QHash<QString, std::vector<MethodInfo>> methods; // lower-case name
    QHash<QString, PropertyInfo> properties; // lower-case name

    bool inheritsFrom(const ClassInfo* other) const;
    const std::vector<MethodInfo>* findMethod(const QString& lowerName) const;
    const PropertyInfo* findProperty(const QString& lowerName) const;
};

} // namespace albumen::pascalscript
