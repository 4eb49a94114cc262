#pragma once

#include "platform/pascalscript/ScriptCompiler.h"

#include <QString>
#include <memory>

namespace albumen::pascalscript {

// What the host makes visible to scripts: functions declared by their Pascal heading,
// types, constants and classes. Declarations are checked when they are registered.
class ScriptRegistry {
public:
    ScriptRegistry();

    // "function GetPropertyInt(const AKey: string): integer;"
    bool registerFunction(
        const QString& declaration, HostFunction function, QString* error = nullptr);
    // registerType("TFBObjectType", "(otBackground, otImage)")
    bool registerType(const QString& name, const QString& definition, QString* error = nullptr);
    bool registerConstant(
        const QString& name, const Value& value, const QString& typeName, QString* error = nullptr);
    // A class derived from a registered or built-in class ("TObject" when empty).
    ClassInfo* registerClass(
        const QString& name, const QString& parentName = QString(), QString* error = nullptr);
    // "constructor Create", "procedure SetSize(AWidth, AHeight: Single)", "function FormatEx(...):
    // string"
    bool registerMethod(ClassInfo* classInfo, const QString& declaration, HostFunction function,
        QString* error = nullptr);
    bool registerProperty(ClassInfo* classInfo, const QString& name, const QString& typeName,
        HostFunction getter, std::function<void(HostCall&, const Value&)> setter = {},
        QString* error = nullptr);

    const Scope& scope() const { return hostScope; }
    const Type* findType(const QString& name) const;

private:
    Scope hostScope;
    DeclarationStore store;
};

} // namespace albumen::pascalscript
