#pragma once

#include "foundation/containers/ZTHashList.h"
#include "platform/pascalscript/PascalScript.h"

#include <QIODevice>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace albumen {

// What a script engine needs of a language source: InitLng picks the sections, LngGet
// looks a key up (a missing key answers "$ERROR:" + key + "$").
class TZTScriptLanguage {
public:
    virtual ~TZTScriptLanguage() = default;
    virtual void SetSectionName(const QString& section) = 0;
    virtual bool AddSection(const QString& section) = 0;
    virtual QString GetText(const QString& key) const = 0;
};

// The engine design styles and scriptable clip-art run on: loads a ".scrp" script (plain
// or "CRYP"), compiles it, runs its main block and calls its functions by name with text
// arguments. Every script sees the built-in functions registered by RegisterFunctions;
// subclasses add their own by overriding it.
class TZTScriptEngine : public QObject {
public:
    explicit TZTScriptEngine(QObject* owner = nullptr);
    ~TZTScriptEngine() override;

    QStringList Messages;
    QString ScriptFileName;
    QStringList Output;
    TZTHashList Properties;

    bool IsEmpty() const;
    void ClearScript();
    QStringList Script() const { return m_script; }
    void SetScript(const QStringList& lines) { m_script = lines; }

    // Raises EFileOpenError when the file cannot be opened.
    bool LoadFromFile(const QString& fileName);
    // Raises EReadError for a stream of fewer than 4 bytes.
    bool LoadFromStream(QIODevice& stream);
    virtual bool Compile();
    bool Execute();
    // Calls "Name(arg1,arg2)" with text arguments. A failing call is shown in a warning
    // box (message, CR LF, the call text) and leaves the result untouched.
    void CallScriptFunction(const QString& callText, QVariant& result);
    bool HasFunction(const QString& name) const;

    virtual void RegisterFunctions();
    virtual void AddCompilerMessages();

    // The engine whose script is running; the built-in functions act on it.
    static TZTScriptEngine* CurrentEngine();

    // The language source behind InitLng and LngGet (owned); by default a language
    // component reading the user's interface language.
    void SetLanguageSource(std::unique_ptr<TZTScriptLanguage> source);
    // The language file of the default source ("{customlng}" for the document's engine).
    void SetLanguageFile(const QString& fileName);
    TZTScriptLanguage* LanguageSource() const { return m_language.get(); }

    // Where the warning of a failed CallScriptFunction goes; tests install their own.
    using WarningHandler = std::function<void(const QString& text)>;
    static void SetWarningHandler(WarningHandler handler);
    static WarningHandler CurrentWarningHandler();

    // Budget of interpreter steps for one run or call; a script that exceeds it ends
    // with a run-time error instead of hanging the program.
    void SetStepLimit(qint64 steps) { m_runtime.setStepLimit(steps); }

    // The month and day names the date routines write (FormatDateTime's "mmmm", "ddd", ...):
    // the locale's, as they stand alone above a calendar's month and its columns.
    void SetDateLocale(const QLocale& locale);

protected:
    pascalscript::ScriptRegistry& Registry() { return m_runtime.registry(); }
    // Registers a host function; a declaration the compiler refuses is a programming
    // error and ends up in Messages.
    void AddFunction(const QString& declaration, pascalscript::HostFunction function);

private:
    pascalscript::PascalScript m_runtime;
    QStringList m_script;
    std::unique_ptr<TZTScriptLanguage> m_language;
};

// The pieces of a call text: the name, and the argument texts split at every ","
// (quoted pieces lose their first and last character).
struct TZTScriptCall {
    QString Name;
    QStringList Arguments;
    static TZTScriptCall Parse(const QString& callText);
};

} // namespace albumen
