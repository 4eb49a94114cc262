/*
 * Compiles Pascal source into a tree of expression and statement nodes in one pass over the
 * tokens, checking types and working out constant expressions on the way. The parse methods of
 * Compiler read a construct and build its node directly; coerce and makeBinary insert conversions,
 * and fold replaces constant nodes by their values. Scopes map lower-case names to symbols, while
 * a stack of FunctionState hands out the frame slots. The ScriptCompiler functions at the end wrap
 * this for programs, host declarations and type definitions, and turn a thrown CompileError into a
 * message.
 */
#include "platform/pascalscript/ScriptCompiler.h"

#include "platform/pascalscript/ScriptLibrary.h"

#include <cmath>

namespace albumen::pascalscript {

// Types are separate heap objects, so the pointers handed out stay valid while the vector grows.
// The store owns them; symbols and nodes keep plain pointers, so the store has to live at least as
// long as the tree built with it.
Type* DeclarationStore::newType(TypeKind kind, const QString& name)
{
    types.push_back(std::make_unique<Type>());
    Type* t = types.back().get();
    t->kind = kind;
    t->name = name;
    return t;
}

// Owned by the store in the same way as the types. A routine's pointer is shared by its symbol, by
// the calls to it and by CompiledProgram::routines, so it may be filled in later, when the body of
// a forward declaration is found.
Routine* DeclarationStore::newRoutine()
{
    routines.push_back(std::make_unique<Routine>());
    return routines.back().get();
}

QString CompileMessage::toString() const
{
    const char* kind = severity == Severity::Error ? "Error"
        : severity == Severity::Warning            ? "Warning"
                                                   : "Hint";
    // The text is inserted last, because an earlier insertion would let a "%4" or similar inside
    // it be taken for a placeholder by the next arg().
    return QStringLiteral("[%1] (%2:%3): %4")
        .arg(QLatin1String(kind))
        .arg(position.line)
        .arg(position.column)
        .arg(text);
}

namespace {

// Thrown by Compiler::fail and caught in the ScriptCompiler functions, so the first error ends the
// compilation and at most one error is reported per run.
struct CompileError {
    QString message;
    SourcePosition position;
};

// Ids that tie a built-in name in systemScope to its case in parseIntrinsic. A new intrinsic needs
// an entry in both places.
enum Intrinsic {
    InLength = 1,
    InHigh,
    InLow,
    InSetLength,
    InInc,
    InDec,
    InOrd,
    InChr,
    InSucc,
    InPred,
    InAssigned,
    InInclude,
    InExclude,
    InSizeOf,
    InAbs,
    InSqr,
    InMin,
    InMax,
    InConcat,
    InCopy,
    InExit,
    InBreak,
    InContinue,
};

// A type used where a value was expected: High(TMonth), TClass.Create, casts.
struct TypeRefExpr final : Expr {
    explicit TypeRefExpr(const Type* t) { type = t; }
    // There is no value to give. valueOnly rejects these nodes where a value is needed, and fold
    // leaves them alone, so that a type name is not turned into an empty constant.
    Value eval(Context&) override { return Value(); }
};

// "[a, b..c]": a set constructor, or an array constructor when bound to an array.
struct BracketExpr final : Expr {
    // The second expression of a pair is null for a single item and holds the upper bound for a
    // range such as b..c.
    std::vector<std::pair<ExprPtr, ExprPtr>> items;
    // The node is a placeholder until its target type is known. coerce then moves the items into a
    // SetConstructorExpr or an ArrayConstructorExpr, and those are the nodes that compute
    // something at run time.
    Value eval(Context&) override { return Value(); }
};

// What the compiler must remember about a routine while its declarations and body are read. The
// states form a stack, so a nested routine counts its slots and loops separately from the routine
// around it.
struct FunctionState {
    Routine* routine = nullptr; // null for the main program
    // 0 for the main program, 1 for a top-level routine, 2 for a routine declared inside that one,
    // and so on. Differences between levels become the hop counts stored in variable and call
    // nodes.
    int level = 0;
    // The next free slot while compiling, and the size of the frame once the body has been read.
    int slotCount = 0;
    // Slots with their starting values. They end up in Routine::localInits or
    // CompiledProgram::globalInits and are copied into the frame before the code runs.
    std::vector<std::pair<int, Value>> inits;
    // Number of loops open around the statement being read; break and continue are refused while
    // it is 0.
    int loopDepth = 0;
};

// An open "with" subject. The subject is evaluated into a hidden slot, and parseDesignator turns a
// bare field or member name into an access through that slot.
struct WithBinding {
    int slot;
    int level;
    const Type* type;
    // True for a record variable: the slot then refers to the variable itself, so assigning to a
    // field inside the "with" changes the original record.
    bool byReference;
};

// Words that cannot be used as names, ended by a null pointer. Words with a meaning in certain
// places, such as "forward", "on", "packed" or "otherwise", are left out on purpose of the syntax:
// the parser checks for them where they matter, and elsewhere they remain ordinary identifiers.
const char* const reservedWords[] = {"and", "array", "as", "begin", "case", "const", "div", "do",
    "downto", "else", "end", "except", "finally", "for", "function", "if", "in", "is", "mod", "nil",
    "not", "of", "or", "procedure", "program", "record", "repeat", "set", "shl", "shr", "then",
    "to", "try", "type", "until", "uses", "var", "while", "with", "xor", "raise", "out",
    "constructor", nullptr};

// Expects the name in lower case, as Token::lower holds it; a mixed-case spelling would not be
// found.
bool isReserved(const QString& lower)
{
    for (int i = 0; reservedWords[i]; ++i)
        if (lower == QLatin1String(reservedWords[i]))
            return true;
    return false;
}

// A recursive descent parser that emits the tree as it reads. Names must therefore be declared
// before they are used, which is why routines have forward declarations. A Compiler serves one
// token list and is thrown away afterwards; what must survive lives in the DeclarationStore or in
// the CompiledProgram.
class Compiler {
public:
    Compiler(std::vector<Token> toks, Scope* rootScope, DeclarationStore& declStore)
        : tokens(std::move(toks)),
          scope(rootScope),
          store(declStore),
          types(BuiltinTypes::instance())
    {
    }

    std::vector<Token> tokens;
    // Index of the current token. The helpers rely on the list ending with an end-of-file token
    // and on the list not changing while it is parsed, because some methods hold a reference to a
    // token.
    size_t at = 0;
    // The innermost scope, where declarations go. Lookups with find continue through the parents
    // to the host's and the built-in names.
    Scope* scope;
    DeclarationStore& store;
    const BuiltinTypes& types;
    // The routine being compiled is at the back and the main program at the front. fn() and
    // level() read the back, so an entry has to be pushed before parsing starts.
    std::vector<FunctionState> functions;
    // Innermost subject at the back; parseDesignator searches from there, so the latest "with"
    // wins.
    std::vector<WithBinding> withStack;
    // Keeps the pushed scopes alive until the compiler is destroyed, since popScope moves the
    // current pointer and frees nothing.
    std::vector<std::unique_ptr<Scope>> ownedScopes;

    // ---- token helpers -----------------------------------------------------------
    const Token& cur() const { return tokens[at]; }
    const Token& peekToken(int n = 1) const
    {
        // Looking beyond the end yields the last token, so callers can peek without checking the
        // length.
        return tokens[std::min(at + size_t(n), tokens.size() - 1)];
    }
    void next()
    {
        // The position stops at the last token. Loops that test for end of file therefore still
        // see it after further calls to next().
        if (at + 1 < tokens.size())
            ++at;
    }
    [[noreturn]] void fail(const QString& message, SourcePosition p)
    {
        throw CompileError{message, p};
    }
    [[noreturn]] void fail(const QString& message) { fail(message, cur().position); }
    bool keyword(const char* k) const { return cur().isKeyword(k); }
    bool symbol(const char* s) const { return cur().isSymbol(s); }
    bool acceptKeyword(const char* k)
    {
        if (keyword(k)) {
            next();
            return true;
        }
        return false;
    }
    bool acceptSymbol(const char* s)
    {
        if (symbol(s)) {
            next();
            return true;
        }
        return false;
    }
    QString describe(const Token& t) const
    {
        if (t.kind == TokenKind::EndOfFile)
            return QStringLiteral("end of file");
        if (t.kind == TokenKind::String)
            return QStringLiteral("'%1'").arg(t.text);
        return QStringLiteral("'%1'").arg(t.text);
    }
    void expectKeyword(const char* k)
    {
        if (!acceptKeyword(k))
            fail(QStringLiteral("'%1' expected but %2 found")
                     .arg(QString::fromLatin1(k).toUpper(), describe(cur())));
    }
    void expectSymbol(const char* s)
    {
        if (!acceptSymbol(s))
            fail(QStringLiteral("'%1' expected but %2 found")
                     .arg(QLatin1String(s), describe(cur())));
    }
    QString expectIdentifier()
    {
        // Reserved words arrive from the lexer as identifiers too, so the kind alone is not
        // enough: without the second test "begin" could become a variable name.
        if (cur().kind != TokenKind::Identifier || isReserved(cur().lower))
            fail(QStringLiteral("Identifier expected but %1 found").arg(describe(cur())));
        QString name = cur().text;
        next();
        return name;
    }

    FunctionState& fn() { return functions.back(); }
    int level() const { return functions.back().level; }

    // Takes the next slot of the current frame. With a type, the slot starts from that type's
    // default; with null the caller either records a starting value itself or the slot is filled
    // at run time, as for parameters, "with" subjects and exception variables. Slot numbers are
    // not given back when an inner scope ends, so two handlers in one routine have different
    // slots.
    int allocateSlot(const Type* t)
    {
        FunctionState& f = fn();
        const int slot = f.slotCount++;
        if (t)
            f.inits.emplace_back(slot, defaultValue(t));
        return slot;
    }

    // Names are compared without regard to case, through their lower-case form. The check looks at
    // the current scope alone, so a local name may hide an outer one of any kind.
    void declare(const QString& name, Symbol s, SourcePosition p)
    {
        const QString lower = name.toLower();
        auto it = scope->symbols.find(lower);
        if (it != scope->symbols.end()) {
            // Overloads of routines share one symbol; anything else is a clash.
            if (!(it->kind == Symbol::Kind::Routines && s.kind == Symbol::Kind::Routines))
                fail(QStringLiteral("Duplicate identifier '%1'").arg(name), p);
            // A further overload adds its routine to the list already there. The order of
            // declaration is kept, and chooseOverload uses it to settle ties.
            for (Routine* r : s.routines)
                it->routines.push_back(r);
            return;
        }
        scope->symbols.insert(lower, std::move(s));
    }

    // Used for routine bodies and for exception handlers. A handler's scope has the level of the
    // surrounding routine, because its variable lives in that routine's frame.
    void pushScope()
    {
        ownedScopes.push_back(std::make_unique<Scope>());
        Scope* s = ownedScopes.back().get();
        s->parent = scope;
        s->level = functions.empty() ? 0 : level();
        scope = s;
    }
    void popScope() { scope = scope->parent; }

    // ---- types ------------------------------------------------------------------
    static bool sameType(const Type* a, const Type* b)
    {
        // Decides whether two types are the same for overload scoring, by-reference passing and
        // assignment without conversion. Arrays and sets are compared by structure, the simple
        // kinds by their storage kind.
        if (a == b)
            return true;
        if (!a || !b || a->kind != b->kind)
            return false;
        switch (a->kind) {
        // The bounds are left out of the comparison: 1..12 copies the integer kind of Integer and
        // so counts as the same type.
        case TypeKind::Integer:
            return a->integerKind == b->integerKind;
        case TypeKind::Real:
            return a->realKind == b->realKind;
        case TypeKind::String:
        case TypeKind::Char:
        case TypeKind::Boolean:
        case TypeKind::Variant:
            return true;
        case TypeKind::Enum:
            // An enumeration and its subranges belong together: the subrange points to the
            // enumeration through base, and two subranges of one enumeration share that base.
            return a->base == b || b->base == a || (a->base && a->base == b->base);
        case TypeKind::DynamicArray:
        case TypeKind::OpenArray:
            return sameType(a->element, b->element);
        // Both element types must be known. The empty set [] has none and is dealt with by
        // assignable instead.
        case TypeKind::Set:
            return a->element && b->element && sameOrdinalFamily(a->element, b->element);
        case TypeKind::StaticArray:
            return a->low == b->low && a->high == b->high && sameType(a->element, b->element);
        // Records, classes and the remaining kinds are the same only as one and the same Type
        // object, which the first line has already tested. Two records with identical fields are
        // thus different types.
        default:
            return false;
        }
    }
    // A var or out open array takes any array variable of its element type, static or
    // dynamic, as Delphi does; everything else by reference must match exactly.
    bool passableByReference(const Type* formal, const Type* actual) const
    {
        if (formal->kind == TypeKind::OpenArray && formal != types.arrayOfConst && actual
            && actual->isArray())
            return sameType(formal->element, actual->element);
        return sameType(formal, actual);
    }
    // Asks whether the values can stand for each other once bounds are ignored. Integers of
    // different sizes pass, as do Char with Char and Boolean with Boolean; enumerations must come
    // from one declaration.
    static bool sameOrdinalFamily(const Type* a, const Type* b)
    {
        if (a->kind != b->kind)
            return false;
        if (a->kind == TypeKind::Enum)
            return a == b || a->base == b || b->base == a || (a->base && a->base == b->base);
        return true;
    }
    QString typeName(const Type* t) const
    {
        if (!t)
            return QStringLiteral("untyped");
        // Types written in place have no name, so error messages describe them by kind, for
        // example "array of Integer" for an unnamed array with Integer elements.
        if (!t->name.isEmpty())
            return t->name;
        switch (t->kind) {
        case TypeKind::Enum:
            return QStringLiteral("enumeration");
        case TypeKind::Set:
            return QStringLiteral("set");
        case TypeKind::StaticArray:
        case TypeKind::DynamicArray:
        case TypeKind::OpenArray:
            return QStringLiteral("array of %1").arg(typeName(t->element));
        case TypeKind::Record:
            return QStringLiteral("record");
        default:
            return QStringLiteral("type");
        }
    }

    // The type in which bounds, labels and indexes are compared. Integers widen to Int64, so that
    // coercing the 300 in "for B := 0 to 300" does not cut it down to the size of a Byte counter;
    // a subrange goes back to the type it was cut from.
    const Type* ordinalBase(const Type* t) const
    {
        if (t->kind == TypeKind::Integer)
            return types.int64;
        return t->base ? t->base : t;
    }

    // Reads a type and returns either a new Type owned by the store or, for a plain type name, the
    // Type that already exists. New types start without a name, and parseDeclarations names them
    // when they are the right side of a "type" declaration. Whatever is neither a keyword form nor
    // a known type name is tried as a range.
    const Type* parseType()
    {
        const SourcePosition p = cur().position;
        // "packed" is accepted and has no effect on the type built.
        acceptKeyword("packed");
        if (symbol("(")) { // enumeration
            next();
            Type* t = store.newType(TypeKind::Enum);
            // Values count up from 0: (Red, Green, Blue) declares 0, 1 and 2, leaves n at 3 and
            // sets high to 2.
            qint64 n = 0;
            do {
                const SourcePosition ep = cur().position;
                const QString name = expectIdentifier();
                t->enumNames << name;
                Symbol s;
                s.kind = Symbol::Kind::Constant;
                s.type = t;
                s.value = Value::fromInteger(n++);
                // The names become constants of the scope around the type, not members of it, so
                // they are used without a prefix and clash with other names declared there.
                declare(name, s, ep);
            } while (acceptSymbol(","));
            expectSymbol(")");
            t->low = 0;
            t->high = n - 1;
            return t;
        }
        if (acceptKeyword("set")) {
            expectKeyword("of");
            const Type* e = parseType();
            if (!e->isOrdinal())
                fail(QStringLiteral("Ordinal type expected"), p);
            if (e->kind == TypeKind::Integer && (e->low < 0 || e->high > 255) && e->base == nullptr)
                fail(QStringLiteral("Sets may have at most 256 elements"), p);
            Type* t = store.newType(TypeKind::Set);
            t->element = e;
            return t;
        }
        if (acceptKeyword("array")) {
            if (acceptSymbol("[")) {
                std::vector<std::pair<const Type*, std::pair<qint64, qint64>>> dims;
                do {
                    const Type* idx = parseOrdinalRange();
                    dims.push_back({idx, {idx->low, idx->high}});
                } while (acceptSymbol(","));
                expectSymbol("]");
                expectKeyword("of");
                const Type* e = parseType();
                // Several dimensions become nested arrays, built from the last one outwards:
                // array[1..2, 1..3] of Byte first makes the three-element inner array and then an
                // outer array with two of those. This is why A[i, j] and A[i][j] mean the same.
                for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
                    Type* t = store.newType(TypeKind::StaticArray);
                    t->indexType = it->first;
                    t->low = it->second.first;
                    t->high = it->second.second;
                    // The limit applies to a single dimension and stops a declaration from asking
                    // for an absurd amount of memory when its default value is made.
                    if (t->high < t->low || t->count() > 100'000'000)
                        fail(QStringLiteral("Invalid array bounds"), p);
                    t->element = e;
                    e = t;
                }
                return e;
            }
            expectKeyword("of");
            // This is one shared type object, which other methods recognise by comparing the
            // pointer.
            if (acceptKeyword("const"))
                return types.arrayOfConst;
            const Type* e = parseType();
            Type* t = store.newType(TypeKind::DynamicArray);
            t->element = e;
            return t;
        }
        if (acceptKeyword("record")) {
            Type* t = store.newType(TypeKind::Record);
            while (!keyword("end")) {
                QStringList names;
                QList<SourcePosition> positions;
                do {
                    positions << cur().position;
                    names << expectIdentifier();
                } while (acceptSymbol(","));
                expectSymbol(":");
                const Type* ft = parseType();
                for (int i = 0; i < names.size(); ++i) {
                    // fieldIndex sees the fields of earlier groups and those already added from
                    // this one, so a repeated name is caught in "A, A: Byte" as well as across
                    // lines.
                    if (t->fieldIndex(names[i]) >= 0)
                        fail(QStringLiteral("Duplicate identifier '%1'").arg(names[i]),
                            positions[i]);
                    t->fields.push_back({names[i], ft});
                }
                // Without a semicolon the loop stops, so the last field may go without one; with
                // it, the loop looks for "end" or another group.
                if (!acceptSymbol(";"))
                    break;
            }
            expectKeyword("end");
            return t;
        }
        if (keyword("string") && peekToken().isSymbol("[")) { // string[n]: a string all the same
            next();
            next();
            parseExpression();
            expectSymbol("]");
            return types.string;
        }
        if (cur().kind == TokenKind::Identifier && !isReserved(cur().lower)) {
            const Symbol* s = scope->find(cur().lower);
            if (s && s->kind == Symbol::Kind::Type && !peekToken().isSymbol("..")) {
                next();
                return s->type;
            }
        }
        return parseOrdinalRange();
    }

    // "1..12", "'a'..'z'", "Mon..Fri", or the name of an ordinal type.
    const Type* parseOrdinalRange()
    {
        const SourcePosition p = cur().position;
        // The name of an ordinal type serves as a range by itself, so array[Boolean] or
        // array[TMonth] works without spelling out the bounds.
        if (cur().kind == TokenKind::Identifier) {
            const Symbol* s = scope->find(cur().lower);
            if (s && s->kind == Symbol::Kind::Type) {
                if (!s->type->isOrdinal())
                    fail(QStringLiteral("Ordinal type expected"), p);
                next();
                return s->type;
            }
        }
        ExprPtr lo = constantExpression();
        expectSymbol("..");
        ExprPtr hi = constantExpression();
        // Both bounds must come from one family: 1..'z' is refused, and so is a range over two
        // enumerations.
        if (!lo->type->isOrdinal() || !sameOrdinalFamily(lo->type, hi->type))
            fail(QStringLiteral("Ordinal type expected"), p);
        Type* t = store.newType(lo->type->kind);
        // For an enumeration the base is the full enumeration even when the lower bound already
        // has a subrange type, so family checks need to look back one step at most.
        const Type* base = lo->type->kind == TypeKind::Enum
            ? (lo->type->base ? lo->type->base : lo->type)
            : lo->type;
        *t = *base;
        // The copy above also took the base type's name and bounds. The name is cleared so that a
        // declaration can give the subrange its own, and the bounds are replaced below.
        t->name.clear();
        t->base = base;
        t->low = static_cast<ConstantExpr*>(lo.get())->value.integer;
        t->high = static_cast<ConstantExpr*>(hi.get())->value.integer;
        // The bounds are included, so 5..5 is a range with one value; 5..4 is an error.
        if (t->high < t->low)
            fail(QStringLiteral("Invalid range"), p);
        return t;
    }

    // Reads an expression that must be known at compile time. Nodes carry a constant flag derived
    // from their operands, and fold then computes the value, so 2 * 6 is accepted wherever 12 is.
    ExprPtr constantExpression()
    {
        const SourcePosition p = cur().position;
        ExprPtr e = valueOnly(parseExpression());
        if (!e->constant)
            fail(QStringLiteral("Constant expression expected"), p);
        return fold(std::move(e));
    }

    // Replaces a constant expression by a ConstantExpr with its value and leaves other nodes as
    // they are. Methods that build a node set its constant flag first and then pass it through
    // here, so by the time an outer node is folded its constant operands have usually been reduced
    // already.
    ExprPtr fold(ExprPtr e)
    {
        if (auto* b = dynamic_cast<BracketExpr*>(e.get())) {
            if (!b->constant || b->type->kind != TypeKind::Set)
                return e;
            const Type* t = b->type;
            // A bracket list cannot be evaluated itself. coerce turns it into a set constructor
            // and folds that one, which is no longer a BracketExpr, so the two methods do not call
            // each other endlessly.
            return coerce(std::move(e), t); // folds the set constructor it becomes
        }
        if (!e->constant || dynamic_cast<ConstantExpr*>(e.get())
            || dynamic_cast<TypeRefExpr*>(e.get()))
            return e;
        // The frames have no slots: an expression marked constant must not read a variable, or it
        // would reach through an empty frame here.
        Context c;
        Frame empty;
        c.frame = &empty;
        c.globals = &empty;
        try {
            Value v = e->eval(c);
            auto r = std::make_unique<ConstantExpr>(std::move(v), e->type);
            r->position = e->position;
            return r;
        } catch (const ScriptException& ex) {
            // An exception raised by the calculation is the script's mistake and becomes a compile
            // error at that expression, instead of escaping from the compiler.
            fail(ex.message(), e->position);
        }
    }

    // ---- coercion -----------------------------------------------------------------
    [[noreturn]] void mismatch(const Type* want, const Type* got, SourcePosition p)
    {
        fail(QStringLiteral("Type mismatch: %1 expected but %2 found")
                 .arg(typeName(want), typeName(got)),
            p);
    }

    // Adds a conversion node at the position of the converted expression, so a run-time error in
    // it points at the right place. The result goes through fold, which does a conversion marked
    // constant right away.
    ExprPtr wrap(ConversionKind k, ExprPtr e, const Type* t)
    {
        const SourcePosition p = e->position;
        ExprPtr r = std::make_unique<ConversionExpr>(k, std::move(e), t);
        r->position = p;
        return fold(std::move(r));
    }

    // Tells whether a value may be stored in the target without an explicit cast; coerce then does
    // the conversion. Both must agree: a case accepted here needs its handling there. It also
    // decides which overloads are possible.
    bool assignable(const Type* target, const Expr& e)
    {
        const Type* s = e.type;
        if (!s || !target)
            return false;
        // This has to come before the type comparison, because a type reference carries the named
        // type: otherwise "X := Integer" would pass for an Integer variable X.
        if (dynamic_cast<const TypeRefExpr*>(&e))
            return false;
        if (sameType(target, s))
            return true;
        switch (target->kind) {
        case TypeKind::Variant:
            // Records and arrays do not go into a Variant, nor does the result of a procedure.
            return s->kind != TypeKind::Record && s->kind != TypeKind::StaticArray
                && s->kind != TypeKind::Void && s->kind != TypeKind::DynamicArray
                && s->kind != TypeKind::OpenArray;
        case TypeKind::Integer:
            // A Real is not taken for an Integer. The opposite direction is allowed below, in the
            // Real case.
            return s->kind == TypeKind::Integer || s->kind == TypeKind::Variant;
        case TypeKind::Real:
            return s->kind == TypeKind::Integer || s->kind == TypeKind::Real
                || s->kind == TypeKind::Variant;
        case TypeKind::String:
            // A Char widens to a String, but a String does not become a Char, since the Char case
            // accepts just a Variant besides a Char itself.
            return s->kind == TypeKind::Char || s->kind == TypeKind::String
                || s->kind == TypeKind::Variant;
        case TypeKind::Char:
            return s->kind == TypeKind::Variant;
        case TypeKind::Boolean:
            return s->kind == TypeKind::Variant;
        case TypeKind::Enum:
            return sameOrdinalFamily(target, s);
        case TypeKind::Set:
            if (auto* b = dynamic_cast<const BracketExpr*>(&e)) {
                for (auto& [lo, hi] : b->items) {
                    if (!lo->type->isOrdinal()
                        || !sameOrdinalFamily(ordinalBase(target->element), ordinalBase(lo->type)))
                        return false;
                }
                return true;
            }
            // A set without an element type is the empty set and fits any set type.
            return s->kind == TypeKind::Set
                && (!s->element || !target->element
                    || sameOrdinalFamily(ordinalBase(target->element), ordinalBase(s->element)));
        case TypeKind::DynamicArray:
        case TypeKind::OpenArray:
            // A bracket list becomes an array when its items fit the element type. A range such as
            // 1..3 has no meaning there and makes it fail.
            if (auto* b = dynamic_cast<const BracketExpr*>(&e)) {
                for (auto& [lo, hi] : b->items)
                    if (hi || !assignable(target->element, *lo))
                        return false;
                return true;
            }
            // An open array parameter takes a static or dynamic array whose elements have the same
            // type. A dynamic array variable is stricter and is left with an array of its own type
            // or a bracket list.
            if (target->kind == TypeKind::OpenArray)
                return s->isArray()
                    && (target == types.arrayOfConst || sameType(target->element, s->element));
            return false;
        case TypeKind::Class:
            // nil suits any class, and an object may be stored in a variable of an ancestor class,
            // but not the other way round without a cast.
            return s->kind == TypeKind::Nil
                || (s->kind == TypeKind::Class && s->classInfo->inheritsFrom(target->classInfo));
        default:
            return false;
        }
    }

    // Turns an expression into one of the target type or fails with a type mismatch. It takes
    // ownership and may give back the same node, a conversion around it, or a constant. Callers
    // must use the returned node, because the items of a bracket list are moved out of the old
    // one.
    ExprPtr coerce(ExprPtr e, const Type* target)
    {
        const SourcePosition p = e->position;
        if (!assignable(target, *e))
            mismatch(target, e->type, p);
        const Type* s = e->type;
        if (auto* b = dynamic_cast<BracketExpr*>(e.get())) {
            if (target->kind == TypeKind::Set) {
                // a bracket takes its set type from its first element: the others are
                // checked here, where the set's values are made
                for (auto& [lo, hi] : b->items)
                    for (const Expr* item : {lo.get(), hi.get()}) {
                        if (!item)
                            continue;
                        if (!item->type->isOrdinal())
                            fail(QStringLiteral("Ordinal type expected"), item->position);
                        if (target->element
                            && !sameOrdinalFamily(
                                ordinalBase(target->element), ordinalBase(item->type)))
                            mismatch(target->element, item->type, item->position);
                    }
                auto set = std::make_unique<SetConstructorExpr>(target);
                set->position = p;
                bool constant = true;
                for (auto& [lo, hi] : b->items) {
                    // The flag is collected before the items are moved, and hi is null for a
                    // single element.
                    constant = constant && lo->constant && (!hi || hi->constant);
                    set->ranges.emplace_back(std::move(lo), std::move(hi));
                }
                set->constant = constant;
                return fold(std::move(set));
            }
            // The array constructor is not marked as constant here, so an array made from brackets
            // is built at run time. For "array of const" the items keep their own types, as that
            // parameter accepts mixed ones.
            auto arr = std::make_unique<ArrayConstructorExpr>(target);
            arr->position = p;
            for (auto& [lo, hi] : b->items)
                arr->elements.push_back(target == types.arrayOfConst
                        ? std::move(lo)
                        : coerce(std::move(lo), target->element));
            return arr;
        }
        switch (target->kind) {
        case TypeKind::Variant:
            return s->kind == TypeKind::Variant
                ? std::move(e)
                : wrap(ConversionKind::ToVariant, std::move(e), target);
        case TypeKind::Integer:
            if (s->kind == TypeKind::Variant)
                return wrap(ConversionKind::FromVariant, std::move(e), target);
            // A conversion is needed only where the source range sticks out of the target's. Byte
            // to Integer passes unchanged, Integer to Byte gets a truncation node, and an Int64
            // target needs none.
            if (target->integerKind != IntegerKind::Int64
                && (s->low < target->low || s->high > target->high)) {
                // A constant that already fits is kept as it is: the literal 200 has type Integer
                // but can go into a Byte without any work at run time.
                if (auto* c = dynamic_cast<ConstantExpr*>(e.get()))
                    if (c->value.integer >= target->low && c->value.integer <= target->high)
                        return e;
                return wrap(ConversionKind::TruncateInteger, std::move(e), target);
            }
            return e;
        case TypeKind::Real:
            if (s->kind == TypeKind::Variant)
                return wrap(ConversionKind::FromVariant, std::move(e), target);
            // An integer bound for a Single or Currency goes through Double first, and the
            // rounding step below then brings it to the target's precision.
            if (s->kind == TypeKind::Integer)
                e = wrap(ConversionKind::IntegerToReal, std::move(e),
                    target->realKind == RealKind::Single || target->realKind == RealKind::Currency
                        ? types.doubleType
                        : target);
            // Just these two kinds need rounding on the way in. Double and Extended are passed on
            // without a conversion.
            if ((target->realKind == RealKind::Single || target->realKind == RealKind::Currency)
                && !sameType(e->type, target))
                return wrap(ConversionKind::RoundReal, std::move(e), target);
            return e;
        case TypeKind::String:
            if (s->kind == TypeKind::Char)
                return wrap(ConversionKind::CharToString, std::move(e), target);
            if (s->kind == TypeKind::Variant)
                return wrap(ConversionKind::FromVariant, std::move(e), target);
            return e;
        case TypeKind::Char:
        case TypeKind::Boolean:
            if (s->kind == TypeKind::Variant)
                return wrap(ConversionKind::FromVariant, std::move(e), target);
            return e;
        default:
            return e;
        }
    }

    // ---- program ----------------------------------------------------------------
    void compileProgram(CompiledProgram& out)
    {
        // The main program is a FunctionState as well, at level 0 and without a routine. Its slots
        // are the global variables.
        functions.push_back(FunctionState{});
        if (acceptKeyword("program")) {
            expectIdentifier();
            expectSymbol(";");
        }
        // The unit names are read and dropped; what the script can use comes from the host scope
        // and the built-in names.
        if (acceptKeyword("uses")) {
            do {
                expectIdentifier();
            } while (acceptSymbol(","));
            expectSymbol(";");
        }
        parseDeclarations();
        auto main = std::make_unique<BlockStmt>();
        if (keyword("begin")) {
            main->position = cur().position;
            next();
            parseStatementList(*main, {"end"});
            expectKeyword("end");
            // The main block is optional: a source with nothing but declarations, with or without
            // a closing "end.", compiles to an empty main block whose routines can still be called
            // by name.
            expectSymbol(".");
        } else if (keyword("end") && peekToken().isSymbol(".")) {
            next();
            next();
        } else if (cur().kind != TokenKind::EndOfFile) {
            fail(QStringLiteral("'BEGIN' expected but %1 found").arg(describe(cur())));
        }
        if (cur().kind != TokenKind::EndOfFile && !(symbol(".")))
            fail(QStringLiteral("Unexpected text after the end of the program"));
        // Goes over the script's own global scope, not its parents. Host routines are therefore
        // not listed in out.routines, and PascalScript::hasFunction does not report them.
        for (auto it = scope->symbols.cbegin(); it != scope->symbols.cend(); ++it) {
            if (it->kind != Symbol::Kind::Routines)
                continue;
            for (Routine* r : it->routines) {
                // A forward declaration that got no body would leave a call without code to run,
                // so it is refused here. This has to wait until the source has been read to the
                // end.
                if (!r->isDefined)
                    fail(QStringLiteral("Unsatisfied forward or external declaration: '%1'")
                             .arg(r->signature.name),
                        r->declared);
            }
            out.routines.insert(it.key(), it->routines);
        }
        // Taken after the main block, because "with" subjects and exception variables in it also
        // use global slots. Reading the count earlier would leave the frame too small.
        out.globalSlotCount = fn().slotCount;
        out.globalInits = std::move(fn().inits);
        out.main = std::move(main);
    }

    void parseDeclarations()
    {
        // Sections may come in any order and be repeated. The same loop serves the program and the
        // local part of a routine, and it returns at the first token that opens no section,
        // usually "begin".
        for (;;) {
            if (acceptKeyword("const")) {
                while (cur().kind == TokenKind::Identifier && !isReserved(cur().lower))
                    parseConstant();
            } else if (acceptKeyword("type")) {
                // The section ends at a reserved word such as "var" or "begin"; anything else that
                // looks like a name starts another declaration.
                while (cur().kind == TokenKind::Identifier && !isReserved(cur().lower)) {
                    const SourcePosition p = cur().position;
                    const QString name = expectIdentifier();
                    expectSymbol("=");
                    // In "type TAge = type Integer" the second "type" is read over, so TAge is the
                    // same type as Integer here.
                    acceptKeyword("type");
                    const Type* t = parseType();
                    // A name is given to a type that has none yet. An alias such as "type TCount =
                    // Integer" shares the existing Type, which keeps its first name in messages.
                    if (t->name.isEmpty())
                        const_cast<Type*>(t)->name = name;
                    Symbol s;
                    s.kind = Symbol::Kind::Type;
                    s.type = t;
                    // The name becomes known after its definition has been read, so a type cannot
                    // mention itself.
                    declare(name, s, p);
                    expectSymbol(";");
                }
            } else if (acceptKeyword("var")) {
                while (cur().kind == TokenKind::Identifier && !isReserved(cur().lower))
                    parseVariables();
            } else if (keyword("procedure") || keyword("function")) {
                parseRoutine();
            } else {
                return;
            }
        }
    }

    void parseConstant()
    {
        const SourcePosition p = cur().position;
        const QString name = expectIdentifier();
        // Typed and untyped constants are stored quite differently: the typed one takes a slot and
        // can be assigned to like a variable, while the untyped one lives in its symbol and is
        // copied into the tree wherever it is named.
        if (acceptSymbol(":")) { // a typed constant: an initialised variable
            const Type* t = parseType();
            expectSymbol("=");
            ExprPtr init = parseInitializer(t);
            Symbol s;
            s.kind = Symbol::Kind::Variable;
            s.type = t;
            s.level = level();
            s.slot = allocateSlot(nullptr);
            // copyForStore keeps the slot's starting value apart from the one in the parsed
            // expression, which matters for arrays and records.
            fn().inits.emplace_back(
                s.slot, static_cast<ConstantExpr*>(init.get())->value.copyForStore());
            declare(name, s, p);
        } else {
            // An untyped constant takes its type from the value: "const Max = 10" gives an Integer
            // and "const Sep = ','" a Char.
            expectSymbol("=");
            ExprPtr e = constantExpression();
            Symbol s;
            s.kind = Symbol::Kind::Constant;
            s.type = e->type;
            s.value = static_cast<ConstantExpr*>(e.get())->value;
            declare(name, s, p);
        }
        expectSymbol(";");
    }

    // Constant initialiser of a typed constant or variable: "(1, 2, 3)" for arrays,
    // "(X: 1; Y: 2)" for records, an expression otherwise.
    ExprPtr parseInitializer(const Type* t)
    {
        const SourcePosition p = cur().position;
        if (t->kind == TypeKind::StaticArray && symbol("(")) {
            next();
            // Starting from the default gives an array of full length. The loop then demands
            // exactly count() items, so too few or too many are reported at the missing comma or
            // bracket.
            Value v = defaultValue(t);
            for (qint64 i = 0; i < t->count(); ++i) {
                if (i > 0)
                    expectSymbol(",");
                ExprPtr e = parseInitializer(t->element);
                // Items are stored from 0 whatever the lower bound is: for array[5..7] the first
                // value goes to items[0]. The recursion handles an array of arrays, written with
                // brackets inside brackets.
                v.array()->items[size_t(i)] = static_cast<ConstantExpr*>(e.get())->value;
            }
            expectSymbol(")");
            return std::make_unique<ConstantExpr>(v, t);
        }
        if (t->kind == TypeKind::Record && symbol("(")) {
            next();
            Value v = defaultValue(t);
            // Fields may be given in any order, and those left out keep the default of their type.
            while (!symbol(")")) {
                const SourcePosition fp = cur().position;
                const QString field = expectIdentifier();
                const int idx = t->fieldIndex(field);
                if (idx < 0)
                    fail(QStringLiteral("Unknown record field '%1'").arg(field), fp);
                expectSymbol(":");
                ExprPtr e = parseInitializer(t->fields[size_t(idx)].type);
                v.record()->fields[size_t(idx)] = static_cast<ConstantExpr*>(e.get())->value;
                if (!acceptSymbol(";"))
                    break;
            }
            expectSymbol(")");
            return std::make_unique<ConstantExpr>(v, t);
        }
        ExprPtr e = parseExpression();
        if (!e->constant)
            fail(QStringLiteral("Constant expression expected"), p);
        e = fold(coerce(std::move(e), t));
        // The conversion can leave something that is not a constant node, such as an array
        // constructor. This check is what allows the cast below and those in the callers.
        if (!dynamic_cast<ConstantExpr*>(e.get()))
            fail(QStringLiteral("Constant expression expected"), p);
        auto* c = static_cast<ConstantExpr*>(e.get());
        // The value goes into a slot without passing through an assignment, so what an AssignStmt
        // would do with the integer or real kind is done here.
        if (t->kind == TypeKind::Integer)
            c->value = Value::fromInteger(truncateInteger(c->value.integer, t->integerKind));
        else if (t->kind == TypeKind::Real)
            c->value = Value::fromReal(storeReal(valueToReal(c->value), t->realKind));
        return e;
    }

    void parseVariables()
    {
        QStringList names;
        QList<SourcePosition> positions;
        do {
            positions << cur().position;
            names << expectIdentifier();
        } while (acceptSymbol(","));
        expectSymbol(":");
        const Type* t = parseType();
        // The initial value belongs to the whole name list: in "A, B: Integer = 3" both start at
        // 3.
        ExprPtr init;
        if (acceptSymbol("="))
            init = parseInitializer(t);
        expectSymbol(";");
        for (int i = 0; i < names.size(); ++i) {
            Symbol s;
            s.kind = Symbol::Kind::Variable;
            s.type = t;
            s.level = level();
            s.slot = allocateSlot(nullptr);
            // The variables of one list must not share data, so each gets its own copy or its own
            // default. Otherwise changing an array in A could show up in B.
            fn().inits.emplace_back(s.slot,
                init ? static_cast<ConstantExpr*>(init.get())->value.copyForStore()
                     : defaultValue(t));
            declare(names[i], s, positions[i]);
        }
    }

    // Parameter list and result: "(const A: string; var B, C: Integer): Boolean".
    void parseHeadingRest(Signature& sig, bool isFunction)
    {
        // The list is optional, so "function F: Integer" has no parameters. Besides script
        // routines this reads the headings of host functions, which go through parseDeclaration.
        if (acceptSymbol("(")) {
            while (!symbol(")")) {
                ParamMode mode = ParamMode::Value;
                if (acceptKeyword("var"))
                    mode = ParamMode::Var;
                else if (acceptKeyword("const"))
                    mode = ParamMode::Const;
                else if (acceptKeyword("out"))
                    mode = ParamMode::Out;
                QStringList names;
                do {
                    names << expectIdentifier();
                } while (acceptSymbol(","));
                expectSymbol(":");
                const Type* t;
                // In a parameter, "array of T" means an open array that accepts static and dynamic
                // arrays. Everywhere else parseType turns the same words into a dynamic array
                // type, so this must be tested first.
                if (keyword("array") && peekToken().isKeyword("of")) {
                    next();
                    next();
                    if (acceptKeyword("const")) {
                        t = types.arrayOfConst;
                    } else {
                        Type* open = store.newType(TypeKind::OpenArray);
                        open->element = parseType();
                        t = open;
                    }
                } else {
                    t = parseType();
                }
                Value def;
                bool hasDefault = false;
                if (acceptSymbol("=")) {
                    // The default is converted to the parameter's type now, so a call that leaves
                    // the argument out can insert the stored value as it is. bindArguments and
                    // PascalScript::call both rely on that.
                    ExprPtr d = fold(coerce(constantExpression(), t));
                    def = static_cast<ConstantExpr*>(d.get())->value;
                    hasDefault = true;
                }
                // Names in one group share type, mode and default: "var A, B: Integer" makes two
                // by-reference parameters.
                for (const QString& n : names) {
                    Param prm;
                    prm.name = n;
                    prm.type = t;
                    prm.mode = mode;
                    prm.hasDefault = hasDefault;
                    prm.defaultValue = def;
                    sig.params.push_back(prm);
                }
                if (!acceptSymbol(";"))
                    break;
            }
            expectSymbol(")");
        }
        // For a procedure the result stays null, and later code tests just that to tell the two
        // apart.
        if (isFunction) {
            expectSymbol(":");
            sig.result = parseType();
        }
    }

    void skipDirectives(bool& isForward)
    {
        // Reads the directives after a heading, each with its semicolon. Only "forward" changes
        // what happens next; calling conventions, "overload" and "inline" are accepted so that
        // ordinary Pascal headings compile.
        for (;;) {
            if (keyword("forward")) {
                isForward = true;
                next();
                expectSymbol(";");
                continue;
            }
            if (keyword("overload") || keyword("stdcall") || keyword("register") || keyword("cdecl")
                || keyword("inline") || keyword("pascal") || keyword("safecall")) {
                next();
                expectSymbol(";");
                continue;
            }
            return;
        }
    }

    // Handles a heading with or without a body. A routine is entered in the scope before its body
    // is read, which is what lets it call itself.
    void parseRoutine()
    {
        const bool isFunction = keyword("function");
        next();
        const SourcePosition p = cur().position;
        const QString name = expectIdentifier();
        Signature sig;
        sig.name = name;
        parseHeadingRest(sig, isFunction);
        expectSymbol(";");
        bool isForward = false;
        skipDirectives(isForward);

        // A body for an earlier forward declaration reuses its routine.
        Routine* r = nullptr;
        // The search stays in the current scope, because a forward declaration and its body belong
        // to the same block. A routine of the same name further out is hidden, not continued.
        auto existing = scope->symbols.find(name.toLower());
        if (existing != scope->symbols.end() && existing->kind == Symbol::Kind::Routines) {
            for (Routine* candidate : existing->routines) {
                // A waiting forward is recognised by its number of parameters. The routine keeps
                // the signature from the forward heading, and compileBody declares the parameters
                // from there.
                if (candidate->isForward && !candidate->isDefined
                    && candidate->signature.params.size() == sig.params.size()) {
                    r = candidate;
                    break;
                }
            }
        }
        if (!r) {
            r = store.newRoutine();
            r->signature = sig;
            // One more than the level of the routine around it: a top-level routine gets 1 and its
            // locals are addressed with that level.
            r->level = level() + 1;
            r->declared = p;
            Symbol s;
            s.kind = Symbol::Kind::Routines;
            s.routines.push_back(r);
            declare(name, s, p);
        }
        // Just the heading is known so far. isDefined stays false until the body turns up, and
        // compileProgram checks for that at the end.
        if (isForward) {
            r->isForward = true;
            return;
        }
        if (r->isDefined)
            fail(QStringLiteral("Duplicate identifier '%1'").arg(name), p);
        // Set before the body is compiled, so that a nested look at this routine no longer takes
        // it for an open forward declaration.
        r->isDefined = true;
        compileBody(r);
    }

    // Builds the frame layout and the body of a routine. The slots are laid out as parameters
    // first, then the result, then locals and the hidden slots of statements. PascalScript::call
    // writes argument i to slot i, so the parameters must remain at the front.
    void compileBody(Routine* r)
    {
        FunctionState state;
        state.routine = r;
        state.level = r->level;
        functions.push_back(std::move(state));
        pushScope();
        scope->level = r->level;
        for (const Param& prm : r->signature.params) {
            Symbol s;
            s.kind = Symbol::Kind::Variable;
            s.type = prm.type;
            s.level = r->level;
            // No starting value is recorded, because the caller fills the parameter slots.
            s.slot = allocateSlot(nullptr);
            s.byReference = prm.byReference();
            declare(prm.name, s, r->declared);
        }
        if (r->signature.result) {
            Symbol s;
            s.kind = Symbol::Kind::Variable;
            s.type = r->signature.result;
            s.level = r->level;
            // The result begins with its type's default, so a function that assigns nothing still
            // returns a proper value. With two parameters the result sits in slot 2.
            s.slot = allocateSlot(r->signature.result);
            r->resultSlot = s.slot;
            scope->symbols.insert(QStringLiteral("result"), s);
        }
        // Local declarations come before the body and may contain routines of their own. Those
        // push and pop their own FunctionState, so fn() is this routine again afterwards.
        parseDeclarations();
        const SourcePosition bp = cur().position;
        expectKeyword("begin");
        auto body = std::make_unique<BlockStmt>();
        body->position = bp;
        parseStatementList(*body, {"end"});
        expectKeyword("end");
        expectSymbol(";");
        popScope();
        // Read after the body, since "with" and exception handlers in it allocate slots too. The
        // pop has to come last: fn() must still mean this routine.
        r->slotCount = fn().slotCount;
        r->localInits = std::move(fn().inits);
        r->body = std::move(body);
        functions.pop_back();
    }

    // ---- statements -------------------------------------------------------------
    bool atAny(std::initializer_list<const char*> words) const
    {
        for (const char* w : words)
            if (keyword(w))
                return true;
        return false;
    }

    // Reads statements up to one of the terminators and leaves that word for the caller, who may
    // need to know which one it was, as parseTry does. Semicolons separate statements; one before
    // the terminator is allowed, and a doubled one yields an empty statement.
    void parseStatementList(BlockStmt& block, std::initializer_list<const char*> terminators)
    {
        for (;;) {
            if (atAny(terminators))
                return;
            // Checked here so that an unfinished block names the word it lacks, such as 'END',
            // taken from the first terminator in the list.
            if (cur().kind == TokenKind::EndOfFile)
                fail(QStringLiteral("'%1' expected but end of file found")
                         .arg(QString::fromLatin1(*terminators.begin()).toUpper()));
            StmtPtr s = parseStatement();
            if (s)
                block.statements.push_back(std::move(s));
            if (atAny(terminators))
                return;
            if (!acceptSymbol(";"))
                fail(QStringLiteral("';' expected but %1 found").arg(describe(cur())));
        }
    }

    // Gives the statement the position where it began, whichever branch built it. Statements
    // created inside a branch, such as the assignment in parseExit, must set their own.
    StmtPtr parseStatement()
    {
        NestingGuard guard(*this);
        const SourcePosition p = cur().position;
        StmtPtr s = parseStatementInner();
        if (s)
            s->position = p;
        return s;
    }

    StmtPtr parseStatementInner()
    {
        const Token& t = cur();
        // An empty statement consumes nothing: the word that ends it belongs to the enclosing
        // construct, so "begin end" and "if A then else B" work.
        if (t.isSymbol(";") || atAny({"end", "until", "else", "except", "finally"}))
            return std::make_unique<EmptyStmt>();
        if (acceptKeyword("begin")) {
            auto b = std::make_unique<BlockStmt>();
            parseStatementList(*b, {"end"});
            expectKeyword("end");
            return b;
        }
        if (acceptKeyword("if")) {
            auto s = std::make_unique<IfStmt>();
            s->condition = condition(parseExpression());
            expectKeyword("then");
            // With "then else" there is no first part and thenPart stays null. An "else" goes to
            // the nearest "if", because the inner call sees it first.
            if (!keyword("else"))
                s->thenPart = parseStatement();
            if (acceptKeyword("else"))
                s->elsePart = parseStatement();
            return s;
        }
        if (acceptKeyword("while")) {
            auto s = std::make_unique<WhileStmt>();
            s->condition = condition(parseExpression());
            expectKeyword("do");
            // The count is raised for the body alone, so break and continue are accepted there and
            // refused again right after the loop.
            ++fn().loopDepth;
            s->body = parseStatement();
            --fn().loopDepth;
            return s;
        }
        if (acceptKeyword("repeat")) {
            auto s = std::make_unique<RepeatStmt>();
            s->body = std::make_unique<BlockStmt>();
            ++fn().loopDepth;
            parseStatementList(*s->body, {"until"});
            --fn().loopDepth;
            expectKeyword("until");
            s->condition = condition(parseExpression());
            return s;
        }
        if (acceptKeyword("for"))
            return parseFor();
        if (acceptKeyword("case"))
            return parseCase();
        if (acceptKeyword("try"))
            return parseTry();
        if (acceptKeyword("raise")) {
            auto s = std::make_unique<RaiseStmt>();
            // A plain "raise" leaves the exception null; the words tested here are those that can
            // follow such a statement.
            if (!symbol(";") && !atAny({"end", "else", "until", "except", "finally"})) {
                const SourcePosition ep = cur().position;
                s->exception = parseExpression();
                if (!s->exception->type || s->exception->type->kind != TypeKind::Class
                    || !s->exception->type->classInfo->inheritsFrom(types.exception->classInfo))
                    fail(QStringLiteral("Exception object expected"), ep);
            }
            return s;
        }
        if (acceptKeyword("with"))
            return parseWith();
        // exit, break and continue are not reserved. They have their special meaning only when no
        // declaration uses the name, so a script's own routine called Break is called like any
        // other.
        if (t.kind == TokenKind::Identifier && !scope->find(t.lower)) {
            if (t.lower == QLatin1String("exit")) {
                next();
                return parseExit();
            }
            if (t.lower == QLatin1String("break") || t.lower == QLatin1String("continue")) {
                const bool isBreak = t.lower == QLatin1String("break");
                // The count belongs to the current routine, so a loop in the surrounding code does
                // not make break valid in a nested routine.
                if (fn().loopDepth == 0)
                    fail(QStringLiteral("%1 outside a loop")
                             .arg(isBreak ? QStringLiteral("BREAK") : QStringLiteral("CONTINUE")));
                next();
                if (isBreak)
                    return std::make_unique<BreakStmt>();
                return std::make_unique<ContinueStmt>();
            }
        }
        // Assignment to the function's own name sets its result.
        if (t.kind == TokenKind::Identifier && peekToken().isSymbol(":=")) {
            // Looks outwards from the current routine, so a nested function can also set the
            // result of the one around it. The hop count is the difference in levels: from level 2
            // to a function at level 1 it is 1.
            for (auto it = functions.rbegin(); it != functions.rend(); ++it) {
                if (it->routine && it->routine->signature.result
                    && it->routine->signature.name.toLower() == t.lower) {
                    const Symbol* s = scope->find(t.lower);
                    // The name must still mean the routine. A local variable with the function's
                    // name hides it, and the assignment then goes to the variable by the ordinary
                    // path below.
                    if (s && s->kind == Symbol::Kind::Routines) {
                        const SourcePosition p = t.position;
                        next();
                        next();
                        ExprPtr target
                            = std::make_unique<VariableExpr>(it->routine->signature.result,
                                it->routine->resultSlot, level() - it->level, false);
                        target->position = p;
                        return makeAssignment(std::move(target), parseExpression(), p);
                    }
                }
            }
        }
        const SourcePosition p = t.position;
        // What starts with an expression is either an assignment or a call. ":=" is no operator,
        // so parsing stops in front of it and the left side comes back as a finished node.
        ExprPtr e = parseExpression();
        if (acceptSymbol(":="))
            return makeAssignment(std::move(e), valueOnly(parseExpression()), p);
        // Only calls may stand alone as statements. A line such as "X = 1;" parses as a comparison
        // and is reported, which catches "=" written for ":=".
        if (dynamic_cast<UserCallExpr*>(e.get()) || dynamic_cast<HostCallExpr*>(e.get())
            || dynamic_cast<ConstructorExpr*>(e.get()) || dynamic_cast<LambdaExpr*>(e.get()))
            return std::make_unique<ExprStmt>(std::move(e));
        fail(QStringLiteral("Statement expected"), p);
    }

    // Checks the condition of if, while and repeat. A Variant is let through unconverted, since
    // whether it holds a Boolean is known only at run time.
    ExprPtr condition(ExprPtr e)
    {
        if (!e->type || (e->type->kind != TypeKind::Boolean && e->type->kind != TypeKind::Variant))
            fail(QStringLiteral("Type mismatch: Boolean expected but %1 found")
                     .arg(typeName(e->type)),
                e->position);
        return e;
    }

    // Chooses the statement node for an assignment from the kind of its target. Characters of a
    // string and properties are not places in memory that can be written directly, so they have
    // nodes of their own, built from the parts of the parsed target.
    StmtPtr makeAssignment(ExprPtr target, ExprPtr value, SourcePosition p)
    {
        if (auto* si = dynamic_cast<StringIndexExpr*>(target.get())) {
            // S[1] can be set if S itself is a variable. For the result of a function or a literal
            // there would be nothing to write the changed text back to.
            if (!si->base->isLValue())
                fail(QStringLiteral("Left side cannot be assigned to"), p);
            auto s = std::make_unique<AssignCharStmt>();
            s->value = coerce(std::move(value), types.charType);
            s->target = std::move(si->base);
            s->index = std::move(si->index);
            return s;
        }
        if (auto* pe = dynamic_cast<PropertyExpr*>(target.get())) {
            // A property without a setter is read-only. The value is converted to the property's
            // type before it is handed over.
            if (!pe->property->setter)
                fail(QStringLiteral("Property '%1' is read-only").arg(pe->property->name), p);
            auto s = std::make_unique<AssignPropertyStmt>();
            s->value = coerce(std::move(value), pe->property->type);
            s->property = pe->property;
            s->object = std::move(pe->object);
            return s;
        }
        // An open array parameter may stand for a caller's static array: replacing it whole
        // would change that array's length.
        if (!target->isLValue() || target->type->kind == TypeKind::OpenArray)
            fail(QStringLiteral("Left side cannot be assigned to"), p);
        const Type* t = target->type;
        value = coerce(std::move(value), t);
        // The kind of store is settled now, so the running program need not look at the type for
        // each assignment. Integer and Real also carry their exact kind, and types that are copied
        // on assignment get a copying store.
        StoreKind kind = StoreKind::Generic;
        if (t->kind == TypeKind::Integer || t->kind == TypeKind::Enum
            || t->kind == TypeKind::Boolean || t->kind == TypeKind::Char)
            kind = t->kind == TypeKind::Integer ? StoreKind::Integer : StoreKind::Generic;
        else if (t->kind == TypeKind::Real)
            kind = StoreKind::Real;
        else if (t->kind == TypeKind::String)
            kind = StoreKind::String;
        else if (t->copiesOnStore())
            kind = StoreKind::Copy;
        auto s = std::make_unique<AssignStmt>(std::move(target), std::move(value), kind);
        s->integerKind = t->integerKind;
        s->realKind = t->realKind;
        return s;
    }

    // "Exit(X)" becomes a block with two statements, an assignment to the result and the exit.
    // "Exit" and "Exit()" give the exit alone.
    StmtPtr parseExit()
    {
        auto block = std::make_unique<BlockStmt>();
        if (acceptSymbol("(")) {
            if (!symbol(")")) {
                Routine* r = fn().routine;
                if (!r || !r->signature.result)
                    fail(QStringLiteral("Procedures cannot return a value"));
                const SourcePosition p = cur().position;
                // The result belongs to the routine being compiled, so the hop count is 0.
                ExprPtr target
                    = std::make_unique<VariableExpr>(r->signature.result, r->resultSlot, 0, false);
                StmtPtr assign = makeAssignment(std::move(target), parseExpression(), p);
                // parseStatement sets the position of the outer block, not of what is inside, so
                // the assignment gets its position here for run-time errors.
                assign->position = p;
                block->statements.push_back(std::move(assign));
            }
            expectSymbol(")");
        }
        block->statements.push_back(std::make_unique<ExitStmt>());
        return block;
    }

    StmtPtr parseFor()
    {
        auto s = std::make_unique<ForStmt>();
        const SourcePosition vp = cur().position;
        s->variable = parseDesignator();
        // The counter must be a plain variable; a record field, an array element or a property is
        // refused even though it could be assigned to.
        if (!s->variable->isLValue() || !dynamic_cast<VariableExpr*>(s->variable.get())
            || !s->variable->type->isOrdinal())
            fail(QStringLiteral("Ordinal variable expected as loop counter"), vp);
        expectSymbol(":=");
        // The bounds are taken in the wide base type and not in the counter's own, so a bound
        // beyond the counter's range keeps its value when the loop limits are worked out.
        s->from = coerce(parseExpression(), ordinalBase(s->variable->type));
        if (acceptKeyword("downto"))
            s->downTo = true;
        else
            expectKeyword("to");
        s->to = coerce(parseExpression(), ordinalBase(s->variable->type));
        expectKeyword("do");
        // The bounds are parsed before the count is raised, since they lie outside the loop body.
        ++fn().loopDepth;
        s->body = parseStatement();
        --fn().loopDepth;
        return s;
    }

    // The labels are worked out at compile time and stored as number ranges or, for a string
    // selector, as texts. A CaseBranch holds one of the two, according to isString.
    StmtPtr parseCase()
    {
        auto s = std::make_unique<CaseStmt>();
        s->selector = valueOnly(parseExpression());
        const Type* st = s->selector->type;
        s->isString = st->kind == TypeKind::String;
        if (!s->isString && !st->isOrdinal())
            fail(QStringLiteral("Ordinal or string expression expected"), s->selector->position);
        expectKeyword("of");
        while (!keyword("else") && !keyword("otherwise") && !keyword("end")) {
            CaseBranch b;
            do {
                ExprPtr lo = constantExpression();
                if (s->isString) {
                    // A one-letter literal has type Char, so it has to be accepted as a string
                    // label too.
                    if (lo->type->kind != TypeKind::String && lo->type->kind != TypeKind::Char)
                        mismatch(st, lo->type, lo->position);
                    b.texts << valueToString(static_cast<ConstantExpr*>(lo.get())->value);
                    // In a do-while loop, continue goes to the condition, so the comma that may
                    // introduce the next label is still read.
                    continue;
                }
                if (!lo->type->isOrdinal()
                    || !sameOrdinalFamily(ordinalBase(st), ordinalBase(lo->type)))
                    mismatch(st, lo->type, lo->position);
                // A single label is a range with equal ends: "1, 3..5:" gives the pairs (1, 1) and
                // (3, 5).
                qint64 a = static_cast<ConstantExpr*>(lo.get())->value.integer, z = a;
                if (acceptSymbol("..")) {
                    ExprPtr hi = constantExpression();
                    z = static_cast<ConstantExpr*>(hi.get())->value.integer;
                }
                b.ranges.emplace_back(a, z);
            } while (acceptSymbol(","));
            expectSymbol(":");
            b.body = parseStatement();
            s->branches.push_back(std::move(b));
            // The semicolon before "else" or "end" may be there or not; without one, no further
            // branch can follow.
            if (!acceptSymbol(";"))
                break;
        }
        // The else part is a list of statements up to "end", not one statement as in the branches.
        if (acceptKeyword("else") || acceptKeyword("otherwise")) {
            auto e = std::make_unique<BlockStmt>();
            parseStatementList(*e, {"end"});
            s->elsePart = std::move(e);
        }
        expectKeyword("end");
        return s;
    }

    StmtPtr parseTry()
    {
        // Both forms begin alike, so the body is read first and the word that ended it decides
        // which node is built. One try has either a finally part or an except part; using both
        // takes two nested statements.
        auto body = std::make_unique<BlockStmt>();
        parseStatementList(*body, {"except", "finally"});
        if (acceptKeyword("finally")) {
            auto s = std::make_unique<TryFinallyStmt>();
            s->body = std::move(body);
            s->finallyPart = std::make_unique<BlockStmt>();
            parseStatementList(*s->finallyPart, {"end"});
            expectKeyword("end");
            return s;
        }
        expectKeyword("except");
        auto s = std::make_unique<TryExceptStmt>();
        s->body = std::move(body);
        if (keyword("on")) {
            while (acceptKeyword("on")) {
                ExceptHandler h;
                QString varName;
                SourcePosition vp = cur().position;
                // The colon tells "on E: EConvertError do" from "on EConvertError do". Without it
                // the name read is the class itself.
                if (peekToken().isSymbol(":")) {
                    varName = expectIdentifier();
                    next();
                }
                const SourcePosition cp = cur().position;
                const Symbol* cs = scope->find(cur().lower);
                if (!cs || cs->kind != Symbol::Kind::Type || cs->type->kind != TypeKind::Class)
                    fail(QStringLiteral("Exception class expected"), cp);
                next();
                h.classInfo = cs->type->classInfo;
                expectKeyword("do");
                // The handler gets its own scope, so its variable hides an outer one of the same
                // name and is gone after the handler. Two handlers can both call theirs E.
                pushScope();
                if (!varName.isEmpty()) {
                    Symbol v;
                    v.kind = Symbol::Kind::Variable;
                    v.type = cs->type;
                    v.level = level();
                    // The slot belongs to the routine that contains the handler, hence the 0 hops
                    // below. It has no starting value, because it is set when an exception is
                    // caught.
                    v.slot = allocateSlot(nullptr);
                    h.slot = v.slot;
                    h.hops = 0;
                    declare(varName, v, vp);
                }
                h.body = parseStatement();
                popScope();
                s->handlers.push_back(std::move(h));
                if (!acceptSymbol(";"))
                    break;
            }
            // Runs when none of the listed classes match. It is kept apart from a plain except
            // part by the bare flag below.
            if (acceptKeyword("else")) {
                auto e = std::make_unique<BlockStmt>();
                parseStatementList(*e, {"end"});
                s->elsePart = std::move(e);
            }
        } else {
            auto e = std::make_unique<BlockStmt>();
            parseStatementList(*e, {"end"});
            s->elsePart = std::move(e);
            // Statements directly after "except" are stored as the else part without handlers; the
            // flag records that the script wrote no "on" at all.
            s->bare = true;
        }
        expectKeyword("end");
        return s;
    }

    StmtPtr parseWith()
    {
        auto s = std::make_unique<WithStmt>();
        // Remembers how many subjects were open before, so this statement removes its own and
        // leaves those of an enclosing "with" in place.
        const size_t pushed = withStack.size();
        do {
            const SourcePosition p = cur().position;
            ExprPtr e = parseExpression();
            const Type* t = e->type;
            if (!t || (t->kind != TypeKind::Record && t->kind != TypeKind::Class))
                fail(QStringLiteral("Record or object expected"), p);
            // A record variable is bound by reference so that assignments to its fields reach it.
            // A record returned by a function has no variable behind it and is held by value, as
            // is an object.
            const bool byRef = t->kind == TypeKind::Record && e->isLValue();
            const int slot = allocateSlot(nullptr);
            // The binding is added before the next subject is read, so in "with A, B do" the name
            // B may be a field of A.
            withStack.push_back({slot, level(), t, byRef});
            s->bindings.emplace_back(slot, std::move(e));
            s->byReference.push_back(byRef);
        } while (acceptSymbol(","));
        expectKeyword("do");
        s->body = parseStatement();
        // The hidden names end with the body. The slots remain taken, since slot numbers are not
        // reused.
        withStack.resize(pushed);
        return s;
    }

    // ---- expressions -------------------------------------------------------------
    // One row per binary operator: its precedence level (loosest first: relational,
    // additive, multiplicative), its text and whether it is a symbol or a keyword.
    struct OperatorRow {
        int level;
        bool keyword;
        const char* text;
        BinaryOp op;
    };
    // "and" binds like "*" and comparisons bind loosest, so "A > 0 and B > 0" reads as A > (0 and
    // B) > 0 and needs brackets round its comparisons. The text must match the lexer's symbols and
    // lower-case keywords.
    static constexpr OperatorRow kOperators[] = {
        {0, false, "=", BinaryOp::Equal},
        {0, false, "<>", BinaryOp::NotEqual},
        {0, false, "<", BinaryOp::Less},
        {0, false, ">", BinaryOp::Greater},
        {0, false, "<=", BinaryOp::LessEqual},
        {0, false, ">=", BinaryOp::GreaterEqual},
        {0, true, "in", BinaryOp::In},
        {0, true, "is", BinaryOp::Is},
        {1, false, "+", BinaryOp::Add},
        {1, false, "-", BinaryOp::Subtract},
        {1, true, "or", BinaryOp::Or},
        {1, true, "xor", BinaryOp::Xor},
        {2, false, "*", BinaryOp::Multiply},
        {2, false, "/", BinaryOp::Divide},
        {2, true, "div", BinaryOp::IntDiv},
        {2, true, "mod", BinaryOp::Mod},
        {2, true, "and", BinaryOp::And},
        {2, true, "shl", BinaryOp::Shl},
        {2, true, "shr", BinaryOp::Shr},
        {2, true, "as", BinaryOp::As},
    };

    // Looks for an operator of the asked level at the token; op is set only when the result is
    // true.
    static bool operatorAt(int level, const Token& t, BinaryOp& op)
    {
        for (const OperatorRow& row : kOperators) {
            if (row.level == level
                && (row.keyword ? t.isKeyword(row.text) : t.isSymbol(row.text))) {
                op = row.op;
                return true;
            }
        }
        return false;
    }

    // Operators of a level are applied from left to right, with operands read one level tighter.
    // For 1 + 2 * 3 level 1 takes the 1, sees "+" and gets 2 * 3 as a whole from level 2. For 10 -
    // 3 - 2 the loop builds (10 - 3) - 2, which is 5. Level 3 is the factor.
    ExprPtr parseLevel(int level)
    {
        if (level == 3)
            return parseFactor();
        ExprPtr left = parseLevel(level + 1);
        BinaryOp op;
        while (operatorAt(level, cur(), op)) {
            const SourcePosition p = cur().position;
            next();
            left = makeBinary(op, std::move(left), parseLevel(level + 1), p);
        }
        return left;
    }

    // Nesting of expressions and statements, bounded so that a hostile script ends with a
    // message instead of exhausting the stack.
    int nesting = 0;
    struct NestingGuard {
        Compiler& c;
        explicit NestingGuard(Compiler& compiler) : c(compiler)
        {
            // Statements, expressions and factors all count. A pair of brackets costs two steps,
            // one in parseExpression and one in parseFactor, so about 500 nested pairs reach the
            // limit.
            if (++c.nesting > 1000) {
                // The destructor does not run for an object whose constructor throws, so the count
                // is taken back by hand.
                --c.nesting;
                c.fail(QStringLiteral("Program too deeply nested"));
            }
        }
        ~NestingGuard() { --c.nesting; }
    };

    ExprPtr parseExpression()
    {
        NestingGuard guard(*this);
        return parseLevel(0);
    }

    // Rejects the two things that parse as expressions but have no value: the name of a type and a
    // call of a procedure. Callers use it before they look at the type, so after it the type is
    // not null.
    ExprPtr valueOnly(ExprPtr e)
    {
        if (dynamic_cast<TypeRefExpr*>(e.get()))
            fail(QStringLiteral("Type '%1' used as a value").arg(typeName(e->type)), e->position);
        if (!e->type || e->type->kind == TypeKind::Void)
            fail(QStringLiteral("Expression has no value (a procedure was called)"), e->position);
        return e;
    }

    // Reads an operand together with its sign or "not" and whatever follows it, such as a field or
    // an index. These prefixes apply to the next factor alone, so "not A = B" means (not A) = B.
    ExprPtr parseFactor()
    {
        NestingGuard guard(*this);
        const Token t = cur();
        const SourcePosition p = t.position;
        ExprPtr e;
        switch (t.kind) {
        case TokenKind::Integer:
            next();
            // A literal is an Integer if it fits in 32 bits and an Int64 otherwise: 3000000000
            // makes the expression around it 64 bits wide.
            e = std::make_unique<ConstantExpr>(Value::fromInteger(t.integerValue),
                t.integerValue >= INT32_MIN && t.integerValue <= INT32_MAX ? types.integer
                                                                           : types.int64);
            break;
        case TokenKind::Real:
            next();
            e = std::make_unique<ConstantExpr>(Value::fromReal(t.realValue), types.extended);
            break;
        case TokenKind::String:
            next();
            // A text of exactly one character starts as a Char. coerce widens it where a String is
            // wanted, so 'a' can be used for both; '' and 'ab' are Strings from the start.
            if (t.text.size() == 1)
                e = std::make_unique<ConstantExpr>(
                    Value::fromChar(t.text[0].unicode()), types.charType);
            else
                e = std::make_unique<ConstantExpr>(Value::fromString(t.text), types.string);
            if (symbol("[")) { // 'abc'[2]
                e->position = p;
                // A Char cannot be indexed, so the one-letter literal is made a String again
                // before the index is read.
                if (e->type->kind == TypeKind::Char)
                    e = std::make_unique<ConstantExpr>(Value::fromString(t.text), types.string);
                e = parsePostfix(std::move(e));
            }
            break;
        case TokenKind::Symbol:
            if (t.text == QLatin1String("(")) {
                next();
                e = parseExpression();
                expectSymbol(")");
                e = parsePostfix(std::move(e));
            } else if (t.text == QLatin1String("[")) {
                e = parseBrackets();
            } else if (t.text == QLatin1String("-") || t.text == QLatin1String("+")) {
                next();
                ExprPtr operand = valueOnly(parseFactor());
                if (t.text == QLatin1String("+")) {
                    if (!operand->type->isNumeric() && operand->type->kind != TypeKind::Variant)
                        fail(QStringLiteral("Type mismatch"), p);
                    // The plus sign leaves no node behind; the operand itself is returned once it
                    // is known to be a number or a Variant.
                    return operand;
                }
                e = makeNegate(std::move(operand), p);
            } else if (t.text == QLatin1String("@")) {
                fail(QStringLiteral("Pointers are not supported"), p);
            } else {
                fail(QStringLiteral("Expression expected but %1 found").arg(describe(t)), p);
            }
            break;
        case TokenKind::Identifier:
            if (t.lower == QLatin1String("not")) {
                next();
                ExprPtr operand = valueOnly(parseFactor());
                const Type* ot = operand->type;
                UnaryOp op;
                if (ot->kind == TypeKind::Boolean)
                    op = UnaryOp::NotBoolean;
                else if (ot->kind == TypeKind::Integer)
                    op = UnaryOp::NotInteger;
                else if (ot->kind == TypeKind::Variant)
                    op = UnaryOp::NotVariant;
                else
                    fail(QStringLiteral("Type mismatch: Boolean or integer expected"), p);
                // For an integer the result is computed in the promoted type, so "not" on a Byte
                // gives an Integer.
                const Type* rt = ot->kind == TypeKind::Integer ? ordinalResult(ot) : ot;
                e = std::make_unique<UnaryExpr>(op, std::move(operand), rt);
                e->constant = static_cast<UnaryExpr*>(e.get())->operand->constant;
                e->position = p;
                return fold(std::move(e));
            }
            if (t.lower == QLatin1String("nil")) {
                next();
                e = std::make_unique<ConstantExpr>(Value::nil(), types.nil);
                break;
            }
            if (isReserved(t.lower))
                fail(QStringLiteral("Expression expected but %1 found").arg(describe(t)), p);
            e = parseDesignator();
            break;
        case TokenKind::EndOfFile:
            fail(QStringLiteral("Expression expected but end of file found"), p);
        }
        if (e && e->position.line == 0)
            e->position = p;
        return e;
    }

    // The type in which a single integer operand is calculated: Int64 and Cardinal stay as they
    // are, and the remaining kinds become Integer.
    const Type* ordinalResult(const Type* t) const
    {
        if (t->integerKind == IntegerKind::Int64)
            return types.int64;
        if (t->integerKind == IntegerKind::Cardinal)
            return types.cardinal;
        return types.integer;
    }

    ExprPtr makeNegate(ExprPtr operand, SourcePosition p)
    {
        const Type* ot = operand->type;
        UnaryOp op;
        const Type* rt = ot;
        if (ot->kind == TypeKind::Integer) {
            op = UnaryOp::NegateInteger;
            // The negative of a Cardinal such as 3000000000 does not fit in 32 bits, so the result
            // is an Int64. The smaller kinds become Integer.
            rt = ot->integerKind == IntegerKind::Int64 || ot->integerKind == IntegerKind::Cardinal
                ? types.int64
                : types.integer;
        } else if (ot->kind == TypeKind::Real) {
            op = UnaryOp::NegateReal;
        } else if (ot->kind == TypeKind::Variant) {
            op = UnaryOp::NegateVariant;
        } else {
            fail(QStringLiteral("Type mismatch: number expected"), p);
        }
        // The flag is read before the operand is moved into the new node.
        const bool c = operand->constant;
        ExprPtr e = std::make_unique<UnaryExpr>(op, std::move(operand), rt);
        e->constant = c;
        e->position = p;
        return fold(std::move(e));
    }

    // Reads "[...]" without knowing yet whether a set or an array is wanted. The list gets a
    // provisional type from its first item, and coerce builds the real node when the target is
    // known.
    ExprPtr parseBrackets()
    {
        const SourcePosition p = cur().position;
        expectSymbol("[");
        auto b = std::make_unique<BracketExpr>();
        b->position = p;
        bool constant = true;
        const Type* element = nullptr;
        while (!symbol("]")) {
            ExprPtr lo = valueOnly(parseExpression());
            ExprPtr hi;
            if (acceptSymbol("..")) {
                hi = valueOnly(parseExpression());
                if (!lo->type->isOrdinal() || !hi->type->isOrdinal())
                    fail(QStringLiteral("Ordinal type expected"), lo->position);
            }
            constant = constant && lo->constant && (!hi || hi->constant);
            // Later items are not compared with the first one here, since [1, 'x'] is fine for
            // "array of const". coerce checks them against the target.
            if (!element)
                element = lo->type;
            b->items.emplace_back(std::move(lo), std::move(hi));
            if (!acceptSymbol(","))
                break;
        }
        expectSymbol("]");
        Type* t = store.newType(TypeKind::Set);
        // For [] the element type stays null, which marks a set that fits any set type. An empty
        // list can also become an empty array.
        t->element = element && element->isOrdinal() ? element : nullptr;
        // Strings, reals or objects cannot be in a set, so such a list is given an array type. It
        // can be passed to an array parameter, but asValue refuses it as an operand.
        if (element && !element->isOrdinal()) {
            t->kind = TypeKind::OpenArray;
            t->element = element;
        }
        b->type = t;
        b->constant = constant;
        return b;
    }

    // A bracket list in a value position becomes a set.
    ExprPtr asValue(ExprPtr e)
    {
        if (auto* b = dynamic_cast<BracketExpr*>(e.get())) {
            if (b->type->kind == TypeKind::Set) {
                const Type* t = b->type;
                return coerce(std::move(e), t);
            }
            fail(QStringLiteral("Set of ordinal values expected"), e->position);
        }
        return e;
    }

    // Picks the node, the result type and the operand conversions for a binary operator. The order
    // of the tests matters: "is", "as" and "in" treat their right side in a special way, a Variant
    // operand takes precedence over the typed rules, and what remains is chosen by the types of
    // both sides.
    ExprPtr makeBinary(BinaryOp op, ExprPtr l, ExprPtr r, SourcePosition p)
    {
        // These come before valueOnly, because their right side is a class name, which valueOnly
        // rejects.
        if (op == BinaryOp::Is || op == BinaryOp::As) {
            auto* tr = dynamic_cast<TypeRefExpr*>(r.get());
            if (!tr || tr->type->kind != TypeKind::Class || !l->type
                || l->type->kind != TypeKind::Class)
                fail(QStringLiteral("Class type expected"), p);
            if (op == BinaryOp::Is)
                return std::make_unique<IsExpr>(std::move(l), tr->type->classInfo, types.boolean);
            return std::make_unique<AsExpr>(std::move(l), tr->type->classInfo);
        }
        l = valueOnly(std::move(l));
        r = valueOnly(std::move(r));
        if (op == BinaryOp::In) {
            l = asValue(std::move(l));
            if (!l->type->isOrdinal() && l->type->kind != TypeKind::Variant)
                fail(QStringLiteral("Ordinal type expected"), p);
            // The bracket list takes the left side's type as its element type, and coerce checks
            // the items against it: in "C in ['a'..'z']" they must be of the Char family when C is
            // a Char.
            if (dynamic_cast<BracketExpr*>(r.get())) {
                Type* st = store.newType(TypeKind::Set);
                st->element = l->type;
                r = coerce(std::move(r), st);
            }
            if (r->type->kind != TypeKind::Set)
                fail(QStringLiteral("Set expected"), p);
            const bool c = l->constant && r->constant;
            ExprPtr e = std::make_unique<InExpr>(std::move(l), std::move(r), types.boolean);
            // With both sides constant the test is decided now: "3 in [1..5]" becomes the constant
            // True.
            e->constant = c;
            e->position = p;
            return fold(std::move(e));
        }
        // A bracket list on one side of a set operator takes the other side's set type.
        if (dynamic_cast<BracketExpr*>(l.get()) && r->type->kind == TypeKind::Set
            && !dynamic_cast<BracketExpr*>(r.get()))
            l = coerce(std::move(l), r->type);
        // The mirror case, with the list on the right: in "S + [2]" the list becomes a set of the
        // same type as S. When both sides are lists, each gets a type from its own items in the
        // next step.
        if (dynamic_cast<BracketExpr*>(r.get()) && l->type->kind == TypeKind::Set
            && !dynamic_cast<BracketExpr*>(l.get()))
            r = coerce(std::move(r), l->type);
        l = asValue(std::move(l));
        r = asValue(std::move(r));
        const Type *a = l->type, *b = r->type;
        // Noted before the operands are moved into a node. The type pointers stay usable after the
        // move, since the store or the built-in types own them.
        const bool c = l->constant && r->constant;
        ExprPtr e;
        const bool comparison = op == BinaryOp::Equal || op == BinaryOp::NotEqual
            || op == BinaryOp::Less || op == BinaryOp::Greater || op == BinaryOp::LessEqual
            || op == BinaryOp::GreaterEqual;
        auto isText = [](const Type* t) {
            return t->kind == TypeKind::String || t->kind == TypeKind::Char;
        };
        if (a->kind == TypeKind::Variant || b->kind == TypeKind::Variant) {
            // What the operator does depends on the values and is left to run time. A comparison
            // still has type Boolean, so it can serve as a condition; the other operators give a
            // Variant.
            e = std::make_unique<VariantBinaryExpr>(
                op, std::move(l), std::move(r), comparison ? types.boolean : types.variant);
        } else if (comparison) {
            // The mode fixes how two values are compared: ordinals by number, a mix of integer and
            // real as reals, Char with String as texts. Sets have no "<" and ">", and objects or
            // dynamic arrays can just be tested for equality, also against nil.
            CompareMode mode;
            if (a->isOrdinal() && b->isOrdinal()
                && sameOrdinalFamily(ordinalBase(a), ordinalBase(b))
                && !(a->kind == TypeKind::Char && isText(b) && b->kind != TypeKind::Char))
                mode = CompareMode::Integer;
            else if (a->isNumeric() && b->isNumeric())
                mode = CompareMode::Real;
            else if (isText(a) && isText(b))
                mode = CompareMode::String;
            else if (a->kind == TypeKind::Set && b->kind == TypeKind::Set && op != BinaryOp::Less
                && op != BinaryOp::Greater)
                mode = CompareMode::Set;
            else if ((a->kind == TypeKind::Class || a->kind == TypeKind::Nil)
                && (b->kind == TypeKind::Class || b->kind == TypeKind::Nil)
                && (op == BinaryOp::Equal || op == BinaryOp::NotEqual))
                mode = CompareMode::Object;
            else if ((a->kind == TypeKind::DynamicArray || a->kind == TypeKind::Nil)
                && (b->kind == TypeKind::DynamicArray || b->kind == TypeKind::Nil)
                && (op == BinaryOp::Equal || op == BinaryOp::NotEqual))
                mode = CompareMode::Object;
            else
                fail(QStringLiteral("Type mismatch: cannot compare %1 with %2")
                         .arg(typeName(a), typeName(b)),
                    p);
            e = std::make_unique<CompareExpr>(op, std::move(l), std::move(r), mode, types.boolean);
        } else if (op == BinaryOp::Add && isText(a) && isText(b)) {
            e = std::make_unique<ConcatExpr>(std::move(l), std::move(r), types.string);
        } else if (a->kind == TypeKind::Set && b->kind == TypeKind::Set
            && (op == BinaryOp::Add || op == BinaryOp::Subtract || op == BinaryOp::Multiply)) {
            // The empty set has no element type, so the result takes its type from the other side.
            e = std::make_unique<SetBinaryExpr>(op, std::move(l), std::move(r), a->element ? a : b);
        } else if ((op == BinaryOp::And || op == BinaryOp::Or || op == BinaryOp::Xor)
            && a->kind == TypeKind::Boolean && b->kind == TypeKind::Boolean) {
            e = std::make_unique<BooleanBinaryExpr>(op, std::move(l), std::move(r), types.boolean);
        } else if (a->kind == TypeKind::Integer && b->kind == TypeKind::Integer
            && op != BinaryOp::Divide) {
            // "/" is excluded above and falls through to the real operators, so 7 / 2 gives 3.5
            // even for two integers, while "div" stays here and works on whole numbers.
            e = std::make_unique<IntegerBinaryExpr>(
                op, std::move(l), std::move(r), integerResult(a, b));
        } else if (a->isNumeric() && b->isNumeric()
            && (op == BinaryOp::Add || op == BinaryOp::Subtract || op == BinaryOp::Multiply
                || op == BinaryOp::Divide)) {
            // Single with Single (or an integer) stays single, as the script language computes it.
            const bool single = (a->kind == TypeKind::Integer || a->realKind == RealKind::Single)
                && (b->kind == TypeKind::Integer || b->realKind == RealKind::Single)
                && (a->kind == TypeKind::Real || b->kind == TypeKind::Real);
            // At least one side must be a Real for a Single result, so Integer / Integer is a
            // Double. Single with Double gives a Double too.
            const Type* rt = single ? types.single : types.doubleType;
            if (a->kind == TypeKind::Integer)
                l = wrap(ConversionKind::IntegerToReal, std::move(l), types.doubleType);
            if (b->kind == TypeKind::Integer)
                r = wrap(ConversionKind::IntegerToReal, std::move(r), types.doubleType);
            e = std::make_unique<RealBinaryExpr>(op, std::move(l), std::move(r), types.doubleType);
            // The calculation runs in Double and its result is rounded to Single. The inner node
            // needs its own flag and position, since the lines at the end set them on the outer
            // conversion.
            if (single) {
                e->constant = c;
                e->position = p;
                e = std::make_unique<ConversionExpr>(ConversionKind::RoundReal, std::move(e), rt);
            }
        } else {
            fail(QStringLiteral("Type mismatch: operator not applicable to %1 and %2")
                     .arg(typeName(a), typeName(b)),
                p);
        }
        e->constant = c;
        e->position = p;
        return fold(std::move(e));
    }

    // Result type for two integers. Byte and Word give Integer, an Int64 on either side gives
    // Int64, and Cardinal depends on its partner.
    const Type* integerResult(const Type* a, const Type* b) const
    {
        const bool a64 = a->integerKind == IntegerKind::Int64,
                   b64 = b->integerKind == IntegerKind::Int64;
        const bool aCard = a->integerKind == IntegerKind::Cardinal,
                   bCard = b->integerKind == IntegerKind::Cardinal;
        if (a64 || b64)
            return types.int64;
        if (aCard && bCard)
            return types.cardinal;
        if (aCard || bCard) {
            // Cardinal with a type that has negative values needs 64 bits to cover both ranges.
            // With an unsigned one, such as Byte, it stays Cardinal. The lower bound of the type
            // decides, so a subrange like 0..9 counts as unsigned.
            const bool otherSigned = aCard ? b->low < 0 : a->low < 0;
            return otherSigned ? types.int64 : types.cardinal;
        }
        return types.integer;
    }

    // ---- names ---------------------------------------------------------------------
    ExprPtr variableExpr(const Symbol& s, SourcePosition p)
    {
        // Hops tell how many frames to go outwards: 0 for the current routine, 1 for the one
        // around it. The globals are reached with -1 from any depth, without walking the chain.
        ExprPtr e = std::make_unique<VariableExpr>(
            s.type, s.slot, s.level == 0 ? -1 : level() - s.level, s.byReference);
        e->position = p;
        return e;
    }

    // Works like variableExpr, for the hidden slot of a "with" subject. The binding keeps its
    // level, so the distance is calculated from wherever the name is used.
    ExprPtr withVariable(const WithBinding& w, SourcePosition p)
    {
        ExprPtr e = std::make_unique<VariableExpr>(
            w.type, w.slot, w.level == 0 ? -1 : level() - w.level, w.byReference);
        e->position = p;
        return e;
    }

    // Resolves a name and whatever follows it. Subjects of "with" are asked first, innermost one
    // first, then the scopes from the inside out. What the symbol is decides the node: constants
    // are copied in, variables become slot accesses, and routines and intrinsics read their
    // arguments here.
    ExprPtr parseDesignator()
    {
        const Token t = cur();
        const SourcePosition p = t.position;
        // Fields and members of "with" subjects hide outer names.
        for (auto it = withStack.rbegin(); it != withStack.rend(); ++it) {
            if (it->type->kind == TypeKind::Record) {
                const int idx = it->type->fieldIndex(t.text);
                if (idx >= 0) {
                    // The bare field name is rewritten into a field access on the hidden variable,
                    // just as if the script had written it out with the subject in front.
                    next();
                    ExprPtr e = std::make_unique<FieldExpr>(
                        withVariable(*it, p), idx, it->type->fields[size_t(idx)].type);
                    e->position = p;
                    return parsePostfix(std::move(e));
                }
            } else if (it->type->classInfo->findProperty(t.lower)
                || it->type->classInfo->findMethod(t.lower)) {
                next();
                return parsePostfix(memberAccess(withVariable(*it, p), t.text, p));
            }
        }
        const Symbol* s = scope->find(t.lower);
        if (!s)
            fail(QStringLiteral("Unknown identifier '%1'").arg(t.text), p);
        next();
        ExprPtr e;
        switch (s->kind) {
        case Symbol::Kind::Constant:
            e = std::make_unique<ConstantExpr>(s->value, s->type);
            break;
        case Symbol::Kind::Variable:
            e = variableExpr(*s, p);
            break;
        case Symbol::Kind::Type:
            // A type name followed by a bracket is a cast. Otherwise it stays a type reference,
            // for "TClass.Create" in parsePostfix or for High, Low and SizeOf.
            if (symbol("(")) { // a typecast
                next();
                ExprPtr operand = valueOnly(parseExpression());
                expectSymbol(")");
                e = typecast(s->type, std::move(operand), p);
            } else {
                e = std::make_unique<TypeRefExpr>(s->type);
            }
            break;
        case Symbol::Kind::Routines: {
            ExprList args = parseArguments();
            e = callRoutines(s->routines, std::move(args), t.text, p);
            break;
        }
        case Symbol::Kind::Intrinsic:
            e = parseIntrinsic(s->intrinsic, t.text, p);
            break;
        }
        e->position = p;
        return parsePostfix(std::move(e));
    }

    // Without an opening bracket the list is empty, so "Foo" and "Foo()" are the same call. A
    // routine's name in an expression is therefore a call and not a reference to the routine.
    ExprList parseArguments()
    {
        ExprList args;
        if (!acceptSymbol("("))
            return args;
        while (!symbol(")")) {
            ExprPtr a = parseExpression();
            // Type names are let through because High, Low and SizeOf accept them; for other calls
            // matchScore or parseIntrinsic turns them away.
            if (!dynamic_cast<TypeRefExpr*>(a.get()))
                a = valueOnly(std::move(a));
            args.push_back(std::move(a));
            if (!acceptSymbol(","))
                break;
        }
        expectSymbol(")");
        return args;
    }

    // Applies fields, members and indexes one after the other, each wrapping the node made so far:
    // "A[1].Name" wraps A in an index and that in a field access. It returns at the first token
    // that continues nothing.
    ExprPtr parsePostfix(ExprPtr e)
    {
        for (;;) {
            const SourcePosition p = cur().position;
            if (symbol(".")) {
                next();
                const QString name = expectIdentifier();
                const Type* t = e->type;
                if (auto* tr = dynamic_cast<TypeRefExpr*>(e.get());
                    tr && t->kind == TypeKind::Class) {
                    // A member of a class name, rather than of an object, has to be a constructor.
                    e = constructorCall(t->classInfo, name, p);
                    continue;
                }
                if (!t)
                    fail(QStringLiteral("Record or object expected"), p);
                if (t->kind == TypeKind::Record) {
                    const int idx = t->fieldIndex(name);
                    if (idx < 0)
                        fail(QStringLiteral("Unknown record field '%1'").arg(name), p);
                    e = std::make_unique<FieldExpr>(std::move(e), idx, t->fields[size_t(idx)].type);
                    e->position = p;
                    continue;
                }
                if (t->kind == TypeKind::Class) {
                    e = memberAccess(std::move(e), name, p);
                    continue;
                }
                fail(QStringLiteral("Record or object expected"), p);
            }
            if (symbol("[")) {
                next();
                do {
                    // Every index after a comma goes into the result of the one before, so A[1, 2]
                    // builds the same nodes as A[1][2].
                    e = indexInto(std::move(e), p);
                } while (acceptSymbol(","));
                expectSymbol("]");
                continue;
            }
            if (symbol("^"))
                fail(QStringLiteral("Pointers are not supported"), p);
            return e;
        }
    }

    ExprPtr indexInto(ExprPtr e, SourcePosition p)
    {
        e = valueOnly(std::move(e));
        const Type* t = e->type;
        ExprPtr idx = valueOnly(parseExpression());
        if (t->kind == TypeKind::String) {
            idx = coerce(std::move(idx), types.int64);
            // Characters get their own node type, which makeAssignment recognises in order to
            // store into the string.
            ExprPtr r
                = std::make_unique<StringIndexExpr>(std::move(e), std::move(idx), types.charType);
            r->position = p;
            return r;
        }
        if (!t->isArray())
            fail(QStringLiteral("Array type required"), p);
        if (t->kind == TypeKind::StaticArray) {
            if (!idx->type->isOrdinal()
                || !sameOrdinalFamily(ordinalBase(t->indexType), ordinalBase(idx->type)))
                mismatch(t->indexType, idx->type, idx->position);
            // An index known at compile time is checked now, so A[13] on array[1..12] does not
            // compile.
            if (auto* c = dynamic_cast<ConstantExpr*>(idx.get());
                c && (c->value.integer < t->low || c->value.integer > t->high))
                fail(QStringLiteral("Constant index out of range"), idx->position);
        } else {
            // Open and dynamic arrays have no index type and take an Int64. Their length is not
            // known while compiling.
            idx = coerce(std::move(idx), types.int64);
        }
        ExprPtr r = std::make_unique<IndexExpr>(
            std::move(e), std::move(idx), t->element, t->kind == TypeKind::OpenArray);
        r->position = p;
        return r;
    }

    // Finds a property, the built-in Free, or a method, in that order. The node keeps pointers to
    // the property or method inside the ClassInfo, so the registry that owns the class has to
    // outlive the tree.
    ExprPtr memberAccess(ExprPtr object, const QString& name, SourcePosition p)
    {
        const ClassInfo* ci = object->type->classInfo;
        const QString lower = name.toLower();
        if (const PropertyInfo* prop = ci->findProperty(lower)) {
            ExprPtr e = std::make_unique<PropertyExpr>(std::move(object), prop);
            e->position = p;
            return e;
        }
        if (lower == QLatin1String("free")) { // Free on nil does nothing
            ExprList none = parseArguments();
            // Free is built in, so a class need not register it, and it takes no arguments.
            if (!none.empty())
                fail(QStringLiteral("Too many parameters in call to 'Free'"), p);
            ExprList args;
            args.push_back(std::move(object));
            ExprPtr e = lambda(types.voidType, std::move(args), [](Context& ctx, ExprList& a) {
                const Value v = a[0]->eval(ctx);
                if (ObjectData* o = v.object()) {
                    // The mark is set on the data shared by all variables that hold this object,
                    // so Assigned returns False for each of them, not just for the one Free was
                    // called on. The local Value keeps that data alive meanwhile.
                    o->freed = true;
                    o->instance.reset();
                }
                return Value();
            });
            e->position = p;
            return e;
        }
        const std::vector<MethodInfo>* methods = ci->findMethod(lower);
        if (!methods)
            fail(QStringLiteral("Unknown member '%1' of class %2").arg(name, ci->name), p);
        ExprList args = parseArguments();
        std::vector<const Signature*> sigs;
        for (const MethodInfo& m : *methods)
            sigs.push_back(&m.signature);
        const int chosen = chooseOverload(sigs, args, name, p);
        const MethodInfo& m = (*methods)[size_t(chosen)];
        // A constructor makes a new object and so needs the class in front of the dot; on an
        // existing object it is refused.
        if (m.isConstructor)
            fail(QStringLiteral("Constructors are called on the class"), p);
        ExprList bound = bindArguments(m.signature, std::move(args), p);
        ExprPtr e = std::make_unique<HostCallExpr>(
            &m.signature, &m.function, std::move(bound), std::move(object));
        e->position = p;
        return e;
    }

    ExprPtr constructorCall(const ClassInfo* ci, const QString& name, SourcePosition p)
    {
        const std::vector<MethodInfo>* methods = ci->findMethod(name.toLower());
        ExprList args = parseArguments();
        if (!methods)
            fail(QStringLiteral("Unknown member '%1' of class %2").arg(name, ci->name), p);
        std::vector<const Signature*> sigs;
        std::vector<const MethodInfo*> infos;
        // Methods of the same name that are not constructors are left out. The two lists grow
        // together, so the index chosen from the signatures finds the right method.
        for (const MethodInfo& m : *methods) {
            if (m.isConstructor) {
                sigs.push_back(&m.signature);
                infos.push_back(&m);
            }
        }
        if (sigs.empty())
            fail(QStringLiteral("'%1' is not a constructor of class %2").arg(name, ci->name), p);
        const int chosen = chooseOverload(sigs, args, name, p);
        const MethodInfo* m = infos[size_t(chosen)];
        ExprPtr e = std::make_unique<ConstructorExpr>(
            ci, m, bindArguments(m->signature, std::move(args), p));
        e->position = p;
        return e;
    }

    // Scores how well the arguments fit a signature: -1 when they cannot.
    int matchScore(const Signature& sig, const ExprList& args)
    {
        // Lower is better and 0 is an exact fit. Missing arguments are acceptable if their
        // parameters have defaults.
        if (args.size() > sig.params.size())
            return -1;
        for (size_t i = args.size(); i < sig.params.size(); ++i)
            if (!sig.params[i].hasDefault)
                return -1;
        int score = 0;
        for (size_t i = 0; i < args.size(); ++i) {
            const Param& prm = sig.params[i];
            const Expr& a = *args[i];
            if (dynamic_cast<const TypeRefExpr*>(&a))
                return -1;
            // A by-reference argument must be a variable of a fitting type, as nothing can be
            // converted on the way back. It adds nothing to the score.
            if (prm.byReference()) {
                if (!a.isLValue() || !passableByReference(prm.type, a.type))
                    return -1;
                continue;
            }
            if (!assignable(prm.type, a))
                return -1;
            // The costs rank the conversions: within integers or within reals 1, other typed ones
            // 3, into a Variant 6, out of a Variant 8. An Integer argument thus prefers a Real
            // parameter (3) to a Variant one (6).
            if (sameType(prm.type, a.type))
                continue;
            if (a.type->kind == TypeKind::Integer && prm.type->kind == TypeKind::Integer)
                score += 1;
            else if (a.type->kind == TypeKind::Real && prm.type->kind == TypeKind::Real)
                score += 1;
            else if (prm.type->kind == TypeKind::Variant)
                score += 6;
            else if (a.type->kind == TypeKind::Variant)
                score += 8;
            else
                score += 3;
        }
        return score;
    }

    int chooseOverload(const std::vector<const Signature*>& sigs, const ExprList& args,
        const QString& name, SourcePosition p)
    {
        int best = -1, bestScore = INT32_MAX;
        for (size_t i = 0; i < sigs.size(); ++i) {
            const int s = matchScore(*sigs[i], args);
            // The comparison is strict, so of two candidates with equal scores the one declared
            // first is taken.
            if (s >= 0 && s < bestScore) {
                best = int(i);
                bestScore = s;
            }
        }
        if (best >= 0)
            return best;
        // With a single candidate the message can name the parameter that does not fit. The checks
        // repeat the reasons for which matchScore gives up, and what is left at the end is a
        // missing argument.
        if (sigs.size() == 1) {
            // Report the exact fault of the only candidate.
            const Signature& sig = *sigs[0];
            if (args.size() > sig.params.size())
                fail(QStringLiteral("Too many parameters in call to '%1'").arg(name), p);
            for (size_t i = 0; i < args.size(); ++i) {
                const Param& prm = sig.params[i];
                if (prm.byReference() && !args[i]->isLValue())
                    fail(QStringLiteral("Variable required for parameter '%1' of '%2'")
                             .arg(prm.name, name),
                        args[i]->position);
                if (prm.byReference() && !passableByReference(prm.type, args[i]->type))
                    fail(QStringLiteral("Types of actual and formal var parameters must be "
                                        "identical: parameter '%1' of '%2'")
                             .arg(prm.name, name),
                        args[i]->position);
                if (!assignable(prm.type, *args[i]))
                    mismatch(prm.type, args[i]->type, args[i]->position);
            }
            fail(QStringLiteral("Not enough parameters in call to '%1'").arg(name), p);
        }
        fail(QStringLiteral("No overload of '%1' can be called with these arguments").arg(name), p);
    }

    // Makes the argument list complete and converted, so the call node has exactly one expression
    // per parameter. It expects a signature that chooseOverload has accepted.
    ExprList bindArguments(const Signature& sig, ExprList args, SourcePosition p)
    {
        ExprList bound;
        for (size_t i = 0; i < sig.params.size(); ++i) {
            const Param& prm = sig.params[i];
            if (i >= args.size()) {
                // The default was converted when the heading was read, so it needs no coercion.
                bound.push_back(std::make_unique<ConstantExpr>(prm.defaultValue, prm.type));
                continue;
            }
            ExprPtr a = std::move(args[i]);
            // A conversion would put a temporary between the call and the variable, so
            // by-reference arguments are passed on untouched.
            if (prm.byReference())
                bound.push_back(std::move(a));
            else
                bound.push_back(coerce(std::move(a), prm.type));
        }
        return bound;
    }

    ExprPtr callRoutines(
        const std::vector<Routine*>& routines, ExprList args, const QString& name, SourcePosition p)
    {
        std::vector<const Signature*> sigs;
        for (Routine* r : routines)
            sigs.push_back(&r->signature);
        Routine* r = routines[size_t(chooseOverload(sigs, args, name, p))];
        ExprList bound = bindArguments(r->signature, std::move(args), p);
        ExprPtr e;
        if (r->isHost()) {
            e = std::make_unique<HostCallExpr>(&r->signature, &r->host, std::move(bound), nullptr);
        } else {
            // Counts the hops to the frame of the routine in which r was declared, since that
            // frame holds the outer variables r can see. A level 1 routine calling its own nested
            // routine needs 1 - 1 = 0 hops; the nested one calling itself needs 2 - 1 = 1.
            // Top-level routines use the global frame.
            const int hops = r->level <= 1 ? -1 : level() - (r->level - 1);
            e = std::make_unique<UserCallExpr>(r, std::move(bound), hops);
        }
        e->position = p;
        return e;
    }

    // An explicit cast permits more than coerce does, above all between ordinal types: Byte(300)
    // or TColor(2) is allowed where an assignment would truncate silently or be refused.
    ExprPtr typecast(const Type* t, ExprPtr e, SourcePosition p)
    {
        const Type* s = e->type;
        if (t->isOrdinal() && (s->isOrdinal() || s->kind == TypeKind::Variant)) {
            if (s->kind == TypeKind::Variant)
                return wrap(ConversionKind::FromVariant, std::move(e), t);
            if (t->kind == TypeKind::Integer)
                return wrap(ConversionKind::TruncateInteger, std::move(e), t);
            // To an enumeration, Char or Boolean the number is kept and labelled with the new
            // type.
            return wrap(ConversionKind::Retag, std::move(e), t);
        }
        if (t->kind == TypeKind::Real && (s->isNumeric() || s->kind == TypeKind::Variant)) {
            ExprPtr r = coerce(std::move(e), types.doubleType);
            return t->realKind == RealKind::Single || t->realKind == RealKind::Currency
                ? wrap(ConversionKind::RoundReal, std::move(r), t)
                : std::move(r);
        }
        if (t->kind == TypeKind::String
            && (s->kind == TypeKind::String || s->kind == TypeKind::Char
                || s->kind == TypeKind::Variant))
            return coerce(std::move(e), t);
        if (t->kind == TypeKind::Variant)
            return coerce(std::move(e), t);
        if (t->kind == TypeKind::Class
            && (s->kind == TypeKind::Class || s->kind == TypeKind::Nil)) {
            // Only the type the compiler sees is changed. Unlike "as", this cast adds no node and
            // so no check at run time.
            e->type = t;
            return e;
        }
        if (sameType(t, s))
            return e;
        fail(QStringLiteral("Invalid typecast from %1 to %2").arg(typeName(s), typeName(t)), p);
    }

    // ---- intrinsics ---------------------------------------------------------------------
    ExprPtr lambda(const Type* t, ExprList args, std::function<Value(Context&, ExprList&)> body,
        bool constant = false)
    {
        // Wraps a piece of C++ as an expression node for the intrinsics. The constant flag is
        // false unless the caller sets it, which keeps fold from running those with side effects,
        // such as SetLength or Inc.
        ExprPtr e = std::make_unique<LambdaExpr>(t, std::move(args), std::move(body));
        e->constant = constant;
        return e;
    }

    void requireCount(
        const ExprList& args, size_t lo, size_t hi, const QString& name, SourcePosition p)
    {
        if (args.size() < lo)
            fail(QStringLiteral("Not enough parameters in call to '%1'").arg(name), p);
        if (args.size() > hi)
            fail(QStringLiteral("Too many parameters in call to '%1'").arg(name), p);
    }

    // For intrinsics that change their argument: a calculated value has no place the result could
    // be written to.
    ExprPtr requireLValue(ExprPtr e, const QString& name)
    {
        if (!e->isLValue())
            fail(QStringLiteral("Variable required in call to '%1'").arg(name), e->position);
        return e;
    }

    // An empty list counts as constant, so callers check the number of arguments first.
    static bool allConstant(const ExprList& args)
    {
        for (auto& a : args)
            if (!a->constant)
                return false;
        return true;
    }

    // Compiles the built-in routines that ordinary signatures cannot describe, because they accept
    // several types, change their argument or take a type name. The checks happen here while
    // compiling; what is left for run time is in the lambda given to each node. Results that can
    // be known now go through fold.
    ExprPtr parseIntrinsic(int id, const QString& name, SourcePosition p)
    {
        ExprList args = parseArguments();
        if (id != InHigh && id != InLow && id != InSizeOf)
            for (auto& a : args)
                a = valueOnly(std::move(a));
        switch (id) {
        case InLength: {
            requireCount(args, 1, 1, name, p);
            const Type* t = args[0]->type;
            // The length of a static array is part of its type, so the argument is not evaluated
            // at all.
            if (t->kind == TypeKind::StaticArray)
                return std::make_unique<ConstantExpr>(
                    Value::fromInteger(t->count()), types.integer);
            if (t->kind == TypeKind::String || t->kind == TypeKind::Char
                || t->kind == TypeKind::Variant) {
                // Read before args is moved into the node. The order in which function arguments
                // are evaluated is not fixed, so the flag could not be asked for inside the call.
                const bool c = args[0]->constant;
                return fold(lambda(
                    types.integer, std::move(args),
                    [](Context& ctx, ExprList& a) {
                        return Value::fromInteger(a[0]->evalString(ctx).size());
                    },
                    c));
            }
            if (t->kind == TypeKind::DynamicArray || t->kind == TypeKind::OpenArray)
                return lambda(types.integer, std::move(args), [](Context& ctx, ExprList& a) {
                    const Value v = a[0]->eval(ctx);
                    // A dynamic array without data has length 0, so a variable that was never
                    // given a length is fine here.
                    return Value::fromInteger(v.array() ? qint64(v.array()->items.size()) : 0);
                });
            fail(QStringLiteral("Type mismatch in call to 'Length'"), p);
        }
        case InHigh:
        case InLow: {
            requireCount(args, 1, 1, name, p);
            const bool high = id == InHigh;
            const Type* t = args[0]->type;
            // For array[5..7] Low gives 5 and High gives 7, with the type of the index, so an
            // array indexed by an enumeration yields its values.
            if (t->kind == TypeKind::StaticArray)
                return std::make_unique<ConstantExpr>(
                    retagConstant(t->indexType, high ? t->high : t->low), t->indexType);
            if (t->isOrdinal() && dynamic_cast<TypeRefExpr*>(args[0].get()))
                return std::make_unique<ConstantExpr>(retagConstant(t, high ? t->high : t->low), t);
            // For an ordinal variable the answer is the bound of its type, whatever it currently
            // holds.
            if (t->isOrdinal())
                return std::make_unique<ConstantExpr>(retagConstant(t, high ? t->high : t->low), t);
            if (t->kind == TypeKind::DynamicArray || t->kind == TypeKind::OpenArray) {
                if (!high)
                    return std::make_unique<ConstantExpr>(Value::fromInteger(0), types.integer);
                return lambda(types.integer, std::move(args), [](Context& ctx, ExprList& a) {
                    const Value v = a[0]->eval(ctx);
                    // An empty array gives -1, so "for I := 0 to High(A)" does not run at all.
                    return Value::fromInteger(v.array() ? qint64(v.array()->items.size()) - 1 : -1);
                });
            }
            if (t->kind == TypeKind::String) {
                // Characters of a string are counted from 1, so Low is 1 and High equals the
                // length.
                if (!high)
                    return std::make_unique<ConstantExpr>(Value::fromInteger(1), types.integer);
                return lambda(types.integer, std::move(args), [](Context& ctx, ExprList& a) {
                    return Value::fromInteger(a[0]->evalString(ctx).size());
                });
            }
            fail(QStringLiteral("Type mismatch in call to '%1'").arg(name), p);
        }
        case InSetLength: {
            requireCount(args, 2, 2, name, p);
            args[0] = requireLValue(std::move(args[0]), name);
            args[1] = coerce(std::move(args[1]), types.int64);
            const Type* t = args[0]->type;
            if (t->kind == TypeKind::String)
                return lambda(types.voidType, std::move(args), [](Context& ctx, ExprList& a) {
                    // The new length is worked out before the reference is taken, so nothing that
                    // expression runs can make the pointer stale. The other intrinsics that change
                    // a variable keep to the same order.
                    const qint64 n = a[1]->evalInteger(ctx);
                    Value* s = a[0]->reference(ctx);
                    // The limit comes to 16,777,215 characters. A larger or negative length raises
                    // a range error the script can catch.
                    if (n < 0 || n > 0x7FFFFFF / 8)
                        raiseScriptError(
                            QStringLiteral("ERangeError"), QStringLiteral("Range check error"));
                    s->tag = ValueTag::String;
                    const int old = s->text.size();
                    s->text.resize(int(n));
                    // Added characters are set to zero here, because QString::resize leaves them
                    // without a defined value.
                    for (int i = old; i < n; ++i)
                        s->text[i] = QChar(0);
                    return Value();
                });
            if (t->kind == TypeKind::DynamicArray) {
                // The default for new elements is made once while compiling and captured; at run
                // time each added element is a copy of it, so elements that are arrays or records
                // do not share data.
                const Value proto = defaultValue(t->element);
                return lambda(types.voidType, std::move(args), [proto](Context& ctx, ExprList& a) {
                    const qint64 n = a[1]->evalInteger(ctx);
                    if (n < 0 || n > 16'000'000)
                        raiseScriptError(
                            QStringLiteral("ERangeError"), QStringLiteral("Range check error"));
                    Value* v = a[0]->reference(ctx);
                    // SetLength always leaves the variable with an array of its own. One
                    // that is already its own grows or shrinks in place, so that a script
                    // adding items one by one takes linear time.
                    if (v->tag == ValueTag::Array && v->aggregate.use_count() == 1) {
                        auto& items = static_cast<ArrayData*>(v->aggregate.get())->items;
                        if (size_t(n) < items.size())
                            items.erase(items.begin() + qsizetype(n), items.end());
                        while (items.size() < size_t(n))
                            items.push_back(proto.copyForStore());
                        return Value();
                    }
                    // The data is shared with another holder or missing, so a new array is made
                    // and the old one is left alone. If A and B share five items, SetLength(A, 3)
                    // gives A its own three and B still has five.
                    auto fresh = std::make_shared<ArrayData>();
                    fresh->items.reserve(size_t(n));
                    if (const ArrayData* old = v->array())
                        for (size_t i = 0; i < old->items.size() && i < size_t(n); ++i)
                            fresh->items.push_back(old->items[i]);
                    while (fresh->items.size() < size_t(n))
                        fresh->items.push_back(proto.copyForStore());
                    v->tag = ValueTag::Array;
                    v->aggregate = std::move(fresh);
                    return Value();
                });
            }
            fail(QStringLiteral("Type mismatch in call to 'SetLength'"), p);
        }
        case InInc:
        case InDec: {
            requireCount(args, 1, 2, name, p);
            args[0] = requireLValue(std::move(args[0]), name);
            const Type* t = args[0]->type;
            if (!t->isOrdinal())
                fail(QStringLiteral("Ordinal variable expected in call to '%1'").arg(name), p);
            if (args.size() == 2)
                args[1] = coerce(std::move(args[1]), types.int64);
            const bool dec = id == InDec;
            // Kinds other than integers are calculated as Int64 and stored without truncation; the
            // isInt flag in the lambda makes that choice.
            const IntegerKind k
                = t->kind == TypeKind::Integer ? t->integerKind : IntegerKind::Int64;
            const bool isInt = t->kind == TypeKind::Integer;
            return lambda(
                types.voidType, std::move(args), [dec, k, isInt](Context& ctx, ExprList& a) {
                    const qint64 n = a.size() > 1 ? a[1]->evalInteger(ctx) : 1;
                    Value* v = a[0]->reference(ctx);
                    const qint64 r = v->integer + (dec ? -n : n);
                    // The sum is formed in 64 bits and then brought back to the variable's own
                    // integer kind, as an assignment would do.
                    v->integer = isInt ? truncateInteger(r, k) : r;
                    return Value();
                });
        }
        case InOrd: {
            requireCount(args, 1, 1, name, p);
            if (!args[0]->type->isOrdinal() && args[0]->type->kind != TypeKind::Variant)
                fail(QStringLiteral("Ordinal type expected in call to 'Ord'"), p);
            const Type* rt = args[0]->type->kind == TypeKind::Integer ? ordinalResult(args[0]->type)
                                                                      : types.integer;
            // The number is kept and gets an integer type. For an argument that is already an
            // integer this is its promoted type.
            return wrap(ConversionKind::Retag, std::move(args[0]), rt);
        }
        case InChr:
            requireCount(args, 1, 1, name, p);
            return wrap(
                ConversionKind::Retag, coerce(std::move(args[0]), types.int64), types.charType);
        case InSucc:
        case InPred: {
            requireCount(args, 1, 1, name, p);
            const Type* t = args[0]->type;
            if (!t->isOrdinal())
                fail(QStringLiteral("Ordinal type expected in call to '%1'").arg(name), p);
            const qint64 delta = id == InSucc ? 1 : -1;
            const bool c = args[0]->constant;
            return fold(lambda(
                t, std::move(args),
                [delta, t](Context& ctx, ExprList& a) {
                    // The result has the argument's type, so it needs the matching tag: Succ('a')
                    // must come out as the Char 'b' and not as the number 98.
                    return retagConstant(t, a[0]->evalInteger(ctx) + delta);
                },
                c));
        }
        case InAssigned:
            requireCount(args, 1, 1, name, p);
            if (args[0]->type->kind != TypeKind::Class
                && args[0]->type->kind != TypeKind::DynamicArray)
                fail(QStringLiteral("Object or array expected in call to 'Assigned'"), p);
            return lambda(types.boolean, std::move(args), [](Context& ctx, ExprList& a) {
                const Value v = a[0]->eval(ctx);
                // An empty dynamic array counts as not assigned. An object counts as assigned
                // until it is freed, also when it was freed through a different variable.
                if (v.tag == ValueTag::Array)
                    return Value::fromBoolean(v.array() && !v.array()->items.empty());
                return Value::fromBoolean(v.object() && !v.object()->freed);
            });
        case InInclude:
        case InExclude: {
            requireCount(args, 2, 2, name, p);
            args[0] = requireLValue(std::move(args[0]), name);
            if (args[0]->type->kind != TypeKind::Set)
                fail(QStringLiteral("Set variable expected in call to '%1'").arg(name), p);
            if (!args[1]->type->isOrdinal())
                fail(QStringLiteral("Ordinal type expected in call to '%1'").arg(name), p);
            const bool include = id == InInclude;
            return lambda(types.voidType, std::move(args), [include](Context& ctx, ExprList& a) {
                const qint64 e = a[1]->evalInteger(ctx);
                Value* s = a[0]->reference(ctx);
                // The bits are changed in a copy, since other variables may hold the same SetData
                // after an assignment. Changing it in place would alter their sets as well.
                auto copy = std::make_shared<SetData>();
                if (s->set())
                    copy->bits = s->set()->bits;
                // Sets hold the values 0 to 255; an element outside that range leaves the set as
                // it was.
                if (e >= 0 && e < 256)
                    copy->bits.set(size_t(e), include);
                s->tag = ValueTag::Set;
                s->aggregate = std::move(copy);
                return Value();
            });
        }
        // Works on the type alone, so the argument may be a type name and is not evaluated.
        case InSizeOf: {
            requireCount(args, 1, 1, name, p);
            return std::make_unique<ConstantExpr>(
                Value::fromInteger(sizeOfType(args[0]->type)), types.integer);
        }
        case InAbs:
        case InSqr: {
            requireCount(args, 1, 1, name, p);
            args[0] = valueOnly(std::move(args[0]));
            const Type* t = args[0]->type;
            const bool c = args[0]->constant;
            const bool sqr = id == InSqr;
            if (t->kind == TypeKind::Integer) {
                const Type* rt = t->integerKind == IntegerKind::Int64 ? types.int64 : types.integer;
                return fold(lambda(
                    rt, std::move(args),
                    [sqr, rt](Context& ctx, ExprList& a) {
                        const qint64 v = a[0]->evalInteger(ctx);
                        // The square is multiplied without a sign because signed overflow is
                        // undefined in C++; the product wraps at 64 bits and is then cut to the
                        // result's kind.
                        return Value::fromInteger(truncateInteger(
                            sqr ? qint64(quint64(v) * quint64(v)) : (v < 0 ? -v : v),
                            rt->integerKind));
                    },
                    c));
            }
            if (t->kind == TypeKind::Real || t->kind == TypeKind::Variant) {
                // A Real keeps its own kind, so the square of a Single is stored as a Single. A
                // Variant is read as a Double.
                const Type* rt = t->kind == TypeKind::Real ? t : types.doubleType;
                return fold(lambda(
                    rt, std::move(args),
                    [sqr, rt](Context& ctx, ExprList& a) {
                        const double v = a[0]->evalReal(ctx);
                        return Value::fromReal(storeReal(sqr ? v * v : std::fabs(v), rt->realKind));
                    },
                    c));
            }
            fail(QStringLiteral("Number expected in call to '%1'").arg(name), p);
        }
        case InMin:
        case InMax: {
            requireCount(args, 2, 2, name, p);
            args[0] = valueOnly(std::move(args[0]));
            args[1] = valueOnly(std::move(args[1]));
            const bool isMax = id == InMax;
            const bool c = allConstant(args);
            // Two integers are compared as integers, which stays exact beyond 2 to the power of
            // 53, where a Double would lose digits. One real argument is enough to move to the
            // real branch.
            if (args[0]->type->kind == TypeKind::Integer
                && args[1]->type->kind == TypeKind::Integer) {
                const Type* rt = integerResult(args[0]->type, args[1]->type);
                return fold(lambda(
                    rt, std::move(args),
                    [isMax](Context& ctx, ExprList& a) {
                        const qint64 x = a[0]->evalInteger(ctx), y = a[1]->evalInteger(ctx);
                        return Value::fromInteger(isMax ? std::max(x, y) : std::min(x, y));
                    },
                    c));
            }
            if (!args[0]->type->isNumeric() || !args[1]->type->isNumeric())
                fail(QStringLiteral("Number expected in call to '%1'").arg(name), p);
            // Two Singles, or a Single with an integer, give a Single. Two integers cannot arrive
            // here, as the branch above has returned.
            const bool single = (args[0]->type->kind == TypeKind::Integer
                                    || args[0]->type->realKind == RealKind::Single)
                && (args[1]->type->kind == TypeKind::Integer
                    || args[1]->type->realKind == RealKind::Single);
            return fold(lambda(
                single ? types.single : types.doubleType, std::move(args),
                [isMax](Context& ctx, ExprList& a) {
                    const double x = a[0]->evalReal(ctx), y = a[1]->evalReal(ctx);
                    return Value::fromReal(isMax ? (x > y ? x : y) : (x < y ? x : y));
                },
                c));
        }
        case InConcat: {
            if (args.empty())
                fail(QStringLiteral("Not enough parameters in call to 'Concat'"), p);
            // The conversion lets Char and Variant arguments be mixed with strings, and anything
            // else fails as a mismatch.
            for (auto& a : args)
                a = coerce(std::move(a), types.string);
            const bool c = allConstant(args);
            return fold(lambda(
                types.string, std::move(args),
                [](Context& ctx, ExprList& a) {
                    QString r;
                    for (auto& x : a) {
                        const QString piece = x->evalString(ctx);
                        // The length is checked before the piece is added, so an oversized text is
                        // not built first.
                        checkTextLength(qint64(r.size()) + piece.size());
                        r += piece;
                    }
                    return Value::fromString(r);
                },
                c));
        }
        case InCopy: {
            requireCount(args, 2, 3, name, p);
            const Type* t = args[0]->type;
            for (size_t i = 1; i < args.size(); ++i)
                args[i] = coerce(std::move(args[i]), types.int64);
            if (t->kind == TypeKind::DynamicArray || t->kind == TypeKind::OpenArray) {
                const Type* rt = t;
                if (t->kind == TypeKind::OpenArray) {
                    // An open array type exists for parameters, and makeAssignment refuses it as a
                    // target. The copy is therefore typed as a dynamic array with the same
                    // elements, which a variable can hold.
                    Type* dyn = store.newType(TypeKind::DynamicArray);
                    dyn->element = t->element;
                    rt = dyn;
                }
                return lambda(rt, std::move(args), [](Context& ctx, ExprList& a) {
                    const Value v = a[0]->eval(ctx);
                    qint64 from = a[1]->evalInteger(ctx);
                    const qint64 size = v.array() ? qint64(v.array()->items.size()) : 0;
                    qint64 count = a.size() > 2 ? a[2]->evalInteger(ctx) : size;
                    // Array positions count from 0. With five items, a start of 3 and a count of
                    // 10, the count is cut to 5 - 3 = 2; a start outside the array is moved to its
                    // nearest end, so the result can be empty but the access stays inside.
                    from = std::clamp<qint64>(from, 0, size);
                    count = std::clamp<qint64>(count, 0, size - from);
                    auto r = std::make_shared<ArrayData>();
                    for (qint64 i = 0; i < count; ++i)
                        r->items.push_back(v.array()->items[size_t(from + i)].copyForStore());
                    Value out;
                    out.tag = ValueTag::Array;
                    out.aggregate = std::move(r);
                    return out;
                });
            }
            args[0] = coerce(std::move(args[0]), types.string);
            const bool c = allConstant(args);
            return fold(lambda(
                types.string, std::move(args),
                [](Context& ctx, ExprList& a) {
                    const QString s = a[0]->evalString(ctx);
                    qint64 from = a[1]->evalInteger(ctx);
                    qint64 count = a.size() > 2 ? a[2]->evalInteger(ctx) : s.size();
                    // Strings count from 1, and a smaller start is moved to 1 without shortening
                    // the count.
                    if (from < 1)
                        from = 1;
                    // This test also ensures that the subtraction below starts from a position
                    // inside the text.
                    if (from > s.size() || count <= 0)
                        return Value::fromString(QString());
                    // Copy('abcdef', 3, 10) leaves min(10, 6 - 3 + 1) = 4 characters, which gives
                    // 'cdef'.
                    count = std::min<qint64>(count, s.size() - from + 1);
                    return Value::fromString(s.mid(int(from - 1), int(count)));
                },
                c));
        }
        default:
            fail(QStringLiteral("'%1' cannot be used here").arg(name), p);
        }
    }

    // Makes a value with the tag that belongs to the type, so Boolean and Char results behave as
    // such. Enumerations are stored as plain integers.
    static Value retagConstant(const Type* t, qint64 v)
    {
        switch (t->kind) {
        case TypeKind::Boolean:
            return Value::fromBoolean(v != 0);
        case TypeKind::Char:
            return Value::fromChar(static_cast<char16_t>(v));
        default:
            return Value::fromInteger(v);
        }
    }

    // Gives the sizes a script expects from SizeOf, not the memory its values take here. A record
    // is the plain sum of its fields, so a Byte and an Integer make 5, and array[1..10] of Integer
    // makes 40.
    static qint64 sizeOfType(const Type* t)
    {
        switch (t->kind) {
        case TypeKind::Integer:
            switch (t->integerKind) {
            case IntegerKind::ShortInt:
            case IntegerKind::Byte:
                return 1;
            case IntegerKind::SmallInt:
            case IntegerKind::Word:
                return 2;
            case IntegerKind::Int64:
                return 8;
            default:
                return 4;
            }
        case TypeKind::Real:
            return t->realKind == RealKind::Single ? 4 : t->realKind == RealKind::Extended ? 10 : 8;
        case TypeKind::Boolean:
            return 1;
        case TypeKind::Char:
            return 2;
        case TypeKind::Enum:
            // One byte is enough while the highest value is at most 255.
            return t->high < 256 ? 1 : 2;
        case TypeKind::Set:
            return 32;
        case TypeKind::Variant:
            return 16;
        case TypeKind::StaticArray:
            return t->count() * sizeOfType(t->element);
        case TypeKind::Record: {
            qint64 n = 0;
            for (const auto& f : t->fields)
                n += sizeOfType(f.type);
            return n;
        }
        default:
            return 8;
        }
    }
};

// The token list comes back even on failure, so callers look at ok first and take the message from
// error.
std::vector<Token> tokenize(const QString& source, LexError& error, bool& ok)
{
    std::vector<Token> tokens;
    ScriptLexer lexer(source);
    ok = lexer.tokenize(tokens, error);
    return tokens;
}

} // namespace

// The scope with the built-in types, constants, intrinsics and library routines. It is built on
// the first call and shared by later ones. The initialiser of a local static runs once even if
// several threads arrive together, and neither the scope nor its store is taken down while scripts
// may still point to them.
const Scope& systemScope()
{
    static const Scope* scope = [] {
        static DeclarationStore store;
        auto* s = new Scope();
        const BuiltinTypes& types = BuiltinTypes::instance();
        // The steps below depend on their order: the prelude needs the type names, and the
        // library's declarations are parsed against the scope as filled so far, prelude types
        // included.
        for (auto it = types.byName().cbegin(); it != types.byName().cend(); ++it) {
            Symbol sym;
            sym.kind = Symbol::Kind::Type;
            sym.type = it.value();
            s->symbols.insert(it.key(), sym);
        }
        // Names are entered directly, past Compiler::declare, so they must be written in lower
        // case for lookups to find them.
        auto constant = [&](const char* name, Value v, const Type* t) {
            Symbol sym;
            sym.kind = Symbol::Kind::Constant;
            sym.value = std::move(v);
            sym.type = t;
            s->symbols.insert(QString::fromLatin1(name), sym);
        };
        constant("true", Value::fromBoolean(true), types.boolean);
        constant("false", Value::fromBoolean(false), types.boolean);
        constant("maxint", Value::fromInteger(INT32_MAX), types.integer);
        constant("maxlongint", Value::fromInteger(INT32_MAX), types.integer);
        constant("maxint64", Value::fromInteger(INT64_MAX), types.int64);
        constant("null", Value::null(), types.variant);
        constant("unassigned", Value(), types.variant);
        constant("unassigned", Value(), types.variant);
        const struct {
            const char* name;
            int id;
        } intrinsics[] = {
            {"length", InLength},
            {"high", InHigh},
            {"low", InLow},
            {"setlength", InSetLength},
            {"inc", InInc},
            {"dec", InDec},
            {"ord", InOrd},
            {"chr", InChr},
            {"succ", InSucc},
            {"pred", InPred},
            {"assigned", InAssigned},
            {"include", InInclude},
            {"exclude", InExclude},
            {"sizeof", InSizeOf},
            {"abs", InAbs},
            {"sqr", InSqr},
            {"min", InMin},
            {"max", InMax},
            {"concat", InConcat},
            {"copy", InCopy},
            // The script language's own names for the array routines.
            {"getarraylength", InLength},
            {"setarraylength", InSetLength},
        };
        // Two names may carry the same id: "getarraylength" runs the same code as "length".
        for (const auto& in : intrinsics) {
            Symbol sym;
            sym.kind = Symbol::Kind::Intrinsic;
            sym.intrinsic = in.id;
            s->symbols.insert(QString::fromLatin1(in.name), sym);
        }
        QString error;
        const bool preludeOk = ScriptCompiler::compileDeclarations(
            QStringLiteral(
                "type TIFException = (ErNoError, erCannotImport, erInvalidType, ErInternalError, "
                "erInvalidHeader,"
                " erInvalidOpcode, erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, "
                "erOutOfProcRange,"
                " ErOutOfRange, erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, "
                "erVersionError, ErDivideByZero,"
                " ErMathError, erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException,"
                " erNullPointerException, erNullVariantError, erInterfaceNotSupported, "
                "erCustomError);"
                " TReplaceFlag = (rfReplaceAll, rfIgnoreCase); TReplaceFlags = set of TReplaceFlag;"
                " TFloatFormat = (ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency);"),
            *s, store, error);
        Q_ASSERT_X(preludeOk, "systemScope", qPrintable(error));
        for (const LibraryFunction& f : standardLibrary()) {
            Signature sig;
            bool isConstructor = false;
            // The library describes its functions by Pascal headings, parsed here with the rules
            // used for scripts, so defaults, overloads and var parameters work the same for both.
            const bool ok = ScriptCompiler::parseDeclaration(
                f.declaration, *s, store, sig, isConstructor, error);
            Q_ASSERT_X(ok, "systemScope", qPrintable(f.declaration + QLatin1Char(' ') + error));
            // In a build without assertions a declaration that does not parse is left out, and the
            // rest of the library stays usable.
            if (!ok)
                continue;
            Routine* r = store.newRoutine();
            r->signature = sig;
            r->host = f.function;
            // A host routine has its code already; the flag keeps it from being mistaken for a
            // forward declaration that still waits for a body.
            r->isDefined = true;
            auto it = s->symbols.find(sig.name.toLower());
            if (it != s->symbols.end() && it->kind == Symbol::Kind::Routines) {
                // Functions with one name form an overload list, in the order of the library, just
                // as declare does it for script routines.
                it->routines.push_back(r);
            } else {
                Symbol sym;
                sym.kind = Symbol::Kind::Routines;
                sym.routines.push_back(r);
                s->symbols.insert(sig.name.toLower(), sym);
            }
        }
        return s;
    }();
    return *scope;
}

// Compiles a whole program into out. On failure it adds one message and returns false; out may
// then be partly filled and should be dropped, as PascalScript::compile does with its new program.
bool ScriptCompiler::compileProgram(const QString& source, const Scope& hostScope,
    CompiledProgram& out, std::vector<CompileMessage>& messages)
{
    LexError lexError;
    bool ok = false;
    std::vector<Token> tokens = tokenize(source, lexError, ok);
    if (!ok) {
        messages.push_back({CompileMessage::Severity::Error, lexError.message, lexError.position});
        return false;
    }
    // The script's globals go into a scope of their own below the host's, so they can hide host
    // names without changing the host scope. Both this scope and the compiler end with the
    // function, which is why the tree refers to types and routines in out.store and not to
    // symbols.
    Scope global;
    global.parent = const_cast<Scope*>(&hostScope);
    Compiler c(std::move(tokens), &global, out.store);
    try {
        c.compileProgram(out);
    } catch (const CompileError& e) {
        messages.push_back({CompileMessage::Severity::Error, e.message, e.position});
        return false;
    }
    return true;
}

// Parses one heading for a host function or method. The signature is delivered through out, while
// types created on the way, such as open arrays, go into the store, which has to outlive the
// signature.
bool ScriptCompiler::parseDeclaration(const QString& declaration, const Scope& scope,
    DeclarationStore& store, Signature& out, bool& isConstructor, QString& error)
{
    LexError lexError;
    bool ok = false;
    std::vector<Token> tokens = tokenize(declaration, lexError, ok);
    if (!ok) {
        error = lexError.message;
        return false;
    }
    // A temporary scope keeps names declared inside the heading, for example by an enumeration
    // written in place, from entering the host's scope.
    Scope local;
    local.parent = const_cast<Scope*>(&scope);
    Compiler c(std::move(tokens), &local, store);
    // level() and fn() read the last FunctionState, so one is needed even though no code is
    // compiled here.
    c.functions.push_back(FunctionState{});
    try {
        isConstructor = c.keyword("constructor");
        const bool isFunction = c.keyword("function");
        if (!isConstructor && !isFunction && !c.keyword("procedure"))
            c.fail(QStringLiteral("'PROCEDURE', 'FUNCTION' or 'CONSTRUCTOR' expected"));
        c.next();
        out.name = c.expectIdentifier();
        // A constructor has no result type in its heading, so it is read like a procedure and
        // marked through isConstructor.
        c.parseHeadingRest(out, isFunction);
        // The closing semicolon may be left out in a host declaration, and directives after it are
        // skipped.
        c.acceptSymbol(";");
        bool forward = false;
        c.skipDirectives(forward);
        if (c.cur().kind != TokenKind::EndOfFile)
            c.fail(QStringLiteral("Unexpected %1 after the declaration").arg(c.describe(c.cur())));
    } catch (const CompileError& e) {
        error = QStringLiteral("(%1:%2): %3")
                    .arg(e.position.line)
                    .arg(e.position.column)
                    .arg(e.message);
        return false;
    }
    return true;
}

// Wraps the host's name and definition in an ordinary type section, so the definition follows the
// same grammar as in a script. A position in an error message counts from the start of that
// wrapped text.
bool ScriptCompiler::parseTypeDefinition(const QString& name, const QString& definition,
    Scope& scope, DeclarationStore& store, QString& error)
{
    return compileDeclarations(
        QStringLiteral("type %1 = %2;").arg(name, definition), scope, store, error);
}

// Unlike parseDeclaration this works directly in the scope it is given, so the types and constants
// declared in the text remain there for later lookups.
bool ScriptCompiler::compileDeclarations(
    const QString& source, Scope& scope, DeclarationStore& store, QString& error)
{
    LexError lexError;
    bool ok = false;
    std::vector<Token> tokens = tokenize(source, lexError, ok);
    if (!ok) {
        error = lexError.message;
        return false;
    }
    Compiler c(std::move(tokens), &scope, store);
    c.functions.push_back(FunctionState{});
    try {
        c.parseDeclarations();
        if (c.cur().kind != TokenKind::EndOfFile)
            c.fail(QStringLiteral("Unexpected %1").arg(c.describe(c.cur())));
        // Variables and typed constants take slots, but there is no frame here that could hold
        // them. Untyped constants and types need none and pass.
        if (c.fn().slotCount > 0)
            c.fail(QStringLiteral("Variables cannot be declared here"));
    } catch (const CompileError& e) {
        error = QStringLiteral("(%1:%2): %3")
                    .arg(e.position.line)
                    .arg(e.position.column)
                    .arg(e.message);
        return false;
    }
    return true;
}

} // namespace albumen::pascalscript
