/*
 * Feeds small Pascal scripts to the interpreter and checks compile messages, runtime errors,
 * printed lines and the binding of C++ callbacks. Short cases go through runScript, or runOk where
 * the script must succeed, and compare the flags, error and output of the returned ScriptRun. Host
 * cases own a PascalScript and keep to an order: register types, functions and classes, compile a
 * script that names them, then execute it or call its routines by name. Callbacks share state with
 * the test through captured locals or through the instance stored in a script object.
 */
#include "ScriptTestSupport.h"

#include "platform/pascalscript/ScriptLibrary.h"

#include <QThread>
#include <gtest/gtest.h>

#include "CpuTime.h"

using namespace albumen::pascalscript;
using namespace albumen::pascalscript::test;
using albumen::test::CpuStopwatch;

namespace {

// The checks are EXPECT and not ASSERT because ASSERT returns without a value and so cannot stand
// in a function that returns one. After a failure the output still reaches the caller, whose own
// comparison then fails with more detail.
QStringList runOk(const QString& source)
{
    const ScriptRun r = runScript(source);
    EXPECT_TRUE(r.compiled) << r.compileMessage.toStdString();
    EXPECT_TRUE(r.ran) << r.error.toString().toStdString();
    return r.output;
}

} // namespace

TEST(PascalScriptCompiler, ErrorsNameLineAndColumn)
{
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"begin\n  x := 1;\nend.", "[Error] (2:3): Unknown identifier 'x'"},
        {"var i: Integer;\nbegin\n  i := 'text';\nend.",
            "[Error] (3:8): Type mismatch: Integer expected but string found"},
        {"var s: string;\nbegin\n  s := 1 + ;\nend.",
            "[Error] (3:12): Expression expected but ';' found"},
        {"begin\n  Writeln('a')\n  Writeln('b');\nend.",
            "[Error] (3:3): ';' expected but 'Writeln' found"},
        {"procedure P(var X: Integer);\nbegin\nend;\nbegin\n  P(3);\nend.",
            "[Error] (5:5): Variable required for parameter 'X' of 'P'"},
        {"function F(A: Integer): Integer;\nbegin\n  Result := A;\nend;\nbegin\n  F(1, 2);\nend.",
            "[Error] (6:3): Too many parameters in call to 'F'"},
        {"begin\n  Break;\nend.", "[Error] (2:3): BREAK outside a loop"},
        {"var a: array[1..3] of Integer;\nbegin\n  a[4] := 1;\nend.",
            "[Error] (3:5): Constant index out of range"},
        {"function F: Integer; forward;\nbegin\nend.",
            "[Error] (1:10): Unsatisfied forward or external declaration: 'F'"},
        {"var s: string;\nbegin\n  s := 'open\nend.", "[Error] (3:8): Unterminated string"},
        {"var i: Integer;\nbegin\n  if i then i := 2;\nend.",
            "[Error] (3:6): Type mismatch: Boolean expected but Integer found"},
        {"var i, i: Integer;\nbegin\nend.", "[Error] (1:8): Duplicate identifier 'i'"},
        // an open array may stand for a caller's static array, which must keep its length
        {"var d: array of Integer;\nprocedure P(var A: array of Integer);\nbegin\n  A := "
         "d;\nend;\nbegin\nend.",
            "[Error] (4:3): Left side cannot be assigned to"},
        // a set's elements after the first are ordinals of its kind too (a real among
        // them once reached the set's integer conversion)
        {"var b: Boolean;\nbegin\n  b := [42, 4.5] = [1];\nend.",
            "[Error] (3:13): Ordinal type expected"},
        {"var b: Boolean;\nbegin\n  b := [1, 'a'] = [1];\nend.",
            "[Error] (3:12): Type mismatch: Integer expected but Char found"},
    };
    // Hostile nesting ends with a message, not a crashed stack.
    const ScriptRun deep = runScript(QStringLiteral("var i: Integer;\nbegin\n  i := ")
        + QString(100000, QLatin1Char('(')) + QStringLiteral("1;\nend."));
    // The script opens 100000 brackets before its 1. Just a part of the message is matched, so the
    // test does not fix the exact nesting limit or the column where it is reached.
    EXPECT_FALSE(deep.compiled);
    EXPECT_TRUE(deep.compileMessage.contains(QLatin1String("too deeply nested")))
        << deep.compileMessage.toStdString();
    for (const auto& c : cases) {
        const ScriptRun r = runScript(QString::fromLatin1(c.source));
        EXPECT_FALSE(r.compiled) << c.source;
        // The whole text is compared, so a change of wording, letter case or column in the
        // compiler has to be repeated in the table above.
        EXPECT_EQ(r.compileMessage.toStdString(), std::string(c.message)) << c.source;
    }
}

// Checks that an error nobody handles ends the run with its class, message and position, where the
// position belongs to the statement that failed and not to the call that led there.
TEST(PascalScriptRuntime, UncaughtErrorsReportTheirStatement)
{
    const ScriptRun r = runScript(QStringLiteral("var a: array of Integer; z: Integer;\n"
                                                 "procedure Deep;\nbegin\n  z := 10 div z;\nend;\n"
                                                 "begin\n  z := 0;\n  Deep;\nend."));
    ASSERT_TRUE(r.compiled);
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(r.error.className, QStringLiteral("EDivByZero"));
    EXPECT_EQ(r.error.toString(), QStringLiteral("[Runtime Error] (4:3): Division by zero"));

    // Two items have the indexes 0 and 1, so a[2] is the first one out of range. The length of a
    // dynamic array is known only at run time, so this is a runtime error, unlike the constant
    // index into a static array in the compiler test.
    const ScriptRun range = runScript(
        QStringLiteral("var a: array of Integer;\nbegin\n  SetLength(a, 2);\n  a[2] := 1;\nend."));
    EXPECT_FALSE(range.ran);
    EXPECT_EQ(range.error.className, QStringLiteral("ERangeError"));
    EXPECT_EQ(range.error.position.line, 4);

    const ScriptRun raised
        = runScript(QStringLiteral("begin\n  RaiseException(erCustomError, 'stop here');\nend."));
    EXPECT_FALSE(raised.ran);
    // The text given to RaiseException arrives unchanged, with no class name or position mixed
    // into the message.
    EXPECT_EQ(raised.error.message, QStringLiteral("stop here"));
}

// Runs endless loops under a small step limit, passed as the second argument of runScript. Running
// out of steps must end the script as an abort, which differs from an ordinary exception in that a
// script's except block does not get to see it.
TEST(PascalScriptRuntime, StepBudgetStopsRunawayLoops)
{
    // The exception handler must not be able to swallow the budget's end.
    const CpuStopwatch cpu;
    const ScriptRun r
        = runScript(QStringLiteral("var i: Integer;\nbegin\n  try\n    while True do Inc(i);\n  "
                                   "except\n    Writeln('caught');\n  end;\nend."),
            1'000'000);
    EXPECT_LT(cpu.elapsed(), 5000 * albumen::test::kCpuSlowness);
    ASSERT_TRUE(r.compiled);
    EXPECT_FALSE(r.ran);
    EXPECT_TRUE(r.error.aborted);
    // An empty output proves that the except block did not run, as its Writeln would have left the
    // line 'caught'.
    EXPECT_TRUE(r.output.isEmpty());
    EXPECT_TRUE(r.error.message.contains(QLatin1String("step limit")))
        << r.error.message.toStdString();
    EXPECT_EQ(r.error.position.line, 4);

    // This loop has no statement in its body, so going round the loop must use up steps by itself.
    // If only body statements counted, the script would not end.
    const ScriptRun empty = runScript(QStringLiteral("begin\n  repeat until False;\nend."), 10'000);
    EXPECT_TRUE(empty.error.aborted);
}

// Endless recursion must end as an abort that passes by the script's own except block, just as the
// step limit does. The second half makes sure that the limit leaves room for ordinary recursion:
// Sum(900) goes 900 calls below the first and gives 900 * 901 / 2 = 405450.
TEST(PascalScriptRuntime, DeepRecursionEndsWithAnError)
{
    const ScriptRun r = runScript(QStringLiteral(
        "function Down(n: Integer): Integer;\nbegin\n  Result := Down(n + 1);\nend;\nbegin\n  "
        "try\n    Down(0);\n  except\n    Writeln('caught');\n  end;\nend."));
    ASSERT_TRUE(r.compiled);
    EXPECT_FALSE(r.ran);
    EXPECT_TRUE(r.error.aborted);
    EXPECT_TRUE(r.error.message.contains(QLatin1String("Stack overflow")));
    EXPECT_TRUE(r.output.isEmpty());

    // Recursion within the limit works and unwinds cleanly.
    EXPECT_EQ(runOk(QStringLiteral("function Sum(n: Integer): Integer;\nbegin\n  if n = 0 then "
                                   "Result := 0 else Result := n + Sum(n - 1);\nend;\n"
                                   "begin\n  Writeln(IntToStr(Sum(900)));\nend.")),
        QStringList({"405450"}));
}

// Covers the case where the machine stack may run out before the limit on call depth is reached.
// Each level of F adds sixty ones to the result of the level below, and F(0) is 0, so a run that
// fits prints 999 * 60 = 59940.
TEST(PascalScriptRuntime, DeepExpressionsInDeepRecursionEndWithStackOverflow)
{
    // Sixty terms per call make every script call take far more machine stack than a
    // plain one; the call depth stays inside the allowed 1000.
    QString terms;
    for (int i = 0; i < 60; ++i)
        terms += QStringLiteral(" + 1");
    const QString source = QStringLiteral("function F(N: Integer): Integer;\nbegin\n  if N = 0 "
                                          "then Result := 0 else Result := F(N - 1)")
        + terms + QStringLiteral(";\nend;\nbegin\n  Writeln(IntToStr(F(999)));\nend.");
    // Both outcomes are accepted because it depends on the thread's stack whether the recursion
    // fits. Any other output or error fails, and so does an error that is not marked as aborted.
    const auto fitsOrOverflows = [](const ScriptRun& r) {
        ASSERT_TRUE(r.compiled) << r.compileMessage.toStdString();
        if (r.ran) {
            EXPECT_EQ(r.output, QStringList({"59940"}));
        } else {
            EXPECT_TRUE(r.error.aborted);
            EXPECT_TRUE(r.error.message.startsWith(QLatin1String("Stack overflow")))
                << r.error.message.toStdString();
        }
    };
    fitsOrOverflows(runScript(source));

    // On a thread with a small stack it cannot fit: the script ends, the program lives
    // on, and the same engine runs again afterwards.
    ScriptRun onSmallStack;
    ScriptRun afterwards;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        onSmallStack = runScript(source);
        afterwards = runScript(QStringLiteral("begin\n  Writeln('fine');\nend."));
    }));
    // The stack size has to be set before start, as it has no effect on a thread that is already
    // running. One megabyte is small enough that the deep script must overflow.
    thread->setStackSize(1024 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    // Ruling out a successful run first leaves fitsOrOverflows only its overflow branch, so the
    // next line really checks the error.
    ASSERT_FALSE(onSmallStack.ran);
    fitsOrOverflows(onSmallStack);
    // The second script ran on the same thread right after the overflow, so its output shows that
    // the thread's stack was unwound and usable again.
    EXPECT_EQ(afterwards.output, QStringList({"fine"}));
}

// Calls one compiled script from the test's thread, then from a thread with a small stack, then
// from the first again. Since F(n) yields 60 * n, the expected results are easy to derive: F(10)
// is 600.
TEST(PascalScriptRuntime, OneEngineCalledFromTwoThreadsGuardsEachThreadsOwnStack)
{
    // The stack bounds are worked out once per thread and kept: a call on a small-stack thread
    // must be measured against that thread's stack, not the one the engine ran on before.
    QString terms;
    for (int i = 0; i < 60; ++i)
        terms += QStringLiteral(" + 1");
    PascalScript script;
    ASSERT_TRUE(script.compile(QStringLiteral("function F(N: Integer): Integer;\nbegin\n  if N = "
                                              "0 then Result := 0 else Result := F(N - 1)")
        + terms + QStringLiteral(";\nend;\nbegin\nend.")));
    // Turns a script error into -1 and hands its message out through the reference. F returns 60 *
    // n for the arguments used here, so -1 cannot be mistaken for a result.
    const auto callF = [&](qint64 n, QString& error) -> qint64 {
        try {
            return valueToInteger(script.call(QStringLiteral("F"), {Value::fromInteger(n)}));
        } catch (const ScriptRunError& e) {
            error = e.error.message;
            return -1;
        }
    };
    QString error;
    // This first call comes before the thread is created on purpose: it makes the engine work out
    // bounds for this stack, which must not be applied to the next one.
    EXPECT_EQ(callF(10, error), 600);

    qint64 shallowOnSmallStack = 0, onSmallStack = 0;
    QString smallStackError;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // The two calls catch opposite mistakes. Bounds from another stack could make even a
        // shallow call look like an overflow, or let a deep one run past the end of the real
        // stack, so 10 levels must succeed and 999 must be refused.
        shallowOnSmallStack = callF(10, smallStackError);
        onSmallStack = callF(999, smallStackError);
    }));
    thread->setStackSize(1024 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    EXPECT_EQ(shallowOnSmallStack, 600);
    EXPECT_EQ(onSmallStack, -1);
    EXPECT_TRUE(smallStackError.startsWith(QLatin1String("Stack overflow")))
        << smallStackError.toStdString();

    // Back on the first thread the engine runs as before.
    EXPECT_EQ(callF(10, error), 600);
}

// Follows the identity of a script array through Probe, a host procedure that notes the address of
// the array its var parameter refers to.
TEST(PascalScriptRuntime, SetLengthResizesAnUnsharedArrayInPlace)
{
    // Growing an array item by item must not copy it every time: the array a variable
    // holds alone stays the same array, while one shared with another variable is copied
    // so that the other keeps its items.
    PascalScript script;
    QStringList output;
    registerWriteln(script, output);
    ASSERT_TRUE(script.registry().registerType(
        QStringLiteral("TInts"), QStringLiteral("array of Integer")));
    // The addresses are only compared, not followed. Keeping plain pointers matters: holding a
    // counted reference here would give the array a second owner, and the next SetLength would
    // then have a reason to copy it.
    std::vector<const void*> seen;
    script.registry().registerFunction(
        QStringLiteral("procedure Probe(var A: TInts);"), [&seen](HostCall& c) {
            // target(0) reaches the caller's own variable, so the address noted is that of the
            // array A holds at this moment.
            seen.push_back(c.target(0).aggregate.get());
            return Value();
        });
    ASSERT_TRUE(script.compile(QStringLiteral(R"(
var A, B: TInts; i: Integer;
begin
  for i := 1 to 5 do
  begin
    SetLength(A, i);
    A[i - 1] := i;
    Probe(A);
  end;
  SetLength(A, 3);
  Probe(A);
  B := A;
  SetLength(A, 4);
  Probe(A);
  A[0] := 99;
  Writeln(IntToStr(Length(A)) + ' ' + IntToStr(A[0]) + ' ' + IntToStr(A[2]) + ' ' + IntToStr(A[3]) + ' ' + IntToStr(Length(B)) + ' ' + IntToStr(B[0]));
end.
)"))) << script.messages().front().toString().toStdString();
    ASSERT_TRUE(script.execute()) << script.lastError().toString().toStdString();
    // After the loop A holds 1 to 5 and is cut to 1, 2, 3, which B then shares. Growing A to 4
    // adds a 0 at the end, and A[0] := 99 changes A alone. So A has length 4 with 99, 3 and 0 at
    // the indexes printed, while B keeps length 3 and its first item 1.
    EXPECT_EQ(output, QStringList({"4 99 3 0 3 1"}));
    // Five probes come from the loop, one from the shrinking and one from the growth after B := A.
    // The first six must see one array and the last another. B still holds the old array then, so
    // the copy cannot have been given its address.
    ASSERT_EQ(seen.size(), 7u);
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(seen[i], seen[0]) << "resize " << i;
    EXPECT_NE(seen[6], seen[0]) << "a shared array is copied";
}

// One script walks through the features in turn and prints a line for each, so the place of a
// wrong line in the list tells which feature broke.
TEST(PascalScriptLanguage, FeaturesBeyondFreePascalsDelphiMode)
{
    // String case, variants, typed constants, with on objects and open arrays of const
    // are what the scripts use of the script language that the differential suite cannot.
    const QStringList out = runOk(QStringLiteral(R"(
type TNames = array[0..2] of string;
const Names: TNames = ('zero', 'one', 'two');
var v: Variant; s: string; i: Integer; e: Exception;
function Describe(const Args: array of const): string;
var k: Integer;
begin
  Result := IntToStr(Length(Args));
  for k := 0 to High(Args) do Result := Result + ',' + VarToStr(Args[k]);
end;
begin
  s := 'beta';
  case s of
    'alpha': Writeln('A');
    'beta', 'gamma': Writeln('B');
  else Writeln('other');
  end;
  v := 5; v := v * 2; Writeln(VarToStr(v));
  v := '7'; i := v; Writeln(IntToStr(i + 1));
  v := 'a'; v := v + 'b'; Writeln(v);
  v := Null; if VarIsNull(v) then Writeln('null');
  Writeln(Names[1] + Names[2]);
  Writeln(Describe([1, 'x', 2.5, True]));
  e := Exception.Create('first');
  with e do Message := Message + '!';
  Writeln(e.Message + ' ' + e.ClassName);
  e.Free;
  e := nil;
  e.Free;
  if not Assigned(e) then Writeln('freed');
end.
)"));
    // Some lines rest on conversions: '7' becomes the Integer 7 before 1 is added, giving 8, and
    // Describe puts the item count 4 before the four texts. The last line also needs e.Free on a
    // nil variable to do nothing, since an error there would end the script before 'freed'.
    EXPECT_EQ(out,
        QStringList({"B", "10", "8", "ab", "null", "onetwo", "4,1,x,2.5,True", "first! Exception",
            "freed"}));
}

namespace {

// The C++ state behind one script object of class TCounter. The constructor callback creates it,
// and the other callbacks reach it through selfAs<Counter>().
struct Counter {
    int value = 0;
    QString label;
};

} // namespace

// Binds an enumeration, a set, functions with var and out parameters, and a class, each from its
// Pascal declaration, and then uses them all from one script. The callbacks read arguments by
// position, counted from 0, so an index in a callback must follow the order in its declaration.
TEST(PascalScriptHost, FunctionsTypesAndClassesBindByDeclaration)
{
    PascalScript script;
    QStringList out;
    registerWriteln(script, out);
    ScriptRegistry& reg = script.registry();
    ASSERT_TRUE(reg.registerType(QStringLiteral("TKind"), QStringLiteral("(kA, kB, kC)")));
    // TKind has to be registered first because this declaration refers to it by name.
    ASSERT_TRUE(reg.registerType(QStringLiteral("TKinds"), QStringLiteral("set of TKind")));
    int lastBits = -1;
    ASSERT_TRUE(reg.registerFunction(
        QStringLiteral(
            "procedure Take(AKind: TKind; const AName: WideString; AX: Single; AKinds: TKinds);"),
        [&](HostCall& c) {
            const SetData* set = c.argument(3).set();
            // Each member of the set occupies the bit of its ordinal. For [kA, kC] the ordinals
            // are 0 and 2, so the value is 1 + 4 = 5.
            lastBits = int(set->bits.to_ulong());
            // The declared type Single takes effect before the callback reads the value: 1 / 3
            // arrives rounded to single precision, and fifteen digits make this visible as
            // 0.333333343267441 instead of 0.333333333333333.
            out << QStringLiteral("%1 %2 %3")
                       .arg(c.integer(0))
                       .arg(c.string(1))
                       .arg(QString::number(c.real(2), 'g', 15));
            return Value();
        }));
    ASSERT_TRUE(reg.registerFunction(
        QStringLiteral(
            "function Split(const S: string; var Head: string; out Rest: Integer): Boolean;"),
        [](HostCall& c) {
            // Shows two ways to write back to the caller: assigning a whole Value to the target,
            // or using the typed setter. For 'hello' the head is 'h' and the rest is 5 - 1 = 4,
            // which the script prints as h4.
            c.target(1) = Value::fromString(c.string(0).left(1));
            c.setInteger(2, c.string(0).size() - 1);
            return Value::fromBoolean(true);
        }));
    // The returned ClassInfo is the handle to which the constructor, methods and properties below
    // are attached. Free is not among them, so the script's c.Free relies on what a class has
    // without registering it.
    ClassInfo* counter = reg.registerClass(QStringLiteral("TCounter"));
    ASSERT_TRUE(counter);
    ASSERT_TRUE(reg.registerMethod(
        counter, QStringLiteral("constructor Create(AStart: Integer)"), [](HostCall& c) {
            auto instance = std::make_shared<Counter>();
            instance->value = int(c.integer(0));
            // The script object takes shared ownership of the counter here. Until this has
            // happened selfAs<Counter>() has no counter to return, so a script must construct the
            // object before it uses a member.
            c.self()->instance = instance;
            return Value();
        }));
    ASSERT_TRUE(reg.registerMethod(
        counter, QStringLiteral("procedure Add(AStep: Integer)"), [](HostCall& c) {
            c.selfAs<Counter>()->value += int(c.integer(0));
            return Value();
        }));
    // Giving a getter and no setter is what makes the property read-only, which the last check of
    // this test relies on. Label below has both.
    ASSERT_TRUE(reg.registerProperty(counter, QStringLiteral("Value"), QStringLiteral("Integer"),
        [](HostCall& c) { return Value::fromInteger(c.selfAs<Counter>()->value); }));
    ASSERT_TRUE(reg.registerProperty(
        counter, QStringLiteral("Label"), QStringLiteral("string"),
        [](HostCall& c) { return Value::fromString(c.selfAs<Counter>()->label); },
        [](HostCall& c, const Value& v) { c.selfAs<Counter>()->label = valueToString(v); }));
    QString error;
    // A declaration that names an unregistered type is refused when it is registered, with the
    // type's name in the error, and not later when a script calls the function.
    EXPECT_FALSE(reg.registerFunction(
        QStringLiteral("function Broken(A: TUnknown): Integer;"), [](HostCall&) { return Value(); },
        &error));
    EXPECT_TRUE(error.contains(QLatin1String("TUnknown"))) << error.toStdString();

    // The counter starts at 5 and Add(3) makes it 8, hence 'total=8'. After Free the variable c
    // still refers to the object, so the second c.Add must be recognised as a call on a freed
    // object and raise an exception that the script can catch.
    ASSERT_TRUE(script.compile(QStringLiteral(R"(
var c: TCounter; h: string; n: Integer;
begin
  Take(kC, 'name', 1 / 3, [kA, kC]);
  if Split('hello', h, n) then Writeln(h + IntToStr(n));
  c := TCounter.Create(5);
  try
    c.Add(3);
    c.Label := 'total';
    Writeln(c.Label + '=' + IntToStr(c.Value));
  finally
    c.Free;
  end;
  try
    c.Add(1);
  except
    on E: EAccessViolation do Writeln('freed object refused');
  end;
end.
)"))) << script.messages().front().toString().toStdString();
    ASSERT_TRUE(script.execute()) << script.lastError().toString().toStdString();
    EXPECT_EQ(
        out, QStringList({"2 name 0.333333343267441", "h4", "total=8", "freed object refused"}));
    EXPECT_EQ(lastBits, 5);

    // Read-only properties refuse assignment at compile time.
    EXPECT_FALSE(script.compile(QStringLiteral("var c: TCounter;\nbegin\n  c.Value := 1;\nend.")));
    // The script is compiled on the same engine after a finished run, so the registered TCounter
    // must still be known. The position is that of the variable c at the start of the statement,
    // not that of the property name.
    EXPECT_EQ(script.messages().front().toString(),
        QStringLiteral("[Error] (3:3): Property 'Value' is read-only"));
}

// Calls script routines from C++ with all arguments given as text, which are converted to the
// declared parameter types. The global Calls makes it visible that variables keep their values
// from one call to the next.
TEST(PascalScriptHost, CallsByNameConvertTextArguments)
{
    PascalScript script;
    QStringList out;
    registerWriteln(script, out);
    ASSERT_TRUE(script.compile(QStringLiteral(R"(
var Calls: Integer;
function Cell(const Day: string; Index: Integer; Scale: Double): string;
begin
  Inc(Calls);
  Result := Day + '/' + IntToStr(Index * 2) + '/' + FloatToStr(Scale) + '/' + IntToStr(Calls);
end;
procedure Touch;
begin
  Inc(Calls, 100);
end;
begin
  Calls := 10;
end.
)")));
    // Running the main block first sets Calls to 10, the value on which the counts expected below
    // are built.
    ASSERT_TRUE(script.execute());
    // Names are looked up without regard to letter case: the script declares Cell, and both CELL
    // here and cell below find it.
    EXPECT_TRUE(script.hasFunction(QStringLiteral("CELL")));
    EXPECT_FALSE(script.hasFunction(QStringLiteral("Missing")));
    // The text 21 becomes an Integer and is doubled to 42, 0.5 becomes a Double, and Inc raises
    // Calls from 10 to 11.
    EXPECT_EQ(valueToString(script.callWithTexts(QStringLiteral("Cell"),
                  {QStringLiteral("Mon"), QStringLiteral("21"), QStringLiteral("0.5")})),
        QStringLiteral("Mon/42/0.5/11"));
    script.callWithTexts(QStringLiteral("Touch"), {});
    // Touch added 100 to the 11 left by the previous call, and this call adds 1 more, which gives
    // 112.
    EXPECT_EQ(valueToString(script.callWithTexts(QStringLiteral("cell"),
                  {QStringLiteral("Tue"), QStringLiteral("1"), QStringLiteral("2")})),
        QStringLiteral("Tue/2/2/112"));
    try {
        script.callWithTexts(QStringLiteral("Cell"),
            {QStringLiteral("Wed"), QStringLiteral("abc"), QStringLiteral("1")});
        // Reached only if no exception was thrown; without this line a conversion that wrongly
        // succeeded would go unnoticed.
        ADD_FAILURE() << "a text that is no integer must fail";
    } catch (const ScriptRunError& e) {
        EXPECT_EQ(e.error.className, QStringLiteral("EVariantError"));
    }
    // a number beyond any integer is refused, not wrapped into some value
    for (const char* huge : {"1e30", "-9.3e18", "inf"}) {
        try {
            script.callWithTexts(QStringLiteral("Cell"),
                {QStringLiteral("Thu"), QString::fromLatin1(huge), QStringLiteral("1")});
            ADD_FAILURE() << huge << " must not convert to an integer";
        } catch (const ScriptRunError& e) {
            EXPECT_EQ(e.error.className, QStringLiteral("EVariantError")) << huge;
        }
    }
    // An unknown routine and a wrong number of arguments are reported in the same way as a script
    // error, so a caller needs a single catch for them all.
    EXPECT_THROW(script.callWithTexts(QStringLiteral("Missing"), {}), ScriptRunError);
    EXPECT_THROW(
        script.callWithTexts(QStringLiteral("Cell"), {QStringLiteral("only one")}), ScriptRunError);
}

TEST(PascalScriptLanguage, TheScriptLanguagesOwnRoutineNames)
{
    const QStringList out = runOk(QStringLiteral(R"(
var a: array of string; s: WideString; v: Variant;
begin
  SetArrayLength(a, 3);
  a[2] := 'last';
  Writeln(IntToStr(GetArrayLength(a)) + a[2]);
  s := 'abc';
  WStrSet('X', 2, s);
  Writeln(s + StrGet(s, 3) + PadL('7', 3) + PadZ('7', 3) + Replicate('-', 2));
  v := 1.5;
  Writeln(IntToStr(VarType(v)) + ' ' + IntToStr(VarType(Null)));
  try
    try
      RaiseException(erCustomError, 'again');
    except
      Writeln(ExceptionToString(ExceptionType, ExceptionParam));
      RaiseLastException;
    end;
  except
    Writeln('outer ' + ExceptionParam);
  end;
end.
)"));
    // Text positions count from 1: setting position 2 of 'abc' gives 'aXc', and position 3 is 'c'.
    // The padding then adds '  7' and '007'. The numbers 5 and 1 are the variant type codes for a
    // double and for Null. RaiseLastException must pass on the same exception, so the outer
    // handler sees 'again' once more.
    EXPECT_EQ(out, QStringList({"3last", "aXcc  7007--", "5 1", "again", "outer again"}));
}

// One call asking for gigabytes of text ends with EOutOfMemory at once, instead of
// taking the program's memory (and minutes) before the step budget can stop it.
TEST(PascalScriptRuntime, HugeTextsEndWithOutOfMemory)
{
    // The size comes in by different routes: a count, a width in the format text, a width with too
    // many digits for a 64-bit integer, and a width taken from the arguments by '*'. StringReplace
    // gets there from modest inputs, as 100000 matches times 1000 characters make 100 million.
    const char* const expressions[] = {"StringOfChar('a', MaxInt)", "Replicate('a', MaxInt)",
        "DupeString('abc', MaxInt)", "PadL('x', MaxInt)", "PadZ('x', MaxInt)",
        "IntToHex(1, MaxInt)", "Format('%2000000000d', [1])",
        "Format('%99999999999999999999s', ['a'])", "Format('%*d', [MaxInt, 1])",
        "StringReplace(StringOfChar('a', 100000), 'a', StringOfChar('b', 1000), [rfReplaceAll])"};
    for (const char* expression : expressions) {
        // The expression is filled in by a single arg call. This matters because some expressions
        // contain text such as %20, which a second arg call would take for a place marker.
        const ScriptRun r
            = runScript(QStringLiteral("var s: string;\nbegin\n  try\n    s := %1;\n    "
                                       "Writeln('made ' + IntToStr(Length(s)));\n"
                                       "  except\n    Writeln(ExceptionParam);\n  end;\nend.")
                            .arg(QLatin1String(expression)));
        ASSERT_TRUE(r.compiled) << expression << ": " << r.compileMessage.toStdString();
        // The one line expected comes from the except block, so the script can handle this error,
        // unlike the step limit, and the text was not made.
        EXPECT_EQ(r.output, QStringList({QStringLiteral("Out of memory")})) << expression;
    }
    // Plain concatenation has to respect the limit too: forty doublings of one character would
    // come to 2 to the power of 40, about a million million characters. Here no handler is
    // present, so the error ends the run.
    const ScriptRun doubling
        = runScript(QStringLiteral("var s: string; i: Integer;\nbegin\n  s := 'x';\n  for i := 1 "
                                   "to 40 do\n    s := s + s;\nend."));
    EXPECT_FALSE(doubling.ran);
    EXPECT_EQ(doubling.error.className, QStringLiteral("EOutOfMemory"));
    // Small widths must still work: %5d pads 7 to five places, and %*d takes 3 as its width and 9
    // as its value. 255 in four hexadecimal digits is 00FF.
    EXPECT_EQ(runOk(QStringLiteral("begin\n  Writeln(Format('%5d|%*d', [7, 3, 9]) + IntToHex(255, "
                                   "4) + PadZ('5', 3) + StringOfChar('-', 2));\nend.")),
        QStringList({QStringLiteral("    7|  9") + QStringLiteral("00FF005--")}));
}

// The full Unicode upper case of ß is SS, which would make the text longer, so ß has to stay as it
// is.
TEST(PascalScriptLibrary, CaseMappingKeepsTheLengthOfATextAsWindowsDoes)
{
    const QStringList out = runOk(QString::fromUtf8(R"(
var s: WideString;
begin
  s := 'Straße ǆ';
  Writeln(WideUpperCase(s) + IntToStr(Length(WideUpperCase(s))) + AnsiUpperCase(s) + UpperCase(s));
  Writeln(WideLowerCase('ÄÖÜ SS') + AnsiLowerCase('Ǆ'));
end.
)"));
    // The source has 8 characters and so has its upper case. WideUpperCase and AnsiUpperCase turn
    // ǆ into Ǆ, while UpperCase changes the plain letters a to z and leaves ǆ alone.
    EXPECT_EQ(out,
        QStringList(
            {QString::fromUtf8("STRAßE Ǆ8STRAßE ǄSTRAßE ǆ"), QString::fromUtf8("äöü ssǆ")}));
}

// Covers direct conversions and date routines that need a whole number inside. The script at the
// end checks values in range: Trunc cuts towards zero, day 25570 is one day after 1 January 1970
// and so 86400 seconds, and Saturday is 7 because the week is counted from Sunday as 1.
TEST(PascalScriptLibrary, RealsNoIntegerHoldsAreAnInvalidOperation)
{
    // a script's date or number beyond Int64 ends the run with an error, and values in range
    // still convert
    for (const char* call : {"Trunc(1e300)", "Round(-1e19)", "Ceil(1e300)", "Floor(-1e300)",
             "DayOfWeek(1e300)", "DateToStr(1e300)", "TimeToStr(-1e300)", "DayOfTheYear(1e300)",
             "DaysBetween(-1e300, 1e300)", "WeeksBetween(1e300, 0)", "DateTimeToUnix(1e300)",
             "FormatDateTime('yyyy hh', 1e300)", "IncMonth(1e300, 1)"}) {
        // The variable is a Variant so that one script suits calls that return numbers and calls
        // that return texts.
        const ScriptRun r = runScript(
            QStringLiteral("var x: Variant;\nbegin\n  x := %1;\nend.").arg(QLatin1String(call)));
        ASSERT_TRUE(r.compiled) << call << ": " << r.compileMessage.toStdString();
        EXPECT_FALSE(r.ran) << call;
        EXPECT_EQ(r.error.className, QStringLiteral("EInvalidOp")) << call;
    }
    // day 36526 is Saturday 1 January 2000
    EXPECT_EQ(runOk(QStringLiteral("begin\n  Writeln(IntToStr(Trunc(-2.5)) + ' ' + "
                                   "IntToStr(DateTimeToUnix(25570)) + ' ' + "
                                   "IntToStr(DayOfWeek(36526)));\nend.")),
        QStringList{QStringLiteral("-2 86400 7")});
}

TEST(PascalScriptHost, ABuilderLikeClassWithOpenArrayMethods)
{
    // Collects the lines that MakeDirect receives. Each script object gets its own Builder from
    // the constructor callback.
    struct Builder {
        QStringList lines;
    };
    PascalScript script;
    QStringList out;
    registerWriteln(script, out);
    ScriptRegistry& reg = script.registry();
    // The name is registered in capitals while the script writes TZTSVGBuilder, so class names
    // must match without regard to case. The second argument names the parent class.
    ClassInfo* builder
        = reg.registerClass(QStringLiteral("TZTSVGBUILDER"), QStringLiteral("TOBJECT"));
    ASSERT_TRUE(builder);
    ASSERT_TRUE(reg.registerMethod(builder, QStringLiteral("constructor Create"), [](HostCall& c) {
        c.self()->instance = std::make_shared<Builder>();
        return Value();
    }));
    // The class brings its own Free, which does nothing. The Builder is held by a shared pointer
    // and goes away with its last owner.
    ASSERT_TRUE(reg.registerMethod(
        builder, QStringLiteral("procedure Free"), [](HostCall&) { return Value(); }));
    ASSERT_TRUE(reg.registerMethod(builder,
        QStringLiteral(
            "function FormatEx(const AFormat: string; const AVars: array of Single): string"),
        [](HostCall& c) {
            QString text = c.string(0);
            // An open array arrives as one argument whose items are in order. Each pass replaces
            // the first % that is left, so 0.1 and 3 turn the text into r="0.100" and x="3.000".
            // Reading v.real relies on the integer 3 having been converted to the declared Single.
            for (const Value& v : c.argument(1).array()->items)
                text.replace(text.indexOf(QLatin1Char('%')), 1, QString::number(v.real, 'f', 3));
            return Value::fromString(text);
        }));
    ASSERT_TRUE(reg.registerMethod(
        builder, QStringLiteral("procedure MakeDirect(const AData: string)"), [](HostCall& c) {
            c.selfAs<Builder>()->lines << c.string(0);
            return Value();
        }));
    ASSERT_TRUE(reg.registerMethod(builder, QStringLiteral("function Count: Integer"),
        [](HostCall& c) { return Value::fromInteger(c.selfAs<Builder>()->lines.size()); }));
    ASSERT_TRUE(script.compile(QStringLiteral(R"(
var B: TZTSVGBuilder; x: Single;
begin
  B := TZTSVGBuilder.Create;
  x := 0.1;
  B.MakeDirect(B.FormatEx('<c r="%" x="%"/>', [x, 3]));
  with B do MakeDirect('<g>');
  Writeln(IntToStr(B.Count));
  B.Free;
end.
)"))) << script.messages().front().toString().toStdString();
    ASSERT_TRUE(script.execute()) << script.lastError().toString().toStdString();
    // One line was added by the direct call and one by the call inside the with block, where
    // MakeDirect must be found as a method of B.
    EXPECT_EQ(out, QStringList({"2"}));
}

TEST(PascalScriptHost, ARunningScriptCannotBeReplaced)
{
    PascalScript script;
    // Starts as true so that the final false can only come from the compile call inside Reload.
    bool recompiled = true;
    script.registry().registerFunction(QStringLiteral("procedure Reload;"), [&](HostCall&) {
        // This runs while the script that called Reload is still executing. Replacing its code now
        // would leave the interpreter nothing to return to, so compile has to answer false and
        // change nothing.
        recompiled = script.compile(QStringLiteral("begin end."));
        return Value();
    });
    ASSERT_TRUE(
        script.compile(QStringLiteral("var i: Integer;\nbegin\n  Reload;\n  i := 1;\nend.")));
    // The statement after Reload still has to run, and the original script must count as compiled
    // afterwards.
    EXPECT_TRUE(script.execute());
    EXPECT_FALSE(recompiled);
    EXPECT_TRUE(script.isCompiled());
}

TEST(PascalScriptLibrary, EveryStandardDeclarationCompiles)
{
    // The library is registered by declaration text; a typo there would silently drop a
    // routine from every script.
    for (const LibraryFunction& f : standardLibrary()) {
        // The store and the other results are created anew for each declaration, so nothing left
        // by one can hide an error in the next.
        DeclarationStore store;
        Signature sig;
        bool isConstructor = false;
        QString error;
        EXPECT_TRUE(ScriptCompiler::parseDeclaration(
            f.declaration, systemScope(), store, sig, isConstructor, error))
            << f.declaration.toStdString() << ": " << error.toStdString();
        // A declaration that parses is not yet proof that scripts can call the routine, so its
        // name is also looked up in the system scope. The lookup uses lower case because the scope
        // is searched by lower-case names.
        const Symbol* s = systemScope().find(sig.name.toLower());
        EXPECT_TRUE(s && s->kind == Symbol::Kind::Routines) << f.declaration.toStdString();
    }
}
