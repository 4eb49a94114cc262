#pragma once

#include <QString>
#include <QStringList>

namespace albumen {

class TFBEdit;

// The call of an object's `script` key: a function name and literal arguments only
// (numbers, or texts in quotes without quotes or commas inside). A project file cannot
// smuggle anything else into the style engine.
struct TFBObjectScriptCall {
    QString Name;
    QStringList Arguments; // texts without their quotes
};
bool ParseObjectScriptCall(const QString& callText, TFBObjectScriptCall& call);

// Runs the call in the document's style engine when the style script itself defines the
// function. Failures go to the debug log, once per load (TFBEdit::ScriptErrorLogged),
// never to a message box; the result is then empty.
bool RunObjectScript(TFBEdit* edit, const QString& callText, QString& result);

} // namespace albumen
