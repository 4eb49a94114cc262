#pragma once

#include <QString>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace albumen::pascalscript {

struct ClassInfo;

// Ordinals (integers, booleans, chars, enumerations) all live in `integer`, so every
// ordinal operation reads one field whatever the declared type.
enum class ValueTag : std::uint8_t {
    Empty, // an unassigned variant, or a slot not yet written
    Null, // the variant Null
    Integer,
    Real,
    Boolean,
    Char,
    String,
    Set,
    Array,
    Record,
    Object, // an object reference; no aggregate means nil
    Reference, // a var/out parameter: points at the caller's storage
};

struct Aggregate {
    virtual ~Aggregate() = default;
};

class Value;

// The destructors of the aggregates that hold values are defined where Value is complete
// (clang instantiates an inline one here, before it is).
struct ArrayData final : Aggregate {
    ~ArrayData() override;
    std::vector<Value> items;
    qint64 low = 0;
    bool isStatic = false; // static arrays copy on assignment, dynamic ones share
};

struct RecordData final : Aggregate {
    ~RecordData() override;
    std::vector<Value> fields;
};

struct SetData final : Aggregate {
    std::bitset<256> bits;
};

// An object of a host-registered class. The host keeps its instance in `instance`;
// Free drops it, so a stale reference fails cleanly instead of touching freed memory.
struct ObjectData final : Aggregate {
    const ClassInfo* classInfo = nullptr;
    std::shared_ptr<void> instance;
    bool freed = false;
};

class Value {
public:
    ValueTag tag = ValueTag::Empty;
    union {
        qint64 integer = 0;
        double real;
        Value* reference;
    };
    QString text;
    std::shared_ptr<Aggregate> aggregate;

    Value() = default;

    static Value fromInteger(qint64 v)
    {
        Value r;
        r.tag = ValueTag::Integer;
        r.integer = v;
        return r;
    }
    static Value fromReal(double v)
    {
        Value r;
        r.tag = ValueTag::Real;
        r.real = v;
        return r;
    }
    static Value fromBoolean(bool v)
    {
        Value r;
        r.tag = ValueTag::Boolean;
        r.integer = v ? 1 : 0;
        return r;
    }
    static Value fromChar(char16_t v)
    {
        Value r;
        r.tag = ValueTag::Char;
        r.integer = v;
        return r;
    }
    static Value fromString(const QString& v)
    {
        Value r;
        r.tag = ValueTag::String;
        r.text = v;
        return r;
    }
    static Value fromReference(Value* target)
    {
        Value r;
        r.tag = ValueTag::Reference;
        r.reference = target;
        return r;
    }
    static Value null()
    {
        Value r;
        r.tag = ValueTag::Null;
        return r;
    }
    static Value nil()
    {
        Value r;
        r.tag = ValueTag::Object;
        return r;
    }
    static Value fromSet(std::shared_ptr<SetData> s)
    {
        Value r;
        r.tag = ValueTag::Set;
        r.aggregate = std::move(s);
        return r;
    }
    static Value fromObject(std::shared_ptr<ObjectData> o)
    {
        Value r;
        r.tag = ValueTag::Object;
        r.aggregate = std::move(o);
        return r;
    }

    bool isOrdinal() const
    {
        return tag == ValueTag::Integer || tag == ValueTag::Boolean || tag == ValueTag::Char;
    }
    ArrayData* array() const { return static_cast<ArrayData*>(aggregate.get()); }
    RecordData* record() const { return static_cast<RecordData*>(aggregate.get()); }
    SetData* set() const { return static_cast<SetData*>(aggregate.get()); }
    ObjectData* object() const { return static_cast<ObjectData*>(aggregate.get()); }

    // Writes a scalar in place; slotValues of ordinal variables never hold text or aggregates,
    // so the fast path leaves those members alone.
    void setInteger(qint64 v)
    {
        dropHeavy();
        tag = ValueTag::Integer;
        integer = v;
    }
    void setReal(double v)
    {
        dropHeavy();
        tag = ValueTag::Real;
        real = v;
    }

    // Records and static arrays are values in Pascal: assignment copies them deeply,
    // while dynamic arrays, objects and strings (copy-on-write) are shared.
    Value copyForStore() const;

private:
    void dropHeavy()
    {
        if (aggregate)
            aggregate.reset();
        if (!text.isNull())
            text = QString();
    }
};

} // namespace albumen::pascalscript
