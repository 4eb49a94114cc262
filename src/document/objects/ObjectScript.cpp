/*
 * Checks an object's script call against a narrow grammar, then rebuilds the call from the parsed
 * parts and runs that in the document's style engine, so the engine does not see the text as it
 * was written. Every refusal or warning ends in one helper that returns false with an empty
 * result. With an editor, the first failure sets a flag in it that keeps later ones out of the
 * log.
 */
#include "document/objects/ObjectScript.h"

#include "document/workspace/FBEdit.h"
#include "foundation/startup/Debug.h"
#include "imaging/script/ZTScript.h"

#include <QRegularExpression>
#include <QVariant>

namespace albumen {

bool ParseObjectScriptCall(const QString& callText, TFBObjectScriptCall& call)
{
    // The bracket part is optional, so "Name" and "Name()" both give a call without arguments.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*(?:\((.*)\))?\s*$)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?[0-9]+(\.[0-9]+)?$)"));
    static const QRegularExpression text(QStringLiteral(R"re(^'([^',"]*)'$|^"([^',"]*)"$)re"));
    const QRegularExpressionMatch m = shape.match(callText);
    if (!m.hasMatch())
        return false;
    call.Name = m.captured(1);
    call.Arguments.clear();
    const QString inner = m.captured(2).trimmed();
    if (inner.isEmpty())
        return true;
    // Splitting at commas works because the text pattern allows none inside quotes: 'a,b' falls
    // into two pieces that match nothing, and the call is refused. So is the empty piece in
    // "f(1,)".
    for (const QString& piece : inner.split(u',')) {
        const QString argument = piece.trimmed();
        if (number.match(argument).hasMatch()) {
            call.Arguments << argument;
            continue;
        }
        const QRegularExpressionMatch t = text.match(argument);
        if (!t.hasMatch())
            return false;
        // The start is -1 for a group that took no part, which tells an empty '' from a
        // double-quoted text.
        call.Arguments << (t.capturedStart(1) >= 0 ? t.captured(1) : t.captured(2));
    }
    return true;
}

bool RunObjectScript(TFBEdit* edit, const QString& callText, QString& result)
{
    result.clear();
    auto fail = [&](const QString& why) {
        if (edit && edit->ScriptErrorLogged)
            return false;
        if (edit)
            edit->ScriptErrorLogged = true;
        DebugLog(QStringLiteral("Object script \"%1\": %2").arg(callText, why));
        return false;
    };
    TFBObjectScriptCall call;
    if (!ParseObjectScriptCall(callText, call))
        return fail(QStringLiteral("not a call with literal arguments"));
    TZTScriptEngine* engine = edit ? edit->ScriptEngine : nullptr;
    if (!engine || !engine->HasFunction(call.Name))
        return fail(QStringLiteral("the style script has no such function"));
    QStringList quoted;
    // Numbers are quoted too: f(1,"a") is run as f('1','a').
    for (const QString& argument : call.Arguments)
        quoted << QLatin1Char('\'') + argument + QLatin1Char('\'');
    QString warning;
    const TZTScriptEngine::WarningHandler previous = TZTScriptEngine::CurrentWarningHandler();
    // The handler refers to a local variable, so the previous one must be back before this
    // function returns, even after a throw.
    TZTScriptEngine::SetWarningHandler([&](const QString& text) { warning = text; });
    QVariant value;
    try {
        engine->CallScriptFunction(call.Name + u'(' + quoted.join(u',') + u')', value);
    } catch (...) {
        warning = QStringLiteral("the call raised");
    }
    TZTScriptEngine::SetWarningHandler(previous);
    if (!warning.isEmpty())
        return fail(warning.simplified());
    result = value.toString();
    return true;
}

} // namespace albumen
