#pragma once

// The compiled form of a script: a tree of typed nodes built once by the compiler and
// run many times. Names are resolved to frame slotValues at compile time, types are checked,
// and ordinal/real/string expressions have direct evaluators so hot paths never box.

#include "platform/pascalscript/ScriptRuntime.h"

#include <memory>
#include <vector>

namespace albumen::pascalscript {

struct Expr {
    const Type* type = nullptr;
    SourcePosition position;
    bool constant = false; // foldable at compile time

    virtual ~Expr() = default;
    virtual Value eval(Context& c) = 0;
    virtual qint64 evalInteger(Context& c) { return valueToInteger(eval(c)); }
    virtual double evalReal(Context& c) { return valueToReal(eval(c)); }
    virtual bool evalBoolean(Context& c) { return evalInteger(c) != 0; }
    virtual QString evalString(Context& c) { return valueToString(eval(c)); }
    virtual Value* reference(Context&) { return nullptr; }
    virtual bool isLValue() const { return false; }
};
using ExprPtr = std::unique_ptr<Expr>;
using ExprList = std::vector<ExprPtr>;

enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

struct Stmt {
    SourcePosition position;
    virtual ~Stmt() = default;
    virtual Flow exec(Context& c) = 0;
    // Counts a step and tags a failure with the statement's place; the try costs nothing
    // on the normal path.
    Flow run(Context& c)
    {
        c.tick();
        c.checkStack();
        try {
            return exec(c);
        } catch (ScriptException& e) {
            e.place(position);
            throw;
        } catch (ScriptAbort& a) {
            if (!a.positioned) {
                a.position = position;
                a.positioned = true;
            }
            throw;
        }
    }
};
using StmtPtr = std::unique_ptr<Stmt>;

// A script routine, or a host function with its declaration.
struct Routine {
    Signature signature;
    HostFunction host; // set for host functions
    int level = 1; // nesting level of its locals; top-level routines are 1
    int slotCount = 0;
    int resultSlot = -1;
    std::vector<std::pair<int, Value>> localInits; // slot -> default value
    std::unique_ptr<Stmt> body;
    bool isForward = false;
    bool isDefined = false;
    SourcePosition declared;

    bool isHost() const { return static_cast<bool>(host); }
};

// ---- expressions -------------------------------------------------------------------

// A real taken as an integer: truncated, and a range error where no Int64 holds it.
qint64 realToInteger(double value);

struct ConstantExpr final : Expr {
    Value value;
    ConstantExpr(Value v, const Type* t) : value(std::move(v))
    {
        type = t;
        constant = true;
    }
    Value eval(Context&) override { return value; }
    qint64 evalInteger(Context&) override
    {
        return value.tag == ValueTag::Real ? realToInteger(value.real) : value.integer;
    }
    double evalReal(Context&) override
    {
        return value.tag == ValueTag::Real ? value.real : double(value.integer);
    }
    QString evalString(Context&) override { return valueToString(value); }
};

struct VariableExpr final : Expr {
    int slot;
    int hops; // frames to walk up from the running one; -1 for globals
    bool byReference; // a var/out parameter or a with-alias holding a reference
    VariableExpr(const Type* t, int s, int h, bool ref) : slot(s), hops(h), byReference(ref)
    {
        type = t;
    }
    Value* reference(Context& c) override
    {
        Frame* f = hops < 0 ? c.globals : c.frameAt(hops);
        Value* p = &f->slotValues[slot];
        return byReference ? p->reference : p;
    }
    bool isLValue() const override { return true; }
    Value eval(Context& c) override { return *reference(c); }
    qint64 evalInteger(Context& c) override { return reference(c)->integer; }
    double evalReal(Context& c) override
    {
        const Value* p = reference(c);
        return p->tag == ValueTag::Real ? p->real : valueToReal(*p);
    }
    QString evalString(Context& c) override
    {
        const Value* p = reference(c);
        return p->tag == ValueTag::String ? p->text : valueToString(*p);
    }
};

struct FieldExpr final : Expr {
    ExprPtr base;
    int index;
    FieldExpr(ExprPtr b, int i, const Type* t) : base(std::move(b)), index(i) { type = t; }
    bool isLValue() const override { return base->isLValue(); }
    Value* reference(Context& c) override;
    Value eval(Context& c) override;
};

struct IndexExpr final : Expr {
    ExprPtr base, index;
    bool zeroBased; // open arrays count from 0 whatever the caller's bounds
    IndexExpr(ExprPtr b, ExprPtr i, const Type* t, bool zero)
        : base(std::move(b)),
          index(std::move(i)),
          zeroBased(zero)
    {
        type = t;
    }
    bool isLValue() const override { return base->isLValue(); }
    Value* reference(Context& c) override;
    Value eval(Context& c) override;
    qint64 evalInteger(Context& c) override { return eval(c).integer; }
};

struct StringIndexExpr final : Expr {
    ExprPtr base, index;
    StringIndexExpr(ExprPtr b, ExprPtr i, const Type* t) : base(std::move(b)), index(std::move(i))
    {
        type = t;
    }
    Value eval(Context& c) override
    {
        return Value::fromChar(static_cast<char16_t>(evalInteger(c)));
    }
    qint64 evalInteger(Context& c) override;
};

struct PropertyExpr final : Expr {
    ExprPtr object;
    const PropertyInfo* property;
    PropertyExpr(ExprPtr o, const PropertyInfo* p) : object(std::move(o)), property(p)
    {
        type = p->type;
    }
    Value eval(Context& c) override;
};

struct UserCallExpr final : Expr {
    Routine* routine;
    ExprList args;
    int outerHops; // -1: the routine is top-level, its outer frame is the globals
    UserCallExpr(Routine* r, ExprList a, int hops) : routine(r), args(std::move(a)), outerHops(hops)
    {
        type = r->signature.result;
    }
    Value eval(Context& c) override;
};

// Calls a host function or method; the self expression is set for methods.
struct HostCallExpr final : Expr {
    const Signature* signature;
    const HostFunction* function;
    ExprList args;
    ExprPtr self;
    HostCallExpr(const Signature* s, const HostFunction* f, ExprList a, ExprPtr selfExpr)
        : signature(s),
          function(f),
          args(std::move(a)),
          self(std::move(selfExpr))
    {
        type = s->result;
    }
    Value eval(Context& c) override;
};

struct ConstructorExpr final : Expr {
    const ClassInfo* classInfo;
    const MethodInfo* method;
    ExprList args;
    ConstructorExpr(const ClassInfo* ci, const MethodInfo* m, ExprList a)
        : classInfo(ci),
          method(m),
          args(std::move(a))
    {
        type = ci->type;
    }
    Value eval(Context& c) override;
};

// Evaluates arguments into a buffer for a call: references for var/out parameters,
// copies for value parameters of record and static-array type.
void evaluateArguments(Context& c, const Signature& sig, ExprList& args, Value* out);

enum class BinaryOp {
    Add,
    Subtract,
    Multiply,
    Divide,
    IntDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    In,
    Is,
    As
};

struct IntegerBinaryExpr final : Expr {
    BinaryOp op;
    ExprPtr left, right;
    IntegerKind kind;
    IntegerBinaryExpr(BinaryOp o, ExprPtr l, ExprPtr r, const Type* t)
        : op(o),
          left(std::move(l)),
          right(std::move(r)),
          kind(t->integerKind)
    {
        type = t;
    }
    Value eval(Context& c) override { return Value::fromInteger(evalInteger(c)); }
    qint64 evalInteger(Context& c) override;
    double evalReal(Context& c) override { return double(evalInteger(c)); }
};

struct RealBinaryExpr final : Expr {
    BinaryOp op;
    ExprPtr left, right;
    RealBinaryExpr(BinaryOp o, ExprPtr l, ExprPtr r, const Type* t)
        : op(o),
          left(std::move(l)),
          right(std::move(r))
    {
        type = t;
    }
    Value eval(Context& c) override { return Value::fromReal(evalReal(c)); }
    double evalReal(Context& c) override;
};

enum class CompareMode { Integer, Real, String, Set, Object, Variant };

struct CompareExpr final : Expr {
    BinaryOp op;
    ExprPtr left, right;
    CompareMode mode;
    CompareExpr(BinaryOp o, ExprPtr l, ExprPtr r, CompareMode m, const Type* boolType)
        : op(o),
          left(std::move(l)),
          right(std::move(r)),
          mode(m)
    {
        type = boolType;
    }
    Value eval(Context& c) override { return Value::fromBoolean(evalBoolean(c)); }
    qint64 evalInteger(Context& c) override { return evalBoolean(c) ? 1 : 0; }
    bool evalBoolean(Context& c) override;
};

struct BooleanBinaryExpr final : Expr {
    BinaryOp op; // And, Or (short-circuit), Xor
    ExprPtr left, right;
    BooleanBinaryExpr(BinaryOp o, ExprPtr l, ExprPtr r, const Type* boolType)
        : op(o),
          left(std::move(l)),
          right(std::move(r))
    {
        type = boolType;
    }
    Value eval(Context& c) override { return Value::fromBoolean(evalBoolean(c)); }
    qint64 evalInteger(Context& c) override { return evalBoolean(c) ? 1 : 0; }
    bool evalBoolean(Context& c) override;
};

struct ConcatExpr final : Expr {
    ExprPtr left, right;
    ConcatExpr(ExprPtr l, ExprPtr r, const Type* stringType)
        : left(std::move(l)),
          right(std::move(r))
    {
        type = stringType;
    }
    Value eval(Context& c) override { return Value::fromString(evalString(c)); }
    QString evalString(Context& c) override
    {
        c.checkStack();
        QString r = left->evalString(c); // left before right: the operands may have side effects
        const QString tail = right->evalString(c);
        checkTextLength(qint64(r.size()) + tail.size());
        r += tail;
        return r;
    }
};

struct SetBinaryExpr final : Expr {
    BinaryOp op; // Add (union), Subtract (difference), Multiply (intersection)
    ExprPtr left, right;
    SetBinaryExpr(BinaryOp o, ExprPtr l, ExprPtr r, const Type* t)
        : op(o),
          left(std::move(l)),
          right(std::move(r))
    {
        type = t;
    }
    Value eval(Context& c) override;
};

struct InExpr final : Expr {
    ExprPtr element, set;
    InExpr(ExprPtr e, ExprPtr s, const Type* boolType) : element(std::move(e)), set(std::move(s))
    {
        type = boolType;
    }
    Value eval(Context& c) override { return Value::fromBoolean(evalBoolean(c)); }
    qint64 evalInteger(Context& c) override { return evalBoolean(c) ? 1 : 0; }
    bool evalBoolean(Context& c) override;
};

struct SetConstructorExpr final : Expr {
    std::vector<std::pair<ExprPtr, ExprPtr>> ranges; // second is null for single elements
    explicit SetConstructorExpr(const Type* t) { type = t; }
    Value eval(Context& c) override;
};

struct ArrayConstructorExpr final : Expr {
    ExprList elements;
    explicit ArrayConstructorExpr(const Type* t) { type = t; }
    Value eval(Context& c) override;
};

// Operators on variants: the operation is chosen from the run-time values.
struct VariantBinaryExpr final : Expr {
    BinaryOp op;
    ExprPtr left, right;
    VariantBinaryExpr(BinaryOp o, ExprPtr l, ExprPtr r, const Type* t)
        : op(o),
          left(std::move(l)),
          right(std::move(r))
    {
        type = t;
    }
    Value eval(Context& c) override;
};
Value variantBinary(BinaryOp op, const Value& a, const Value& b);

enum class UnaryOp { NegateInteger, NegateReal, NotBoolean, NotInteger, NegateVariant, NotVariant };

struct UnaryExpr final : Expr {
    UnaryOp op;
    ExprPtr operand;
    UnaryExpr(UnaryOp o, ExprPtr e, const Type* t) : op(o), operand(std::move(e)) { type = t; }
    Value eval(Context& c) override;
    qint64 evalInteger(Context& c) override;
    double evalReal(Context& c) override;
    bool evalBoolean(Context& c) override { return evalInteger(c) != 0; }
};

// Changes the declared type of a value: int -> real, integer truncation, Single
// rounding, ordinal re-tagging (Chr, Ord, enum casts), char -> string, variant <-> static.
enum class ConversionKind {
    IntegerToReal,
    TruncateInteger,
    RoundReal,
    Retag,
    CharToString,
    FromVariant,
    ToVariant,
    StringToChar
};

struct ConversionExpr final : Expr {
    ConversionKind kind;
    ExprPtr operand;
    ConversionExpr(ConversionKind k, ExprPtr e, const Type* t) : kind(k), operand(std::move(e))
    {
        type = t;
        constant = operand->constant;
    }
    Value eval(Context& c) override;
    qint64 evalInteger(Context& c) override;
    double evalReal(Context& c) override;
    QString evalString(Context& c) override;
};

struct IsExpr final : Expr {
    ExprPtr object;
    const ClassInfo* classInfo;
    IsExpr(ExprPtr o, const ClassInfo* ci, const Type* boolType)
        : object(std::move(o)),
          classInfo(ci)
    {
        type = boolType;
    }
    Value eval(Context& c) override;
};

struct AsExpr final : Expr {
    ExprPtr object;
    const ClassInfo* classInfo;
    AsExpr(ExprPtr o, const ClassInfo* ci) : object(std::move(o)), classInfo(ci)
    {
        type = ci->type;
    }
    Value eval(Context& c) override;
};

// Small built-ins that need the static type of their argument (Length, High, Low,
// SetLength...) are compiled into one of these with a lambda.
struct LambdaExpr final : Expr {
    std::function<Value(Context&, ExprList&)> body;
    ExprList args;
    LambdaExpr(const Type* t, ExprList a, std::function<Value(Context&, ExprList&)> b)
        : body(std::move(b)),
          args(std::move(a))
    {
        type = t;
    }
    Value eval(Context& c) override { return body(c, args); }
};

// ---- statements --------------------------------------------------------------------

struct BlockStmt final : Stmt {
    std::vector<StmtPtr> statements;
    Flow exec(Context& c) override
    {
        for (auto& s : statements) {
            const Flow f = s->run(c);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    }
};

struct EmptyStmt final : Stmt {
    Flow exec(Context&) override { return Flow::Normal; }
};

struct ExprStmt final : Stmt {
    ExprPtr expr;
    explicit ExprStmt(ExprPtr e) : expr(std::move(e)) {}
    Flow exec(Context& c) override
    {
        expr->eval(c);
        return Flow::Normal;
    }
};

enum class StoreKind { Generic, Copy, Integer, Real, String };

struct AssignStmt final : Stmt {
    ExprPtr target, value;
    StoreKind kind;
    IntegerKind integerKind = IntegerKind::Integer;
    RealKind realKind = RealKind::Double;
    AssignStmt(ExprPtr t, ExprPtr v, StoreKind k)
        : target(std::move(t)),
          value(std::move(v)),
          kind(k)
    {
    }
    Flow exec(Context& c) override;
};
void storeValue(Value* target, Value v, const Type* type);

struct AssignCharStmt final : Stmt { // s[i] := c
    ExprPtr target, index, value;
    Flow exec(Context& c) override;
};

struct AssignPropertyStmt final : Stmt {
    ExprPtr object, value;
    const PropertyInfo* property;
    Flow exec(Context& c) override;
};

struct IfStmt final : Stmt {
    ExprPtr condition;
    StmtPtr thenPart, elsePart;
    Flow exec(Context& c) override
    {
        if (condition->evalBoolean(c))
            return thenPart ? thenPart->run(c) : Flow::Normal;
        return elsePart ? elsePart->run(c) : Flow::Normal;
    }
};

struct WhileStmt final : Stmt {
    ExprPtr condition;
    StmtPtr body;
    Flow exec(Context& c) override;
};

struct RepeatStmt final : Stmt {
    ExprPtr condition;
    std::unique_ptr<BlockStmt> body;
    Flow exec(Context& c) override;
};

struct ForStmt final : Stmt {
    ExprPtr variable, from, to;
    bool downTo = false;
    StmtPtr body;
    Flow exec(Context& c) override;
};

struct CaseBranch {
    std::vector<std::pair<qint64, qint64>> ranges;
    QStringList texts;
    StmtPtr body;
};

struct CaseStmt final : Stmt {
    ExprPtr selector;
    bool isString = false;
    std::vector<CaseBranch> branches;
    StmtPtr elsePart;
    Flow exec(Context& c) override;
};

struct ExceptHandler {
    const ClassInfo* classInfo = nullptr; // null: any exception (a bare except part)
    int slot = -1; // the "on E:" variable, or -1
    int hops = 0;
    StmtPtr body;
};

struct TryExceptStmt final : Stmt {
    std::unique_ptr<BlockStmt> body;
    std::vector<ExceptHandler> handlers; // "on" handlers, in order
    StmtPtr elsePart; // "else" of the on-list, or the whole bare except part
    bool bare = false;
    Flow exec(Context& c) override;
};

struct TryFinallyStmt final : Stmt {
    std::unique_ptr<BlockStmt> body, finallyPart;
    Flow exec(Context& c) override;
};

struct RaiseStmt final : Stmt {
    ExprPtr exception; // null re-raises the exception being handled
    Flow exec(Context& c) override;
};

struct ExitStmt final : Stmt {
    Flow exec(Context&) override { return Flow::Exit; }
};
struct BreakStmt final : Stmt {
    Flow exec(Context&) override { return Flow::Break; }
};
struct ContinueStmt final : Stmt {
    Flow exec(Context&) override { return Flow::Continue; }
};

// "with X do": the record is aliased (or the object held) in a hidden slot for the body.
struct WithStmt final : Stmt {
    std::vector<std::pair<int, ExprPtr>> bindings; // hidden local slot, expression
    std::vector<bool> byReference;
    StmtPtr body;
    Flow exec(Context& c) override;
};

struct IncStmt final : Stmt { // Inc / Dec of an ordinal variable
    ExprPtr target, amount;
    bool decrement = false;
    const Type* targetType = nullptr;
    Flow exec(Context& c) override;
};

} // namespace albumen::pascalscript
