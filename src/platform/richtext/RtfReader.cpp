/*
 * Parses RTF bytes in one pass and writes the text, with its character and paragraph formats, into
 * a QTextDocument through a cursor. A stack of groups holds the formatting in force: an opening
 * brace copies the top entry, a closing one drops it. Bytes collect until their code page or the
 * state around them changes, are then decoded and join a run of equally formatted text, which is
 * written when the format changes or the paragraph or input ends. Fonts and colours stay numbers
 * until then, so their tables must come before the text using them. Input without an RTF header
 * goes in as plain text.
 */
#include "platform/richtext/RtfReader.h"

#include "platform/richtext/RichTextFormat.h"
#include "platform/richtext/RtfCodePage.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <limits>

namespace albumen {

namespace {

// Where the text of a group goes. Nested groups inherit the value, so a skipped group also
// swallows the groups inside it, and the closing brace brings the parent's destination back.
enum class Destination { Text, Skip, FontTable, ColorTable, FieldInstruction };

// Control words by effect, not by spelling: several RTF words map to one value where the reader
// treats them alike, for example the underline variants or the skipped destinations.
enum class Word {
    Unknown,
    // document
    Ansi,
    AnsiCodePage,
    Mac,
    Pc,
    Pca,
    DefaultFont,
    DefaultTab,
    UnicodeSkip,
    Unicode,
    Binary,
    // tables and destinations
    FontTable,
    ColorTable,
    Charset,
    FontCodePage,
    Red,
    Green,
    Blue,
    Field,
    FieldInstruction,
    FieldResult,
    SkippedDestination,
    // characters
    Plain,
    Font,
    FontSize,
    Bold,
    Italic,
    Strike,
    DoubleStrike,
    Underline,
    UnderlineKind,
    UnderlineNone,
    Color,
    Highlight,
    Super,
    Sub,
    NoSuperSub,
    SmallCaps,
    Caps,
    Hidden,
    AssociatedBold,
    AssociatedItalic,
    Raise,
    Lower,
    Language,
    RtlChars,
    LtrChars,
    // paragraphs
    Pard,
    Par,
    Line,
    Tab,
    Cell,
    Row,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    LineSpacing,
    LineMultiple,
    TabPosition,
    TabCenter,
    TabRight,
    TabDecimal,
    TabLeader,
    RtlPar,
    LtrPar,
    ParagraphShading,
    ListText,
    // single characters
    Character,
};

// The character is meaningful for Word::Character alone; for other words it stays 0.
struct WordInfo {
    Word word;
    char16_t character = 0;
};

const QHash<QByteArray, WordInfo>& wordTable()
{
    // Built on first use and shared by all readers afterwards. Names are matched exactly, case
    // included, and a word that is not listed here is read as Unknown and changes no format.
    static const QHash<QByteArray, WordInfo> table = [] {
        QHash<QByteArray, WordInfo> t;
        auto add = [&t](const char* name, Word w, char16_t ch = 0) { t.insert(name, {w, ch}); };
        add("ansi", Word::Ansi);
        add("ansicpg", Word::AnsiCodePage);
        add("mac", Word::Mac);
        add("pc", Word::Pc);
        add("pca", Word::Pca);
        add("deff", Word::DefaultFont);
        add("deftab", Word::DefaultTab);
        add("uc", Word::UnicodeSkip);
        add("u", Word::Unicode);
        add("bin", Word::Binary);
        add("fonttbl", Word::FontTable);
        add("colortbl", Word::ColorTable);
        add("fcharset", Word::Charset);
        add("cpg", Word::FontCodePage);
        add("red", Word::Red);
        add("green", Word::Green);
        add("blue", Word::Blue);
        add("field", Word::Field);
        add("fldinst", Word::FieldInstruction);
        add("fldrslt", Word::FieldResult);
        // Destinations whose text must not reach the document. They have to be listed because they
        // can appear without the \* mark, and the text of an unlisted one would be read as body
        // text.
        for (const char* d :
            {"info", "stylesheet", "pict", "header", "headerl", "headerr", "headerf", "footer",
                "footerl", "footerr", "footerf", "footnote", "annotation", "objdata", "objclass",
                "objname", "xe", "tc", "txe", "rxe", "shprslt", "nonshppict", "listtable",
                "listoverridetable", "revtbl", "rsidtbl", "filetbl", "themedata",
                "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "template", "docvar",
                "pntxta", "pntxtb", "atnid", "atnauthor", "do", "private", "userprops", "pgdsctbl",
                "fchars", "lchars", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn"})
            add(d, Word::SkippedDestination);
        add("plain", Word::Plain);
        add("f", Word::Font);
        add("fs", Word::FontSize);
        add("b", Word::Bold);
        add("i", Word::Italic);
        add("strike", Word::Strike);
        add("striked", Word::DoubleStrike);
        add("ul", Word::Underline);
        add("ulnone", Word::UnderlineNone);
        for (const char* u : {"uld", "uldash", "uldashd", "uldashdd", "uldb", "ulth", "ulthd",
                 "ulthdash", "ulthdashd", "ulthdashdd", "ulldash", "ulthldash", "ulw", "ulwave",
                 "ulhwave", "ululdbwave"})
            add(u, Word::UnderlineKind);
        add("cf", Word::Color);
        // The three background words end up in the same field, so the one read last wins.
        add("highlight", Word::Highlight);
        add("chcbpat", Word::Highlight);
        add("cb", Word::Highlight);
        add("super", Word::Super);
        add("sub", Word::Sub);
        add("nosupersub", Word::NoSuperSub);
        add("scaps", Word::SmallCaps);
        add("caps", Word::Caps);
        add("v", Word::Hidden);
        add("ab", Word::AssociatedBold);
        add("ai", Word::AssociatedItalic);
        add("up", Word::Raise);
        add("dn", Word::Lower);
        add("lang", Word::Language);
        add("rtlch", Word::RtlChars);
        add("ltrch", Word::LtrChars);
        add("pard", Word::Pard);
        add("par", Word::Par);
        add("line", Word::Line);
        add("tab", Word::Tab);
        add("cell", Word::Cell);
        add("row", Word::Row);
        add("ql", Word::AlignLeft);
        add("qc", Word::AlignCenter);
        add("qr", Word::AlignRight);
        add("qj", Word::AlignJustify);
        add("qd", Word::AlignJustify);
        add("li", Word::LeftIndent);
        add("ri", Word::RightIndent);
        add("fi", Word::FirstIndent);
        add("sb", Word::SpaceBefore);
        add("sa", Word::SpaceAfter);
        add("sl", Word::LineSpacing);
        add("slmult", Word::LineMultiple);
        add("tx", Word::TabPosition);
        add("tqc", Word::TabCenter);
        add("tqr", Word::TabRight);
        add("tqdec", Word::TabDecimal);
        for (const char* l : {"tldot", "tlhyph", "tlul", "tlth", "tleq", "tlmdot"})
            add(l, Word::TabLeader);
        add("rtlpar", Word::RtlPar);
        add("ltrpar", Word::LtrPar);
        add("cbpat", Word::ParagraphShading);
        add("listtext", Word::ListText);
        add("pntext", Word::ListText);
        add("emdash", Word::Character, 0x2014);
        add("endash", Word::Character, 0x2013);
        add("lquote", Word::Character, 0x2018);
        add("rquote", Word::Character, 0x2019);
        add("ldblquote", Word::Character, 0x201C);
        add("rdblquote", Word::Character, 0x201D);
        add("bullet", Word::Character, 0x2022);
        add("emspace", Word::Character, 0x2003);
        add("enspace", Word::Character, 0x2002);
        add("qmspace", Word::Character, 0x2005);
        add("zwj", Word::Character, 0x200D);
        add("zwnj", Word::Character, 0x200C);
        add("zwbo", Word::Character, 0x200B);
        add("ltrmark", Word::Character, 0x200E);
        add("rtlmark", Word::Character, 0x200F);
        return t;
    }();
    return table;
}

// Character formatting as read from the control words, with fonts and colours still as table
// numbers. charFormat() turns it into Qt's format when a run is written.
struct CharState {
    int font = -1;
    // Font size in half-points, so 24 stands for 12 points.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    // Kept apart from bold and italic, since the associated properties count only while rtlChars
    // is set.
    bool associatedBold = false;
    bool associatedItalic = false;
    bool rtlChars = false;
    bool hidden = false;
    QByteArray underline; // empty: none
    int color = 0;
    int background = 0;
    int vertical = 0; // 1 superscript, 2 subscript
    int raise = 0; // half-points above (below, when negative) the baseline
    int language = 0; // Windows language identifier, 0 for none given
    bool symbolSubstitute = false; // a symbol font's character turned into Unicode
    int caps = 0; // 1 small capitals, 2 all capitals
    QString link;

    // Decides whether new text may join the current run. A field added to this struct is compared
    // automatically and so splits runs where it differs.
    bool operator==(const CharState&) const = default;
};

struct TabStop {
    int position = 0;
    QTextOption::TabType type = QTextOption::LeftTab;
    QString leader;
};

// Paragraph formatting with lengths in twips, stored as read; blockFormat() brings them into
// range.
struct ParaState {
    int align = 0; // 0 left, 1 centre, 2 right, 3 justified
    bool rtl = false;
    int left = 0;
    int right = 0;
    int first = 0;
    int before = 0;
    int after = 0;
    // 0 means no setting. Otherwise the sign and lineMultiple decide between a multiple, a minimum
    // and a fixed height in blockFormat().
    int lineSpacing = 0;
    bool lineMultiple = false;
    int background = 0;
    QList<TabStop> tabs;
    int language = 0; // of the paragraph's first text: gives the decimal tabs' separator
    // Kind and leader are written before the position they belong to, so they wait here until the
    // next \tx takes them.
    QTextOption::TabType pendingTabType = QTextOption::LeftTab;
    QString pendingLeader;
};

// Everything that an opening brace saves and a closing brace restores. State that must outlive a
// group, such as the font and colour tables, belongs in Reader instead.
struct Group {
    CharState chars;
    ParaState para;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
    // Index into m_fieldInstructions, -1 outside a field. The instruction and result groups are
    // siblings that both inherit it from the field's group, which is how the result finds its
    // instruction.
    int field = -1;
    // Number of the font table entry being read, -1 before the first \f of the table.
    int fontEntry = -1;
    // Set by \* and cleared by the next control word, which decides whether the group is read or
    // skipped.
    bool starPending = false;
    // The number or bullet of a list paragraph ({\listtext ...}, {\pntext ...}): its
    // text does not begin the paragraph's format, and its \pard and \plain stay inside.
    bool listText = false;
};

struct FontEntry {
    QString name;
    int codePage = 0; // 0: the document's
    // True once the name is complete; further characters are then ignored.
    bool named = false;
};

struct ColorBuilder {
    int red = 0;
    int green = 0;
    int blue = 0;
    // Tells an entry without components, which means the automatic colour, from an explicit black.
    bool any = false;
};

// Windows names a face with a charset suffix ("Arial CE", "Arial CYR") for the same
// font; Linux has only the face itself.
QString cleanFontName(QString name)
{
    name = name.trimmed();
    // The suffix must end the name and have something before it: "Times New Roman CYR" becomes
    // "Times New Roman", while a face called just "Greek" keeps its name.
    static const QRegularExpression suffix(QStringLiteral(
        "^(.+?)\\s+(CE|CYR|Cyr|Greek|Tur|TUR|Baltic|\\(Hebrew\\)|\\(Arabic\\)|\\(Vietnamese\\))$"));
    const auto m = suffix.match(name);
    return m.hasMatch() ? m.captured(1) : name;
}

int clampParameter(qint64 value)
{
    // Saturates instead of wrapping, so an oversized number keeps its sign and the range checks of
    // the individual words still work.
    return int(std::clamp<qint64>(
        value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Holds the state of one parse and is meant for a single run(). The flag wholeDocument says
// whether the document belongs to the RTF text or to a host whose own settings and first paragraph
// must be left alone.
class Reader {
public:
    Reader(QTextCursor& cursor, bool wholeDocument)
        : m_cursor(cursor),
          m_wholeDocument(wholeDocument)
    {
        // The base group exists before any brace is read and popGroup() keeps it, so state() has
        // an entry to return even for unbalanced input.
        m_groups.push_back(Group{});
    }

    void run(const QByteArray& input);

private:
    // The reference is valid only until the next pushGroup() or popGroup(), because the vector may
    // move or drop its entries.
    Group& state() { return m_groups.back(); }

    void pushGroup();
    void popGroup();
    void controlWord(const QByteArray& name, bool hasParameter, int parameter);
    void controlSymbol(char symbol);
    void addByte(uchar byte);
    void addCharacter(char16_t character);
    void flushBytes();
    void emitText(const QString& text);
    void appendToRun(const QString& text, const CharState& chars);
    QString symbolSubstituteFamily() const;
    void flushRun();
    void endParagraph();
    void ensureBlock();
    void finish();
    int currentCodePage() const;
    QTextCharFormat charFormat(const CharState& c) const;
    QTextBlockFormat blockFormat(const ParaState& p) const;
    QColor colorAt(int index) const;
    QString linkOf(int field) const;
    bool consumeSkip();

    QTextCursor& m_cursor;
    const bool m_wholeDocument;
    // Next byte to read. controlSymbol() and controlWord() move it too, for hex digits and for
    // binary data.
    const char* m_pos = nullptr;
    const char* m_end = nullptr;
    static constexpr size_t MaximumDepth = 1000;
    std::vector<Group> m_groups;
    // Number of open groups that have no stack entry of their own; their closing braces must be
    // counted off before real entries are popped.
    qsizetype m_groupsBeyondDepth = 0;
    int m_docCodePage = 1252;
    int m_defaultFont = -1;
    QHash<int, FontEntry> m_fonts;
    QList<QColor> m_colors;
    ColorBuilder m_colorBuilder;
    // One instruction text per \field in order of appearance. Groups refer to entries by index, so
    // entries must not be removed or reordered during a parse.
    QStringList m_fieldInstructions;
    int m_skipCount = 0; // fallback characters after \u still to drop

    // Bytes not decoded yet, all of the code page m_bytesCodePage.
    QByteArray m_bytes;
    int m_bytesCodePage = 0;
    // Decoded text not written yet, all in the format m_runState.
    QString m_runText;
    CharState m_runState;
    // A paragraph has ended but the block for the next one does not exist yet; it is made when
    // text or another paragraph end needs it.
    bool m_needBlock = false;
    // Whether the reader may set the format of the cursor's block: from the start for a whole
    // document, otherwise from the first block it inserts itself. The host's paragraph thus keeps
    // its format when text is inserted into it.
    bool m_ownsBlock = false;
    bool m_blockHasContent = false;
    // A paragraph takes the paragraph format in force when its text begins; what comes
    // later applies to the next paragraph (as word processors read it).
    bool m_paragraphStarted = false;
    ParaState m_paragraphFormat;
    const ParaState& paragraphFormat()
    {
        // Until text has begun the paragraph, the format is whatever the current group holds;
        // afterwards it is the copy that emitText() took.
        return m_paragraphStarted ? m_paragraphFormat : state().para;
    }
};

void Reader::run(const QByteArray& input)
{
    m_pos = input.constData();
    m_end = m_pos + input.size();
    m_ownsBlock = m_wholeDocument;
    while (m_pos < m_end) {
        const char c = *m_pos++;
        switch (c) {
        case '{':
            // Pending bytes belong to the group they were read in and must go out before the stack
            // changes; otherwise they would get the new group's format and destination.
            flushBytes();
            pushGroup();
            break;
        case '}':
            flushBytes();
            popGroup();
            break;
        case '\\': {
            // A backslash as the very last byte escapes nothing, and the loop ends.
            if (m_pos >= m_end)
                break;
            const char next = *m_pos;
            if (std::isalpha(uchar(next))) {
                const char* start = m_pos;
                while (m_pos < m_end && std::isalpha(uchar(*m_pos)))
                    ++m_pos;
                const QByteArray name(start, m_pos - start);
                bool hasParameter = false;
                bool negative = false;
                qint64 value = 0;
                // A minus belongs to the word only when a digit follows: \li-720 gives -720, while
                // in \b-x the hyphen stays in the input as text.
                if (m_pos + 1 < m_end && *m_pos == '-' && std::isdigit(uchar(m_pos[1]))) {
                    negative = true;
                    ++m_pos;
                }
                while (m_pos < m_end && std::isdigit(uchar(*m_pos))) {
                    hasParameter = true;
                    // Digits beyond about 2^40 are consumed but no longer added, which keeps the
                    // qint64 from overflowing while the value is still far enough outside the int
                    // range to be clamped.
                    if (value < qint64(1) << 40)
                        value = value * 10 + (*m_pos - '0');
                    ++m_pos;
                }
                // One space after a control word is its delimiter and not text; a second space is
                // text.
                if (m_pos < m_end && *m_pos == ' ')
                    ++m_pos;
                controlWord(name, hasParameter, clampParameter(negative ? -value : value));
            } else {
                ++m_pos;
                controlSymbol(next);
            }
            break;
        }
        // Raw line ends only break up the RTF source; paragraphs come from \par or from a
        // backslash before the line end.
        case '\r':
        case '\n':
        case '\0':
            break;
        default:
            addByte(uchar(c));
            break;
        }
    }
    finish();
}

void Reader::pushGroup()
{
    // Fallback characters do not reach across a brace, so a group boundary ends the skipping
    // early.
    m_skipCount = 0;
    // Real texts nest a few levels; hostile ones could nest millions. Deeper groups
    // share the state of the deepest one kept.
    if (m_groups.size() >= MaximumDepth) {
        ++m_groupsBeyondDepth;
        return;
    }
    Group copy = state();
    // The star belongs to the group it stands in; everything else is inherited.
    copy.starPending = false;
    m_groups.push_back(copy);
}

void Reader::popGroup()
{
    m_skipCount = 0;
    if (m_groupsBeyondDepth > 0) {
        --m_groupsBeyondDepth;
        return;
    }
    if (m_groups.size() <= 1)
        return; // a stray closing brace (or the document's own) ends nothing more
    const Group closing = state();
    // A font group may close without the semicolon that ends its name, so the name is completed
    // here, provided it is not blank.
    if (closing.destination == Destination::FontTable && closing.fontEntry >= 0) {
        FontEntry& entry = m_fonts[closing.fontEntry];
        if (!entry.named && !entry.name.trimmed().isEmpty()) {
            entry.name = cleanFontName(entry.name);
            entry.named = true;
        }
    }
    m_groups.pop_back();
}

bool Reader::consumeSkip()
{
    if (m_skipCount > 0) {
        --m_skipCount;
        return true;
    }
    return false;
}

void Reader::controlSymbol(char symbol)
{
    Group& g = state();
    if (symbol == '*') {
        g.starPending = true;
        return;
    }
    // Handled before consumeSkip() because addByte() does the counting; checking here as well
    // would drop two fallback characters for one escape.
    if (symbol == '\'') {
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_pos < m_end && std::isxdigit(uchar(*m_pos))) {
            const char h = *m_pos++;
            value = value * 16
                + (std::isdigit(uchar(h)) ? h - '0' : (std::tolower(uchar(h)) - 'a' + 10));
            ++digits;
        }
        // An escape with fewer than two hex digits yields no byte, though a digit already read is
        // gone.
        if (digits == 2)
            addByte(uchar(value));
        return;
    }
    if (consumeSkip())
        return;
    switch (symbol) {
    // Escaped braces and backslashes go through addByte() so that they stay in order with the
    // bytes around them.
    case '\\':
    case '{':
    case '}':
        addByte(uchar(symbol));
        break;
    case '~':
        addCharacter(0x00A0);
        break;
    case '-':
        addCharacter(0x00AD);
        break;
    case '_':
        addCharacter(0x2011);
        break;
    // A backslash right before a line end means \par.
    case '\r':
    case '\n':
        controlWord("par", false, 0);
        break;
    case '\t':
        controlWord("tab", false, 0);
        break;
    default:
        break;
    }
}

void Reader::controlWord(const QByteArray& name, bool hasParameter, int parameter)
{
    const auto it = wordTable().constFind(name);
    const WordInfo info = it == wordTable().constEnd() ? WordInfo{Word::Unknown} : it.value();

    // Comes before the star, skip and destination checks, because the raw bytes may contain braces
    // and backslashes and must be jumped over even in a skipped group. The count is cut to what is
    // left, so m_pos cannot pass m_end.
    if (info.word == Word::Binary) {
        // The data follows raw; it is never text.
        flushBytes();
        const qint64 count = hasParameter ? std::max(0, parameter) : 0;
        m_pos += std::min<qint64>(count, m_end - m_pos);
        return;
    }
    Group& g = state();
    // \* marks a destination that a reader may ignore if it does not know it. Field instructions
    // are the one starred kind read here; any other word turns the rest of the group into skipped
    // text.
    if (g.starPending) {
        g.starPending = false;
        if (info.word != Word::FieldInstruction) {
            flushBytes();
            g.destination = Destination::Skip;
            return;
        }
    }
    if (info.word != Word::Unicode && consumeSkip())
        return;
    if (g.destination == Destination::Skip)
        return;
    // Text read so far must take the format from before this word, so it goes out before any state
    // below is changed. The reference g stays valid, because flushing does not touch the group
    // stack.
    flushBytes();

    // For switch words: \b and \b1 turn the property on, \b0 turns it off.
    const bool on = !hasParameter || parameter != 0;
    CharState& c = g.chars;
    ParaState& p = g.para;

    if (g.destination == Destination::FontTable) {
        switch (info.word) {
        // Works for tables with a group per font as well as for tables that list the fonts one
        // after another in a single group, since each \f moves on to its own entry.
        case Word::Font:
            g.fontEntry = parameter;
            m_fonts[parameter]; // an entry exists even when it has no name yet
            return;
        // A charset without a page of its own stores 0, and currentCodePage() then falls back to
        // the document's page.
        case Word::Charset:
            if (g.fontEntry >= 0)
                m_fonts[g.fontEntry].codePage = RtfCodePage::forCharset(parameter);
            return;
        case Word::FontCodePage:
            if (g.fontEntry >= 0 && parameter > 0)
                m_fonts[g.fontEntry].codePage = parameter;
            return;
        // Other words continue to the general switch, so that a skipped destination inside the
        // table is still recognised.
        default:
            break;
        }
    }
    if (g.destination == Destination::ColorTable) {
        switch (info.word) {
        case Word::Red:
            m_colorBuilder.red = std::clamp(parameter, 0, 255);
            m_colorBuilder.any = true;
            return;
        case Word::Green:
            m_colorBuilder.green = std::clamp(parameter, 0, 255);
            m_colorBuilder.any = true;
            return;
        case Word::Blue:
            m_colorBuilder.blue = std::clamp(parameter, 0, 255);
            m_colorBuilder.any = true;
            return;
        // Nothing but the three components matters between semicolons; other words must not alter
        // the formatting here.
        default:
            return;
        }
    }

    switch (info.word) {
    case Word::Unknown:
    case Word::Binary:
        break;
    case Word::Ansi:
        m_docCodePage = 1252;
        break;
    case Word::AnsiCodePage:
        if (parameter > 0)
            m_docCodePage = parameter;
        break;
    case Word::Mac:
        m_docCodePage = 10000;
        break;
    case Word::Pc:
        m_docCodePage = 437;
        break;
    case Word::Pca:
        m_docCodePage = 850;
        break;
    case Word::DefaultFont:
        m_defaultFont = parameter;
        // Groups already open were created before the default font was known. They get it now, and
        // groups opened later copy it from them; a font chosen explicitly is kept.
        for (Group& each : m_groups)
            if (each.chars.font < 0)
                each.chars.font = parameter;
        break;
    case Word::DefaultTab:
        // The default tab distance belongs to the whole document, so text inserted into a host
        // document must not change it.
        if (m_wholeDocument && parameter > 0) {
            QTextOption option = m_cursor.document()->defaultTextOption();
            option.setTabStopDistance(RichTextFormat::twipsToDocument(parameter));
            m_cursor.document()->setDefaultTextOption(option);
        }
        break;
    case Word::UnicodeSkip:
        g.unicodeSkip = std::clamp(parameter, 0, 16);
        break;
    case Word::Unicode: {
        int code = parameter;
        if (code < 0)
            code += 65536;
        m_skipCount = 0;
        if (code >= 0 && code <= 0xFFFF)
            addCharacter(char16_t(code));
        m_skipCount = g.unicodeSkip;
        break;
    }
    case Word::FontTable:
        g.destination = Destination::FontTable;
        break;
    case Word::ColorTable:
        g.destination = Destination::ColorTable;
        m_colorBuilder = {};
        break;
    case Word::Charset:
    case Word::FontCodePage:
    case Word::Red:
    case Word::Green:
    case Word::Blue:
        break;
    case Word::Field:
        // Each field gets a slot of its own, so a field nested in another one's result does not
        // mix its instruction with the outer one.
        m_fieldInstructions.append(QString());
        g.field = int(m_fieldInstructions.size()) - 1;
        break;
    case Word::FieldInstruction:
        // An instruction outside any field has no slot to go to and must not show up as text.
        g.destination = g.field >= 0 ? Destination::FieldInstruction : Destination::Skip;
        break;
    case Word::FieldResult:
        // Needs the instruction to have been read already. The link is kept in the character state
        // and so ends with the result group; a field that is no hyperlink leaves an inherited link
        // in place.
        if (g.field >= 0) {
            const QString link = linkOf(g.field);
            if (!link.isEmpty())
                c.link = link;
        }
        break;
    case Word::SkippedDestination:
        g.destination = Destination::Skip;
        break;
    // Resets the character format but keeps the link, which comes from the surrounding field and
    // not from the formatting words.
    case Word::Plain: {
        const QString link = c.link;
        c = CharState{};
        c.font = m_defaultFont;
        c.link = link;
        break;
    }
    case Word::Font:
        c.font = parameter;
        break;
    case Word::FontSize:
        // A missing or zero size means the default of 12 points; the upper bound is 3276
        // half-points, or 1638 points.
        c.halfPoints = parameter > 0 ? std::min(parameter, 3276) : 24;
        break;
    case Word::Bold:
        c.bold = on;
        break;
    case Word::Italic:
        c.italic = on;
        break;
    case Word::Strike:
    case Word::DoubleStrike:
        c.strike = on;
        break;
    case Word::Underline:
        c.underline = on ? QByteArray("ul") : QByteArray();
        break;
    case Word::UnderlineKind:
        // The word itself is stored, so that charFormat() can choose a line style or keep the word
        // for styles Qt lacks.
        c.underline = on ? name : QByteArray();
        break;
    case Word::UnderlineNone:
        c.underline.clear();
        break;
    case Word::Color:
        c.color = parameter;
        break;
    case Word::Highlight:
        c.background = parameter;
        break;
    case Word::Super:
        c.vertical = on ? 1 : 0;
        break;
    case Word::Sub:
        c.vertical = on ? 2 : 0;
        break;
    case Word::NoSuperSub:
        c.vertical = 0;
        break;
    case Word::SmallCaps:
        // Turning one kind off leaves the other alone: after \caps, \scaps0 still gives all
        // capitals. Turning one on replaces the other.
        c.caps = on ? 1 : (c.caps == 1 ? 0 : c.caps);
        break;
    case Word::Caps:
        c.caps = on ? 2 : (c.caps == 2 ? 0 : c.caps);
        break;
    case Word::Hidden:
        c.hidden = on;
        break;
    case Word::AssociatedBold:
        c.associatedBold = on;
        break;
    case Word::AssociatedItalic:
        c.associatedItalic = on;
        break;
    case Word::Raise:
        // Without a number the shift is 6 half-points, or 3 points; \dn uses the same default with
        // the sign reversed.
        c.raise = std::clamp(hasParameter ? parameter : 6, -3276, 3276);
        break;
    case Word::Lower:
        c.raise = -std::clamp(hasParameter ? parameter : 6, -3276, 3276);
        break;
    case Word::Language:
        c.language = parameter;
        break;
    case Word::ListText:
        g.listText = true;
        break;
    case Word::RtlChars:
        c.rtlChars = true;
        break;
    case Word::LtrChars:
        c.rtlChars = false;
        break;
    case Word::Pard:
        p = ParaState{};
        break;
    // A table row becomes a single paragraph, with a tab after the text of each cell.
    case Word::Par:
    case Word::Row:
        endParagraph();
        break;
    case Word::Line:
        // A line separator breaks the line inside the block, so the paragraph and its format go
        // on.
        addCharacter(QChar::LineSeparator);
        break;
    case Word::Tab:
    case Word::Cell:
        addCharacter(u'\t');
        break;
    case Word::AlignLeft:
        p.align = 0;
        break;
    case Word::AlignCenter:
        p.align = 1;
        break;
    case Word::AlignRight:
        p.align = 2;
        break;
    case Word::AlignJustify:
        p.align = 3;
        break;
    case Word::LeftIndent:
        p.left = parameter;
        break;
    case Word::RightIndent:
        p.right = parameter;
        break;
    case Word::FirstIndent:
        p.first = parameter;
        break;
    case Word::SpaceBefore:
        p.before = parameter;
        break;
    case Word::SpaceAfter:
        p.after = parameter;
        break;
    case Word::LineSpacing:
        p.lineSpacing = parameter;
        if (!hasParameter || parameter == 1000) // \sl1000 is Word's "single"
            p.lineSpacing = 0;
        break;
    case Word::LineMultiple:
        p.lineMultiple = on;
        break;
    case Word::TabPosition:
        // The position uses up the pending kind and leader, so the next \tx is a plain left tab
        // again unless new words precede it.
        p.tabs.append({parameter, p.pendingTabType, p.pendingLeader});
        p.pendingTabType = QTextOption::LeftTab;
        p.pendingLeader.clear();
        break;
    case Word::TabCenter:
        p.pendingTabType = QTextOption::CenterTab;
        break;
    case Word::TabRight:
        p.pendingTabType = QTextOption::RightTab;
        break;
    case Word::TabDecimal:
        p.pendingTabType = QTextOption::DelimiterTab;
        break;
    case Word::TabLeader:
        p.pendingLeader = QString::fromLatin1(name);
        break;
    case Word::RtlPar:
        p.rtl = true;
        break;
    case Word::LtrPar:
        p.rtl = false;
        break;
    case Word::ParagraphShading:
        p.background = parameter;
        break;
    case Word::Character:
        addCharacter(info.character);
        break;
    }
}

void Reader::addByte(uchar byte)
{
    if (consumeSkip())
        return;
    if (state().destination == Destination::Skip)
        return;
    const int codePage = currentCodePage();
    // Bytes of one page are kept together and decoded at once, because a double-byte character can
    // arrive as two escapes: \'82\'a0 in page 932 is one character, U+3042, and each half alone
    // would be unreadable.
    if (!m_bytes.isEmpty() && codePage != m_bytesCodePage)
        flushBytes();
    m_bytesCodePage = codePage;
    m_bytes.append(char(byte));
}

void Reader::addCharacter(char16_t character)
{
    // Bytes read earlier must come out first, or the character would overtake them.
    flushBytes();
    if (state().destination == Destination::Skip)
        return;
    emitText(QString(QChar(character)));
}

void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const QByteArray bytes = m_bytes;
    m_bytes.clear();
    // Plain ASCII needs no table.
    bool ascii = true;
    for (const char b : bytes)
        ascii = ascii && uchar(b) < 0x80;
    emitText(ascii ? QString::fromLatin1(bytes) : RtfCodePage::decode(m_bytesCodePage, bytes));
}

int Reader::currentCodePage() const
{
    const Group& g = m_groups.back();
    // Font names are written in the page of the font they name, so inside the table the entry
    // being read decides and not the font of the text.
    const int font = g.destination == Destination::FontTable ? g.fontEntry : g.chars.font;
    if (const auto it = m_fonts.constFind(font); it != m_fonts.constEnd() && it->codePage > 0)
        return it->codePage;
    return m_docCodePage;
}

void Reader::emitText(const QString& text)
{
    Group& g = state();
    switch (g.destination) {
    case Destination::Skip:
        return;
    // Collected piece by piece, because an instruction may be spread over nested groups, which
    // share the field's number.
    case Destination::FieldInstruction:
        if (g.field >= 0 && g.field < m_fieldInstructions.size())
            m_fieldInstructions[g.field] += text;
        return;
    case Destination::FontTable: {
        if (g.fontEntry < 0)
            return;
        FontEntry& entry = m_fonts[g.fontEntry];
        for (const QChar ch : text) {
            // The semicolon completes the name; what follows it is ignored until \f selects
            // another entry.
            if (ch == u';') {
                entry.name = cleanFontName(entry.name);
                entry.named = true;
            } else if (!entry.named) {
                entry.name += ch;
            }
        }
        return;
    }
    case Destination::ColorTable:
        for (const QChar ch : text) {
            if (ch != u';')
                continue;
            // Each semicolon closes one entry, even an empty one, so that the numbers match. In
            // "\colortbl;\red255\green0\blue0;" the first semicolon adds an invalid colour at 0
            // and the second adds red at 1, which is what \cf1 then finds.
            m_colors.append(m_colorBuilder.any
                    ? QColor(m_colorBuilder.red, m_colorBuilder.green, m_colorBuilder.blue)
                    : QColor());
            m_colorBuilder = {};
        }
        return;
    case Destination::Text:
        break;
    }
    // Hidden text is dropped before it can begin the paragraph, so it does not fix the paragraph's
    // format either.
    if (g.chars.hidden)
        return;
    // The first visible text outside a list number fixes the paragraph's format. It has to be a
    // copy, because the group that holds the original may close before the paragraph ends.
    if (!m_paragraphStarted && !g.listText) {
        m_paragraphStarted = true;
        m_paragraphFormat = g.para;
        m_paragraphFormat.language = g.chars.language;
    }
    // A symbol font's bullet read as U+2022 is drawn in a text font: the face "Symbol"
    // may resolve to a font that has no such character and would show nothing.
    const int fontNumber = g.chars.font >= 0 ? g.chars.font : m_defaultFont;
    const auto font = m_fonts.constFind(fontNumber);
    if (font == m_fonts.constEnd() || font->codePage != RtfCodePage::Symbol
        || !text.contains(QChar(0x2022))) {
        appendToRun(text, g.chars);
        return;
    }
    CharState substitute = g.chars;
    substitute.symbolSubstitute = true;
    qsizetype start = 0;
    // Cuts the text into stretches that are all bullets or hold no bullet. For two bullets
    // followed by "a", the first stretch is 0 to 2 with the substitute font and the second is 2 to
    // 3 with the symbol font.
    while (start < text.size()) {
        const bool bullet = text.at(start) == QChar(0x2022);
        qsizetype end = start + 1;
        while (end < text.size() && (text.at(end) == QChar(0x2022)) == bullet)
            ++end;
        appendToRun(text.mid(start, end - start), bullet ? substitute : g.chars);
        start = end;
    }
}

void Reader::appendToRun(const QString& text, const CharState& chars)
{
    if (!m_runText.isEmpty() && !(m_runState == chars))
        flushRun();
    m_runState = chars;
    for (const QChar ch : text)
        if (ch.unicode() >= 0x20 || ch == u'\t') // control characters (\'00, \u13) are no text
            m_runText += ch;
}

QString Reader::symbolSubstituteFamily() const
{
    // Prefers the document's default font so that the bullet matches the body text, unless that
    // font is a symbol font itself or has no name.
    const auto def = m_fonts.constFind(m_defaultFont);
    if (def != m_fonts.constEnd() && def->codePage != RtfCodePage::Symbol && !def->name.isEmpty())
        return def->named ? def->name : cleanFontName(def->name);
    return QStringLiteral("Arial");
}

void Reader::ensureBlock()
{
    // Making the block this late avoids an empty last paragraph: "a\par b\par" gives two blocks,
    // because the second \par only asks for a block that no text follows to claim.
    if (!m_needBlock)
        return;
    m_cursor.insertBlock(blockFormat(paragraphFormat()), QTextCharFormat());
    m_needBlock = false;
    m_ownsBlock = true;
    m_blockHasContent = false;
}

void Reader::flushRun()
{
    if (m_runText.isEmpty())
        return;
    // The block has to exist first, or the text would land at the end of the previous paragraph.
    ensureBlock();
    m_cursor.insertText(m_runText, charFormat(m_runState));
    m_runText.clear();
    m_blockHasContent = true;
}

void Reader::endParagraph()
{
    // Writes the last text and with it makes the pending block, so what follows works on the
    // paragraph that is ending.
    flushRun();
    // Still set only when the paragraph had no text, as with the second of two \par in a row; such
    // an empty paragraph needs a block too.
    if (m_needBlock) {
        m_cursor.insertBlock(blockFormat(paragraphFormat()), QTextCharFormat());
        m_ownsBlock = true;
    }
    if (m_ownsBlock) {
        // Set again even if ensureBlock() gave a format: the document's first block never passes
        // through there, and a list number may have made the block before the paragraph's own text
        // fixed its format.
        m_cursor.setBlockFormat(blockFormat(paragraphFormat()));
        // an empty paragraph is as tall as the character format of its mark
        if (!m_blockHasContent)
            m_cursor.setBlockCharFormat(charFormat(state().chars));
    }
    m_needBlock = true;
    m_blockHasContent = false;
    // Cleared last, since paragraphFormat() above still needs the copy of the ending paragraph.
    m_paragraphStarted = false;
}

void Reader::finish()
{
    flushBytes();
    flushRun();
    // Covers a last paragraph without \par. By now the closing braces have usually restored the
    // base group, so the format comes from the copy taken when the text began. A pending block is
    // dropped, and a host's paragraph is not restyled.
    if (!m_needBlock && m_ownsBlock && m_blockHasContent)
        m_cursor.setBlockFormat(blockFormat(paragraphFormat()));
}

QColor Reader::colorAt(int index) const
{
    // Number 0 is the automatic colour even if the table gives it components. An invalid colour
    // tells the callers to set nothing, which leaves the choice to whatever draws the text.
    if (index <= 0 || index >= m_colors.size())
        return {};
    return m_colors.at(index);
}

QString Reader::linkOf(int field) const
{
    if (field < 0 || field >= m_fieldInstructions.size())
        return {};
    static const QRegularExpression hyperlink(
        QStringLiteral("^\\s*HYPERLINK\\s+(?:\"([^\"]*)\"|(\\S+))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = hyperlink.match(m_fieldInstructions.at(field));
    if (!m.hasMatch())
        return {};
    // The address is either quoted or runs to the next white space, so one of the two captures is
    // filled; with empty quotes both are empty and no link results.
    return m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
}

QTextCharFormat Reader::charFormat(const CharState& c) const
{
    QTextCharFormat f;
    const int fontNumber = c.font >= 0 ? c.font : m_defaultFont;
    // The family comes from the bullet substitute, then from the text's own font, then from the
    // default font. If none has a name, no family is set and the document's font applies.
    if (c.symbolSubstitute)
        f.setFontFamilies({symbolSubstituteFamily()});
    else if (const auto it = m_fonts.constFind(fontNumber);
             it != m_fonts.constEnd() && !it->name.isEmpty())
        f.setFontFamilies({it->named ? it->name : cleanFontName(it->name)});
    else if (const auto def = m_fonts.constFind(m_defaultFont);
             def != m_fonts.constEnd() && !def->name.isEmpty())
        f.setFontFamilies({def->name});
    // Divides as a double, so odd sizes keep their half: \fs25 is 12.5 points.
    f.setFontPointSize(c.halfPoints / 2.0);
    // Right-to-left runs take their weight and slant from the associated properties too.
    f.setFontWeight(c.bold || (c.rtlChars && c.associatedBold) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic || (c.rtlChars && c.associatedItalic));
    if (!c.underline.isEmpty()) {
        // Kinds that Qt can draw get their own line style. The others, such as uldb or ulth, are
        // drawn as a single line with their RTF word kept as a property, so the distinction is not
        // lost.
        QTextCharFormat::UnderlineStyle style = QTextCharFormat::SingleUnderline;
        if (c.underline == "uld")
            style = QTextCharFormat::DotLine;
        else if (c.underline == "uldash")
            style = QTextCharFormat::DashUnderline;
        else if (c.underline == "uldashd")
            style = QTextCharFormat::DashDotLine;
        else if (c.underline == "uldashdd")
            style = QTextCharFormat::DashDotDotLine;
        else if (c.underline == "ulwave")
            style = QTextCharFormat::WaveUnderline;
        else if (c.underline != "ul")
            f.setProperty(RichTextFormat::UnderlineWordProperty, QString::fromLatin1(c.underline));
        f.setUnderlineStyle(style);
    }
    if (c.strike)
        f.setFontStrikeOut(true);
    if (const QColor color = colorAt(c.color); color.isValid())
        f.setForeground(color);
    if (const QColor background = colorAt(c.background); background.isValid())
        f.setBackground(background);
    // Superscript and subscript take precedence over a raise in half-points; the two are not
    // combined.
    if (c.vertical == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.vertical == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    else if (c.raise != 0)
        RichTextFormat::setRaise(f, c.raise);
    if (c.caps == 1)
        f.setFontCapitalization(QFont::SmallCaps);
    else if (c.caps == 2)
        f.setFontCapitalization(QFont::AllUppercase);
    if (!c.link.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(c.link);
    }
    return f;
}

QTextBlockFormat Reader::blockFormat(const ParaState& p) const
{
    using RichTextFormat::twipsToDocument;
    // Word processors allow 22 inches at most for indents and spacing; hostile values
    // beyond that would overflow the layout into negative heights.
    static constexpr int limit = 31680;
    // Callers pass the lowest value allowed: indents may be negative, while spacing and tab
    // positions start at 0.
    const auto length = [](int twips, int lowest) { return std::clamp(twips, lowest, limit); };
    QTextBlockFormat f;
    // \ql and \qr name the page's left and right edge in either writing direction.
    static const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignAbsolute, Qt::AlignHCenter,
        Qt::AlignRight | Qt::AlignAbsolute, Qt::AlignJustify};
    // The index relies on align staying within 0 to 3, the values that the four alignment words
    // assign.
    f.setAlignment(alignments[p.align]);
    f.setLayoutDirection(p.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    if (p.left)
        f.setLeftMargin(twipsToDocument(length(p.left, -limit)));
    if (p.right)
        f.setRightMargin(twipsToDocument(length(p.right, -limit)));
    if (p.first)
        f.setTextIndent(twipsToDocument(length(p.first, -limit)));
    if (p.before)
        f.setTopMargin(twipsToDocument(length(p.before, 0)));
    if (p.after)
        f.setBottomMargin(twipsToDocument(length(p.after, 0)));
    if (p.lineSpacing != 0) {
        // A multiple counts in 240ths of a single line, so \sl360\slmult1 is 150 percent. Without
        // \slmult the value is a length: positive is a minimum that taller lines may exceed,
        // negative is an exact height.
        const int spacing = length(p.lineSpacing, -limit);
        if (p.lineMultiple)
            f.setLineHeight(
                std::abs(spacing) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (spacing > 0)
            f.setLineHeight(twipsToDocument(spacing), QTextBlockFormat::MinimumHeight);
        else
            f.setLineHeight(twipsToDocument(-double(spacing)), QTextBlockFormat::FixedHeight);
    }
    if (!p.tabs.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        QStringList leaders;
        bool anyLeader = false;
        for (const TabStop& t : p.tabs) {
            QTextOption::Tab tab(twipsToDocument(length(t.position, 0)), t.type);
            if (t.type == QTextOption::DelimiterTab)
                tab.delimiter = RichTextFormat::decimalSeparator(p.language);
            tabs.append(tab);
            // Added for tabs without a leader too, so that entry i of the list belongs to tab i.
            leaders.append(t.leader);
            anyLeader = anyLeader || !t.leader.isEmpty();
        }
        f.setTabPositions(tabs);
        if (anyLeader)
            f.setProperty(RichTextFormat::TabLeadersProperty, leaders);
    }
    if (const QColor background = colorAt(p.background); background.isValid())
        f.setBackground(background);
    if (p.language > 0)
        f.setProperty(RichTextFormat::LanguageProperty, p.language);
    return f;
}

// Text that is not RTF: Windows-1252, line ends as paragraphs, no control characters.
QString plainText(const QByteArray& bytes)
{
    QString text = RtfCodePage::decode(1252, bytes);
    // Pairs are replaced first; converting single carriage returns first would turn every \r\n
    // into two paragraph ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    text.removeIf([](QChar ch) { return ch.unicode() < 0x20 && ch != u'\t' && ch != u'\n'; });
    return text;
}

} // namespace

bool RtfReader::isRtf(const QByteArray& bytes)
{
    qsizetype i = 0;
    // White space and zero bytes before the header are tolerated, as the reader ignores line ends
    // and zero bytes as well. Empty input fails the comparison and counts as plain text.
    while (i < bytes.size() && (std::isspace(uchar(bytes.at(i))) || bytes.at(i) == '\0'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

void RtfReader::read(const QByteArray& rtf, QTextDocument& document)
{
    document.clear();
    // Done before parsing, so that a \deftab in the text can still override it.
    RichTextFormat::resetDefaultTabs(document);
    QTextCursor cursor(&document);
    if (!isRtf(rtf)) {
        cursor.insertText(plainText(rtf));
        return;
    }
    // Groups the many small insertions into one change of the document.
    cursor.beginEditBlock();
    Reader reader(cursor, true);
    reader.run(rtf);
    cursor.endEditBlock();
}

void RtfReader::insert(const QByteArray& rtf, QTextCursor& cursor)
{
    // Opened before the selection is removed, so that replacing it is a single undo step.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    if (!isRtf(rtf)) {
        cursor.insertText(plainText(rtf));
    } else {
        Reader reader(cursor, false);
        reader.run(rtf);
    }
    cursor.endEditBlock();
}

} // namespace albumen
