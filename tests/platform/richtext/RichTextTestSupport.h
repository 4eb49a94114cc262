/*
 * Puts a document's text, paragraph formats and character formats into short strings, so that
 * tests can compare them with expected strings and print them on failure. Formats become words
 * joined by spaces in a fixed order, leaving out zero lengths and unset attributes. An expected
 * string has to use the same words in the same order. tolerantEqual then absorbs differences of
 * one in the numbers.
 */
#pragma once

// Descriptions of a QTextDocument in the words of the RTF fixtures' expectations, so
// that a reading can be compared with LibreOffice's.

#include "platform/richtext/RichTextFormat.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <cmath>
#include <ostream>

#include "FileContents.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace albumen::test {

// One line per paragraph, each ended by "\n"; line breaks stay U+2028.
inline QString plainTextOf(const QTextDocument& document)
{
    QString out;
    for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next())
        out += b.text() + u'\n';
    // A new QTextDocument already holds one empty block, which counts as no text. Two empty blocks
    // still give two line ends.
    if (document.blockCount() == 1 && document.firstBlock().text().isEmpty())
        return {};
    return out;
}

// Rounds to whole twips, so that small conversion errors do not show in the strings.
inline QString twipsText(double documentLength)
{
    return QString::number(std::lround(RichTextFormat::documentToTwips(documentLength)));
}

// The alignment comes first and is present in each description; the other words appear just when
// set. Callers compare the whole string, so a change in order or wording must be made in their
// expectations too.
inline QString describeParagraph(const QTextBlock& block)
{
    const QTextBlockFormat f = block.blockFormat();
    QStringList parts;
    // Where the paragraph stands on the page: Qt's left and right without AlignAbsolute
    // mean the start and the end of the writing direction.
    const Qt::Alignment a = f.alignment();
    // Example: right-to-left text with a plain AlignLeft is flipped; the AlignRight bit is unset,
    // false differs from true, and the result is right. With AlignAbsolute the same bits give
    // left.
    const bool flipped = f.layoutDirection() == Qt::RightToLeft && !(a & Qt::AlignAbsolute);
    parts << QString("align=")
            + (a & Qt::AlignHCenter                       ? "center"
                    : a & Qt::AlignJustify                ? "justify"
                    : bool(a & Qt::AlignRight) != flipped ? "right"
                                                          : "left");
    if (f.layoutDirection() == Qt::RightToLeft)
        parts << "rtl";
    const std::pair<const char*, double> lengths[] = {{"left_twips", f.leftMargin()},
        {"right_twips", f.rightMargin()}, {"first_line_twips", f.textIndent()},
        {"space_before_twips", f.topMargin()}, {"space_after_twips", f.bottomMargin()}};
    // Tested after rounding, so 0.3 twips counts as zero and no key appears with the value 0.
    for (const auto& [key, value] : lengths)
        if (std::lround(RichTextFormat::documentToTwips(value)) != 0)
            parts << QString(key) + "=" + twipsText(value);
    // Proportional heights are percentages and stay as they are; the other two are lengths and
    // need the conversion. Other types add no word.
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        parts << "line_spacing=" + QString::number(std::lround(f.lineHeight())) + "%";
        break;
    case QTextBlockFormat::MinimumHeight:
        parts << "line_spacing=at least " + twipsText(f.lineHeight()) + " twips";
        break;
    case QTextBlockFormat::FixedHeight:
        parts << "line_spacing=exactly " + twipsText(f.lineHeight()) + " twips";
        break;
    default:
        break;
    }
    if (!f.tabPositions().isEmpty()) {
        QStringList tabs;
        for (const QTextOption::Tab& t : f.tabPositions()) {
            const char* type = t.type == QTextOption::CenterTab ? "center"
                : t.type == QTextOption::RightTab               ? "right"
                : t.type == QTextOption::DelimiterTab           ? "char"
                                                                : "left";
            tabs << QString(type) + "@" + twipsText(t.position);
        }
        parts << "tabs=" + tabs.join(',');
    }
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        parts << "background=" + f.background().color().name();
    return parts.join(' ');
}

inline QString describeFormat(const QTextCharFormat& f)
{
    QStringList parts;
    // Just the first family counts; fallbacks behind it are not described, and no family gives an
    // empty name.
    const QStringList families = f.fontFamilies().toStringList();
    parts << "font=" + (families.isEmpty() ? QString() : families.first());
    parts << "size=" + QString::number(f.fontPointSize());
    if (f.fontWeight() >= QFont::DemiBold)
        parts << "bold";
    if (f.fontItalic())
        parts << "italic";
    if (f.underlineStyle() != QTextCharFormat::NoUnderline) {
        // Qt has no underline style for double or word-only lines, so the kind is read from a
        // property holding the RTF word. A word without a case of its own is passed through
        // unchanged.
        const QString word = f.property(RichTextFormat::UnderlineWordProperty).toString();
        QString kind = "single";
        if (f.underlineStyle() == QTextCharFormat::DotLine)
            kind = "dotted";
        else if (word == "uldb")
            kind = "double";
        else if (word == "ulw")
            kind = "single-words";
        else if (!word.isEmpty())
            kind = word;
        parts << "underline=" + kind;
    }
    if (f.fontStrikeOut())
        parts << "strike";
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        parts << "color=" + f.foreground().color().name();
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        parts << "background=" + f.background().color().name();
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        parts << "position=super";
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        parts << "position=sub";
    if (f.fontCapitalization() == QFont::SmallCaps)
        parts << "small_caps";
    if (f.fontCapitalization() == QFont::AllUppercase)
        parts << "all_caps";
    if (f.isAnchor())
        parts << "link=" + f.anchorHref();
    return parts.join(' ');
}

// The format of every character of the block, in order.
inline QStringList describeCharacters(const QTextBlock& block)
{
    QStringList out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        // A fragment is a run of characters with one format; repeating its description per
        // character makes the list index equal the position in the block.
        const QTextFragment fragment = it.fragment();
        const QString d = describeFormat(fragment.charFormat());
        for (int i = 0; i < fragment.length(); ++i)
            out << d;
    }
    return out;
}

// Equal, allowing numbers to differ by one (LibreOffice stores lengths in inches).
inline bool tolerantEqual(const QString& a, const QString& b)
{
    static const QRegularExpression number("-?\\d+");
    // With the numbers masked the rest must match exactly, which also means both hold equally many
    // numbers. So left_twips=720 equals left_twips=721 but not left_twips=722, and a missing word
    // makes a difference.
    if (QString(a).replace(number, "#") != QString(b).replace(number, "#"))
        return false;
    auto ia = number.globalMatch(a);
    auto ib = number.globalMatch(b);
    while (ia.hasNext() && ib.hasNext())
        if (std::abs(ia.next().captured().toLongLong() - ib.next().captured().toLongLong()) > 1)
            return false;
    return true;
}

} // namespace albumen::test
