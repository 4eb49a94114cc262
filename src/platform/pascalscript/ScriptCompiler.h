#pragma once

#include "platform/pascalscript/ScriptNodes.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace albumen::pascalscript {

struct Symbol {
    enum class Kind { Constant, Type, Variable, Routines, Intrinsic };
    Kind kind = Kind::Constant;
    const Type* type = nullptr;
    Value value;
    int slot = -1;
    int level = 0;
    bool byReference = false;
    std::vector<Routine*> routines; // overloads, in declaration order
    int intrinsic = 0;
};

struct Scope {
    QHash<QString, Symbol> symbols; // lower-case names
    Scope* parent = nullptr;
    int level = 0;

    const Symbol* find(const QString& lowerName) const
    {
        for (const Scope* s = this; s; s = s->parent) {
            auto it = s->symbols.constFind(lowerName);
            if (it != s->symbols.constEnd())
                return &it.value();
        }
        return nullptr;
    }
};

// Storage for what a compilation creates: types and routines live as long as the
// compiled program (or the registry, for host declarations).
struct DeclarationStore {
    std::vector<std::unique_ptr<Type>> types;
    std::vector<std::unique_ptr<Routine>> routines;
    std::vector<std::unique_ptr<ClassInfo>> classes;
    Type* newType(TypeKind kind, const QString& name = QString());
    Routine* newRoutine();
};

class ScriptRegistry;

struct CompiledProgram {
    std::shared_ptr<const ScriptRegistry> registry; // keeps host declarations alive
    DeclarationStore store;
    int globalSlotCount = 0;
    std::vector<std::pair<int, Value>> globalInits;
    std::unique_ptr<BlockStmt> main;
    QHash<QString, std::vector<Routine*>> routines; // top-level script routines by lower-case name
};

struct CompileMessage {
    enum class Severity { Hint, Warning, Error };
    Severity severity = Severity::Error;
    QString text;
    SourcePosition position;
    // "[Error] (12:5): Unknown identifier 'x'"
    QString toString() const;
};

// The scope with the built-in types, constants, intrinsics and the standard library.
const Scope& systemScope();

// Single-pass compiler: parses and checks a script and emits the node tree directly.
class ScriptCompiler {
public:
    // Compiles a whole script against the host scope (whose parent is the system scope).
    static bool compileProgram(const QString& source, const Scope& hostScope, CompiledProgram& out,
        std::vector<CompileMessage>& messages);
    // Parses one routine heading ("function F(A: Integer): string;") or constructor
    // heading against the scope; used for host registrations.
    static bool parseDeclaration(const QString& declaration, const Scope& scope,
        DeclarationStore& store, Signature& out, bool& isConstructor, QString& error);
    // Parses a type definition ("(a, b, c)", "set of TX", "record ... end", "Integer").
    static bool parseTypeDefinition(const QString& name, const QString& definition, Scope& scope,
        DeclarationStore& store, QString& error);
    // Compiles declarations only (types, constants) into the scope; the system prelude.
    static bool compileDeclarations(
        const QString& source, Scope& scope, DeclarationStore& store, QString& error);
};

} // namespace albumen::pascalscript
