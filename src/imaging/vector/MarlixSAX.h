#pragma once

// The small event-driven XML reader of the vector engine. It knows no DTD, no CDATA,
// no character references and no namespaces: vector documents, frames and the tags
// that scripts answer need none of them.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace albumen {

// Attribute pairs in the order written; lookups ignore case.
class THash {
public:
    struct Element {
        QString Name;
        QString Value;
    };

    int Count() const { return int(m_items.size()); }
    // False (and `element` untouched) for an index out of range.
    bool GetItem(int index, Element& element) const;
    const Element& At(int index) const { return m_items[size_t(index)]; }
    QString GetValue(const QString& name) const;
    int IndexOf(const QString& name) const;
    void Add(const QString& name, const QString& value);
    void Clear() { m_items.clear(); }

private:
    std::vector<Element> m_items;
};
using TAttributes = THash;

class TStringStack {
public:
    void Push(const QString& name) { m_items.append(name); }
    QString Pop() { return m_items.isEmpty() ? QString() : m_items.takeLast(); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    void Clear() { m_items.clear(); }

private:
    QStringList m_items;
};

class EMarlixSAX : public std::runtime_error {
public:
    // "Bad XML. " + message
    static EMarlixSAX Create(const QString& message);
    // "Bad XML: " + message + CR LF + up to 101 characters of the buffer ending at the
    // 1-based position.
    static EMarlixSAX CreateAt(const QByteArray& buffer, const QString& message, qint64 position);

    QString Message() const { return QString::fromUtf8(what()); }

private:
    explicit EMarlixSAX(const QString& message) : std::runtime_error(message.toStdString()) {}
};

enum TMarlixTokenKind : quint8 {
    tkProcessingInstruction = 0,
    tkStartTag = 1,
    tkEndTag = 2,
    tkEmptyTag = 3,
    tkComment = 4,
    tkText = 5,
    tkNone = 6,
};

struct TMarlixSAXTag {
    quint8 Kind = tkNone;
    // The tag name ("?xml" for the declaration); for texts and comments the text itself.
    QString Name;
    TAttributes* Attributes = nullptr;
    // Every byte the token took from the input, blanks before it included.
    QByteArray RawText;
    // Texts: the entity-decoded bytes before any character decoding.
    QByteArray TextBytes;
};

// Stored texts are UTF-8 by design; older files wrote some in the ANSI code page, and
// a value that is not valid UTF-8 is read in the configured ANSI code page rather than
// lost.
QString DecodeUtf8OrAnsi(const QByteArray& bytes);
// The five predefined entities; everything else (numeric references included) stays.
QByteArray DecodeXmlEntities(const QByteArray& bytes);
// & < > " escaped for what the program writes itself.
QByteArray EscapeXml(const QByteArray& bytes);

class TMarlixSAX {
public:
    using Callback = std::function<void(TMarlixSAX&)>;

    TMarlixSAX(Callback startTag, Callback endTag, Callback text, Callback comment);

    void Parse(const QByteArray& text);
    void ParseStream(QIODevice& stream);

    void Reset();
    void Feed(const QByteArray& piece);
    void Finish();

    // The first token of the text into Token, without callbacks and tag stack.
    void ParseToken(const QByteArray& text);
    // Cuts one complete token from the unread part of the buffer into Token.
    void NextToken();

    bool Utf8() const { return m_utf8; }
    TMarlixSAXTag Token;

    // Pieces are cut at this size once a text is longer than LongTextThreshold.
    static constexpr qint64 PieceSize = 65536;
    static constexpr qint64 LongTextThreshold = 131071;

private:
    [[noreturn]] void failAt(qint64 index, const QString& message = QString()) const;
    void report();
    void compactBuffer();

    QByteArray m_buffer;
    // The unread part of the buffer starts here: tokens are cut by index, so a long
    // text costs one pass, not one copy per token.
    qint64 m_start = 0;
    TAttributes m_attributes;
    TStringStack m_stack;
    bool m_utf8 = false;
    Callback m_startTag, m_endTag, m_text, m_comment;
};

} // namespace albumen
