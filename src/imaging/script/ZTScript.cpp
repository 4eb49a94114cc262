/*
 * Loads Pascal scripts, compiles them and runs them or single functions of them on behalf of a
 * host. Loading turns the bytes into lines and goes straight on to Compile, which rebuilds the
 * function registry before it hands the text to the run time. Execute and CallScriptFunction make
 * their engine the current one while they run, because the built-in functions capture nothing and
 * reach Properties, Output and the language source through that pointer. Compile and run errors
 * collect in Messages; a failed function call also goes to a warning handler shared by all
 * engines.
 */
#include "imaging/script/ZTScript.h"
#include "imaging/vector/ZTSvgBuilder.h"

#include "foundation/crypto/Aes.h"
#include "foundation/crypto/Md5.h"
#include "foundation/files/StreamError.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTIniFile.h"
#include "foundation/text/CalendarWeek.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "platform/pascalscript/ScriptLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <stdexcept>

namespace albumen {

using namespace pascalscript;

namespace {

// One plain pointer for the whole process, without a lock: engines may nest on one thread but must
// not run on several threads at once.
TZTScriptEngine* g_currentEngine = nullptr;

void defaultWarning(const QString& text)
{
    MessageDlgW(text, mtWarning, mbOK);
}

// The engine's own language source: not the program's default language file, and the
// interface language of the user settings.
class TZTScriptLanguageSource final : public TZTScriptLanguage {
public:
    TZTScriptLanguageSource() : m_source(nullptr)
    {
        m_source.SetDefaultLanguageFile(false);
        m_source.SetReadLanguageFromIni(true);
        m_source.Loaded();
    }
    void SetSectionName(const QString& section) override { m_source.SetSectionName(section); }
    bool AddSection(const QString& section) override { return m_source.AddSection(section); }
    QString GetText(const QString& key) const override { return m_source.GetText(key); }
    void SetLanguageFile(const QString& fileName) { m_source.SetLanguageFile(fileName); }

private:
    TLanguageSource m_source;
};

// Returned by reference so that SetWarningHandler can replace it for all engines; being a local
// static, it is set to the default on first use, whatever the start-up order.
TZTScriptEngine::WarningHandler& warningHandler()
{
    static TZTScriptEngine::WarningHandler handler = defaultWarning;
    return handler;
}

// Scripts are ANSI text unless a byte order mark or valid UTF-8 says otherwise.
QString decodeScript(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        // Little-endian UTF-16 is recognised by its mark alone; the two mark bytes are cut off
        // before decoding.
        QStringDecoder utf16(QStringDecoder::Utf16LE);
        return utf16(bytes.mid(2));
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call. A lone E9 byte followed by an ASCII letter is not valid UTF-8, so such a text is
    // read as ANSI.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work only when its result is converted to QString. With `auto` here,
    // hasError would be asked before anything had been decoded.
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return FromAnsi(bytes);
}

QVariant toVariant(const Value& v)
{
    switch (v.tag) {
    case ValueTag::Integer:
        return QVariant(qlonglong(v.integer));
    case ValueTag::Real:
        return QVariant(v.real);
    case ValueTag::Boolean:
        // A Boolean keeps its value in the integer field, so the tag has to be checked to give the
        // host a bool and not a number.
        return QVariant(v.integer != 0);
    case ValueTag::Char:
    case ValueTag::String:
        return QVariant(valueToString(v));
    case ValueTag::Reference:
        // References are followed until a plain value is reached; tags not handled here, arrays
        // for instance, become an invalid QVariant.
        return toVariant(*v.reference);
    default:
        return QVariant();
    }
}

QRandomGenerator& engineRandom()
{
    // Seeded once per process, so all engines draw from one sequence and its numbers differ from
    // one program start to the next.
    static QRandomGenerator generator(QRandomGenerator::global()->generate());
    return generator;
}

// Makes an engine the current one for the length of a run; a script of another engine
// that a host function starts meanwhile hands it back when it ends.
struct CurrentEngineScope {
    TZTScriptEngine* previous;
    explicit CurrentEngineScope(TZTScriptEngine* engine) : previous(g_currentEngine)
    {
        g_currentEngine = engine;
    }
    ~CurrentEngineScope()
    {
        // With no previous engine the pointer stays as it is, so after an outermost run
        // CurrentEngine still answers this engine; the engine's destructor clears it.
        if (previous)
            g_currentEngine = previous;
    }
};

TZTScriptEngine& current()
{
    // The built-ins only run inside Execute or CallScriptFunction, which set it.
    Q_ASSERT(g_currentEngine);
    return *g_currentEngine;
}

} // namespace

TZTScriptEngine::TZTScriptEngine(QObject* owner)
    : QObject(owner),
      m_language(std::make_unique<TZTScriptLanguageSource>())
{
    m_runtime.setStepLimit(PascalScript::DefaultStepLimit);
}

void TZTScriptEngine::SetLanguageFile(const QString& fileName)
{
    // Only the built-in source has a language file. After SetLanguageSource has installed another
    // kind, or null, this call does nothing.
    if (auto* own = dynamic_cast<TZTScriptLanguageSource*>(m_language.get()))
        own->SetLanguageFile(ExpandToNativePath(fileName));
}

TZTScriptEngine::~TZTScriptEngine()
{
    // The pointer can outlast a run, so a dying engine must take itself out or CurrentEngine would
    // answer a destroyed object.
    if (g_currentEngine == this)
        g_currentEngine = nullptr;
}

TZTScriptEngine* TZTScriptEngine::CurrentEngine()
{
    return g_currentEngine;
}

void TZTScriptEngine::SetWarningHandler(WarningHandler handler)
{
    // An empty function restores the default dialog, so CallScriptFunction can invoke the handler
    // without testing it.
    warningHandler() = handler ? std::move(handler) : WarningHandler(defaultWarning);
}

TZTScriptEngine::WarningHandler TZTScriptEngine::CurrentWarningHandler()
{
    return warningHandler();
}

void TZTScriptEngine::SetDateLocale(const QLocale& locale)
{
    pascalscript::DateNames names;
    for (int month = 1; month <= 12; ++month) {
        names.shortMonths << locale.standaloneMonthName(month, QLocale::ShortFormat);
        names.longMonths << locale.standaloneMonthName(month, QLocale::LongFormat);
    }
    // The run time counts days from Sunday, Qt from Monday.
    for (int day : {7, 1, 2, 3, 4, 5, 6}) {
        names.shortDays << locale.standaloneDayName(day, QLocale::ShortFormat);
        names.longDays << locale.standaloneDayName(day, QLocale::LongFormat);
    }
    m_runtime.setDateNames(std::move(names));
    // A calendar lays its week out as its language reads it: the day the week starts on
    // (0 Sunday to 6 Saturday) and whether the days run from the right; its last two days
    // are the weekend, as the special-dates picker marks them.
    const CalendarWeek week = CalendarWeekOf(locale);
    // Qt numbers Monday 1 to Sunday 7, so the remainder turns Sunday into 0 and leaves the other
    // days alone. Stored as a property, the value is within a script's reach through
    // GetPropertyInt.
    Properties.SetValue(QStringLiteral("cal_firstweekday"), int(week.FirstDay) % 7);
    Properties.SetValue(QStringLiteral("cal_righttoleft"), week.RightToLeft ? 1 : 0);
}

void TZTScriptEngine::SetLanguageSource(std::unique_ptr<TZTScriptLanguage> source)
{
    // The former source is destroyed here, so pointers obtained from LanguageSource become
    // invalid. Null is allowed: InitLng then does nothing and LngGet answers its error text.
    m_language = std::move(source);
}

bool TZTScriptEngine::IsEmpty() const
{
    return m_script.isEmpty();
}

void TZTScriptEngine::ClearScript()
{
    m_script.clear();
}

bool TZTScriptEngine::LoadFromFile(const QString& fileName)
{
    // Names written on Windows may differ in case from the file on disk.
    QFile file(FindPathIgnoringCase(ToNativePath(fileName)));
    if (!file.open(QIODevice::ReadOnly))
        throw EFileOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(fileName, file.errorString())
                                 .toStdString());
    const bool ok = LoadFromStream(file);
    // The name changes only when the script compiled. After a failed compile ScriptFileName still
    // names the earlier file, although the script lines are already the new ones.
    if (ok)
        ScriptFileName = fileName;
    return ok;
}

bool TZTScriptEngine::LoadFromStream(QIODevice& stream)
{
    const qint64 start = stream.pos();
    // These four bytes decide between the encrypted and the plain form, which is why a shorter
    // stream is refused even if it holds plain text.
    const QByteArray tag = stream.read(4);
    if (tag.size() < 4)
        throw EReadError();
    QByteArray bytes;
    if (tag == "CRYP") {
        // A damaged script could still compile (a scrambled comment, say), so a failed code
        // check refuses the script as a whole.
        QBuffer plain(&bytes);
        plain.open(QIODevice::WriteOnly);
        // The length passed is what follows the tag: a stream of 1004 bytes read from position 0
        // leaves 1000 for decryption.
        if (!DecryptStream(stream, plain, stream.size() - start - 4, ZTIniPassword)) {
            m_script.clear();
            Messages.clear();
            Messages << QStringLiteral("Compiling Error");
            return false;
        }
    } else {
        // In a plain script the four bytes read as a tag are part of the text, so the stream is
        // rewound and read again in full.
        stream.seek(0);
        bytes = stream.readAll();
    }
    QString text = decodeScript(bytes);
    // Pairs must go before single carriage returns. In the other order "a\r\nb" would become three
    // lines, and the places given in error messages would no longer match the source.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_script = text.split(QLatin1Char('\n'));
    // A final line break leaves one empty piece after the split; only that one is dropped, so
    // deliberate blank lines before it stay.
    if (!m_script.isEmpty() && m_script.last().isEmpty())
        m_script.removeLast();
    return Compile();
}

bool TZTScriptEngine::Compile()
{
    // The registry is emptied and filled again on each compile, before the script is looked at,
    // since the compiler must know the host functions the script calls. RegisterFunctions is
    // virtual, so a subclass's additions are included.
    m_runtime.resetRegistry();
    RegisterFunctions();
    if (m_runtime.compile(m_script.join(QLatin1Char('\n'))))
        return true;
    // Emptied only on failure: after a successful compile Messages still holds its earlier
    // entries, including any declaration AddFunction reported as refused.
    Messages.clear();
    AddCompilerMessages();
    Messages << QStringLiteral("Compiling Error");
    return false;
}

bool TZTScriptEngine::Execute()
{
    const CurrentEngineScope scope(this);
    // A script that never compiled fails here without being run; it then gets no "Runtime: " line,
    // only the compiler's messages and the closing "Execution Error".
    if (m_runtime.isCompiled() && m_runtime.execute())
        return true;
    AddCompilerMessages();
    // The run-time error itself, with its place, is what the host needs to find the fault.
    if (m_runtime.isCompiled())
        Messages << QStringLiteral("Runtime: ") + m_runtime.lastError().toString();
    Messages << QStringLiteral("Execution Error");
    return false;
}

TZTScriptCall TZTScriptCall::Parse(const QString& callText)
{
    TZTScriptCall call;
    const qsizetype open = callText.indexOf(QLatin1Char('('));
    if (open < 0) {
        call.Name = callText;
        return call;
    }
    call.Name = callText.left(open);
    // The last character is dropped as the closing bracket without being looked at. In
    // "Border(a,'b')" the bracket is at 6 and the size is 13, so 5 characters from index 7 remain:
    // "a,'b'". For "Border()" the length is 0 and there are no arguments.
    const qsizetype length = callText.size() - open - 2; // up to the character before the last
    const QString arguments = length > 0 ? callText.mid(open + 1, length) : QString();
    if (arguments.isEmpty())
        return call;
    // Every "," separates: "Border(a,,b)" passes a, an empty text and b.
    for (QString piece : arguments.split(QLatin1Char(','))) {
        // Quotes are removed after the split, so they do not protect a comma; a quoted text
        // containing one arrives as two arguments.
        if (piece.startsWith(QLatin1Char('\'')))
            piece = piece.mid(1, piece.size() - 2);
        call.Arguments << piece;
    }
    return call;
}

void TZTScriptEngine::CallScriptFunction(const QString& callText, QVariant& result)
{
    const TZTScriptCall call = TZTScriptCall::Parse(callText);
    const CurrentEngineScope scope(this);
    try {
        // Assigned only once the call has returned, which is what keeps the caller's value intact
        // on a script error. Only ScriptRunError is handled; other exceptions pass to the caller,
        // and the scope still restores the previous engine.
        result = toVariant(m_runtime.callWithTexts(call.Name, call.Arguments));
    } catch (const ScriptRunError& e) {
        warningHandler()(e.error.message + QStringLiteral("\r\n") + callText);
        AddCompilerMessages();
    }
}

bool TZTScriptEngine::HasFunction(const QString& name) const
{
    return m_runtime.hasFunction(name);
}

void TZTScriptEngine::AddCompilerMessages()
{
    // Appends without clearing, so a host that runs the same engine repeatedly sees the messages
    // of earlier failures as well unless it empties the list.
    for (const CompileMessage& m : m_runtime.messages())
        Messages << QStringLiteral("Compiler: ") + m.toString();
}

void TZTScriptEngine::AddFunction(const QString& declaration, HostFunction function)
{
    QString error;
    const bool ok = Registry().registerFunction(declaration, std::move(function), &error);
    // Stops a debug build at the faulty declaration; release builds compile the assertion out and
    // go on without the function, leaving the entry in Messages as the only trace.
    Q_ASSERT_X(ok, "TZTScriptEngine::AddFunction", qPrintable(error));
    if (!ok)
        Messages << QStringLiteral("Compiler: ") + error;
}

// Runs on every Compile, not once per engine. An override has to call this version too, or its
// scripts lose the built-in functions.
void TZTScriptEngine::RegisterFunctions()
{
    // Scripts build clip-art with the vector builder.
    RegisterSvgBuilder(Registry());
    AddFunction(QStringLiteral("procedure Writeln(const AValue: string);"), [](HostCall& c) {
        // Execute does not empty Output, so the lines of successive runs add up until the host
        // clears them.
        current().Output << c.string(0);
        return Value();
    });
    AddFunction(
        QStringLiteral(
            "function ExtractDelimited(const AValue: WideString; AIndex: integer): WideString;"),
        [](HostCall& c) {
            return Value::fromString(GetToken(int(c.integer(1)), c.string(0), QLatin1Char(';')));
        });
    AddFunction(QStringLiteral("function GetPropertyStr(const AKey: string): string;"),
        [](HostCall& c) { return Value::fromString(current().Properties.GetValue(c.string(0))); });
    AddFunction(
        QStringLiteral("function GetPropertyInt(const AKey: string): integer;"), [](HostCall& c) {
            // Read as the run-time library reads an integer: blanks may lead, nothing may
            // follow ("42 " is no integer, while Qt's own parser would trim it).
            const QString value = current().Properties.GetValue(c.string(0));
            // A view into `value`, which therefore has to be a named local: a view of the
            // temporary returned by GetValue would dangle.
            QStringView text = value;
            while (!text.isEmpty() && text.front() == u' ')
                text = text.mid(1);
            // The emptiness test comes first because back() must not be called on an empty view. "
            // 42" gives 42, while "42 ", "abc", a missing number and 2147483648, which overflows,
            // all give 0; a script cannot tell these from a stored 0.
            bool ok = !text.isEmpty() && !text.back().isSpace();
            const int v = ok ? text.toInt(&ok, 10) : 0;
            return Value::fromInteger(ok ? v : 0);
        });
    AddFunction(
        QStringLiteral("function GetPropertySingle(const AKey: string): Single;"), [](HostCall& c) {
            // The detour through float gives the script the precision of a Single: 0.1 arrives as
            // about 0.100000001.
            return Value::fromReal(
                double(float(TextToFloat(current().Properties.GetValue(c.string(0))))));
        });
    AddFunction(
        QStringLiteral("procedure InitLng(const ASections: array of string);"), [](HostCall& c) {
            const ArrayData* sections = c.argument(0).array();
            TZTScriptLanguage* language = current().LanguageSource();
            if (!sections || sections->items.empty() || !language)
                return Value();
            // The first element selects the section and the others are added to it, so the order
            // in the script's array matters. An empty array leaves the previous choice in force.
            language->SetSectionName(valueToString(sections->items[0]));
            for (size_t i = 1; i < sections->items.size(); ++i)
                language->AddSection(valueToString(sections->items[i]));
            return Value();
        });
    AddFunction(
        QStringLiteral("function LngGet(const AKey: string): WideString;"), [](HostCall& c) {
            const TZTScriptLanguage* language = current().LanguageSource();
            const QString key = c.string(0);
            return Value::fromString(
                language ? language->GetText(key) : QStringLiteral("$ERROR:%1$").arg(key));
        });
    AddFunction(QStringLiteral(
                    "function IniReadString(const AIniFile, ASection, AKey: string): WideString;"),
        [](HostCall& c) {
            // A new object is made for each call and nothing is kept here between calls, so
            // reading many keys in a loop repeats that work. A missing key gives an empty text.
            const TZTIniFile ini(ExpandToNativePath(c.string(0)));
            return Value::fromString(
                QString::fromUtf8(ini.value(c.string(1), c.string(2), QByteArray())));
        });
    AddFunction(QStringLiteral("function Random(AValue: integer): integer;"), [](HostCall& c) {
        const qint64 range = c.integer(0);
        // Random(6) answers 0 to 5. Zero and negative ranges answer 0 before the cast, which would
        // otherwise turn -1 into 4294967295.
        return Value::fromInteger(range <= 0 ? 0 : qint64(engineRandom().bounded(quint32(range))));
    });
    AddFunction(QStringLiteral("function FloatToStrEx(AValue: Double): string;"),
        [](HostCall& c) { return Value::fromString(floatToText(c.real(0))); });
}

} // namespace albumen
