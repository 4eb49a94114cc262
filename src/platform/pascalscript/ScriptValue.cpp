/*
 * Makes the copy a Pascal assignment needs: records and static arrays are rebuilt at every depth,
 * while other values keep sharing their aggregate.
 */
#include "platform/pascalscript/ScriptValue.h"

#include "platform/pascalscript/ScriptRuntime.h"

namespace albumen::pascalscript {

ArrayData::~ArrayData() = default;
RecordData::~RecordData() = default;

Value Value::copyForStore() const
{
    // A record without an aggregate skips this branch and is returned unchanged at the end.
    if (tag == ValueTag::Record && aggregate) {
        auto r = std::make_shared<RecordData>();
        r->fields.reserve(record()->fields.size());
        for (const Value& f : record()->fields)
            r->fields.push_back(f.copyForStore());
        Value v;
        v.tag = ValueTag::Record;
        v.aggregate = std::move(r);
        return v;
    }
    if (tag == ValueTag::Array && aggregate && array()->isStatic) {
        auto a = std::make_shared<ArrayData>();
        a->isStatic = true;
        // The lower bound travels with the items, so the copy keeps the same index range.
        a->low = array()->low;
        a->items.reserve(array()->items.size());
        for (const Value& i : array()->items)
            a->items.push_back(i.copyForStore());
        Value v;
        v.tag = ValueTag::Array;
        v.aggregate = std::move(a);
        return v;
    }
    // Follows the pointer, so storing a var parameter keeps the caller's current value rather than
    // a link to its storage. The target must still be alive.
    if (tag == ValueTag::Reference)
        return reference->copyForStore();
    return *this;
}

} // namespace albumen::pascalscript
