/*
 * Runs small RTF snippets through the rewriting parser and compares the bytes that come out, along
 * with a set of flags telling what was changed. A table of inputs goes through one helper that
 * makes a new parser per input, since a parser keeps adding to its output. Further tests look at
 * the tokenizer alone, at two parses in a row on one parser, and at random bytes, where only
 * termination and an upper bound on the output size are checked.
 */
#include "imaging/text/RtfParser.h"

#include <gtest/gtest.h>
#include <random>

using namespace albumen;

namespace {

struct Rewrite {
    const char* name;
    QByteArray input;
    QByteArray output;
    // Expected bit set. In the table 1 goes with a font replaced by another one, 2 with the
    // StarWriter comment, 4 with a dropped underline and 8 with a negative left indent set to 0.
    // Completing "Courier" to "Courier New" or correcting the case of a name leaves it at 0.
    int flags;
};

// The parser lives for one call, so the output holds this input alone. Flags are read after
// Execute, and a caller that doesn't need them may leave the pointer null.
QByteArray rewrite(const QByteArray& input, const QStringList& fonts, int* flags = nullptr)
{
    TZTRtfParser parser(fonts);
    parser.Execute(input);
    if (flags)
        *flags = parser.Flags();
    return parser.Output();
}

// Entries read "name;substitute", and an empty second part means the font stays as it is. The
// literal with the accented letter is cut in two because the "b" after \xA9 is a hexadecimal digit
// and would be taken into the escape. Arial and Arial Black share a beginning, which the case on
// exact names relies on.
const QStringList kFonts
    = {"Arial;", "Arial Black;", "Times New Roman;Liberation Serif", "Courier New;",
        QString::fromUtf8("Tr\xC3\xA9"
                          "buchet MS;"),
        QString::fromUtf8("\xE5\xAE\x8B\xE4\xBD\x93;SimSun")};

} // namespace

TEST(RtfRewriter, RewritesATableOfInputs)
{
    // The two Chinese cases reach one list entry by different routes: the bytes cb ce cc e5 read
    // through charset 134, and the code points 23435 and 20307, both spell the name listed with
    // SimSun. The \bin case passes its length of 12 explicitly; its three raw bytes are an opening
    // brace, a backslash and a closing brace, which must not count as markup.
    const Rewrite cases[] = {
        {"group with a word and a run", "{\\b bold}", "{\\b bold}", 0},
        {"one blank between word and run", "\\b\\i   three", "\\b\\i   three", 0},
        {"hexadecimal escape outside the font table", "{\\f0 Gr\\'f6\\'dfe}",
            "{\\f0 Gr\\'f6\\'dfe}", 0},
        {"escaped braces and backslash", "{a \\{ b \\} c \\\\ d}", "{a \\{ b \\} c \\\\ d}", 0},
        {"negative left indent", "\\pard\\li-283\\fi283 x", "\\pard\\li0\\fi283 x", 8},
        {"positive left indent stays", "\\pard\\li283 x", "\\pard\\li283 x", 0},
        {"styled underlines dropped", "{\\ulwave a}{\\uldb b}", "{a}{b}", 4},
        {"plain underlines stay", "{\\ul a\\ulnone b}", "{\\ul a\\ulnone b}", 0},
        {"font without substitute", "{\\fonttbl{\\f0\\fswiss Arial;}}",
            "{\\fonttbl{\\f0\\fswiss Arial;}}", 0},
        {"font with substitute", "{\\fonttbl{\\f0\\froman Times New Roman;}}",
            "{\\fonttbl{\\f0\\froman Liberation Serif;}}", 1},
        {"unknown font becomes Arial", "{\\fonttbl{\\f0\\fnil Comic Sans MS;}}",
            "{\\fonttbl{\\f0\\fnil Arial;}}", 1},
        {"exact name before a longer one", "{\\fonttbl{\\f0 arial black;}{\\f1 ARIAL;}}",
            "{\\fonttbl{\\f0 Arial Black;}{\\f1 Arial;}}", 0},
        {"prefix of a listed name", "{\\fonttbl{\\f0 Courier;}}", "{\\fonttbl{\\f0 Courier New;}}",
            0},
        {"font table ends with its group", "{\\fonttbl{\\f0 Arial;}}{\\f0 Times New Roman;}",
            "{\\fonttbl{\\f0 Arial;}}{\\f0 Times New Roman;}", 0},
        {"escaped name read through its charset",
            "{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}",
            "{\\fonttbl{\\f0\\fcharset134 SimSun;}}", 1},
        {"escaped name not listed", "{\\fonttbl{\\f0\\fcharset134 \\'c4\\'da;}}",
            "{\\fonttbl{\\f0\\fcharset134 Arial;}}", 1},
        {"escape inside a name keeps the next entry",
            "{\\fonttbl{\\f0 Tr\\'e9buchet MS;}{\\f1 Arial;}}",
            "{\\fonttbl{\\f0 Tr\\u233\\'e9buchet MS;}{\\f1 Arial;}}", 0},
        {"name in unicode escapes",
            "{\\fonttbl{\\f0\\fnil\\fcharset0 Tr\\u233\\'e9buchet MS;}{\\f1\\fnil\\fcharset0 "
            "Arial;}}",
            "{\\fonttbl{\\f0\\fnil\\fcharset0 Tr\\u233\\'e9buchet MS;}{\\f1\\fnil\\fcharset0 "
            "Arial;}}",
            0},
        {"substitute for a unicode name", "{\\fonttbl{\\f0\\fnil \\u23435?\\u20307?;}}",
            "{\\fonttbl{\\f0\\fnil SimSun;}}", 1},
        {"panose left alone",
            "{\\fonttbl{\\f0\\froman{\\*\\panose 02020603050405020304}Times New Roman;}}",
            "{\\fonttbl{\\f0\\froman{\\*\\panose 02020603050405020304} Liberation Serif;}}", 1},
        {"font table cut off inside a name", "{\\fonttbl{\\f0 Courier",
            "{\\fonttbl{\\f0 Courier New;", 0},
        {"hyperlink instruction removed, result kept",
            "{\\field{\\*\\fldinst{HYPERLINK \"https://example.com/\"}}{\\fldrslt{\\ul site}}}",
            "{\\field{\\*\\fldinst{ }}{\\fldrslt{\\ul site}}}", 0},
        {"other field instructions stay", "{\\field{\\*\\fldinst{PAGE}}{\\fldrslt 3}}",
            "{\\field{\\*\\fldinst{ PAGE}}{\\fldrslt 3}}", 0},
        {"StarWriter comment noticed", "{\\info{\\comment StarWriter}}",
            "{\\info{\\comment StarWriter}}", 2},
        {"text run ends at the end of input", "{\\b unfinished", "{\\b unfinished", 0},
        {"line ends inside text are dropped", "a\r\nb\tc", "abc", 0},
        {"overflowing parameter is clamped", "\\fs99999999999999 x", "\\fs2147483647 x", 0},
        {"negative overflow is clamped", "\\li-99999999999 x", "\\li0 x", 8},
        {"binary data kept raw", QByteArray("{\\bin3 {\\}x}", 12), QByteArray("{\\bin3 {\\}x}", 12),
            0},
        {"binary length beyond the input", "{\\bin99 ab", "{\\bin99 ab", 0},
        {"lone backslash at the end", "abc\\", "abc", 0},
    };
    for (const Rewrite& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no case expects, so an expected 0 has to come from the parser.
        int flags = -1;
        EXPECT_EQ(rewrite(c.input, kFonts, &flags), c.output);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST(RtfRewriter, TokenizerCutsWordsSymbolsAndText)
{
    // The blank after \f-2 ends the control word and yields no text. The two digits after \' are
    // not part of the symbol: they arrive at the front of the next text, "e4x". An escaped
    // backslash comes as text, while \~ comes as a symbol.
    TRtfLex lex("{\\rtf1\\f-2 \\'e4x\\~\\\\}");
    // End of input is listed twice because asking again after the end must give the same token.
    const std::vector<std::tuple<int, QByteArray, bool, int>> expected = {
        {rtfGroupStart, "", false, 0}, {rtfControlWord, "rtf", true, 1},
        {rtfControlWord, "f", true, -2}, {rtfControlSymbol, "'", false, 0},
        {rtfText, "e4x", false, 0}, {rtfControlSymbol, "~", false, 0}, {rtfText, "\\", false, 0},
        {rtfGroupEnd, "", false, 0}, {rtfEndOfInput, "", false, 0}, {rtfEndOfInput, "", false, 0}};
    for (const auto& [kind, text, hasParameter, parameter] : expected) {
        TRtfToken token;
        lex.NextToken(token);
        EXPECT_EQ(token.kind, kind);
        EXPECT_EQ(token.text, text);
        EXPECT_EQ(token.hasParameter, hasParameter);
        EXPECT_EQ(token.parameter, parameter);
    }
}

TEST(RtfRewriter, WriterOutputGrowsWithEveryParse)
{
    // One parser is kept for both calls on purpose: Execute appends, so separate results need
    // separate parsers.
    TZTRtfParser parser({});
    parser.Execute("{a}");
    parser.Execute("{b}");
    EXPECT_EQ(parser.Output(), "{a}{b}");
}

TEST(RtfRewriter, RandomBytesEndAndWriteNoMoreThanTheyRead)
{
    // A fixed seed gives the same sequence on each run, so the round number printed on failure is
    // enough to find the input again.
    std::mt19937 random(7);
    // Holds a zero byte in the middle, so the length comes from sizeof; taking one off leaves out
    // only the closing terminator, giving 19 choices.
    const char alphabet[] = "{}\\'abc-0129 ;\t\r\n\0\xff";
    for (int round = 0; round < 500; ++round) {
        QByteArray input;
        // Lengths run from 0 to 199; for an empty input the limit below is 16 bytes.
        const int length = int(random() % 200);
        for (int i = 0; i < length; ++i)
            input += alphabet[random() % (sizeof alphabet - 1)];
        int flags = 0;
        const QByteArray out = rewrite(input, kFonts, &flags);
        // every byte read comes out at most once, plus blanks and escapes
        EXPECT_LE(out.size(), input.size() * 3 + 16) << round;
    }
}
