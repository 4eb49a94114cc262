/*
 * Splits RTF bytes into tokens, passes each to a virtual handler and builds a cleaned copy of the
 * text from them. TRtfParser::Parse drives the loop, TRtfWriter appends each token to m_output,
 * and TZTRtfParser steps in before that to change or drop words. Font names are the exception to
 * this direct path: their pieces are held back until something ends the name, then looked up and
 * written at once. Every handler therefore has to flush a waiting name before it writes its own
 * token, or the order of the output would change.
 */
#include "imaging/text/RtfParser.h"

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

// Raw line ends and tabs carry no content in RTF, which has words such as \par and \tab for them.
bool isDroppedInText(int c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// ---------------------------------------------------------------------------------------
// TRtfLex

TRtfLex::TRtfLex(const QByteArray& text) : m_text(text), m_end(text.size())
{
}

// Going through uchar keeps bytes from 0x80 up positive, so that none can be mistaken for
// EndOfInput (256). At the end the position stays put, and further calls give EndOfInput again.
int TRtfLex::ReadChar()
{
    if (m_pos >= m_end)
        return EndOfInput;
    return uchar(m_text.at(m_pos++));
}

int TRtfLex::PeekChar() const
{
    return m_pos >= m_end ? EndOfInput : uchar(m_text.at(m_pos));
}

// Gives one token per call. The token is reset first, so that no parameter or binary data of the
// one before remains.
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

// The backslash is already consumed. "\li-720 x" gives the word "li" with parameter -720, and the
// next token is the text "x".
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
        // These three are escaped literals and become text, which is why TRtfWriter::DoText has to
        // escape them again. Any other character is a symbol; for \' the two hex digits are not
        // read here but open the next text run.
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
    // The cap of 2147483648 holds after each digit, so the 64-bit value can't overflow however
    // long the number is. One above the 32-bit maximum is kept because its negative is the
    // minimum; the clamp below brings a positive one down to 2147483647.
    while (isDigit(PeekChar())) {
        token.hasParameter = true;
        value = std::min<qint64>(
            value * 10 + (ReadChar() - '0'), qint64(std::numeric_limits<std::int32_t>::max()) + 1);
    }
    if (negative)
        value = -value;
    token.parameter = std::int32_t(std::clamp<qint64>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    // A single space ends the word and belongs to it; a second one is text.
    if (PeekChar() == ' ')
        ReadChar();
    if (token.text == "bin" && token.hasParameter && token.parameter > 0) {
        // binary data: exactly that many raw bytes, never read as RTF
        const qsizetype count = std::min<qsizetype>(token.parameter, m_end - m_pos);
        // The count is limited to what is left, so a length that is too large takes the rest of
        // the input. Braces and backslashes among these bytes don't reach the tokenizer.
        token.data = m_text.mid(m_pos, count);
        m_pos += count;
    }
}

// Stops in front of a backslash, a brace or the end without consuming it. Line ends inside a run
// vanish, so "ab\r\ncd" is the one text "abcd".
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
    // Only the tokenizer is replaced. What a subclass has gathered stays, so a second run on the
    // same object appends to the output of the first.
    m_lex = std::make_unique<TRtfLex>(text);
    Parse();
}

// Without a tokenizer there is nothing to do. End of input leaves the loop without calling a
// handler, so a subclass that holds something back must finish it after this returns.
bool TRtfParser::Parse()
{
    if (!m_lex)
        return true;
    for (;;) {
        m_lex->NextToken(m_token);
        switch (m_token.kind) {
        case rtfControlWord:
            DoControlWord(m_token.text, m_token.hasParameter, m_token.parameter);
            break;
        case rtfControlSymbol:
            DoControlSymbol(m_token.text, m_token.hasParameter, m_token.parameter);
            break;
        case rtfText:
            DoText(m_token.text);
            break;
        case rtfGroupStart:
            DoGroupStart();
            break;
        case rtfGroupEnd:
            DoGroupEnd();
            break;
        default:
            return true;
        }
    }
}

void TRtfParser::DoControlSymbol(const QByteArray&, bool, std::int32_t)
{
}

// The name stays in place through text, symbols and braces until the next word. An override has to
// call this for LastControlWord to keep working.
void TRtfParser::DoControlWord(const QByteArray& name, bool, std::int32_t)
{
    m_lastControlWord = name;
}

void TRtfParser::DoGroupStart()
{
}
void TRtfParser::DoGroupEnd()
{
}
void TRtfParser::DoText(const QByteArray&)
{
}

// ---------------------------------------------------------------------------------------
// TRtfWriter

void TRtfWriter::DoControlSymbol(const QByteArray& name, bool hasParameter, std::int32_t parameter)
{
    m_output += '\\' + name;
    if (hasParameter)
        m_output += QByteArray::number(parameter);
    m_pendingSpace = false;
}

// The filter works on a copy and may change all three values before anything is written; an
// emptied name writes nothing.
void TRtfWriter::DoControlWord(const QByteArray& name, bool hasParameter, std::int32_t parameter)
{
    QByteArray filtered = name;
    FilterControlWord(filtered, hasParameter, parameter);
    if (!filtered.isEmpty()) {
        m_output += '\\' + filtered;
        if (hasParameter)
            m_output += QByteArray::number(parameter);
        // The space is put off until text comes: \b followed by \i gives "\b\i", followed by the
        // text "x" it gives "\b x".
        m_pendingSpace = true;
        if (filtered == "bin" && !CurrentToken().data.isEmpty()) {
            // The data goes out raw after one space, since escaping would change its length and
            // break the count in the parameter.
            m_output += ' ' + CurrentToken().data;
            m_pendingSpace = false;
        }
    }
    // The base gets the filtered name, so after a dropped word LastControlWord is empty.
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
    if (m_pendingSpace)
        m_output += ' ';
    // The tokenizer took the backslash off escaped literals; without a new one, a literal brace
    // would open or close a group.
    for (const char c : text) {
        if (c == '\\' || c == '{' || c == '}')
            m_output += '\\';
        m_output += c;
    }
    m_pendingSpace = false;
}

void TRtfWriter::FilterControlWord(QByteArray&, bool&, std::int32_t&)
{
}

// ---------------------------------------------------------------------------------------
// TZTRtfParser

TZTRtfParser::TZTRtfParser(const QStringList& substitutions) : m_substitutions(substitutions)
{
}

// Runs before the word is written, so a font name flushed here lands in front of it. The code page
// words are noted in passing and stay in the output.
void TZTRtfParser::FilterControlWord(QByteArray& name, bool& hasParameter, std::int32_t& parameter)
{
    const QByteArray lower = name.toLower();
    if (lower == "uc" && hasParameter) {
        m_unicodeSkip = std::max(0, parameter);
    } else if (lower == "ansicpg" && hasParameter && parameter > 0) {
        m_documentCodePage = parameter;
    } else if (m_inFontTable && lower == "fcharset" && hasParameter) {
        const int codePage = RtfCodePage::forCharset(parameter);
        m_fontCodePage = codePage > 0 ? codePage : m_documentCodePage;
    }
    if (CollectsFontName()) {
        // Bytes gathered so far are decoded first, to keep the characters in order. Negative
        // parameters are the signed form of the upper half: -255 stands for 65281. The word is
        // dropped here because FlushFontName writes the whole name later.
        if (lower == "u" && hasParameter) {
            // part of the name: the character itself, its stand-ins are skipped
            DecodeFontNameBytes();
            m_fontName += QChar(char16_t(parameter < 0 ? parameter + 65536 : parameter));
            m_fallbackToSkip = m_unicodeSkip;
            m_collectingName = true;
            name.clear();
            return;
        }
        FlushFontName();
    }
    if (lower == "fonttbl") {
        // The group that holds \fonttbl is already open and counts as 1. In "{\fonttbl{\f0
        // Arial;}}" the entry raises the depth to 2, its end takes it back to 1, and the last
        // brace gives 0 and ends the table. Groups at depth 3 or more are copied, not gathered as
        // names.
        m_fontTableDepth = 1;
        m_inFontTable = true;
        m_fontCodePage = m_documentCodePage;
    }
    if (lower != "li") {
        static const QByteArray styledUnderlines = ".uld.uldash.uldashd.uldashdd.uldb.ulth.ulthd."
                                                   "ulw.ulwave.ulthdashdd.ululdbwave.ulthdashd.";
        if (styledUnderlines.contains('.' + lower + '.')) {
            name.clear();
            m_flags |= StyledUnderlineRemoved;
        }
    } else if (hasParameter && parameter < 0) {
        // \li-720 becomes \li0. Other indents, such as a negative \fi, are left alone.
        parameter = 0;
        m_flags |= NegativeIndentCleared;
    }
}

// In a font name, \' is not written but only noted; AddFontNameText takes the digits from the text
// run that follows. Any other symbol ends the name.
void TZTRtfParser::DoControlSymbol(
    const QByteArray& name, bool hasParameter, std::int32_t parameter)
{
    if (CollectsFontName()) {
        if (name == "'") {
            m_hexDigitsNext = true;
            m_collectingName = true;
            return;
        }
        FlushFontName();
    }
    TRtfWriter::DoControlSymbol(name, hasParameter, parameter);
}

void TZTRtfParser::DoGroupStart()
{
    if (m_inFontTable) {
        FlushFontName();
        ++m_fontTableDepth;
        // Otherwise the \fcharset of one entry would also decode the name of the next entry that
        // has none.
        if (m_fontTableDepth == 2)
            m_fontCodePage = m_documentCodePage; // a new entry
    }
    TRtfWriter::DoGroupStart();
}

void TZTRtfParser::DoGroupEnd()
{
    if (m_inFontTable) {
        // The flush comes before the brace is written, so that a name without its ";" still ends
        // up inside its group.
        FlushFontName();
        --m_fontTableDepth;
        m_inFontTable = m_fontTableDepth > 0;
    }
    TRtfWriter::DoGroupEnd();
}

bool TZTRtfParser::Parse()
{
    const bool result = TRtfWriter::Parse();
    // a text that ends inside its font table still gets the name it began
    if (m_inFontTable)
        FlushFontName();
    return result;
}

void TZTRtfParser::DoText(const QByteArray& text)
{
    const QByteArray last = LastControlWord().toLower();
    if (last == "comment" && text == "StarWriter")
        m_flags |= StarWriter;
    // A run that begins with "HYPERLINK " in any case is replaced by one space, so {\*\fldinst
    // HYPERLINK "x"} leaves {\*\fldinst }.
    if (last == "fldinst" && text.toLower().startsWith("hyperlink ")) {
        m_output += ' ';
        return;
    }
    if (CollectsFontName()) {
        AddFontNameText(text);
        return;
    }
    TRtfWriter::DoText(text);
}

// For \'c4 the run begins with "c4", which gives 12 * 16 + 4 = 196, the byte 0xC4. The rest of the
// run is taken as plain characters of the name.
void TZTRtfParser::AddFontNameText(const QByteArray& text)
{
    qsizetype i = 0;
    if (m_hexDigitsNext) {
        m_hexDigitsNext = false;
        int value = 0;
        int digits = 0;
        for (; i < text.size() && digits < 2; ++i, ++digits) {
            const int digit = QByteArrayView("0123456789abcdef")
                                  .indexOf(char(QChar::toLower(uchar(text.at(i)))));
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        if (m_fallbackToSkip > 0)
            --m_fallbackToSkip;
        else if (digits > 0)
            m_fontNameBytes += char(value);
    }
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (m_fallbackToSkip > 0) {
            --m_fallbackToSkip;
            continue;
        }
        if (c == ';') {
            // Set even when no character came, so that FlushFontName writes the ";" of an empty
            // name as well.
            m_collectingName = true;
            FlushFontName();
            continue;
        }
        if (!m_collectingName && c == ' ') {
            // blanks between entries are no font name
            if (text.mid(i).trimmed().isEmpty()) {
                TRtfWriter::DoText(text.mid(i));
                return;
            }
            // Blanks in front of a name are skipped, because FlushFontName puts its own space
            // there.
            continue;
        }
        m_collectingName = true;
        m_fontNameBytes += c;
    }
}

// Bytes are decoded together and not one by one, because in a double-byte code page two \' escapes
// can form one character.
void TZTRtfParser::DecodeFontNameBytes()
{
    if (m_fontNameBytes.isEmpty())
        return;
    m_fontName += RtfCodePage::decode(m_fontCodePage, m_fontNameBytes);
    m_fontNameBytes.clear();
}

// The two reading states are reset even when no name was begun, so that nothing carries over into
// the next entry.
void TZTRtfParser::FlushFontName()
{
    m_hexDigitsNext = false;
    m_fallbackToSkip = 0;
    if (!m_collectingName)
        return;
    m_collectingName = false;
    DecodeFontNameBytes();
    const QString name = m_fontName.trimmed();
    m_fontName.clear();
    // An empty name is not looked up, since the prefix test in LookupFont would accept any item
    // for it.
    if (name.isEmpty()) {
        m_output += ';';
        m_pendingSpace = false;
        return;
    }
    // written the way the program's own writer writes names: ANSI, anything else as \uN
    // with a Windows-1252 stand-in
    QByteArray out = " ";
    for (const QChar ch : LookupFont(name)) {
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F && ch != u'\\' && ch != u'{' && ch != u'}'
            && ch != u';') {
            out += char(ch.unicode());
            continue;
        }
        out += "\\u" + QByteArray::number(qint16(ch.unicode()));
        const QByteArray fallback = RtfCodePage::encode(1252, ch);
        if (fallback.size() == 1 && uchar(fallback.at(0)) >= 0x80)
            out += "\\'" + QByteArray::number(uchar(fallback.at(0)), 16).rightJustified(2, '0');
        else
            out += '?';
    }
    m_output += out + ';';
    // The name brought its own leading space, so the one still owed to the last control word is
    // settled.
    m_pendingSpace = false;
}

// Case is ignored in both passes. An item without a substitute returns the name as the list spells
// it and sets no flag. The second pass takes the first item that begins with the wanted name, so
// "Helvetica" finds "Helvetica Neue;Arial" and returns "Arial". With no match at all the result is
// "Arial", flagged as substituted.
QString TZTRtfParser::LookupFont(const QString& wanted)
{
    auto pick = [this](const QString& item) {
        const QString substitute = item.section(u';', 1, 1);
        if (!substitute.isEmpty()) {
            m_flags |= FontSubstituted;
            return substitute;
        }
        return item.section(u';', 0, 0);
    };
    // The exact name first: "Arial" must not become "Arial Black" because that comes
    // first in the list.
    for (const QString& item : std::as_const(m_substitutions))
        if (item.section(u';', 0, 0).compare(wanted, Qt::CaseInsensitive) == 0)
            return pick(item);
    for (const QString& item : std::as_const(m_substitutions))
        if (item.startsWith(wanted, Qt::CaseInsensitive))
            return pick(item);
    m_flags |= FontSubstituted;
    return QStringLiteral("Arial");
}

} // namespace albumen
