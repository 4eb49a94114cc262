/*
 * Turns a QTextDocument into RTF bytes. RtfWriter::write makes a Writer for one document; its run
 * walks the blocks, writeBlock puts out paragraph words and link fields, and writeRun wraps a
 * stretch of equally formatted text in a group. The font and colour tables grow as the body asks
 * for indexes, yet RTF wants them ahead of the text, so the body is built in its own buffer and
 * the header is put before it at the end. writeText is the single path for document text, link
 * targets and font names, so escaping is the same for them.
 */
#include "platform/richtext/RtfWriter.h"

#include "platform/richtext/RichTextFormat.h"
#include "platform/richtext/RtfCodePage.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <cmath>

namespace albumen {

namespace {

// RTF parameters are whole numbers, so fractions are rounded here. With the default rounding mode
// a tie goes to the even neighbour: a size of 10.25 points doubles to 20.5 and is written as 20.
QByteArray number(double twips)
{
    return QByteArray::number(qint64(std::nearbyint(twips)));
}

QByteArray twips(double documentLength)
{
    return number(RichTextFormat::documentToTwips(documentLength));
}

class Writer {
public:
    explicit Writer(const QTextDocument& document) : m_document(document) {}
    QByteArray run();

private:
    int fontIndex(const QString& family);
    int colorIndex(const QColor& color);
    QString familyOf(const QTextCharFormat& format) const;
    void writeBlock(const QTextBlock& block, QByteArray& body);
    void writeRun(const QTextCharFormat& format, const QString& text, QByteArray& body);
    static void writeText(const QString& text, QByteArray& body);

    // Held by reference, so the document has to outlive the Writer.
    const QTextDocument& m_document;
    // The position in this list is the number used by \\f and \\af; entries are only appended, so
    // numbers already in the body stay valid.
    QStringList m_fonts;
    // Position plus one is the colour number, see colorIndex.
    QList<QColor> m_colors;
    // Set by writeBlock before its runs, because writeRun sees only the character format; 0 means
    // no language is written.
    int m_blockLanguage = 0; // of the paragraph being written
};

int Writer::fontIndex(const QString& family)
{
    qsizetype i = m_fonts.indexOf(family);
    if (i < 0) {
        m_fonts.append(family);
        i = m_fonts.size() - 1;
    }
    return int(i);
}

// Returns a number from 1 up, because the colour table opens with an empty entry, the automatic
// colour, that takes number 0. Colours are matched by rgb(), which ignores alpha, so two that
// differ only in transparency share an entry.
int Writer::colorIndex(const QColor& color)
{
    const QColor opaque = color.toRgb();
    for (qsizetype i = 0; i < m_colors.size(); ++i)
        if (m_colors.at(i).rgb() == opaque.rgb())
            return int(i) + 1;
    m_colors.append(opaque);
    return int(m_colors.size());
}

// Only the first family of a fallback list is kept, since a font table entry here carries one
// name.
QString Writer::familyOf(const QTextCharFormat& format) const
{
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return m_document.defaultFont().family();
}

QByteArray Writer::run()
{
    // Must come before any block is written: it gives the default font index 0, which \\deff0 in
    // the header refers to.
    fontIndex(m_document.defaultFont().family());
    QByteArray body;
    // The length of a block counts its separator, so an empty block has length 1. A document of
    // one such block gets no \\par at all, and its paragraph format is not written.
    const bool empty = m_document.blockCount() == 1 && m_document.firstBlock().length() <= 1;
    if (!empty)
        for (QTextBlock block = m_document.firstBlock(); block.isValid(); block = block.next())
            writeBlock(block, body);

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab"
        + number(RichTextFormat::documentToTwips(m_document.defaultTextOption().tabStopDistance()))
        + "\\uc1{\\fonttbl";
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        QByteArray name;
        writeText(m_fonts.at(i), name);
        out += name + ";}";
    }
    out += "}\r\n{\\colortbl ;";
    for (const QColor& c : std::as_const(m_colors))
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green())
            + "\\blue" + QByteArray::number(c.blue()) + ";";
    // LibreOffice pads every run of blanks with U+2006 in RTF that names no generator.
    out += "}\r\n{\\*\\generator Albumen;}\r\n" + body + "}\r\n";
    return out;
}

void Writer::writeBlock(const QTextBlock& block, QByteArray& body)
{
    const QTextBlockFormat f = block.blockFormat();
    m_blockLanguage = f.intProperty(RichTextFormat::LanguageProperty);
    // \\pard resets the paragraph properties, so nothing carries over from the block before and
    // the zero values below can be left out.
    body += "\\pard";
    body += f.layoutDirection() == Qt::RightToLeft ? "\\rtlpar" : "\\ltrpar";
    // RTF's \\ql and \\qr name the page's left and right edge in either writing
    // direction; Qt's left and right without AlignAbsolute mean the start and the end.
    const Qt::Alignment a = f.alignment();
    if (a & Qt::AlignHCenter) {
        body += "\\qc";
    } else if (a & Qt::AlignJustify) {
        body += "\\qj";
    } else {
        // Right-to-left without AlignAbsolute swaps the edges: AlignLeft gives false != true and
        // so \\qr, AlignRight gives true != true and so \\ql.
        const bool flipped = f.layoutDirection() == Qt::RightToLeft && !(a & Qt::AlignAbsolute);
        body += bool(a & Qt::AlignRight) != flipped ? "\\qr" : "\\ql";
    }
    if (f.leftMargin() != 0)
        body += "\\li" + twips(f.leftMargin());
    if (f.rightMargin() != 0)
        body += "\\ri" + twips(f.rightMargin());
    if (f.textIndent() != 0)
        body += "\\fi" + twips(f.textIndent());
    if (f.topMargin() != 0)
        body += "\\sb" + twips(f.topMargin());
    if (f.bottomMargin() != 0)
        body += "\\sa" + twips(f.bottomMargin());
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // With \\slmult1 the unit is 1/240 of a single line, so 150 percent becomes \\sl360.
        body += "\\sl" + number(f.lineHeight() * 240.0 / 100.0) + "\\slmult1";
        break;
    case QTextBlockFormat::MinimumHeight:
        body += "\\sl" + twips(f.lineHeight()) + "\\slmult0";
        break;
    case QTextBlockFormat::FixedHeight:
        // The sign carries the meaning in RTF: a negative \\sl is an exact height, a positive one
        // a minimum, as in the case above.
        body += "\\sl-" + twips(f.lineHeight()) + "\\slmult0";
        break;
    default:
        break;
    }
    const QList<QTextOption::Tab> tabs = f.tabPositions();
    const QStringList leaders = f.property(RichTextFormat::TabLeadersProperty).toStringList();
    // Leader and kind must precede \\tx, as they apply to the next tab stop. Leaders are matched
    // to tabs by position, and the list may be shorter than the tabs; a left tab needs no kind
    // word.
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (i < leaders.size() && !leaders.at(i).isEmpty())
            body += "\\" + leaders.at(i).toLatin1();
        switch (tabs.at(i).type) {
        case QTextOption::CenterTab:
            body += "\\tqc";
            break;
        case QTextOption::RightTab:
            body += "\\tqr";
            break;
        case QTextOption::DelimiterTab:
            body += "\\tqdec";
            break;
        default:
            break;
        }
        body += "\\tx" + twips(tabs.at(i).position);
    }
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        body += "\\cbpat" + QByteArray::number(colorIndex(f.background().color()));

    QString openLink;
    bool anyText = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const QString link = format.isAnchor() ? format.anchorHref() : QString();
        // Neighbouring fragments with the same target share one field, so a link that is partly
        // bold stays one link. Opening leaves three groups open (field, result and the inner one),
        // hence the three braces on closing, here and after the loop.
        if (link != openLink) {
            if (!openLink.isEmpty())
                body += "}}}";
            if (!link.isEmpty()) {
                QByteArray escaped;
                writeText(link, escaped);
                body += "{\\field{\\*\\fldinst{HYPERLINK \"" + escaped + "\"}}{\\fldrslt{";
            }
            openLink = link;
        }
        QString text = fragment.text();
        // Images and other inline objects stand in the text as this character; they are dropped,
        // and a fragment of nothing else writes no run.
        text.remove(QChar::ObjectReplacementCharacter);
        if (text.isEmpty())
            continue;
        writeRun(format, text, body);
        anyText = true;
    }
    if (!openLink.isEmpty())
        body += "}}}";
    if (!anyText) {
        // an empty paragraph keeps the size of its mark
        const QTextCharFormat mark = block.charFormat();
        // These words stand outside a group and so outlast the paragraph, but later text is
        // unaffected because writeRun states its own font and size.
        body += "\\f" + QByteArray::number(fontIndex(familyOf(mark)));
        const double size = mark.fontPointSize() > 0 ? mark.fontPointSize()
                                                     : m_document.defaultFont().pointSizeF();
        // \\fs counts half points, so 12 points is \\fs24, also the fallback when neither size is
        // positive, as with a default font set in pixels.
        body += "\\fs" + number(size > 0 ? size * 2 : 24);
    }
    body += "\\par\r\n";
}

// The run is a group of its own, so its formatting ends with the closing brace and only properties
// that are set need a word. Asking for colours here also enters them in the table.
void Writer::writeRun(const QTextCharFormat& f, const QString& text, QByteArray& body)
{
    const QByteArray font = QByteArray::number(fontIndex(familyOf(f)));
    const double points
        = f.fontPointSize() > 0 ? f.fontPointSize() : m_document.defaultFont().pointSizeF();
    const QByteArray size = number(points > 0 ? points * 2 : 24);
    const bool bold = f.fontWeight() >= QFont::DemiBold;
    const bool italic = f.fontItalic();
    // Other readers take the font, size, weight and slant of right-to-left and other
    // complex-script characters from the associated words after \\rtlch, those of the
    // rest from the words after \\ltrch (the form word processors write).
    body += "{\\rtlch\\af" + font + "\\afs" + size;
    if (bold)
        body += "\\ab";
    if (italic)
        body += "\\ai";
    body += "\\ltrch\\f" + font + "\\fs" + size;
    if (bold)
        body += "\\b";
    if (italic)
        body += "\\i";
    if (m_blockLanguage > 0)
        body += "\\lang" + QByteArray::number(m_blockLanguage);
    const QString underlineWord = f.property(RichTextFormat::UnderlineWordProperty).toString();
    switch (f.underlineStyle()) {
    case QTextCharFormat::NoUnderline:
        break;
    case QTextCharFormat::DotLine:
        body += "\\uld";
        break;
    case QTextCharFormat::DashUnderline:
        body += "\\uldash";
        break;
    case QTextCharFormat::DashDotLine:
        body += "\\uldashd";
        break;
    case QTextCharFormat::DashDotDotLine:
        body += "\\uldashdd";
        break;
    case QTextCharFormat::WaveUnderline:
        body += "\\ulwave";
        break;
    default:
        body += underlineWord.isEmpty() ? QByteArray("\\ul") : "\\" + underlineWord.toLatin1();
        break;
    }
    if (f.fontStrikeOut())
        body += "\\strike";
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        body += "\\cf" + QByteArray::number(colorIndex(f.foreground().color()));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        body += "\\highlight" + QByteArray::number(colorIndex(f.background().color()));
    // Superscript and subscript win over a stored raise. Direction lies in the word and not in the
    // sign, so a raise of -6 becomes \\dn6.
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        body += "\\super";
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        body += "\\sub";
    else if (const int raise = f.intProperty(RichTextFormat::RaiseProperty); raise > 0)
        body += "\\up" + QByteArray::number(raise);
    else if (raise < 0)
        body += "\\dn" + QByteArray::number(-raise);
    if (f.fontCapitalization() == QFont::SmallCaps)
        body += "\\scaps";
    else if (f.fontCapitalization() == QFont::AllUppercase)
        body += "\\caps";
    // This blank ends the last control word and is swallowed by the reader, so a blank at the
    // start of the text itself survives and writeText can begin with afterWord false.
    body += ' ';
    writeText(text, body);
    body += '}';
}

void Writer::writeText(const QString& text, QByteArray& body)
{
    bool afterWord = false; // a control word just written: a following letter needs a blank
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u >= 0x20 && u < 0x7F) {
            // After \\tab or \\line a letter would lengthen the word, a digit or minus would
            // become its parameter and a blank would be swallowed, so tab then 5 is written \\tab
            // 5. A backslash or brace ends the word by itself.
            if (u == '\\' || u == '{' || u == '}')
                body += '\\';
            else if (afterWord && (std::isalnum(int(u)) || u == ' ' || u == '-'))
                body += ' ';
            body += char(u);
            afterWord = false;
            continue;
        }
        switch (u) {
        case u'\t':
            body += "\\tab";
            afterWord = true;
            continue;
        case 0x2028:
        case u'\n':
            body += "\\line";
            afterWord = true;
            continue;
        case 0x00A0:
            // Control symbols such as this one end by themselves, so no blank is needed after
            // them.
            body += "\\~";
            afterWord = false;
            continue;
        case 0x00AD:
            body += "\\-";
            afterWord = false;
            continue;
        case 0x2011:
            body += "\\_";
            afterWord = false;
            continue;
        default:
            break;
        }
        // Other control characters are dropped; afterWord keeps its value, since nothing was
        // written.
        if (u < 0x20)
            continue;
        body += "\\u" + QByteArray::number(qint16(u));
        const QByteArray fallback = RtfCodePage::encode(1252, ch);
        if (fallback.size() == 1 && uchar(fallback.at(0)) >= 0x80)
            body += "\\'" + QByteArray::number(uchar(fallback.at(0)), 16).rightJustified(2, '0');
        else
            body += '?';
        afterWord = false;
    }
}

} // namespace

QByteArray RtfWriter::write(const QTextDocument& document)
{
    return Writer(document).run();
}

} // namespace albumen
