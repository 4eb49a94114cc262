/*
 * Fixes the exact behaviour of small text helpers: separated fields, lenient number reading,
 * colour texts, replacing and splitting, quotes, mail addresses and whole-file access. Tables of
 * inputs and expected results cover the edges where similar helpers differ, such as positions
 * counted from 1 or from 0, and a default used for empty text but not for unreadable text. The
 * number tests that set a German locale require the same result as elsewhere. The file test writes
 * and reads back through a temporary folder.
 */
#include "foundation/text/StringFields.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <stdexcept>

using namespace albumen;

TEST(JclStrings, GetTokenCountsEverySeparator)
{
    struct Case {
        int n;
        const char* text;
        const char* expected;
    };
    // Fields count from 1 and adjacent separators enclose an empty field, so "a;;c" has "a", ""
    // and "c". Field 0 and fields past the end give empty text rather than an error.
    const Case cases[] = {
        {1, "a;;c", "a"},
        {2, "a;;c", ""},
        {3, "a;;c", "c"},
        {4, "a;;c", ""},
        {1, "", ""},
        {0, "a;b", ""},
        {2, ";b", "b"},
        {3, "a;b;", ""},
        {1, "abc", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetToken(c.n, QString::fromUtf8(c.text), QLatin1Char(';')),
            QString::fromUtf8(c.expected))
            << c.n << " of '" << c.text << "'";
    }
    EXPECT_EQ(GetToken(2, QStringLiteral("α|β|γ"), QLatin1Char('|')), QStringLiteral("β"));
    EXPECT_EQ(GetTokenFloat(2, QStringLiteral("x;12,5;y"), QLatin1Char(';'), 7), 12.5);
    // The text has three fields, so the fourth is empty and the default 7 is returned.
    EXPECT_EQ(GetTokenFloat(4, QStringLiteral("x;12,5;y"), QLatin1Char(';'), 7), 7);
}

TEST(JclStrings, TextToFloatReadsBothSeparatorsInAnyLocale)
{
    test::ScopedGermanLocale german;
    struct Case {
        const char* text;
        double expected;
    };
    // Unsuitable characters are dropped before reading, not treated as the end of the number:
    // "1e5" loses its e and becomes 15, and "1 234,5" becomes 1234.5. The first comma or point is
    // the decimal separator and later ones vanish, so "1,5,5" reads as 1.55. A minus after a digit
    // does end the number, which makes "1-2" give 1.
    const Case cases[] = {
        {"12,5", 12.5},
        {"12.5", 12.5},
        {"-3.25mm", -3.25},
        {"1,5,5", 1.55},
        {"  42 ", 42},
        {"abc", 0},
        {"-", 0},
        {"1-2", 1},
        {"1e5", 15},
        {".5", 0.5},
        {"7.", 7},
        {"1 234,5", 1234.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TextToFloat(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_EQ(TextToFloatDef(QString(), 3.5), 3.5);
    // The default applies when filtering leaves nothing, so letters alone count as empty.
    EXPECT_EQ(TextToFloatDef(QStringLiteral("xyz"), 3.5), 3.5);
    EXPECT_EQ(TextToFloatDef(QStringLiteral("-"), 3.5), 0) << "filtered text is not empty";
}

TEST(JclStrings, FloatToStrRoundHalfAwayFromZeroWithPoint)
{
    test::ScopedGermanLocale german;
    struct Case {
        int decimals;
        double value;
        const char* expected;
    };
    // Trailing zeros are removed, unlike FloatToFixed: 10.0 with three decimals is "10". 1.005
    // gives "1" because the nearest double lies slightly below the tie. A negative count leaves
    // the value unrounded. With 1e307, scaling by 100 would exceed the range of a double, as would
    // 10 to the power 400, and such values must come back unchanged instead of as infinity.
    const Case cases[] = {
        {2, 2.125, "2.13"},
        {2, -2.125, "-2.13"},
        {0, 2.5, "3"},
        {0, -0.5, "-1"},
        {2, 1.005, "1"},
        {3, 10.0, "10"},
        {-1, 0.1, "0.1"},
        {1, 0.04, "0"},
        {2, 1e20, "1E20"},
        {4, 1.00005, "1.0001"},
        {2, 1e307, "1E307"},
        {2, -1.5e300, "-1.5E300"},
        {400, 0.5, "0.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrRound(c.decimals, c.value), QLatin1String(c.expected))
            << c.decimals << " " << c.value;
}

TEST(JclStrings, StrToFloatLenient)
{
    struct Case {
        const char* text;
        double expected;
    };
    // Here the last separator is the decimal one and earlier ones are grouping, so "1.234,5" and
    // "1,234.5" both mean 1234.5. A trailing minus makes the number negative. TextToFloat differs
    // on both points.
    const Case cases[] = {
        {"", 0},
        {"1.234,5", 1234.5},
        {"1,234.5", 1234.5},
        {"12-", -12},
        {"EUR 3,50", 3.5},
        {",5", 0.5},
        {"5,", 5},
        {"abc", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatLenient(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(JclStrings, ColourTexts)
{
    // TColor has red in the low byte.
    const TColor red = 0x0000FF;
    EXPECT_EQ(ColorToHex(red, QStringLiteral("#")), QStringLiteral("#FF0000"));
    // The bytes swap ends: the low byte 0x56 is red and is written first, then 0x34 and 0x12.
    EXPECT_EQ(ColorToHex(0x123456, QString()), QStringLiteral("563412"));
    // Alpha 0 leaves out the alpha digits altogether; other values are written as two digits
    // before red.
    EXPECT_EQ(ColorToHexAlpha(0, 0x00FFFFFF, QStringLiteral("#")), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(ColorToHexAlpha(255, 0x00FFFFFF, QStringLiteral("#")), QStringLiteral("#FFFFFFFF"));
    EXPECT_EQ(ColorToHexAlpha(0x80, 0x000000FF, QStringLiteral("$")), QStringLiteral("$80FF0000"));

    struct Case {
        const char* text;
        TColor color;
        quint32 argb;
    };
    // The TColor result has red and blue exchanged against the text, while the argb result keeps
    // the text's order. For "#FF102030" the TColor drops the alpha, giving 0x302010. Text that is
    // present but invalid yields 0, not the default: nine digits are too many, and an inner space
    // is not skipped.
    const Case cases[] = {
        {"#FF0000", 0x0000FF, 0xFF0000},
        {"$00FF00", 0x00FF00, 0x00FF00},
        {"0000ff", 0xFF0000, 0x0000FF},
        {"#FF102030", 0x302010, 0xFF102030},
        {"xyz", 0, 0},
        {"#", 0, 0},
        {"#1FFFFFFFF", 0, 0},
        {"#12 34", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexToColor(QString::fromUtf8(c.text), 0xABCDEF), c.color) << c.text;
        EXPECT_EQ(HexToColor32(QString::fromUtf8(c.text), 0xABCDEF), c.argb) << c.text;
    }
    // The default is returned for empty text, which tells "not set" apart from a faulty value.
    EXPECT_EQ(HexToColor(QString(), 0xABCDEF), 0xABCDEFu);
    EXPECT_EQ(HexToColor32(QString(), 0xABCDEF), 0xABCDEFu);
    // Round trip both ways.
    for (TColor c : {0x000000u, 0xFFFFFFu, 0x123456u, 0x0000FFu})
        EXPECT_EQ(HexToColor(ColorToHex(c, QStringLiteral("#")), 1), c);
}

TEST(JclStrings, ReplaceAndSplit)
{
    QString text = QStringLiteral("a-A-a");
    // Without flags the first match alone is replaced, and case matters.
    ReplaceAll(text, QStringLiteral("a"), QStringLiteral("x"), 0);
    EXPECT_EQ(text, QStringLiteral("x-A-a"));
    ReplaceAll(
        text, QStringLiteral("a"), QStringLiteral("y"), ReplaceAllOccurrences | ReplaceIgnoreCase);
    EXPECT_EQ(text, QStringLiteral("x-y-y"));
    EXPECT_EQ(WideStringReplace(QStringLiteral("AbAb"), QStringLiteral("ab"), QStringLiteral("-"),
                  ReplaceIgnoreCase),
        QStringLiteral("-Ab"));
    // An empty search text matches nothing and leaves the input as it was, even with a flag set.
    EXPECT_EQ(WideStringReplace(QStringLiteral("abab"), QString(), QStringLiteral("-"), 1),
        QStringLiteral("abab"));

    QStringList list{QStringLiteral("old")};
    // The list is emptied first, so "old" must be gone.
    SplitToStrings(QStringLiteral("a;;b;"), QStringLiteral(";"), list, false);
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Keeping empty fields retains the middle one, but the separator at the end does not open a
    // fourth field.
    SplitToStrings(QStringLiteral("a;;b;"), QStringLiteral(";"), list, true);
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    // The separator is matched as a whole string, not as a set of characters.
    SplitToStrings(QStringLiteral("a<>b"), QStringLiteral("<>"), list, true);
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(JoinStrings({QStringLiteral("a"), QString(), QStringLiteral("b")},
                  QStringLiteral(";"), false),
        QStringLiteral("a;b"));
    EXPECT_EQ(JoinStrings(
                  {QStringLiteral("a"), QString(), QStringLiteral("b")}, QStringLiteral(";"), true),
        QStringLiteral("a;;b"));

    // The second argument, by contrast, is a set of single separators. Runs of them count once and
    // those at the ends add nothing, leaving a, b and c.
    EXPECT_EQ(CountTokens(QStringLiteral(";;a;;b c;"), QStringLiteral("; ")), 3);
    EXPECT_EQ(CountTokens(QString(), QStringLiteral(";")), 0);
    EXPECT_EQ(
        IndexOfText(QStringLiteral("JPG"), {QStringLiteral("png"), QStringLiteral("jpg")}), 1);
    EXPECT_EQ(IndexOfText(QStringLiteral("gif"), {QStringLiteral("png")}), -1);
    // Positions count from 1 and 0 means not found, whereas IndexOfText above counts from 0 and
    // reports -1.
    EXPECT_EQ(LastPos(QStringLiteral("ab"), QStringLiteral("abcab")), 4);
    EXPECT_EQ(LastPos(QStringLiteral("x"), QStringLiteral("abc")), 0);
    EXPECT_EQ(LeftStr(QStringLiteral("abc"), 2), QStringLiteral("ab"));
    EXPECT_EQ(LastChars(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    EXPECT_EQ(PadLeft(QStringLiteral("7"), 3, QLatin1Char('0')), QStringLiteral("007"));
    // Text already longer than the width is kept whole, not cut.
    EXPECT_EQ(PadLeft(QStringLiteral("1234"), 3, QLatin1Char('0')), QStringLiteral("1234"));
    EXPECT_EQ(RemoveChars(QStringLiteral("a-b_c"), QStringLiteral("-_")), QStringLiteral("abc"));
    EXPECT_EQ(
        KeepChars(QStringLiteral("a1b2"), QStringLiteral("0123456789")), QStringLiteral("12"));
    EXPECT_EQ(ReplaceChar(QStringLiteral("a\\b\\c"), QLatin1Char('\\'), QLatin1Char('/')),
        QStringLiteral("a/b/c"));
}

TEST(JclStrings, SmallTextHelpers)
{
    EXPECT_TRUE(HasPrefix(QStringLiteral("CV_123"), QStringLiteral("cv_")));
    // Case is ignored for letters outside ASCII as well.
    EXPECT_TRUE(HasPrefix(QStringLiteral("Ärger"), QStringLiteral("ä")));
    EXPECT_FALSE(HasPrefix(QStringLiteral("cv"), QStringLiteral("cv_")));
    EXPECT_TRUE(HasPrefix(QStringLiteral("x"), QString()));

    EXPECT_EQ(UpperCaseCharAt(QStringLiteral("über"), 1), QStringLiteral("Über"));
    // Positions start at 1, so 0 and 4 both lie outside "abc" and change nothing.
    EXPECT_EQ(UpperCaseCharAt(QStringLiteral("abc"), 0), QStringLiteral("abc"));
    EXPECT_EQ(UpperCaseCharAt(QStringLiteral("abc"), 4), QStringLiteral("abc"));
    EXPECT_EQ(RemoveLastChar(QStringLiteral("ab")), QStringLiteral("a"));
    EXPECT_EQ(RemoveLastChar(QString()), QString());

    struct Case {
        const char* text;
        const char* expected;
    };
    // Quotes are removed only when the text both starts and ends with one; "'abc" stays as it is.
    // Doubled quotes inside then shrink to one, so four become two. In "'''" a single quote
    // remains between the outer pair and is kept.
    const Case quotes[] = {
        {"'it''s'", "it's"},
        {"'a''''b'", "a''b"},
        {"''", ""},
        {"'abc", "'abc"},
        {"abc", "abc"},
        {"'''", "'"},
    };
    for (const Case& c : quotes)
        EXPECT_EQ(RemoveQuotes(QString::fromUtf8(c.text), QLatin1Char('\'')),
            QString::fromUtf8(c.expected))
            << c.text;
}

TEST(JclStrings, MailAddressCheck)
{
    struct Case {
        const char* address;
        bool valid;
    };
    // The ending after the last point may be three or four letters, as com and info show, while
    // one letter or six are refused. Empty parts, spaces and letters outside ASCII are refused
    // too.
    const Case cases[] = {
        {"anna.berg@example.com", true},
        {"a_b-c@mail.example.info", true},
        {"x@ab.c", false},
        {"x@a.b", false},
        {"x@.example.com", false},
        {"x..y@example.com", false},
        {"x@example.c", false},
        {"x@example.museum", false},
        {"@example.com", false},
        {"x@examplecom", false},
        {"x y@example.com", false},
        {"jörg@example.com", false},
        {"x@y@example.com", true},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidMailAddress(QString::fromUtf8(c.address)), c.valid) << c.address;
    EXPECT_FALSE(IsMailAddressChars(QStringLiteral("a+b")));
}

TEST(JclStrings, FilesOfBytesAndWideText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bytesFile = dir.filePath(QStringLiteral("bytes.bin"));
    // The explicit length keeps the zero byte and what follows it; without it the array would end
    // after "a".
    const QByteArray bytes("a\0b\xff", 4);
    StringToFile(bytesFile, bytes);
    EXPECT_EQ(FileToString(bytesFile), bytes);

    const QString wideFile = dir.filePath(QStringLiteral("text.text"));
    const QString text = QStringLiteral("Grüße 日本 \U0001F600");
    WideStringToFile(wideFile, text);
    const QByteArray raw = FileToString(wideFile);
    ASSERT_GE(raw.size(), 2);
    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_EQ(raw.left(2), QByteArray("\xFF\xFE"));
    // Two bytes per QChar after the mark. The emoji counts as two QChars and so takes four bytes.
    EXPECT_EQ(raw.size(), 2 + text.size() * 2);
    EXPECT_EQ(FileToWideString(wideFile), text);

    // Short files give an empty text; an odd trailing byte is ignored.
    StringToFile(wideFile, QByteArray("\xFF\xFE", 2));
    EXPECT_EQ(FileToWideString(wideFile), QString());
    // After the mark, 41 00 is the letter A and the lone 42 is half a unit.
    StringToFile(wideFile, QByteArray("\xFF\xFE\x41\x00\x42", 5));
    EXPECT_EQ(FileToWideString(wideFile), QStringLiteral("A"));

    // A file that cannot be opened is an error, distinct from the empty text that a short file
    // gives.
    EXPECT_THROW(FileToString(dir.filePath(QStringLiteral("missing"))), std::runtime_error);
    EXPECT_THROW(
        StringToFile(dir.filePath(QStringLiteral("no/such/folder/x")), bytes), std::runtime_error);
}
