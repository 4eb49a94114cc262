/*
 * Drives the script engine the way an application would: a Pascal text is loaded and compiled, its
 * main block is run, and single functions are called from a text such as DayCell(2024,2,29).
 * Results are read back from the engine's Output and Messages, from the QVariant handed to a call,
 * and from warnings caught by a handler that engines share. Properties, the language source and
 * extra host functions have to be in place before the script that uses them. Tests that change
 * process-wide state, such as virtual paths or the program file, reset it at their end.
 */
#include "imaging/script/ZTScript.h"

#include "foundation/crypto/Aes.h"
#include "foundation/crypto/Md5.h"
#include "foundation/files/StreamError.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/settings/ZTIniFile.h"
#include "foundation/ui/LanguageFile.h"
#include "platform/ini/IniFile.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace albumen;

namespace {

// A language source over one ini text, standing in for the language files.
class FixtureLanguage : public TZTScriptLanguage {
public:
    // Parses the text once; m_items stays empty until a section is chosen, so a lookup before that
    // gives the $ERROR form.
    explicit FixtureLanguage(const QByteArray& text) { m_ini.parse(text); }
    void SetSectionName(const QString& section) override
    {
        m_items.clear();
        AddSection(section);
    }
    // Keys are lowered here and in GetText, so lookups ignore case. If two added sections share a
    // key, the later one wins, because insert replaces the value.
    bool AddSection(const QString& section) override
    {
        for (const auto& [key, value] : m_ini.sectionValues(section))
            m_items.insert(key.toLower(), value);
        return m_ini.hasSection(section);
    }
    QString GetText(const QString& key) const override
    {
        return m_items.value(key.toLower(), QStringLiteral("$ERROR:%1$").arg(key));
    }

private:
    ini::IniFile m_ini;
    QHash<QString, QString> m_items;
};

// Collects warnings for as long as it lives. The handler points to this object, and the destructor
// installs an empty handler, not the previous one, so catchers must not be nested or copied.
struct WarningCatcher {
    QStringList shown;
    WarningCatcher()
    {
        TZTScriptEngine::SetWarningHandler([this](const QString& text) { shown << text; });
    }
    ~WarningCatcher() { TZTScriptEngine::SetWarningHandler({}); }
};

// Compiles a script held in memory. The buffer ends with this call, so the engine has to read all
// it needs before LoadFromStream returns. Exceptions from loading pass through to the caller.
bool loadText(TZTScriptEngine& engine, const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return engine.LoadFromStream(buffer);
}

// A failed open ends just this helper, because ASSERT_TRUE returns from the function it stands in.
// The file is closed on return, so its bytes can be read at once.
void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Builds an encrypted file as the engine expects it: the four clear bytes CRYP, then the cipher
// text made with ZTIniPassword.
QByteArray encrypted(const QByteArray& plain)
{
    QBuffer source;
    source.setData(plain);
    source.open(QIODevice::ReadOnly);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    target.write("CRYP");
    EXPECT_TRUE(EncryptStream(source, target, ZTIniPassword));
    return target.data();
}

const QByteArray calendarScript = R"(
var Cells: Integer;
function Border(A: string; B: string = '<none>'; C: string = '<none>'): string;
begin
  Result := '[' + A + '][' + B + '][' + C + ']';
end;
function DayCell(const AYear, AMonth, ADay: string): string;
var d: TDateTime;
begin
  Inc(Cells);
  d := EncodeDate(StrToInt(AYear), StrToInt(AMonth), StrToInt(ADay));
  Result := FormatDateTime('ddd d', d) + ' ' + IntToStr(Cells);
end;
begin
  Writeln('started ' + GetPropertyStr('doublepageindex'));
end.
)";

} // namespace

TEST(ZTScriptEngine, EncryptedAndPlainScriptsCompileToTheSameProgram)
{
    QTemporaryDir dir;
    const QString plainName = dir.filePath(QStringLiteral("plain.scrp"));
    // Stored with a capital C but loaded below as crypt.scrp, so on a case-sensitive file system
    // the engine has to find the file regardless of case.
    const QString cryptName = dir.filePath(QStringLiteral("Crypt.scrp"));
    writeFile(plainName, calendarScript);
    writeFile(cryptName, encrypted(calendarScript));

    for (const QString& name : {plainName, dir.filePath(QStringLiteral("crypt.scrp"))}) {
        TZTScriptEngine engine;
        // Set before Execute because the main block reads it; the integer 3 arrives in the script
        // as text.
        engine.Properties.SetValue(QStringLiteral("doublepageindex"), 3);
        ASSERT_TRUE(engine.LoadFromFile(name))
            << engine.Messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(engine.ScriptFileName, name);
        EXPECT_TRUE(engine.HasFunction(QStringLiteral("DayCell")));
        ASSERT_TRUE(engine.Execute());
        EXPECT_EQ(engine.Output, QStringList({QStringLiteral("started 3")}));
        QVariant result;
        // Unquoted and quoted arguments both arrive as text. Cells goes to 1 here and to 2 in the
        // next call, which replaces the result: 1 March 2024 is a Friday, so 'ddd d' gives "Fri 1"
        // and the counter adds the 2.
        engine.CallScriptFunction(QStringLiteral("DayCell(2024,2,29)"), result);
        engine.CallScriptFunction(QStringLiteral("DayCell('2024','3','1')"), result);
        EXPECT_EQ(result.toString(), QStringLiteral("Fri 1 2"));
    }
}

TEST(ZTScriptEngine, LoadingFailures)
{
    TZTScriptEngine engine;
    EXPECT_THROW(engine.LoadFromFile(QStringLiteral("/nonexistent/x.scrp")), EFileOpenError);
    // Three bytes are fewer than the CRYP marker, and so short a stream raises instead of
    // returning false.
    EXPECT_THROW(loadText(engine, "CRY"), EReadError);

    // Damaged cipher text fails its code check and is refused as a whole, even where the
    // flipped byte lies in a comment and the rest would still compile; nothing raises.
    const QByteArray commented = QByteArray("{ a comment to damage }\n") + calendarScript;
    // Both positions lie behind the four marker bytes, so the stream is still recognised as
    // encrypted.
    for (int at : {24, 30}) {
        QByteArray damaged = encrypted(commented);
        damaged[at] = char(damaged[at] ^ 0x55);
        EXPECT_FALSE(loadText(engine, damaged)) << at;
        EXPECT_EQ(engine.Messages.last(), QStringLiteral("Compiling Error"));
        EXPECT_TRUE(engine.Script().isEmpty());
    }

    // The file name is kept only for a script that compiled.
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.scrp"));
    // x is not declared, so the file is read but does not compile.
    writeFile(bad, "begin x := 1; end.");
    EXPECT_FALSE(engine.LoadFromFile(bad));
    EXPECT_TRUE(engine.ScriptFileName.isEmpty());
}

TEST(ZTScriptEngine, CallTextsSplitIntoTextArguments)
{
    WarningCatcher warnings;
    TZTScriptEngine engine;
    ASSERT_TRUE(loadText(engine, calendarScript));
    // Quotes around an argument are dropped, while the blank after a comma stays part of the next
    // one. An empty piece between commas is passed as an empty string and does not bring in the
    // default.
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"Border('1',red)", "[1][red][<none>]"},
        {"Border(1, 2)", "[1][ 2][<none>]"},
        {"Border(a,,b)", "[a][][b]"}, // every "," counts, so b is not lost
        {"Border()", "[][<none>][<none>]"},
        {"Border(x)", "[x][<none>][<none>]"},
    };
    for (const auto& c : cases) {
        QVariant result;
        if (QString::fromLatin1(c.call) == QLatin1String("Border()")) {
            // No argument at all: the required parameter is missing.
            engine.CallScriptFunction(QString::fromLatin1(c.call), result);
            EXPECT_FALSE(result.isValid());
            continue;
        }
        engine.CallScriptFunction(QString::fromLatin1(c.call), result);
        EXPECT_EQ(result.toString().toStdString(), std::string(c.result)) << c.call;
    }
    // Border() is the one call of the table meant to fail, so a second warning would mean that
    // another one did too.
    ASSERT_EQ(warnings.shown.size(), 1);
    EXPECT_EQ(TZTScriptCall::Parse(QStringLiteral("Border(a,,b)")).Arguments,
        QStringList({"a", "", "b"}));
    EXPECT_EQ(TZTScriptCall::Parse(QStringLiteral("Plain")).Name, QStringLiteral("Plain"));
}

TEST(ZTScriptEngine, FailedCallsWarnOnceAndLeaveTheResult)
{
    WarningCatcher warnings;
    TZTScriptEngine engine;
    ASSERT_TRUE(loadText(engine,
        "function Spin(n: string): string;\nbegin\n  while True do;\nend;\n"
        "function Boom: string;\nbegin\n  Result := IntToStr(1 div "
        "StrToInt('0'));\nend;\nbegin\nend."));
    // Spin loops without end, so its call returns only because the engine gives up after this many
    // steps.
    engine.SetStepLimit(100000);
    // A known starting value shows that a failed call leaves the result alone instead of clearing
    // it.
    QVariant result(QStringLiteral("kept"));
    engine.CallScriptFunction(QStringLiteral("Missing(1)"), result);
    EXPECT_EQ(result.toString(), QStringLiteral("kept"));
    // The zero comes out of StrToInt while the function runs, so the script compiles and the
    // division fails in the call.
    engine.CallScriptFunction(QStringLiteral("Boom"), result);
    engine.CallScriptFunction(QStringLiteral("Spin(1)"), result);
    EXPECT_EQ(result.toString(), QStringLiteral("kept"));
    ASSERT_EQ(warnings.shown.size(), 3);
    // A warning is the error message, a CR LF and the call text as it was passed in.
    EXPECT_EQ(warnings.shown[0],
        QStringLiteral("Could not call proc: unknown function 'Missing'\r\nMissing(1)"));
    EXPECT_EQ(warnings.shown[1], QStringLiteral("Division by zero\r\nBoom"));
    EXPECT_TRUE(warnings.shown[2].startsWith(QLatin1String("Script step limit")))
        << warnings.shown[2].toStdString();
    EXPECT_TRUE(warnings.shown[2].endsWith(QLatin1String("\r\nSpin(1)")));
}

TEST(ZTScriptEngine, MessagesOfFailedCompilesAndRuns)
{
    TZTScriptEngine engine;
    // Loading starts a new list, so this entry must be gone afterwards.
    engine.Messages << QStringLiteral("earlier");
    EXPECT_FALSE(loadText(engine, "begin\n  Writeln(Unknown);\nend."));
    // Line and column count from 1: two blanks and "Writeln(" take ten columns, which puts Unknown
    // at 2:11.
    EXPECT_EQ(engine.Messages,
        QStringList({QStringLiteral("Compiler: [Error] (2:11): Unknown identifier 'Unknown'"),
            QStringLiteral("Compiling Error")}));
    EXPECT_FALSE(engine.Execute()); // the failed compilation left nothing to run

    // z is a global that starts at zero, which makes this a run-time error. It is reported at 3:3,
    // where the statement begins, not at the division.
    ASSERT_TRUE(loadText(engine, "var z: Integer;\nbegin\n  z := 1 div z;\nend."));
    // Unlike loading, Execute adds to the list and keeps what is there.
    engine.Messages = QStringList({QStringLiteral("before")});
    EXPECT_FALSE(engine.Execute());
    EXPECT_EQ(engine.Messages,
        QStringList({QStringLiteral("before"),
            QStringLiteral("Runtime: [Runtime Error] (3:3): Division by zero"),
            QStringLiteral("Execution Error")}));
}

TEST(ZTScriptEngine, BuiltInFunctions)
{
    QTemporaryDir dir;
    RegisterVirtualPath(QStringLiteral("scripttest"), dir.path());
    const QString iniName = dir.filePath(QStringLiteral("Style.ini"));
    {
        // The inner block closes the file, so its bytes are on disk before it is copied.
        QFile plain(dir.filePath(QStringLiteral("plain.ini")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("[calendar]\nfont=Caf\xC3\xA9 Sans\n");
    }
    QFile::copy(dir.filePath(QStringLiteral("plain.ini")), QStringLiteral("%1.plain").arg(iniName));
    // Same content as the plain copy, so one script function must read both kinds of file.
    writeFile(iniName, encrypted("[calendar]\nfont=Caf\xC3\xA9 Sans\n"));

    TZTScriptEngine engine;
    engine.SetLanguageSource(std::make_unique<FixtureLanguage>(
        "[Calendar]\nJan=January\nFeb=February\n[Days]\nMon=Monday\n"));
    // Texts at the edge of number parsing: as integers, 12.5 and a trailing blank give 0 while a
    // leading blank is accepted; as a float, a comma counts as the decimal point.
    engine.Properties.SetValue(QStringLiteral("half"), QStringLiteral("12.5"));
    engine.Properties.SetValue(QStringLiteral("comma"), QStringLiteral("12,5"));
    engine.Properties.SetValue(QStringLiteral("count"), QStringLiteral("42"));
    engine.Properties.SetValue(QStringLiteral("trailing"), QStringLiteral("42 "));
    engine.Properties.SetValue(QStringLiteral("leading"), QStringLiteral(" 42"));
    engine.Properties.SetValue(QStringLiteral("name"), QStringLiteral("Cover"));
    ASSERT_TRUE(loadText(engine, R"(
var i, r: Integer; ok: Boolean;
begin
  Writeln('[' + ExtractDelimited('a;;c', 2) + '][' + ExtractDelimited('a;;c', 3) + '][' + ExtractDelimited('a;;c', 0) + '][' + ExtractDelimited('a;;c', 4) + ']');
  Writeln(IntToStr(GetPropertyInt('half')) + ' ' + IntToStr(GetPropertyInt('count')) + ' ' + IntToStr(GetPropertyInt('absent')) + ' ' + IntToStr(GetPropertyInt('trailing')) + ' ' + IntToStr(GetPropertyInt('leading')));
  Writeln(FloatToStrEx(GetPropertySingle('comma')) + ' ' + FloatToStrEx(GetPropertySingle('absent')) + ' ' + FloatToStrEx(0.1));
  Writeln('[' + GetPropertyStr('name') + '][' + GetPropertyStr('NAME') + ']');
  Writeln(LngGet('Jan') + ' ' + LngGet('Mon'));
  InitLng([]);
  Writeln(LngGet('Jan'));
  InitLng(['Calendar', 'Days']);
  Writeln(LngGet('Feb') + ' ' + LngGet('Mon') + ' ' + LngGet('Tue'));
  Writeln(IniReadString('{scripttest}\Style.ini', 'calendar', 'font') + '|' + IniReadString('{scripttest}\Style.ini.plain', 'Calendar', 'FONT') + '|' + IniReadString('{scripttest}\none.ini', 'calendar', 'font') + '|');
  ok := True;
  for i := 1 to 1000 do
  begin
    r := Random(7);
    if (r < 0) or (r > 6) then ok := False;
  end;
  if ok then Writeln('random in range');
end.
)")) << engine.Messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(engine.Execute()) << engine.Messages.join(QLatin1Char('\n')).toStdString();
    // ExtractDelimited counts from 1 and returns empty text for an empty field and for positions 0
    // and 4. Property names are case-sensitive, so NAME finds nothing. Language texts appear once
    // InitLng has named their sections, and a missing ini file reads as empty.
    EXPECT_EQ(engine.Output,
        QStringList({QStringLiteral("[][c][][]"), QStringLiteral("0 42 0 0 42"),
            QStringLiteral("12.5 0 0.1"), QStringLiteral("[Cover][]"),
            QStringLiteral("$ERROR:Jan$ $ERROR:Mon$"), QStringLiteral("$ERROR:Jan$"),
            QStringLiteral("February Monday $ERROR:Tue$"),
            QString::fromUtf8("Café Sans|Café Sans||"), QStringLiteral("random in range")}));
    // The registered path outlives this test unless it is cleared, while the temporary folder does
    // not.
    ClearVirtualPaths();
}

namespace {

// What a document engine does: the engine's own functions, then its own types and
// procedures, bound without touching the interpreter.
class DocumentLikeEngine : public TZTScriptEngine {
public:
    QStringList added;
    // Has to run after construction, as a virtual call from the base constructor would not reach
    // this override. The base version keeps the built-in functions, and the types come before the
    // procedure whose declaration names them.
    void RegisterFunctions() override
    {
        TZTScriptEngine::RegisterFunctions();
        Registry().registerType(QStringLiteral("TFBObjectType"),
            QStringLiteral("(otBackground, otImage, otText, otSpine, otClipart, otLine, "
                           "otCalendarium, otDynamic, otShape, otPageNumber, otStaticImage)"));
        Registry().registerType(QStringLiteral("TFBLayoutObjectState"),
            QStringLiteral("(losSelected, losSelectedCM, losSelectable,losFixedPosition, "
                           "losSuperFixedPosition, losFixedSize, losSizeResizeH, "
                           "losFixedAspectRatio, losNoCopyPaste)"));
        Registry().registerType(
            QStringLiteral("TFBLayoutObjectStates"), QStringLiteral("set of TFBLayoutObjectState"));
        AddFunction(
            QStringLiteral(
                "procedure ObjectAdd(AObjectType: TFBObjectType; const AFileName: WideString; "
                "AXMM, AYMM, AWMM, AHMM, ARotate: Single; AStates: TFBLayoutObjectStates);"),
            [this](pascalscript::HostCall& c) {
                // Arguments are read by position from 0, so 7 is the state set. An enumeration
                // value arrives as its ordinal, a set as one bit for each ordinal.
                added << QStringLiteral("%1 %2 %3 %4")
                             .arg(c.integer(0))
                             .arg(c.string(1))
                             .arg(c.real(2))
                             .arg(c.argument(7).set()->bits.to_ulong());
                return pascalscript::Value();
            });
    }
};

} // namespace

TEST(ZTScriptEngine, SubclassesAddTypesAndFunctions)
{
    DocumentLikeEngine engine;
    ASSERT_TRUE(loadText(engine,
        "begin\n  ObjectAdd(otCalendarium, 'cal.clp', 10.5, 20, 100, 50, 0, [losFixedSize, "
        "losSelected]);\nend."))
        << engine.Messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(engine.Execute());
    // otCalendarium is the seventh name, ordinal 6. losSelected is bit 0 and losFixedSize bit 5,
    // so the set is 1 + 32 = 33.
    EXPECT_EQ(engine.added, QStringList({QStringLiteral("6 cal.clp 10.5 33")}));

    // A plain engine does not know the document's procedure.
    TZTScriptEngine plain;
    EXPECT_FALSE(
        loadText(plain, "begin\n  ObjectAdd(otCalendarium, 'x', 0, 0, 0, 0, 0, []);\nend."));
}

TEST(ZTScriptEngine, LanguageTextsComeFromTheLanguageFileInTheUsersLanguage)
{
    QTemporaryDir dir;
    // Settings are looked for beside the program file, so the albumen.ini written next decides the
    // language.
    SetProgramFile(dir.filePath(QStringLiteral("albumen")));
    writeFile(dir.filePath(QStringLiteral("albumen.ini")), "[common]\r\nlanguage=German\r\n");
    writeFile(dir.filePath(QStringLiteral("styles.lng")),
        "$English\r\n[Calendar]\r\nJan=\"January\"\r\n[Days]\r\nMon=\"Monday\"\r\n"
        "$German\r\n[Calendar]\r\nJan=\"Januar\"\r\n[Days]\r\nMon=\"Montag\"\r\n");
    {
        TZTScriptEngine engine;
        // The file on disk is styles.lng, so this lookup has to ignore case too.
        engine.SetLanguageFile(dir.filePath(QStringLiteral("Styles.lng")));
        ASSERT_TRUE(loadText(engine,
            "begin\n  InitLng(['Calendar', 'Days']);\n  Writeln(LngGet('Jan') + ' ' + "
            "LngGet('Mon') + ' ' + LngGet('Feb'));\nend."));
        ASSERT_TRUE(engine.Execute()) << engine.Messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(engine.Output, QStringList({QStringLiteral("Januar Montag $ERROR:Feb$")}));
    }
    // The engine is gone by now. Dropping the cached index and the program file keeps later tests
    // from seeing this folder.
    TLanguageFileIndex::ClearCache();
    SetProgramFile(QString());
}

namespace {

class NestingEngine : public TZTScriptEngine {
public:
    // Not owned; it must point to a loaded engine before a script calls RunOther.
    TZTScriptEngine* other = nullptr;
    void RegisterFunctions() override
    {
        TZTScriptEngine::RegisterFunctions();
        AddFunction(QStringLiteral("procedure RunOther;"), [this](pascalscript::HostCall&) {
            QVariant result;
            other->CallScriptFunction(QStringLiteral("Note('inner')"), result);
            return pascalscript::Value();
        });
    }
};

} // namespace

TEST(ZTScriptEngine, AScriptStartedByAHostFunctionHandsTheCurrentEngineBack)
{
    TZTScriptEngine inner;
    ASSERT_TRUE(loadText(
        inner, "procedure Note(const S: string);\nbegin\n  Writeln(S);\nend;\nbegin\nend."));
    NestingEngine outer;
    outer.other = &inner;
    ASSERT_TRUE(
        loadText(outer, "begin\n  Writeln('before');\n  RunOther;\n  Writeln('after');\nend."));
    ASSERT_TRUE(outer.Execute());
    // Finding "after" here and not in inner shows that Writeln writes to the current engine and
    // that the nested call put outer back.
    EXPECT_EQ(outer.Output, QStringList({QStringLiteral("before"), QStringLiteral("after")}));
    EXPECT_EQ(inner.Output, QStringList({QStringLiteral("inner")}));
    EXPECT_EQ(TZTScriptEngine::CurrentEngine(), &outer);
}
