/*
 * Runs one small program through compilation and execution, covering a function call, a loop,
 * string building and number formatting.
 */
#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

using namespace albumen::pascalscript;
using namespace albumen::pascalscript::test;

TEST(PascalScriptSmoke, RunsAProgram)
{
    const ScriptRun r = runScript(QStringLiteral(R"(
program Smoke;
var i, s: Integer;
function Twice(x: Integer): Integer;
begin
  Result := x * 2;
end;
begin
  s := 0;
  for i := 1 to 10 do s := s + Twice(i);
  Writeln('sum=' + IntToStr(s));
  Writeln(Format('%d-%s-%.2f', [s, 'x', 1.5]));
  Writeln(FloatToStr(0.1 + 0.2));
end.
)"));
    ASSERT_TRUE(r.compiled) << r.compileMessage.toStdString();
    ASSERT_TRUE(r.ran) << r.error.toString().toStdString();
    // Twice(1) to Twice(10) add up to 2 * 55 = 110.
    EXPECT_EQ(r.output, QStringList({"sum=110", "110-x-1.50", "0.3"}));
}
