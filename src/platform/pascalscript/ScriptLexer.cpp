/*
 * Turns Pascal script text into a flat list of tokens in a single forward pass. tokenize()
 * alternates between skipTrivia(), which drops whitespace and comments, and a branch chosen by the
 * next character: identifier, number, string or symbol. They share the cursor pos and the line
 * bookkeeping in line and lineStart, which advance() updates. The first lexical error stops the
 * pass and is reported through LexError with a position. pos is not rewound between calls, so a
 * lexer object serves for one pass over its source.
 */
#include "platform/pascalscript/ScriptLexer.h"

#include <cmath>

namespace albumen::pascalscript {

ScriptLexer::ScriptLexer(const QString& source) : src(source)
{
}

// Needs pos to be inside src, since it reads the character before stepping. Code that may step
// over a newline has to come through here; a bare ++pos is only right where the character is known
// not to be one, otherwise later positions would be off.
void ScriptLexer::advance()
{
    if (src[pos] == QLatin1Char('\n')) {
        ++line;
        lineStart = pos + 1;
    }
    ++pos;
}

// Loops because whitespace and comments can follow each other in any order. Returns false only for
// a block comment that reaches the end of the source; ending inside a // comment is fine.
bool ScriptLexer::skipTrivia(LexError& error)
{
    while (pos < src.size()) {
        const QChar c = src[pos];
        if (c.isSpace()) {
            advance();
        } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
            // Stops on the newline without consuming it, so the next pass takes it as whitespace
            // and advance() counts the line.
            while (pos < src.size() && src[pos] != QLatin1Char('\n'))
                ++pos;
        } else if (c == QLatin1Char('{')) {
            // Saved before scanning so that an unterminated comment is reported where it opens,
            // not at the end of the source. Comments don't nest: the first closing brace ends this
            // one.
            const SourcePosition start = here();
            while (pos < src.size() && src[pos] != QLatin1Char('}'))
                advance();
            if (pos >= src.size()) {
                error = {QStringLiteral("Unterminated comment"), start};
                return false;
            }
            ++pos;
        } else if (c == QLatin1Char('(') && peek(1) == QLatin1Char('*')) {
            const SourcePosition start = here();
            // Steps over both opening characters first, so the star in "(*)" can't also serve as
            // the start of the closing pair.
            pos += 2;
            while (
                pos < src.size() && !(src[pos] == QLatin1Char('*') && peek(1) == QLatin1Char(')')))
                advance();
            if (pos >= src.size()) {
                error = {QStringLiteral("Unterminated comment"), start};
                return false;
            }
            pos += 2;
        } else {
            break;
        }
    }
    return true;
}

static bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}
// Digits are accepted here but not as a first character, so "x2" is one identifier while "2x"
// splits into the integer 2 and the identifier x.
static bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Appends to out without clearing it. On success the last token is EndOfFile, even for an empty
// source; on failure out keeps the tokens read before the error.
bool ScriptLexer::tokenize(std::vector<Token>& out, LexError& error)
{
    for (;;) {
        if (!skipTrivia(error))
            return false;
        Token t;
        // Taken after the trivia is skipped, so it marks the token's own first character. Number,
        // string and symbol errors reuse it.
        t.position = here();
        if (pos >= src.size()) {
            t.kind = TokenKind::EndOfFile;
            out.push_back(t);
            return true;
        }
        const QChar c = src[pos];
        if (isIdentStart(c)) {
            const int start = pos;
            while (pos < src.size() && isIdentPart(src[pos]))
                ++pos;
            // Keywords get no kind of their own and arrive as identifiers. Pascal ignores case, so
            // lower is there for comparing while text keeps the spelling used in the script.
            t.kind = TokenKind::Identifier;
            t.text = src.mid(start, pos - start);
            t.lower = t.text.toLower();
        } else if (c.isDigit()
            || (c == QLatin1Char('$') && pos + 1 < src.size()
                && QStringLiteral("0123456789abcdefABCDEF").contains(src[pos + 1]))) {
            // A '$' gets here only with a hex digit after it; a lone one falls through to the
            // symbol branch and is rejected there.
            const int start = pos;
            if (c == QLatin1Char('$')) {
                ++pos;
                while (
                    pos < src.size() && QStringLiteral("0123456789abcdefABCDEF").contains(src[pos]))
                    ++pos;
                bool ok = false;
                // Parsed as unsigned so that all 64 bits can be written: $FF gives 255 and
                // $FFFFFFFFFFFFFFFF becomes -1. A value needing more than 64 bits fails.
                t.integerValue
                    = static_cast<qint64>(src.mid(start + 1, pos - start - 1).toULongLong(&ok, 16));
                if (!ok) {
                    error = {QStringLiteral("Invalid number"), t.position};
                    return false;
                }
                t.kind = TokenKind::Integer;
            } else {
                while (pos < src.size() && src[pos].isDigit())
                    ++pos;
                bool isReal = false;
                // "1..5" is a range, not a real.
                if (pos < src.size() && src[pos] == QLatin1Char('.') && peek(1) != QLatin1Char('.')
                    && peek(1).isDigit()) {
                    isReal = true;
                    ++pos;
                    while (pos < src.size() && src[pos].isDigit())
                        ++pos;
                }
                if (pos < src.size()
                    && (src[pos] == QLatin1Char('e') || src[pos] == QLatin1Char('E'))) {
                    // Looks ahead with p and moves pos only once a digit is found. "3E-2" is thus
                    // one real, while "2e" leaves the integer 2 followed by the identifier e.
                    int p = pos + 1;
                    if (p < src.size()
                        && (src[p] == QLatin1Char('+') || src[p] == QLatin1Char('-')))
                        ++p;
                    if (p < src.size() && src[p].isDigit()) {
                        isReal = true;
                        pos = p;
                        while (pos < src.size() && src[pos].isDigit())
                            ++pos;
                    }
                }
                const QString number = src.mid(start, pos - start);
                bool ok = false;
                if (isReal) {
                    t.kind = TokenKind::Real;
                    t.realValue = number.toDouble(&ok);
                } else {
                    t.kind = TokenKind::Integer;
                    t.integerValue = number.toLongLong(&ok);
                    if (!ok) { // too large for Int64: Pascal takes it as a real constant
                        t.kind = TokenKind::Real;
                        t.realValue = number.toDouble(&ok);
                    }
                }
                if (!ok) {
                    error = {QStringLiteral("Invalid number"), t.position};
                    return false;
                }
            }
            t.text = src.mid(start, pos - start);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            // A string constant is any run of quoted pieces and #nn character codes.
            t.kind = TokenKind::String;
            // Pieces must touch to join: 'A'#66'C' is one token with the text ABC, but a space
            // between pieces ends the token.
            while (pos < src.size()) {
                if (src[pos] == QLatin1Char('\'')) {
                    ++pos;
                    for (;;) {
                        if (pos >= src.size() || src[pos] == QLatin1Char('\n')) {
                            error = {QStringLiteral("Unterminated string"), t.position};
                            return false;
                        }
                        if (src[pos] == QLatin1Char('\'')) {
                            // A doubled quote stands for one quote inside the text, so 'it''s'
                            // yields it's. This must be checked before the quote is taken as the
                            // closing one.
                            if (peek(1) == QLatin1Char('\'')) {
                                t.text += QLatin1Char('\'');
                                pos += 2;
                                continue;
                            }
                            ++pos;
                            break;
                        }
                        t.text += src[pos++];
                    }
                } else if (src[pos] == QLatin1Char('#')) {
                    ++pos;
                    const int start = pos;
                    bool ok = false;
                    uint code = 0;
                    if (pos < src.size() && src[pos] == QLatin1Char('$')) {
                        ++pos;
                        while (pos < src.size()
                            && QStringLiteral("0123456789abcdefABCDEF").contains(src[pos]))
                            ++pos;
                        // start is the index of the '$', hence the + 1. A '#' or "#$" with no
                        // digits leaves an empty string, which fails to convert and ends in the
                        // error below.
                        code = src.mid(start + 1, pos - start - 1).toUInt(&ok, 16);
                    } else {
                        while (pos < src.size() && src[pos].isDigit())
                            ++pos;
                        code = src.mid(start, pos - start).toUInt(&ok);
                    }
                    // Each code becomes a single UTF-16 unit, so 0xFFFF is the largest that fits.
                    if (!ok || code > 0xFFFF) {
                        error = {QStringLiteral("Invalid character code"), t.position};
                        return false;
                    }
                    t.text += QChar(static_cast<char16_t>(code));
                } else {
                    break;
                }
            }
        } else {
            t.kind = TokenKind::Symbol;
            // Tried before the single characters, otherwise ":=" would come out as ":" and "=".
            // The nullptr ends the loop, so new pairs go in front of it.
            static const char* twoChar[] = {":=", "<=", ">=", "<>", "..", nullptr};
            bool matched = false;
            for (int i = 0; twoChar[i]; ++i) {
                if (c == QLatin1Char(twoChar[i][0]) && peek(1) == QLatin1Char(twoChar[i][1])) {
                    t.text = QString::fromLatin1(twoChar[i]);
                    pos += 2;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                if (!QStringLiteral("+-*/=<>.,;:()[]^@").contains(c)) {
                    error = {QStringLiteral("Unexpected character '%1'").arg(c), t.position};
                    return false;
                }
                t.text = c;
                ++pos;
            }
        }
        out.push_back(std::move(t));
    }
}

} // namespace albumen::pascalscript
