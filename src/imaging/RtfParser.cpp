/*
 * Reads RTF bytes and writes them back with changes. TRtfLex cuts the input into tokens,
 * TRtfParser::Parse passes each to its handler, TRtfWriter's handlers append it to m_output, and
 * TZTRtfParser overrides them to drop styled underlines, clear negative indents, blank out
 * hyperlink instructions and replace fonts, with m_flags recording some of this. Two things carry
 * over between tokens: m_pendingSpace, the delimiter still owed after a control word, and the last
 * control word, which tells how the text after it is to be treated. Execute must create the lexer
 * before Parse has anything to read.
 */
#include "imaging/RtfParser.h"

#include "platform/richtext/RtfCodePage.h"

#include <algorithm>
#include <limits>

namespace albumen {

namespace {

bool isLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isDroppedInText(int c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// ---------------------------------------------------------------------------------------
// TRtfLex

TRtfLex::TRtfLex(const QByteArray& text) : m_text(text), m_end(text.size()) {}

int TRtfLex::ReadChar()
{
    if (m_pos >= m_end)
        return EndOfInput;
    // Through uchar, bytes above 127 come out as 128 to 255 instead of negative numbers.
    return uchar(m_text.at(m_pos++));
}

int TRtfLex::PeekChar() const
{
    return m_pos >= m_end ? EndOfInput : uchar(m_text.at(m_pos));
}

// Takes bytes as they are, with no regard to escapes or braces. The stop character is consumed but
// not returned; if it never comes, the rest of the input is taken.
QByteArray TRtfLex::ReadRawUntil(char stop)
{
    QByteArray out;
    while (m_pos < m_end) {
        const char c = m_text.at(m_pos++);
        if (c == stop)
            break;
        out += c;
    }
    return out;
}

void TRtfLex::NextToken(TRtfToken& token)
{
    token = TRtfToken{};
    for (;;) {
        const int c = ReadChar();
        if (c == EndOfInput) {
            token.kind = rtfEndOfInput;
            return;
        }
        if (isDroppedInText(c))
            continue;
        if (c == '{') {
            token.kind = rtfGroupStart;
            return;
        }
        if (c == '}') {
            token.kind = rtfGroupEnd;
            return;
        }
        if (c == '\\') {
            ReadControl(token);
            return;
        }
        ReadText(token, char(c));
        return;
    }
}

void TRtfLex::ReadControl(TRtfToken& token)
{
    const int c = PeekChar();
    if (c == EndOfInput) {
        // a lone backslash at the very end: nothing follows it
        token.kind = rtfEndOfInput;
        return;
    }
    if (!isLetter(c)) {
        ReadChar();
        // An escaped backslash or brace is plain text and loses its backslash here;
        // TRtfWriter::DoText puts it back. Any other character is a control symbol, so \'e9 gives
        // the symbol ' and then the text "e9".
        if (c == '\\' || c == '{' || c == '}') {
            token.kind = rtfText;
            token.text = QByteArray(1, char(c));
        } else {
            token.kind = rtfControlSymbol;
            token.text = QByteArray(1, char(c));
        }
        return;
    }
    token.kind = rtfControlWord;
    while (isLetter(PeekChar()))
        token.text += char(ReadChar());
    bool negative = false;
    if (PeekChar() == '-') {
        ReadChar();
        negative = true;
        token.hasParameter = true;
    }
    // Parameters beyond 32 bits are clamped rather than wrapped.
    qint64 value = 0;
    while (isDigit(PeekChar())) {
        token.hasParameter = true;
        // The cap is one above the largest 32-bit value so that -2147483648 can still be reached;
        // the clamp below brings a positive 2147483648 down to 2147483647. Capping at each digit
        // also keeps long digit runs from overflowing value.
        value = std::min<qint64>(value * 10 + (ReadChar() - '0'), qint64(std::numeric_limits<std::int32_t>::max()) + 1);
    }
    if (negative)
        value = -value;
    token.parameter = std::int32_t(std::clamp<qint64>(value, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
    // One space belongs to the control word as its delimiter; further ones are text. It has to go
    // before the \bin data is taken, which starts right after it.
    if (PeekChar() == ' ')
        ReadChar();
    if (token.text == "bin" && token.hasParameter && token.parameter > 0) {
        // binary data: exactly that many raw bytes, never read as RTF
        const qsizetype count = std::min<qsizetype>(token.parameter, m_end - m_pos);
        token.data = m_text.mid(m_pos, count);
        m_pos += count;
    }
}

// Stops in front of a backslash, brace or the end without consuming it, so NextToken sees it next.
// Line breaks and tabs are skipped, so a run of text continues across source lines.
void TRtfLex::ReadText(TRtfToken& token, char first)
{
    token.kind = rtfText;
    if (!isDroppedInText(uchar(first)))
        token.text += first;
    for (;;) {
        const int c = PeekChar();
        if (c == EndOfInput || c == '\\' || c == '{' || c == '}')
            return;
        ReadChar();
        if (!isDroppedInText(c))
            token.text += char(c);
    }
}

// ---------------------------------------------------------------------------------------
// TRtfParser

void TRtfParser::Execute(const QByteArray& text)
{
    m_lex = std::make_unique<TRtfLex>(text);
    Parse();
}

bool TRtfParser::Parse()
{
    if (!m_lex)
        return true;
    for (;;) {
        m_lex->NextToken(m_token);
        switch (m_token.kind) {
        case rtfControlWord: DoControlWord(m_token.text, m_token.hasParameter, m_token.parameter); break;
        case rtfControlSymbol: DoControlSymbol(m_token.text, m_token.hasParameter, m_token.parameter); break;
        case rtfText: DoText(m_token.text); break;
        case rtfGroupStart: DoGroupStart(); break;
        case rtfGroupEnd: DoGroupEnd(); break;
        default: return true;
        }
    }
}

void TRtfParser::DoControlSymbol(const QByteArray&, bool, std::int32_t) {}

void TRtfParser::DoControlWord(const QByteArray& name, bool, std::int32_t)
{
    m_lastControlWord = name;
}

void TRtfParser::DoGroupStart() {}
void TRtfParser::DoGroupEnd() {}
void TRtfParser::DoText(const QByteArray&) {}

// ---------------------------------------------------------------------------------------
// TRtfWriter

void TRtfWriter::DoControlSymbol(const QByteArray& name, bool hasParameter, std::int32_t parameter)
{
    m_output += '\\' + name;
    if (hasParameter)
        m_output += QByteArray::number(parameter);
    // The backslash already ends the control word before it. A space still owed would land between
    // \' and its two hexadecimal digits, which arrive as the next text.
    m_pendingSpace = false;
}

void TRtfWriter::DoControlWord(const QByteArray& name, bool hasParameter, std::int32_t parameter)
{
    QByteArray filtered = name;
    FilterControlWord(filtered, hasParameter, parameter);
    if (!filtered.isEmpty()) {
        m_output += '\\' + filtered;
        if (hasParameter)
            m_output += QByteArray::number(parameter);
        m_pendingSpace = true;
        if (filtered == "bin" && !CurrentToken().data.isEmpty()) {
            m_output += ' ' + CurrentToken().data;
            m_pendingSpace = false;
        }
    }
    // Passes on the filtered name, so after a removed word LastControlWord() is empty.
    TRtfParser::DoControlWord(filtered, hasParameter, parameter);
}

void TRtfWriter::DoGroupStart()
{
    m_output += '{';
}

void TRtfWriter::DoGroupEnd()
{
    m_output += '}';
}

void TRtfWriter::DoText(const QByteArray& text)
{
    // Without the space, \b followed by the text "old" would read back as \bold.
    if (m_pendingSpace)
        m_output += ' ';
    for (const char c : text) {
        if (c == '\\' || c == '{' || c == '}')
            m_output += '\\';
        m_output += c;
    }
    m_pendingSpace = false;
}

void TRtfWriter::FilterControlWord(QByteArray&, bool&, std::int32_t&) {}

// ---------------------------------------------------------------------------------------
// TZTRtfParser

TZTRtfParser::TZTRtfParser(const QStringList& substitutions) : m_substitutions(substitutions) {}

void TZTRtfParser::FilterControlWord(QByteArray& name, bool& hasParameter, std::int32_t& parameter)
{
    const QByteArray lower = name.toLower();
    if (lower == "fonttbl") {
        // The brace that opened the table has passed already, so counting starts at 1. In
        // {\fonttbl{\f0 Arial;}} the depth goes 1, 2, 1, 0, and the last brace ends the table.
        m_fontTableDepth = 1;
        m_inFontTable = true;
    }
    if (lower != "li") {
        static const QByteArray styledUnderlines =
            ".uld.uldash.uldashd.uldashdd.uldb.ulth.ulthd.ulw.ulwave.ulthdashdd.ululdbwave.ulthdashd.";
        if (styledUnderlines.contains('.' + lower + '.')) {
            name.clear();
            m_flags |= StyledUnderlineRemoved;
        }
    } else if (hasParameter && parameter < 0) {
        parameter = 0;
        m_flags |= NegativeIndentCleared;
    }
}

void TZTRtfParser::DoGroupStart()
{
    if (m_inFontTable)
        ++m_fontTableDepth;
    TRtfWriter::DoGroupStart();
}

void TZTRtfParser::DoGroupEnd()
{
    if (m_inFontTable) {
        --m_fontTableDepth;
        m_inFontTable = m_fontTableDepth > 0;
    }
    TRtfWriter::DoGroupEnd();
}

void TZTRtfParser::DoText(const QByteArray& text)
{
    const QByteArray last = LastControlWord().toLower();
    if (last == "comment" && text == "StarWriter")
        m_flags |= StarWriter;
    // Drops the field's instruction with its target. Text after \fldrslt still passes, since the
    // last control word has changed by then.
    if (last == "fldinst" && text.toLower().startsWith("hyperlink ")) {
        m_output += ' ';
        return;
    }
    if (m_inFontTable) {
        QByteArray fontName = text;
        if (m_output.endsWith('\'')) {
            // the name is written with hexadecimal escapes: take it raw up to its ";"
            m_output.chop(2);
            fontName += Lex()->ReadRawUntil(';');
        }
        fontName.replace(";", "");
        if (fontName.trimmed().isEmpty()) {
            // blanks between entries are no font name
            TRtfWriter::DoText(text);
            return;
        }
        // The name's own ";" was removed above or consumed by ReadRawUntil, so exactly one is
        // written here, and the space here replaces the pending one.
        m_output += ' ' + LookupFont(fontName) + ';';
        m_pendingSpace = false;
        return;
    }
    TRtfWriter::DoText(text);
}

QByteArray TZTRtfParser::LookupFont(const QByteArray& name)
{
    const QString wanted = RtfCodePage::decode(1252, name);
    // An entry is "name;substitute": "Helvetica;Arial" gives Arial and sets the flag, while
    // "Tahoma" without a second field gives itself.
    auto pick = [this](const QString& item) {
        const QString substitute = item.section(u';', 1, 1);
        if (!substitute.isEmpty()) {
            m_flags |= FontSubstituted;
            return substitute;
        }
        return item.section(u';', 0, 0);
    };
    auto toAnsi = [](const QString& s) {
        QByteArray out;
        for (const QChar ch : s) {
            // Encodes one character at a time, so one that the code page lacks becomes "?" without
            // losing the others.
            const QByteArray b = RtfCodePage::encode(1252, ch);
            out += b.isEmpty() ? QByteArray("?") : b;
        }
        return out;
    };
    // The exact name first: "Arial" must not become "Arial Black" because that comes
    // first in the list.
    for (const QString& item : std::as_const(m_substitutions))
        if (item.section(u';', 0, 0).compare(wanted, Qt::CaseInsensitive) == 0)
            return toAnsi(pick(item));
    // Then a name that merely begins an entry: "Times" finds "Times New Roman". An empty name
    // would match the first entry, but DoText keeps blank names away.
    for (const QString& item : std::as_const(m_substitutions))
        if (item.startsWith(wanted, Qt::CaseInsensitive))
            return toAnsi(pick(item));
    m_flags |= FontSubstituted;
    return "Arial";
}

} // namespace albumen
