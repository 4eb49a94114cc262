#pragma once

#include <QString>
#include <vector>

namespace albumen::pascalscript {

struct SourcePosition {
    int line = 0;
    int column = 0;
};

enum class TokenKind {
    EndOfFile,
    Identifier, // text holds the spelling; keywords are identifiers recognised by the parser
    Integer, // integerValue
    Real, // realValue
    String, // text holds the decoded characters ('it''s', #13#10 runs joined)
    Symbol, // text holds the operator: + - * / = < > <= >= <> := . , ; : ( ) [ ] .. ^ @
};

struct Token {
    TokenKind kind = TokenKind::EndOfFile;
    QString text;
    QString lower; // identifiers, lower-cased once for keyword and name lookup
    qint64 integerValue = 0;
    double realValue = 0;
    SourcePosition position;

    bool is(TokenKind k, const char* t) const { return kind == k && lower == QLatin1String(t); }
    bool isSymbol(const char* t) const
    {
        return kind == TokenKind::Symbol && text == QLatin1String(t);
    }
    bool isKeyword(const char* t) const
    {
        return kind == TokenKind::Identifier && lower == QLatin1String(t);
    }
};

struct LexError {
    QString message;
    SourcePosition position;
};

// Splits a script into tokens. Comments ({ }, (* *), //) and compiler directives are
// skipped; a lexical error stops at the first fault.
class ScriptLexer {
public:
    explicit ScriptLexer(const QString& source);
    bool tokenize(std::vector<Token>& out, LexError& error);

private:
    const QString& src;
    int pos = 0;
    int line = 1;
    int lineStart = 0;

    QChar peek(int ahead = 0) const
    {
        return pos + ahead < src.size() ? src[pos + ahead] : QChar();
    }
    SourcePosition here() const { return {line, pos - lineStart + 1}; }
    void advance();
    bool skipTrivia(LexError& error);
};

} // namespace albumen::pascalscript
