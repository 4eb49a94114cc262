#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace albumen {

// Token kinds of TRtfToken::kind.
enum : std::uint8_t {
    rtfControlWord = 1,
    rtfControlSymbol = 2,
    rtfText = 3,
    rtfEndOfInput = 4,
    rtfGroupStart = 5,
    rtfGroupEnd = 6,
};

struct TRtfToken {
    std::uint8_t kind = 0;
    QByteArray text;
    bool hasParameter = false;
    std::int32_t parameter = 0;
    QByteArray data; // the raw bytes that follow \binN
};

// Cuts an ANSI RTF text into control words, control symbols, text runs and braces.
class TRtfLex {
public:
    static constexpr int EndOfInput = 256;

    explicit TRtfLex(const QByteArray& text);

    void NextToken(TRtfToken& token);

private:
    int ReadChar();
    int PeekChar() const;
    void ReadControl(TRtfToken& token);
    void ReadText(TRtfToken& token, char first);

    QByteArray m_text;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
};

// Reads tokens and hands each one to a virtual handler.
class TRtfParser {
public:
    TRtfParser() = default;
    virtual ~TRtfParser() = default;

    // Replaces the tokenizer by one over the text, then parses.
    void Execute(const QByteArray& text);

    virtual bool Parse();

protected:
    virtual void DoControlSymbol(const QByteArray& name, bool hasParameter, std::int32_t parameter);
    virtual void DoControlWord(const QByteArray& name, bool hasParameter, std::int32_t parameter);
    virtual void DoGroupStart();
    virtual void DoGroupEnd();
    virtual void DoText(const QByteArray& text);

    const QByteArray& LastControlWord() const { return m_lastControlWord; }
    const TRtfToken& CurrentToken() const { return m_token; }
    TRtfLex* Lex() const { return m_lex.get(); }

private:
    QByteArray m_lastControlWord;
    std::unique_ptr<TRtfLex> m_lex;
    TRtfToken m_token;
};

// Writes the tokens back as RTF; a subclass may change or drop control words.
class TRtfWriter : public TRtfParser {
public:
    const QByteArray& Output() const { return m_output; }

protected:
    void DoControlSymbol(
        const QByteArray& name, bool hasParameter, std::int32_t parameter) override;
    void DoControlWord(const QByteArray& name, bool hasParameter, std::int32_t parameter) override;
    void DoGroupStart() override;
    void DoGroupEnd() override;
    void DoText(const QByteArray& text) override;

    // May change every argument; an emptied name drops the word.
    virtual void FilterControlWord(QByteArray& name, bool& hasParameter, std::int32_t& parameter);

    QByteArray m_output;
    bool m_pendingSpace = false;
};

// Rewrites RTF that comes from outside before the program takes it: substitutes fonts,
// drops styled underlines, sets negative left indents to 0, removes hyperlink field
// instructions and notices StarWriter's comment.
class TZTRtfParser : public TRtfWriter {
public:
    enum Flag : std::uint8_t {
        FontSubstituted = 1,
        StarWriter = 2,
        StyledUnderlineRemoved = 4,
        NegativeIndentCleared = 8,
    };

    // Items are a font name, ";" and an optional substitute name.
    explicit TZTRtfParser(const QStringList& substitutions);

    std::uint8_t Flags() const { return m_flags; }

    bool Parse() override;

    QString LookupFont(const QString& name);

protected:
    void FilterControlWord(QByteArray& name, bool& hasParameter, std::int32_t& parameter) override;
    void DoControlSymbol(
        const QByteArray& name, bool hasParameter, std::int32_t parameter) override;
    void DoGroupStart() override;
    void DoGroupEnd() override;
    void DoText(const QByteArray& text) override;

private:
    // A font name may be spread over text runs, \'hh escapes and \uN words: it is
    // gathered whole up to its ";" and only then looked up and written.
    bool CollectsFontName() const { return m_inFontTable && m_fontTableDepth <= 2; }
    void AddFontNameText(const QByteArray& text);
    void DecodeFontNameBytes();
    void FlushFontName();

    std::int32_t m_fontTableDepth = 0;
    std::uint8_t m_flags = 0;
    QStringList m_substitutions;
    bool m_inFontTable = false;

    bool m_collectingName = false;
    QString m_fontName;
    QByteArray m_fontNameBytes; // raw bytes of the name not yet decoded
    bool m_hexDigitsNext = false; // a \' was just read: two hexadecimal digits follow
    int m_fallbackToSkip = 0; // characters that stand in for a \uN just read
    int m_unicodeSkip = 1; // \ucN
    int m_documentCodePage = 1252;
    int m_fontCodePage = 1252;
};

} // namespace albumen
