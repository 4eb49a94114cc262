/*
 * Fills the host's scope with routines, types, constants and classes that scripts can name.
 * Declarations written as Pascal text go through ScriptCompiler with hostScope and store, and the
 * results are entered in hostScope under lower-cased names. hostScope has the system scope as its
 * parent, so lookups reach the built-in types too. Types must be registered before the constants,
 * properties and derived classes that name them, and a class before its members.
 */
#include "platform/pascalscript/ScriptRegistry.h"

namespace albumen::pascalscript {

ScriptRegistry::ScriptRegistry()
{
    // The duplicate checks below look at hostScope.symbols alone, so a host name may hide a system
    // one without an error.
    hostScope.parent = const_cast<Scope*>(&systemScope());
}

static bool failWith(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool ScriptRegistry::registerFunction(
    const QString& declaration, HostFunction function, QString* error)
{
    Signature sig;
    bool isConstructor = false;
    QString message;
    if (!ScriptCompiler::parseDeclaration(
            declaration, hostScope, store, sig, isConstructor, message)
        || isConstructor)
        return failWith(
            error, QStringLiteral("Invalid declaration '%1': %2").arg(declaration, message));
    Routine* r = store.newRoutine();
    r->signature = sig;
    r->host = std::move(function);
    r->isDefined = true;
    const QString lower = sig.name.toLower();
    // Overloads share one symbol and are told apart by parameter count alone. After F(a: integer),
    // registering F(s: string) takes over its slot, while F(a, b: integer) is added beside it. A
    // type or constant of the same name is an error.
    auto it = hostScope.symbols.find(lower);
    if (it != hostScope.symbols.end()) {
        if (it->kind != Symbol::Kind::Routines)
            return failWith(error, QStringLiteral("Duplicate identifier '%1'").arg(sig.name));
        // A redeclaration with the same parameter count replaces the earlier one.
        for (Routine*& existing : it->routines) {
            if (existing->signature.params.size() == sig.params.size()) {
                existing = r;
                return true;
            }
        }
        it->routines.push_back(r);
        return true;
    }
    Symbol s;
    s.kind = Symbol::Kind::Routines;
    s.routines.push_back(r);
    hostScope.symbols.insert(lower, s);
    return true;
}

bool ScriptRegistry::registerType(const QString& name, const QString& definition, QString* error)
{
    QString message;
    if (hostScope.symbols.contains(name.toLower()))
        return failWith(error, QStringLiteral("Duplicate identifier '%1'").arg(name));
    // The name is not inserted here: the parser gets both the name and the scope.
    if (!ScriptCompiler::parseTypeDefinition(name, definition, hostScope, store, message))
        return failWith(error, QStringLiteral("Invalid type '%1': %2").arg(name, message));
    return true;
}

const Type* ScriptRegistry::findType(const QString& name) const
{
    const Symbol* s = hostScope.find(name.toLower());
    return s && s->kind == Symbol::Kind::Type ? s->type : nullptr;
}

bool ScriptRegistry::registerConstant(
    const QString& name, const Value& value, const QString& typeName, QString* error)
{
    const Type* t = findType(typeName);
    if (!t)
        return failWith(error, QStringLiteral("Unknown type '%1'").arg(typeName));
    if (hostScope.symbols.contains(name.toLower()))
        return failWith(error, QStringLiteral("Duplicate identifier '%1'").arg(name));
    Symbol s;
    s.kind = Symbol::Kind::Constant;
    s.type = t;
    // The value is kept as given and not converted to the named type, so the caller has to pass
    // one that already fits it.
    s.value = value;
    hostScope.symbols.insert(name.toLower(), s);
    return true;
}

ClassInfo* ScriptRegistry::registerClass(
    const QString& name, const QString& parentName, QString* error)
{
    // An empty parent name means TObject. The kind test rejects names that exist but are not
    // classes, such as integer.
    const Type* parent = findType(parentName.isEmpty() ? QStringLiteral("TObject") : parentName);
    if (!parent || parent->kind != TypeKind::Class) {
        failWith(error, QStringLiteral("Unknown class '%1'").arg(parentName));
        return nullptr;
    }
    if (hostScope.symbols.contains(name.toLower())) {
        failWith(error, QStringLiteral("Duplicate identifier '%1'").arg(name));
        return nullptr;
    }
    // The store owns the class through a unique_ptr, so the returned pointer stays valid when the
    // vector grows.
    store.classes.push_back(std::make_unique<ClassInfo>());
    ClassInfo* ci = store.classes.back().get();
    ci->name = name;
    ci->parent = parent->classInfo;
    Type* t = store.newType(TypeKind::Class, name);
    // Type and ClassInfo point at each other: a lookup by name yields the Type, while member
    // lookup walks the ClassInfo chain.
    t->classInfo = ci;
    ci->type = t;
    Symbol s;
    s.kind = Symbol::Kind::Type;
    s.type = t;
    hostScope.symbols.insert(name.toLower(), s);
    return ci;
}

bool ScriptRegistry::registerMethod(
    ClassInfo* classInfo, const QString& declaration, HostFunction function, QString* error)
{
    Signature sig;
    bool isConstructor = false;
    QString message;
    if (!ScriptCompiler::parseDeclaration(
            declaration, hostScope, store, sig, isConstructor, message))
        return failWith(
            error, QStringLiteral("Invalid declaration '%1': %2").arg(declaration, message));
    MethodInfo m;
    m.signature = sig;
    m.function = std::move(function);
    m.isConstructor = isConstructor;
    // Unlike registerFunction, this appends each declaration, so two with the same parameter count
    // both stay in the list. classInfo must not be null.
    classInfo->methods[sig.name.toLower()].push_back(std::move(m));
    return true;
}

bool ScriptRegistry::registerProperty(ClassInfo* classInfo, const QString& name,
    const QString& typeName, HostFunction getter,
    std::function<void(HostCall&, const Value&)> setter, QString* error)
{
    // Only the type is checked: a property name already present in the class is not reported. An
    // omitted setter is stored as an empty function.
    const Type* t = findType(typeName);
    if (!t)
        return failWith(error, QStringLiteral("Unknown type '%1'").arg(typeName));
    PropertyInfo p;
    p.name = name;
    p.type = t;
    p.getter = std::move(getter);
    p.setter = std::move(setter);
    classInfo->properties.insert(name.toLower(), std::move(p));
    return true;
}

} // namespace albumen::pascalscript
