/*
 * Runs a parsed script by walking its tree: expression nodes compute values and statement nodes
 * act on them, answering a Flow that tells the enclosing loop or routine whether to carry on,
 * break or exit. All nodes share one Context, which holds the current frame, the call depth and
 * the exceptions being handled. Expressions offer typed paths (evalInteger, evalReal, evalString,
 * evalBoolean) beside the general eval, and those that can be assigned to also offer reference, a
 * pointer straight into the variable's storage. Because evaluating one operand can run script code
 * that changes variables, operands are read in a fixed order and such pointers are mostly taken
 * last. Script errors travel as ScriptException, which the try statements catch and which must
 * leave frame and depth as they were.
 */
#include "platform/pascalscript/ScriptNodes.h"

#include <cmath>

namespace albumen::pascalscript {

[[noreturn]] static void rangeError()
{
    raiseScriptError(QStringLiteral("ERangeError"), QStringLiteral("Range check error"));
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The range test is written as a
// negated "inside" check so that NaN, which fails every comparison, also ends in the range error
// instead of reaching a cast that C++ leaves undefined.
qint64 realToInteger(double value)
{
    // 2^63 is the first value beyond Int64; -2^63 is still inside
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        rangeError();
    return qint64(value);
}

[[noreturn]] static void nilObject()
{
    raiseScriptError(QStringLiteral("EAccessViolation"),
        QStringLiteral("Access violation: the object is nil or freed"));
}

// The pointer leads into the record's own field list, so a write through it changes the variable
// itself. It holds only as long as that list is neither replaced nor resized.
Value* FieldExpr::reference(Context& c)
{
    Value* b = base->reference(c);
    return &b->record()->fields[size_t(index)];
}

Value FieldExpr::eval(Context& c)
{
    // A record that lives in a variable is read in place, which avoids evaluating the whole record
    // for one field. A temporary, such as a function result, has no storage to point to, so it is
    // kept in a local until the field has been copied out.
    if (base->isLValue())
        return *reference(c);
    const Value b = base->eval(c);
    return b.record()->fields[size_t(index)];
}

Value* IndexExpr::reference(Context& c)
{
    // The index comes before the base because it may call script code that resizes or replaces the
    // array; a pointer fetched earlier could then dangle.
    const qint64 i = index->evalInteger(c);
    Value* b = base->reference(c);
    ArrayData* a = b->array();
    if (!a)
        rangeError();
    // Turns the script's index into a position in items. With low 5, index 7 becomes position 2,
    // while index 4 becomes -1 and is refused below. An array without data has no valid index at
    // all and has already raised the range error.
    const qint64 k = zeroBased ? i : i - a->low;
    if (k < 0 || k >= qint64(a->items.size()))
        rangeError();
    return &a->items[size_t(k)];
}

Value IndexExpr::eval(Context& c)
{
    if (base->isLValue())
        return *reference(c);
    const qint64 i = index->evalInteger(c);
    const Value b = base->eval(c);
    const ArrayData* a = b.array();
    if (!a)
        rangeError();
    const qint64 k = zeroBased ? i : i - a->low;
    if (k < 0 || k >= qint64(a->items.size()))
        rangeError();
    return a->items[size_t(k)];
}

// Answers the UTF-16 code unit at a position counted from 1, so index 1 reads text[0]. Index 0 and
// anything past the length raise the range error, and an empty string therefore refuses every
// index.
qint64 StringIndexExpr::evalInteger(Context& c)
{
    const qint64 i = index->evalInteger(c);
    if (base->isLValue()) {
        const Value* s = base->reference(c);
        // A Char value keeps its code in integer, not in text, so its single position has to be
        // answered before the length of text is looked at.
        if (s->tag == ValueTag::Char && i == 1)
            return s->integer;
        if (i < 1 || i > s->text.size())
            rangeError();
        return s->text[int(i - 1)].unicode();
    }
    const QString s = base->evalString(c);
    if (i < 1 || i > s.size())
        rangeError();
    return s[int(i - 1)].unicode();
}

// Gate for every use of an object as the target of a member: both nil and an instance already
// marked freed raise the access violation. A freed object is still there as data, which is why the
// flag can be read at all.
static Value checkedObject(Context& c, Expr& e)
{
    Value o = e.eval(c);
    if (!o.object() || o.object()->freed)
        nilObject();
    return o;
}

Value PropertyExpr::eval(Context& c)
{
    Value o = checkedObject(c, *object);
    // The call holds a pointer to the local o, so o must outlive the getter; no arguments and no
    // signature are passed for a property.
    HostCall call(c, nullptr, 0, nullptr, &o);
    return property->getter(call);
}

// A value open array is the callee's own copy: writing to it must not reach the caller's
// array, nor a constant array constructor shared by every call.
static Value copyOpenArray(const Value& source)
{
    // The argument may itself be a reference to an array held elsewhere; it is followed one step
    // so that the elements are copied and not the reference.
    const Value& array = source.tag == ValueTag::Reference ? *source.reference : source;
    auto copy = std::make_shared<ArrayData>();
    // A source without array data leaves the fresh copy empty, so the callee gets a valid array of
    // length zero and never a null one.
    if (const ArrayData* a = array.array()) {
        copy->items.reserve(a->items.size());
        for (const Value& item : a->items)
            copy->items.push_back(item.copyForStore());
    }
    Value v;
    v.tag = ValueTag::Array;
    v.aggregate = std::move(copy);
    return v;
}

// Fills out from left to right, one entry per argument. The caller must provide room for
// args.size() values and a signature with at least as many parameters. By-reference parameters
// receive a pointer to the caller's variable, value open arrays a private copy, types that copy on
// store a detached value, and the rest the evaluated value as it is.
void evaluateArguments(Context& c, const Signature& sig, ExprList& args, Value* out)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const Param& p = sig.params[i];
        if (p.byReference()) {
            out[i] = Value::fromReference(args[i]->reference(c));
        } else if (p.mode == ParamMode::Value && p.type->kind == TypeKind::OpenArray) {
            out[i] = copyOpenArray(args[i]->eval(c));
        } else if (p.type->copiesOnStore()) {
            out[i] = args[i]->eval(c).copyForStore();
        } else {
            out[i] = args[i]->eval(c);
        }
    }
}

namespace {
// Keeps the call depth honest whichever way the call ends.
struct DepthGuard {
    Context& c;
    Frame* saved;
    explicit DepthGuard(Context& ctx) : c(ctx), saved(ctx.frame)
    {
        // Both checks come before the caller installs its new frame. A constructor that throws
        // gets no destructor call, so the depth has to be lowered by hand before the abort; with a
        // limit of 100 the 101st nested call is refused and depth stays at 100.
        c.checkStack();
        if (++c.depth > c.depthLimit) {
            --c.depth;
            throw ScriptAbort(
                QStringLiteral("Stack overflow: call depth exceeds %1").arg(c.depthLimit));
        }
    }
    ~DepthGuard()
    {
        --c.depth;
        c.frame = saved;
    }
};
} // namespace

// Runs a script routine in a fresh set of slots: arguments fill the first ones, then localInits
// sets up its locals. The Flow of the body is dropped here, so an Exit ends this routine and does
// not reach the caller's statements.
Value UserCallExpr::eval(Context& c)
{
    Routine* r = routine;
    std::vector<Value> slotValues(size_t(r->slotCount));
    // Still runs in the caller's frame, since c.frame is switched only further down; the argument
    // expressions name the caller's variables.
    evaluateArguments(c, r->signature, args, slotValues.data());
    for (const auto& [slot, init] : r->localInits)
        slotValues[size_t(slot)] = init.copyForStore();
    // The second member links to the frame of the enclosing routine, which is how nested routines
    // reach outer variables. A negative outerHops means there is none and the globals are used;
    // otherwise the link is counted in hops from the caller's frame.
    Frame f{slotValues.data(), outerHops < 0 ? c.globals : c.frameAt(outerHops)};
    {
        // The guard must exist before c.frame changes, because it remembers the caller's frame to
        // put back. The inner block ends before the result is read, so the context no longer
        // points at f by the time this function returns.
        DepthGuard guard(c);
        c.frame = &f;
        r->body->run(c);
    }
    if (r->resultSlot >= 0)
        return std::move(slotValues[size_t(r->resultSlot)]);
    return Value();
}

// Host code reports failures with its own exceptions; the script sees them as Exception.
static Value invokeHost(const HostFunction& function, HostCall& call)
{
    try {
        // Script exceptions and aborts are passed on unchanged by the first two handlers, keeping
        // their class and object. Only other exceptions derived from std::exception are turned
        // into a script error, with their text read as UTF-8.
        return function(call);
    } catch (ScriptException&) {
        throw;
    } catch (ScriptAbort&) {
        throw;
    } catch (const std::exception& e) {
        raiseScriptError(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
    }
}

Value HostCallExpr::eval(Context& c)
{
    // Up to eight arguments live on the native stack, which spares a heap allocation for each
    // call; a ninth moves all of them into the vector. Both are declared here because argv must
    // stay valid until the host function returns.
    Value buffer[8];
    std::vector<Value> big;
    Value* argv = buffer;
    if (args.size() > 8) {
        big.resize(args.size());
        argv = big.data();
    }
    evaluateArguments(c, *signature, args, argv);
    Value selfValue;
    // The object is evaluated and checked after the arguments, so their side effects happen even
    // if the object turns out to be nil.
    if (self)
        selfValue = checkedObject(c, *self);
    HostCall call(c, argv, int(args.size()), signature, self ? &selfValue : nullptr);
    return invokeHost(*function, call);
}

Value ConstructorExpr::eval(Context& c)
{
    std::vector<Value> argv(args.size());
    evaluateArguments(c, method->signature, args, argv.data());
    // The empty instance gets its class before the constructor runs, so host code can already ask
    // what it is building.
    auto o = std::make_shared<ObjectData>();
    o->classInfo = classInfo;
    Value selfValue = Value::fromObject(o);
    HostCall call(c, argv.data(), int(argv.size()), &method->signature, &selfValue);
    Value made = invokeHost(method->function, call);
    // A constructor either fills self's instance or answers an object of its own.
    if (made.tag == ValueTag::Object && made.object())
        return made;
    return selfValue;
}

static qint64 wrap(qint64 v, IntegerKind k)
{
    return truncateInteger(v, k);
}

// Computes in 64 bits and then cuts the result to the node's integer kind. Add, subtract and
// multiply go through unsigned values because signed overflow is undefined in C++: the highest
// Int64 plus 1 becomes 2^63 unsigned, which reads back as -2^63.
qint64 IntegerBinaryExpr::evalInteger(Context& c)
{
    c.checkStack();
    const qint64 a = left->evalInteger(c);
    const qint64 b = right->evalInteger(c);
    const auto ua = static_cast<quint64>(a), ub = static_cast<quint64>(b);
    switch (op) {
    case BinaryOp::Add:
        return wrap(qint64(ua + ub), kind);
    case BinaryOp::Subtract:
        return wrap(qint64(ua - ub), kind);
    case BinaryOp::Multiply:
        return wrap(qint64(ua * ub), kind);
    case BinaryOp::IntDiv:
        if (b == 0)
            raiseScriptError(QStringLiteral("EDivByZero"), QStringLiteral("Division by zero"));
        // The lowest Int64 divided by -1 has no Int64 result and can trap in the processor, so the
        // quotient is formed by unsigned negation. Mod avoids the same division below, where the
        // remainder by -1 is 0 for any operand.
        if (b == -1)
            return wrap(qint64(0 - ua), kind);
        return wrap(a / b, kind);
    case BinaryOp::Mod:
        if (b == 0)
            raiseScriptError(QStringLiteral("EDivByZero"), QStringLiteral("Division by zero"));
        if (b == -1)
            return 0;
        return wrap(a % b, kind);
    case BinaryOp::And:
        return wrap(a & b, kind);
    case BinaryOp::Or:
        return wrap(a | b, kind);
    case BinaryOp::Xor:
        return wrap(a ^ b, kind);
    case BinaryOp::Shl:
        // Shift counts are masked because C++ leaves a shift by the full width or more undefined.
        // For Int64, 1 shl 65 shifts by 1 and gives 2; for the other kinds only the low 32 bits
        // take part and the mask is 31, so 1 shl 33 also gives 2.
        if (kind == IntegerKind::Int64)
            return (b & 63) ? qint64(ua << (b & 63)) : a;
        return wrap(qint64(quint64(quint32(ua)) << (b & 31)), kind);
    case BinaryOp::Shr:
        if (kind == IntegerKind::Int64)
            return qint64(ua >> (b & 63));
        // Shifts in zeros even for negative numbers: -1 is taken as 32 one bits, so -1 shr 28
        // gives 15.
        return wrap(qint64(quint32(ua) >> (b & 31)), kind);
    default:
        return 0;
    }
}

// Real arithmetic as the processor of the scripts' home raises it: dividing by zero and
// a result beyond the largest double are errors, never infinities that travel on.
static double realArithmetic(BinaryOp op, double a, double b)
{
    double r = 0;
    switch (op) {
    case BinaryOp::Add:
        r = a + b;
        break;
    case BinaryOp::Subtract:
        r = a - b;
        break;
    case BinaryOp::Multiply:
        r = a * b;
        break;
    case BinaryOp::Divide:
        if (b == 0) {
            // Zero or NaN divided by zero has no meaningful result and is an invalid operation;
            // any other dividend reports a division by zero.
            if (a == 0 || std::isnan(a))
                raiseScriptError(QStringLiteral("EInvalidOp"),
                    QStringLiteral("Invalid floating point operation"));
            raiseScriptError(
                QStringLiteral("EZeroDivide"), QStringLiteral("Floating point division by zero"));
        }
        r = a / b;
        break;
    default:
        return 0;
    }
    // Only a result that became infinite from two finite operands counts as overflow, as in 1e308
    // * 10.
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
        raiseScriptError(QStringLiteral("EOverflow"), QStringLiteral("Floating point overflow"));
    return r;
}

double RealBinaryExpr::evalReal(Context& c)
{
    c.checkStack();
    const double a = left->evalReal(c);
    const double b = right->evalReal(c);
    return realArithmetic(op, a, b);
}

// Builds all six comparisons from == and <, so a type needs only those two operators. An operator
// that is no comparison answers false.
template <typename T>
static bool compareWith(BinaryOp op, const T& a, const T& b)
{
    switch (op) {
    case BinaryOp::Equal:
        return a == b;
    case BinaryOp::NotEqual:
        return !(a == b);
    case BinaryOp::Less:
        return a < b;
    case BinaryOp::Greater:
        return b < a;
    case BinaryOp::LessEqual:
        return !(b < a);
    case BinaryOp::GreaterEqual:
        return !(a < b);
    default:
        return false;
    }
}

// A missing set counts as empty. "<=" asks whether the left set is a subset: [1, 2] <= [1, 2, 3]
// holds because no bit of the left remains once the right is masked out. Sets have no strict
// order, so "<" and ">" fall to false.
static bool compareSets(BinaryOp op, const SetData* a, const SetData* b)
{
    const std::bitset<256> x = a ? a->bits : std::bitset<256>();
    const std::bitset<256> y = b ? b->bits : std::bitset<256>();
    switch (op) {
    case BinaryOp::Equal:
        return x == y;
    case BinaryOp::NotEqual:
        return x != y;
    case BinaryOp::LessEqual:
        return (x & ~y).none();
    case BinaryOp::GreaterEqual:
        return (y & ~x).none();
    default:
        return false;
    }
}

// The order of the tests decides the meaning. Two texts compare as text, so '10' is less than '9';
// objects compare by identity; a text against a number, or any real, compares as reals. Only when
// none of these apply are both sides taken as integers.
static bool compareVariants(BinaryOp op, const Value& a, const Value& b)
{
    const bool aText = a.tag == ValueTag::String || a.tag == ValueTag::Char;
    const bool bText = b.tag == ValueTag::String || b.tag == ValueTag::Char;
    if (aText && bText)
        return compareWith(op, valueToString(a), valueToString(b));
    if (a.tag == ValueTag::Object || b.tag == ValueTag::Object)
        return compareWith(op, a.aggregate.get(), b.aggregate.get());
    if (a.tag == ValueTag::Real || b.tag == ValueTag::Real || aText || bText)
        return compareWith(op, valueToReal(a), valueToReal(b));
    return compareWith(op, valueToInteger(a), valueToInteger(b));
}

// The left operand is stored in a local first because C++ does not fix the order in which function
// arguments are evaluated, and both sides may have side effects. In Object mode the data pointers
// are compared, so two nil objects are equal.
bool CompareExpr::evalBoolean(Context& c)
{
    c.checkStack();
    switch (mode) {
    case CompareMode::Integer: {
        const qint64 a = left->evalInteger(c);
        return compareWith(op, a, right->evalInteger(c));
    }
    case CompareMode::Real: {
        const double a = left->evalReal(c);
        return compareWith(op, a, right->evalReal(c));
    }
    case CompareMode::String: {
        const QString a = left->evalString(c);
        return compareWith(op, a, right->evalString(c));
    }
    case CompareMode::Set: {
        const Value a = left->eval(c);
        const Value b = right->eval(c);
        return compareSets(op, a.set(), b.set());
    }
    case CompareMode::Object: {
        const Value a = left->eval(c);
        const Value b = right->eval(c);
        return compareWith(op, a.aggregate.get(), b.aggregate.get());
    }
    case CompareMode::Variant: {
        const Value a = left->eval(c);
        return compareVariants(op, a, right->eval(c));
    }
    }
    return false;
}

// "and" and "or" skip the right side once the left decides, so a script may guard an index or a
// nil object with the left condition. The remaining case is exclusive or, which needs both sides.
bool BooleanBinaryExpr::evalBoolean(Context& c)
{
    c.checkStack();
    switch (op) {
    case BinaryOp::And:
        return left->evalBoolean(c) && right->evalBoolean(c);
    case BinaryOp::Or:
        return left->evalBoolean(c) || right->evalBoolean(c);
    default: {
        const bool a = left->evalBoolean(c);
        return a != right->evalBoolean(c);
    }
    }
}

Value SetBinaryExpr::eval(Context& c)
{
    const Value a = left->eval(c);
    const Value b = right->eval(c);
    // The result is always a new set, so neither operand changes even if it is a variable. Any
    // operator besides add and subtract means intersection.
    auto r = std::make_shared<SetData>();
    const std::bitset<256> x = a.set() ? a.set()->bits : std::bitset<256>();
    const std::bitset<256> y = b.set() ? b.set()->bits : std::bitset<256>();
    switch (op) {
    case BinaryOp::Add:
        r->bits = x | y;
        break;
    case BinaryOp::Subtract:
        r->bits = x & ~y;
        break;
    default:
        r->bits = x & y;
        break;
    }
    return Value::fromSet(std::move(r));
}

bool InExpr::evalBoolean(Context& c)
{
    const qint64 e = element->evalInteger(c);
    const Value s = set->eval(c);
    // A value outside 0..255 is simply not a member; the range tests must stand before bits.test,
    // which throws for a position it does not have.
    return e >= 0 && e < 256 && s.set() && s.set()->bits.test(size_t(e));
}

Value SetConstructorExpr::eval(Context& c)
{
    auto r = std::make_shared<SetData>();
    for (auto& [from, to] : ranges) {
        const qint64 a = from->evalInteger(c);
        const qint64 b = to ? to->evalInteger(c) : a;
        // The loop is held inside 0..255 so that no bit outside the set is touched, and the check
        // after it reports bounds that went beyond. [250..300] sets 250 to 255 and then raises the
        // error, so the partial set is never returned; [5..3] adds nothing.
        for (qint64 i = std::max<qint64>(a, 0); i <= b && i < 256; ++i)
            r->bits.set(size_t(i));
        if (a < 0 || b > 255)
            rangeError();
    }
    return Value::fromSet(std::move(r));
}

Value ArrayConstructorExpr::eval(Context& c)
{
    auto a = std::make_shared<ArrayData>();
    a->items.reserve(elements.size());
    for (auto& e : elements)
        a->items.push_back(e->eval(c).copyForStore());
    Value v;
    v.tag = ValueTag::Array;
    v.aggregate = std::move(a);
    return v;
}

static bool isTextValue(const Value& v)
{
    return v.tag == ValueTag::String || v.tag == ValueTag::Char;
}

// Picks the operation from what the variants hold at run time: comparisons first, then joining of
// two texts, logic on two Booleans, real arithmetic, and integers for the rest. Both operands are
// already evaluated, so skipping the right side is the caller's task.
Value variantBinary(BinaryOp op, const Value& a, const Value& b)
{
    switch (op) {
    case BinaryOp::Equal:
    case BinaryOp::NotEqual:
    case BinaryOp::Less:
    case BinaryOp::Greater:
    case BinaryOp::LessEqual:
    case BinaryOp::GreaterEqual:
        return Value::fromBoolean(compareVariants(op, a, b));
    default:
        break;
    }
    if (op == BinaryOp::Add && isTextValue(a) && isTextValue(b)) {
        const QString head = valueToString(a), tail = valueToString(b);
        // The length is added up in 64 bits and checked before the joined string is allocated.
        checkTextLength(qint64(head.size()) + tail.size());
        return Value::fromString(head + tail);
    }
    if (a.tag == ValueTag::Boolean && b.tag == ValueTag::Boolean
        && (op == BinaryOp::And || op == BinaryOp::Or || op == BinaryOp::Xor)) {
        const bool x = a.integer, y = b.integer;
        return Value::fromBoolean(op == BinaryOp::And ? (x && y)
                : op == BinaryOp::Or                  ? (x || y)
                                                      : (x != y));
    }
    // Division always yields a real, and so does arithmetic with a real or with a text that
    // contains a point: '1.5' + 1 gives 2.5, while '2' + 1 stays an integer 3. Two texts under "+"
    // never get here; they were joined above.
    const bool real = op == BinaryOp::Divide || a.tag == ValueTag::Real || b.tag == ValueTag::Real
        || (isTextValue(a) && a.text.contains(QLatin1Char('.')))
        || (isTextValue(b) && b.text.contains(QLatin1Char('.')));
    // Integer-only operators leave the real path even for real operands, which are then converted
    // by valueToInteger below.
    if (real && op != BinaryOp::IntDiv && op != BinaryOp::Mod && op != BinaryOp::And
        && op != BinaryOp::Or && op != BinaryOp::Xor && op != BinaryOp::Shl
        && op != BinaryOp::Shr) {
        const bool sum
            = op == BinaryOp::Add || op == BinaryOp::Subtract || op == BinaryOp::Multiply;
        return Value::fromReal(
            realArithmetic(sum ? op : BinaryOp::Divide, valueToReal(a), valueToReal(b)));
    }
    const qint64 x = valueToInteger(a), y = valueToInteger(b);
    switch (op) {
    case BinaryOp::Add:
        return Value::fromInteger(x + y);
    case BinaryOp::Subtract:
        return Value::fromInteger(x - y);
    case BinaryOp::Multiply:
        return Value::fromInteger(x * y);
    case BinaryOp::IntDiv:
    case BinaryOp::Mod:
        if (y == 0)
            raiseScriptError(QStringLiteral("EDivByZero"), QStringLiteral("Division by zero"));
        return Value::fromInteger(op == BinaryOp::IntDiv ? x / y : x % y);
    case BinaryOp::And:
        return Value::fromInteger(x & y);
    case BinaryOp::Or:
        return Value::fromInteger(x | y);
    case BinaryOp::Xor:
        return Value::fromInteger(x ^ y);
    case BinaryOp::Shl:
        return Value::fromInteger(qint64(quint64(x) << (y & 63)));
    case BinaryOp::Shr:
        return Value::fromInteger(qint64(quint64(x) >> (y & 63)));
    default:
        return Value();
    }
}

Value VariantBinaryExpr::eval(Context& c)
{
    c.checkStack();
    const Value a = left->eval(c);
    // Only a Boolean on the left can settle the result early. With an integer on the left, "and"
    // and "or" work on bits and need the right operand too.
    if (a.tag == ValueTag::Boolean && (op == BinaryOp::And || op == BinaryOp::Or)) {
        if (op == BinaryOp::And && !a.integer)
            return Value::fromBoolean(false);
        if (op == BinaryOp::Or && a.integer)
            return Value::fromBoolean(true);
    }
    return variantBinary(op, a, right->eval(c));
}

// The three evaluators of this class hand over to one another, so each operator needs a case of
// its own in eval or evalInteger. One missing from both would bounce between their default
// branches without end.
Value UnaryExpr::eval(Context& c)
{
    c.checkStack();
    switch (op) {
    case UnaryOp::NegateReal:
        return Value::fromReal(evalReal(c));
    case UnaryOp::NotBoolean:
        return Value::fromBoolean(evalInteger(c) != 0);
    case UnaryOp::NegateVariant: {
        const Value v = operand->eval(c);
        if (v.tag == ValueTag::Real)
            return Value::fromReal(-v.real);
        // A text always negates to a real, so -'5' gives the real -5, whatever digits it holds.
        if (v.tag == ValueTag::String)
            return Value::fromReal(-valueToReal(v));
        return Value::fromInteger(-valueToInteger(v));
    }
    case UnaryOp::NotVariant: {
        const Value v = operand->eval(c);
        if (v.tag == ValueTag::Boolean)
            return Value::fromBoolean(!v.integer);
        return Value::fromInteger(~valueToInteger(v));
    }
    default:
        return Value::fromInteger(evalInteger(c));
    }
}

qint64 UnaryExpr::evalInteger(Context& c)
{
    switch (op) {
    case UnaryOp::NegateInteger:
        // Negates through unsigned subtraction, which stays defined for the lowest Int64; the
        // result is then cut to the node's integer kind.
        return truncateInteger(qint64(0 - quint64(operand->evalInteger(c))), type->integerKind);
    case UnaryOp::NotBoolean:
        return operand->evalBoolean(c) ? 0 : 1;
    case UnaryOp::NotInteger:
        return truncateInteger(~operand->evalInteger(c), type->integerKind);
    default:
        return valueToInteger(eval(c));
    }
}

double UnaryExpr::evalReal(Context& c)
{
    if (op == UnaryOp::NegateReal)
        return -operand->evalReal(c);
    if (op == UnaryOp::NegateInteger || op == UnaryOp::NotInteger)
        return double(evalInteger(c));
    return valueToReal(eval(c));
}

// Gives a plain number the tag its type calls for: any nonzero number becomes True, a character
// keeps the low 16 bits (65 becomes 'A'), and an integer is cut to its kind. Other ordinal types
// keep the number as it is.
static Value retag(const Type* t, qint64 v)
{
    switch (t->kind) {
    case TypeKind::Boolean:
        return Value::fromBoolean(v != 0);
    case TypeKind::Char:
        return Value::fromChar(static_cast<char16_t>(v));
    case TypeKind::Integer:
        return Value::fromInteger(truncateInteger(v, t->integerKind));
    default:
        return Value::fromInteger(v);
    }
}

Value ConversionExpr::eval(Context& c)
{
    switch (kind) {
    case ConversionKind::IntegerToReal:
        return Value::fromReal(double(operand->evalInteger(c)));
    case ConversionKind::RoundReal:
        return Value::fromReal(storeReal(operand->evalReal(c), type->realKind));
    case ConversionKind::TruncateInteger:
    case ConversionKind::Retag:
        return retag(type, operand->evalInteger(c));
    case ConversionKind::CharToString:
        return Value::fromString(evalString(c));
    case ConversionKind::StringToChar: {
        const QString s = operand->evalString(c);
        // Only a text of exactly one UTF-16 unit can become a character; both an empty one and
        // 'ab' raise the range error.
        if (s.size() != 1)
            rangeError();
        return Value::fromChar(s[0].unicode());
    }
    case ConversionKind::FromVariant:
        return convertValue(operand->eval(c), type);
    case ConversionKind::ToVariant: {
        Value v = operand->eval(c);
        if (v.tag == ValueTag::Char) // a variant holds a character as a one-character string
            return Value::fromString(valueToString(v));
        // A reference is resolved here so that the variant holds the value and not a link to
        // someone else's variable.
        return v.tag == ValueTag::Reference ? *v.reference : v;
    }
    }
    return Value();
}

qint64 ConversionExpr::evalInteger(Context& c)
{
    switch (kind) {
    case ConversionKind::TruncateInteger:
        return truncateInteger(operand->evalInteger(c), type->integerKind);
    case ConversionKind::Retag:
        return type->kind == TypeKind::Boolean ? (operand->evalInteger(c) != 0)
                                               : operand->evalInteger(c);
    default:
        return valueToInteger(eval(c));
    }
}

double ConversionExpr::evalReal(Context& c)
{
    switch (kind) {
    case ConversionKind::IntegerToReal:
        return double(operand->evalInteger(c));
    case ConversionKind::RoundReal:
        return storeReal(operand->evalReal(c), type->realKind);
    default:
        return valueToReal(eval(c));
    }
}

QString ConversionExpr::evalString(Context& c)
{
    if (kind == ConversionKind::CharToString)
        return QString(QChar(static_cast<char16_t>(operand->evalInteger(c))));
    return valueToString(eval(c));
}

// nil is an instance of no class and answers False instead of raising an error.
Value IsExpr::eval(Context& c)
{
    const Value o = object->eval(c);
    const ObjectData* d = o.object();
    return Value::fromBoolean(d && d->classInfo->inheritsFrom(classInfo));
}

Value AsExpr::eval(Context& c)
{
    Value o = object->eval(c);
    const ObjectData* d = o.object();
    // nil passes any cast unchanged; only a real instance of an unrelated class is refused.
    if (d && !d->classInfo->inheritsFrom(classInfo))
        raiseScriptError(QStringLiteral("EInvalidCast"), QStringLiteral("Invalid class typecast"));
    return o;
}

// ---- statements --------------------------------------------------------------------

void storeValue(Value* target, Value v, const Type* type)
{
    *target = type && type->copiesOnStore() ? v.copyForStore() : std::move(v);
}

// Each kind evaluates the value before it asks for the target's address. The value may call script
// code that resizes the array the target lies in, and an address taken earlier would then point to
// released memory.
Flow AssignStmt::exec(Context& c)
{
    switch (kind) {
    case StoreKind::Integer: {
        const qint64 v = truncateInteger(value->evalInteger(c), integerKind);
        Value* p = target->reference(c);
        if (p->tag == ValueTag::Integer)
            p->integer = v;
        else
            p->setInteger(v);
        break;
    }
    case StoreKind::Real: {
        const double v = storeReal(value->evalReal(c), realKind);
        target->reference(c)->setReal(v);
        break;
    }
    case StoreKind::String: {
        QString v = value->evalString(c);
        Value* p = target->reference(c);
        p->tag = ValueTag::String;
        p->text = std::move(v);
        break;
    }
    case StoreKind::Copy: {
        // Detaches the value before storing it, so that after a := b a change to one variable does
        // not show in the other.
        Value v = value->eval(c).copyForStore();
        *target->reference(c) = std::move(v);
        break;
    }
    case StoreKind::Generic: {
        Value v = value->eval(c);
        Value* p = target->reference(c);
        *p = v.tag == ValueTag::Reference ? *v.reference : std::move(v);
        break;
    }
    }
    return Flow::Normal;
}

Flow AssignCharStmt::exec(Context& c)
{
    // Value and index are evaluated before the string's address is taken, for the same reason as
    // in plain assignments. Positions count from 1 and the string never grows: writing at length +
    // 1 is a range error.
    const qint64 ch = value->evalInteger(c);
    const qint64 i = index->evalInteger(c);
    Value* s = target->reference(c);
    if (i < 1 || i > s->text.size())
        rangeError();
    s->text[int(i - 1)] = QChar(static_cast<char16_t>(ch));
    return Flow::Normal;
}

Flow AssignPropertyStmt::exec(Context& c)
{
    Value v = value->eval(c);
    Value o = checkedObject(c, *object);
    HostCall call(c, nullptr, 0, nullptr, &o);
    property->setter(call, v);
    return Flow::Normal;
}

// The tick comes on every pass, even with an empty body. Break is used up here and becomes Normal,
// Exit travels on to the routine, and any other Flow leads to the next test of the condition.
Flow WhileStmt::exec(Context& c)
{
    for (;;) {
        c.tick();
        if (!condition->evalBoolean(c))
            return Flow::Normal;
        const Flow f = body ? body->run(c) : Flow::Normal;
        if (f == Flow::Break)
            return Flow::Normal;
        if (f == Flow::Exit)
            return f;
    }
}

Flow RepeatStmt::exec(Context& c)
{
    for (;;) {
        c.tick();
        // The body runs before the first test, so it is executed at least once; the loop ends when
        // the condition turns true, the reverse of while.
        const Flow f = body->exec(c);
        if (f == Flow::Break)
            return Flow::Normal;
        if (f == Flow::Exit)
            return f;
        if (condition->evalBoolean(c))
            return Flow::Normal;
    }
}

Flow ForStmt::exec(Context& c)
{
    // Both bounds are evaluated once, before the first pass, so changing them in the body has no
    // effect on the number of passes. An empty range such as 3 to 1 leaves the loop variable
    // untouched.
    const qint64 first = from->evalInteger(c);
    const qint64 last = to->evalInteger(c);
    if (downTo ? first < last : first > last)
        return Flow::Normal;
    for (qint64 i = first;; downTo ? --i : ++i) {
        c.tick();
        // The count is kept in i and written to the variable on each pass, so assignments in the
        // body do not disturb it. Only the integer member is written, which leaves the variable's
        // tag, for example that of a character, in place.
        Value* v = variable->reference(c);
        v->integer = i;
        const Flow f = body ? body->run(c) : Flow::Normal;
        if (f == Flow::Break)
            return Flow::Normal;
        if (f == Flow::Exit)
            return f;
        // Compared before stepping, so a loop up to the highest Int64 ends without overflowing i.
        // For 1 to 3 the body sees 1, 2 and 3, and the variable is left at 3.
        if (i == last)
            break;
    }
    return Flow::Normal;
}

// The first matching branch wins, and both ends of a range belong to it. A match without a body
// does nothing and still keeps the else part from running. Texts must match exactly.
Flow CaseStmt::exec(Context& c)
{
    if (isString) {
        const QString s = selector->evalString(c);
        for (auto& b : branches)
            if (b.texts.contains(s))
                return b.body ? b.body->run(c) : Flow::Normal;
    } else {
        const qint64 v = selector->evalInteger(c);
        for (auto& b : branches)
            for (const auto& [lo, hi] : b.ranges)
                if (v >= lo && v <= hi)
                    return b.body ? b.body->run(c) : Flow::Normal;
    }
    return elsePart ? elsePart->run(c) : Flow::Normal;
}

namespace {
// Keeps the exception on the handling stack while its handler runs, where a bare raise finds it.
// The destructor removes it however the handler ends, so nested handlers always see their own
// exception on top.
struct HandlingGuard {
    Context& c;
    HandlingGuard(Context& ctx, const ScriptException& e) : c(ctx) { c.handling.push_back(e); }
    ~HandlingGuard() { c.handling.pop_back(); }
};
} // namespace

// Handlers are tried in script order and the first whose class is an ancestor of the exception's
// class wins, so a general class placed first hides the ones after it. Then come the else part and
// the bare form; without any of these the same exception goes on outward. An error raised inside a
// handler also leaves this statement and is not offered to its other handlers.
Flow TryExceptStmt::exec(Context& c)
{
    Frame* frame = c.frame;
    const int depth = c.depth;
    try {
        return body->exec(c);
    } catch (ScriptException& e) {
        // Unwinding left the frame pointer where the exception was raised.
        c.frame = frame;
        c.depth = depth;
        const ObjectData* o = e.object.object();
        for (auto& h : handlers) {
            if (o && o->classInfo->inheritsFrom(h.classInfo)) {
                HandlingGuard guard(c, e);
                // A negative slot means the handler does not name the exception. Otherwise the
                // hops are counted from the current frame, which is why the frame had to be
                // restored first.
                if (h.slot >= 0)
                    c.frameAt(h.hops)->slotValues[size_t(h.slot)] = e.object;
                return h.body ? h.body->run(c) : Flow::Normal;
            }
        }
        if (elsePart) {
            HandlingGuard guard(c, e);
            return elsePart->run(c);
        }
        if (bare)
            return Flow::Normal;
        throw;
    }
}

Flow TryFinallyStmt::exec(Context& c)
{
    Flow f;
    Frame* frame = c.frame;
    try {
        f = body->exec(c);
    } catch (ScriptException&) {
        // The finally part uses the variables of this routine, so the frame is put back before it
        // runs. If it raises an error itself, that one replaces the pending exception.
        c.frame = frame;
        finallyPart->exec(c);
        throw;
    }
    const Flow g = finallyPart->exec(c);
    // A Break or Exit from the finally part overrides the outcome of the body; otherwise the
    // body's own is kept, so an Exit in the body still leaves the routine after the finally part
    // has run.
    return g != Flow::Normal ? g : f;
}

Flow RaiseStmt::exec(Context& c)
{
    if (!exception) {
        if (c.handling.empty())
            raiseScriptError(QStringLiteral("Exception"),
                QStringLiteral("Re-raising an exception only works in an exception handler"));
        // Throwing makes a copy of the stack entry, so the exception survives when the guard pops
        // that entry during unwinding.
        throw c.handling.back();
    }
    Value o = exception->eval(c);
    if (!o.object())
        nilObject();
    throw ScriptException(o);
}

Flow WithStmt::exec(Context& c)
{
    // Bindings are filled in order, so a later expression can already use the slot of an earlier
    // one. A binding by reference lets the body write to the original variable; the others hold
    // the evaluated value. byReference runs parallel to bindings and must have the same length.
    for (size_t i = 0; i < bindings.size(); ++i) {
        auto& [slot, expr] = bindings[i];
        Value& dst = c.frame->slotValues[size_t(slot)];
        if (byReference[i])
            dst = Value::fromReference(expr->reference(c));
        else
            dst = expr->eval(c);
    }
    return body ? body->run(c) : Flow::Normal;
}

Flow IncStmt::exec(Context& c)
{
    // The amount is evaluated before the target's address is taken, since it may call script code;
    // without one the step is 1.
    const qint64 n = amount ? amount->evalInteger(c) : 1;
    Value* p = target->reference(c);
    qint64 v = p->integer + (decrement ? -n : n);
    // Only integer types are cut to their width. The result goes back into the integer member
    // alone, so a character or other ordinal variable keeps its tag.
    if (targetType->kind == TypeKind::Integer)
        v = truncateInteger(v, targetType->integerKind);
    p->integer = v;
    return Flow::Normal;
}

} // namespace albumen::pascalscript
