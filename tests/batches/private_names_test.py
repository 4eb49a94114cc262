#!/usr/bin/env python3
"""What check_batches.py takes for a file's private names, on the constructs our files use."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_batches import private_names  # noqa: E402

CASES = [
    # (code, the private names it defines)
    ("namespace { constexpr int kA = 3, kB = 4; const QColor kC(1, 2, 3); }", {"kA", "kB", "kC"}),
    ("namespace albumen { const QRgb kOlive = qRgb(128, 128, 0); }", {"kOlive"}),
    ("namespace albumen { const QColor kOlive(0x80, 0x80, 0x00); }", {"kOlive"}),
    ("namespace { QByteArray readFile(const QString& p) { return {}; } }", {"readFile"}),
    ("static int count(int a); static const char* const kNames[] = {\"a\"};", {"count", "kNames"}),
    ("[[maybe_unused]] static int unused = 1;", {"unused"}),
    ("namespace { struct Helper : Base { int x = 0; void f() { if (x) {} } }; }", {"Helper"}),
    ("namespace { template <typename T, int N = 3> T clampIt(T v) { return v; } }", {"clampIt"}),
    ("namespace { auto plusOne = [](int x) { return x + 1; }; int after = 2; }",
     {"plusOne", "after"}),
    ("namespace a { namespace { enum NodeTag { ntProgram = 1, ntFavorite = 3 }; } }",
     {"NodeTag", "ntProgram", "ntFavorite"}),
    ("namespace { enum class Scoped { One, Two }; using Alias = int; typedef int Old; }",
     {"Scoped", "Alias", "Old"}),
    ("extern \"C\" { static void cleanup() {} }", {"cleanup"}),
    ("#define LOCAL 1\n#define GONE 2\n#undef GONE\n", {"LOCAL"}),
    ("Q_DECLARE_METATYPE(Foo)\nstatic void afterMacro() {}", {"afterMacro"}),
    # none of these is private to the file
    ("namespace albumen { QString Foo::bar() const { return {}; } }", set()),
    ("Foo::Foo(int a) : m_a(a), m_b{2} { int inner = 0; }", set()),
    ("namespace albumen { QString exported(const QString& a) { return a; } }", set()),
    ("namespace albumen { const QString& shared(); int counter = 0; }", set()),
    ("struct TFoo::Private { int x; };", set()),
    ("TEST_F(Fixture, Works) { const int local = 1; }\nTEST(Suite, Also) { struct Inner {}; }",
     set()),
    ("auto raw = R\"(not \" } { ; code)\"; // static int no;\n/* static int none; */", set()),
]


class PrivateNames(unittest.TestCase):
    def test_the_names_of_each_construct(self):
        for code, names in CASES:
            with self.subTest(code=code):
                self.assertEqual(set(private_names(code)), names)


if __name__ == "__main__":
    unittest.main()
