/*
 * Cuts XML text into tokens and hands each one to the callback for its kind. Parse and ParseStream
 * reset the reader, pass the input to Feed in one or more pieces and end with Finish. Feed appends
 * a piece and alternates NextToken and report until no complete token is left; the rest waits in
 * the buffer for the next piece. Callbacks read the shared Token, which the next token overwrites.
 * Syntax errors and unbalanced tags leave as EMarlixSAX exceptions, and the reader needs a Reset
 * before it is fed again.
 */
#include "imaging/vector/MarlixSAX.h"

#include "foundation/text/CodePage.h"

#include <QStringDecoder>

#include <cstring>

namespace albumen {

namespace {

// Control characters count as blanks too. The cast matters where char is signed: without it the
// bytes of UTF-8 sequences would be negative and pass as blanks.
inline bool isBlank(char c)
{
    return quint8(c) <= 32;
}

} // namespace

bool THash::GetItem(int index, Element& element) const
{
    if (index < 0 || index >= Count())
        return false;
    element = m_items[size_t(index)];
    return true;
}

// A missing name and an empty value look alike here; IndexOf tells them apart.
QString THash::GetValue(const QString& name) const
{
    const int index = IndexOf(name);
    return index < 0 ? QString() : m_items[size_t(index)].Value;
}

int THash::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Does not look for an existing name. NextToken checks with IndexOf first, so "a" and "A" in one
// tag count as duplicates.
void THash::Add(const QString& name, const QString& value)
{
    m_items.push_back({name, value});
}

EMarlixSAX EMarlixSAX::Create(const QString& message)
{
    return EMarlixSAX(QStringLiteral("Bad XML. ") + message);
}

// Position 150 shows bytes 50 to 150, position 30 shows bytes 1 to 30. A position past the end is
// cut to the buffer, and an empty buffer gives no context.
EMarlixSAX EMarlixSAX::CreateAt(const QByteArray& buffer, const QString& message, qint64 position)
{
    const qint64 first = std::max<qint64>(position - 100, 1);
    const qint64 last = std::min<qint64>(position, buffer.size());
    const QByteArray context
        = last >= first ? buffer.mid(first - 1, last - first + 1) : QByteArray();
    return EMarlixSAX(
        QStringLiteral("Bad XML: ") + message + QStringLiteral("\r\n") + DecodeUtf8OrAnsi(context));
}

QString DecodeUtf8OrAnsi(const QByteArray& bytes)
{
    bool ascii = true;
    for (char c : bytes)
        if (quint8(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);
    // Stateless makes a sequence cut off at the end an error instead of something kept for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in the conversion to QString, so hasError has an answer only after this
    // line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return FromAnsi(bytes);
    return text;
}

// Decoded output is not scanned again: "&amp;lt;" becomes "&lt;" and not "<". An "&" that starts
// none of the five names is copied as it is.
QByteArray DecodeXmlEntities(const QByteArray& bytes)
{
    // The five entities in one pass: no replacement inserts an "&", so this gives what
    // replacing them one name after the other gives.
    const qsizetype first = bytes.indexOf('&');
    if (first < 0)
        return bytes;
    static constexpr struct {
        const char* name;
        int length;
        char value;
    } entities[] = {{"&apos;", 6, '\''}, {"&quot;", 6, '"'}, {"&gt;", 4, '>'}, {"&lt;", 4, '<'},
        {"&amp;", 5, '&'}};
    QByteArray out;
    out.reserve(bytes.size());
    out.append(bytes.constData(), first);
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = first; i < n;) {
        if (p[i] == '&') {
            bool replaced = false;
            for (const auto& e : entities)
                if (i + e.length <= n && std::memcmp(p + i, e.name, size_t(e.length)) == 0) {
                    out.append(e.value);
                    i += e.length;
                    replaced = true;
                    break;
                }
            if (replaced)
                continue;
        }
        out.append(p[i++]);
    }
    return out;
}

// The apostrophe stays as it is, so an escaped attribute value has to be written between double
// quotes.
QByteArray EscapeXml(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

TMarlixSAX::TMarlixSAX(Callback startTag, Callback endTag, Callback text, Callback comment)
    : m_startTag(std::move(startTag)),
      m_endTag(std::move(endTag)),
      m_text(std::move(text)),
      m_comment(std::move(comment))
{
    // Callbacks see the reader's own list, which the next tag clears and refills; whoever needs
    // the attributes longer has to copy them. Texts and comments leave the last tag's attributes
    // in place.
    Token.Attributes = &m_attributes;
}

// Most callers pass no message, so the quoted context is all the error says. With m_start at 40,
// index 45 becomes position 6 of the unread part.
void TMarlixSAX::failAt(qint64 index, const QString& message) const
{
    // Positions of the message count from 1 within the unread part of the buffer.
    const QByteArray unread = m_buffer.mid(m_start);
    throw EMarlixSAX::CreateAt(unread, message, index - m_start + 1);
}

void TMarlixSAX::Reset()
{
    m_buffer.clear();
    m_start = 0;
    m_stack.Clear();
    m_utf8 = false;
}

// Works on local indexes and moves m_start only when a whole token has been cut. An early return
// leaves Kind at tkNone and the buffer unread, so the same token is scanned again from its start
// once more bytes are there. A new exit has to keep this rule, or a token split between two pieces
// would be lost.
void TMarlixSAX::NextToken()
{
    Token.Kind = tkNone;
    const char* b = m_buffer.constData();
    const qint64 n = m_buffer.size();
    qint64 i = m_start;
    while (i < n && isBlank(b[i]))
        ++i;
    if (i >= n)
        return;

    if (b[i] != '<') {
        const char* lt = static_cast<const char*>(std::memchr(b + i, '<', size_t(n - i)));
        if (!lt)
            return; // the text goes on in the next piece
        const qint64 end = lt - b;
        // The blanks skipped above are missing here but kept in RawText: "  Hi " before a tag
        // gives the text "Hi " and all five bytes as raw text. Blanks alone between two tags give
        // no text token.
        Token.TextBytes = DecodeXmlEntities(QByteArray(b + i, end - i));
        Token.Name = DecodeUtf8OrAnsi(Token.TextBytes);
        Token.RawText = QByteArray(b + m_start, end - m_start);
        Token.Kind = tkText;
        m_start = end;
        return;
    }

    // After "<".
    qint64 p = i + 1;
    if (p >= n)
        return;
    enum { Pi, End, Start } tagKind = Start;
    if (b[p] == '?') {
        tagKind = Pi;
        ++p;
    } else if (b[p] == '/') {
        tagKind = End;
        ++p;
    } else if (b[p] == '!') {
        // Decide "<!--" only once its four characters are there.
        const qint64 have = std::min<qint64>(3, n - p);
        // Compares only the characters that are there: "<!-" at the end of the buffer waits for
        // more. Anything else after "<!" is read as a start tag whose name keeps the "!".
        if (std::memcmp(b + p, "!--", size_t(have)) == 0) {
            if (have < 3)
                return;
            const qint64 textStart = p + 3;
            const QByteArrayView rest(b + textStart, n - textStart);
            const qsizetype close = rest.indexOf(QByteArrayView("-->"));
            if (close < 0)
                return;
            Token.TextBytes = QByteArray(b + textStart, close);
            Token.Name = DecodeUtf8OrAnsi(Token.TextBytes);
            const qint64 end = textStart + close + 3;
            Token.RawText = QByteArray(b + m_start, end - m_start);
            Token.Kind = tkComment;
            m_start = end;
            return;
        }
    }

    // Tag name.
    const qint64 nameStart = p;
    while (p < n && !isBlank(b[p]) && b[p] != '/' && b[p] != '>' && b[p] != '?') {
        if (b[p] == '"' || b[p] == '<' || b[p] == '=')
            failAt(p);
        ++p;
    }
    // A name that touches the end of the buffer may go on in the next piece.
    if (p >= n)
        return;
    if (p == nameStart)
        failAt(p);
    QString name = DecodeUtf8OrAnsi(QByteArray(b + nameStart, p - nameStart));
    if (tagKind == Pi)
        name.prepend(QLatin1Char('?'));

    // Attributes.
    m_attributes.Clear();
    bool hasAttributes = false;
    for (;;) {
        if (p >= n)
            return;
        // After a quoted value a blank or the end of the tag has to follow, so a="1"b="2" fails at
        // the b.
        if (!isBlank(b[p]) && b[p] != '/' && b[p] != '>' && b[p] != '?')
            failAt(p);
        while (p < n && isBlank(b[p]))
            ++p;
        if (p >= n)
            return;
        if (b[p] == '/' || b[p] == '>' || b[p] == '?')
            break;
        // The name ends at the first blank or at the "=". Blanks around the "=" are allowed, so
        // attrEnd remembers where the name itself stopped.
        const qint64 attrStart = p;
        qint64 attrEnd = -1;
        bool blankSeen = false;
        while (p < n && b[p] != '=') {
            const char c = b[p];
            if (c == '"' || c == '/' || c == '<' || c == '>' || c == '?')
                failAt(p);
            if (isBlank(c)) {
                if (!blankSeen)
                    attrEnd = p;
                blankSeen = true;
            } else if (blankSeen) {
                failAt(p); // a second name before the "="
            }
            ++p;
        }
        if (p >= n)
            return;
        if (attrEnd < 0)
            attrEnd = p;
        ++p; // "="
        while (p < n && isBlank(b[p]))
            ++p;
        if (p >= n)
            return;
        if (b[p] != '"')
            failAt(p);
        const qint64 valueStart = p + 1;
        // Only the closing quote ends a value, so a value may contain "<", ">" and "/".
        const char* quote
            = static_cast<const char*>(std::memchr(b + valueStart, '"', size_t(n - valueStart)));
        if (!quote)
            return;
        const qint64 valueEnd = quote - b;
        p = valueEnd + 1;
        const QString attrName = DecodeUtf8OrAnsi(QByteArray(b + attrStart, attrEnd - attrStart));
        // The index is already past the closing quote, so the error's context shows the whole
        // repeated attribute.
        if (m_attributes.IndexOf(attrName) >= 0)
            failAt(p, QStringLiteral("Duplicate attribute: "));
        m_attributes.Add(attrName,
            DecodeUtf8OrAnsi(DecodeXmlEntities(QByteArray(b + valueStart, valueEnd - valueStart))));
        hasAttributes = true;
    }
    if (tagKind == End && hasAttributes)
        failAt(p);

    // Tag end.
    while (p < n && isBlank(b[p]))
        ++p;
    if (p >= n)
        return;
    quint8 kind = tkNone;
    qint64 end = 0;
    if (b[p] == '>') {
        if (tagKind == Pi)
            failAt(p);
        kind = tagKind == Start ? tkStartTag : tkEndTag;
        end = p + 1;
    } else {
        // "/>" and "?>" need their second character before the kind can be decided.
        if (p + 1 >= n)
            return;
        if (b[p] == '?' && b[p + 1] == '>' && tagKind == Pi)
            kind = tkProcessingInstruction;
        else if (b[p] == '/' && b[p + 1] == '>' && tagKind == Start)
            kind = tkEmptyTag;
        else
            failAt(p);
        end = p + 2;
    }
    Token.Name = name;
    Token.RawText = QByteArray(b + m_start, end - m_start);
    Token.TextBytes.clear();
    Token.Kind = kind;
    m_start = end;
}

void TMarlixSAX::report()
{
    switch (Token.Kind) {
    case tkProcessingInstruction:
        // A processing instruction reports a start and an end like an empty tag, and neither kind
        // goes on the stack. The encoding only sets the flag behind Utf8(); the decoding in this
        // reader does not depend on it.
        if (m_startTag)
            m_startTag(*this);
        if (m_attributes.GetValue(QStringLiteral("encoding"))
                .compare(QLatin1String("utf-8"), Qt::CaseInsensitive)
            == 0)
            m_utf8 = true;
        if (m_endTag)
            m_endTag(*this);
        break;
    case tkStartTag:
        m_stack.Push(Token.Name);
        if (m_startTag)
            m_startTag(*this);
        break;
    case tkEndTag:
        // Names have to match in case as well. The tag is off the stack before its end callback
        // runs.
        if (m_stack.IsEmpty() || m_stack.Pop() != Token.Name)
            throw EMarlixSAX::Create(QStringLiteral("Mismatched tag end: ") + Token.Name);
        if (m_endTag)
            m_endTag(*this);
        break;
    case tkEmptyTag:
        if (m_startTag)
            m_startTag(*this);
        if (m_endTag)
            m_endTag(*this);
        break;
    case tkComment:
        if (m_comment)
            m_comment(*this);
        break;
    case tkText:
        if (m_text)
            m_text(*this);
        break;
    default:
        break;
    }
}

void TMarlixSAX::compactBuffer()
{
    if (m_start == 0)
        return;
    m_buffer.remove(0, m_start);
    m_start = 0;
}

void TMarlixSAX::Feed(const QByteArray& piece)
{
    // Only the incomplete token at the front survives a piece, so dropping what was read
    // before appending keeps the buffer at about one piece.
    compactBuffer();
    m_buffer.append(piece);
    for (;;) {
        NextToken();
        if (Token.Kind == tkNone)
            break;
        report();
    }
}

// What is left over here is an unfinished token or text after the last tag; trailing blanks are
// allowed. For unclosed tags the error names the innermost one.
void TMarlixSAX::Finish()
{
    const char* b = m_buffer.constData();
    for (qint64 i = m_start; i < m_buffer.size(); ++i)
        if (!isBlank(b[i]))
            throw EMarlixSAX::Create(QStringLiteral("Unexpected end of document: \r\n")
                + DecodeUtf8OrAnsi(m_buffer.mid(m_start)));
    if (!m_stack.IsEmpty())
        throw EMarlixSAX::Create(QStringLiteral("No tag end found: ") + m_stack.Pop());
}

void TMarlixSAX::Parse(const QByteArray& text)
{
    // A text of 131071 bytes is fed in one go, one of 131072 in two pieces of 65536. The tokens
    // are the same either way.
    if (text.size() > LongTextThreshold) {
        Reset();
        for (qint64 at = 0; at < text.size(); at += PieceSize)
            Feed(text.mid(at, PieceSize));
        Finish();
        return;
    }
    Reset();
    Feed(text);
    Finish();
}

void TMarlixSAX::ParseStream(QIODevice& stream)
{
    const qint64 size = stream.size() - stream.pos();
    // An empty rest returns before Reset, so the reader keeps its earlier state and no callback
    // runs.
    if (size <= 0)
        return;
    Reset();
    const qint64 pieceSize = size <= PieceSize ? size : PieceSize;
    for (;;) {
        const QByteArray piece = stream.read(pieceSize);
        Feed(piece);
        // A short read marks the end. A stream of 150000 bytes gives 65536, 65536 and 18928; one
        // of 100 bytes gives 100 and then an empty piece.
        if (piece.size() < pieceSize)
            break;
    }
    Finish();
}

// Kind stays tkNone when the text holds no complete token, while a syntax error still throws. The
// text replaces the buffer, so calling this from a callback would drop the input not yet read.
void TMarlixSAX::ParseToken(const QByteArray& text)
{
    m_buffer = text;
    m_start = 0;
    NextToken();
}

} // namespace albumen
