/*
 * Loads RTF or plain text into the one document that SharedRichEdit returns, then measures it,
 * draws it or writes it back as RTF. LayoutRtfData is the full path for a text box: PrepareRtfData
 * loads the content, a first pass finds its height and a second makes the picture. Cleaning and
 * PlainTextToRtf use the same document, so no call may count on content that an earlier one left
 * there, and none may run in the middle of another. The insert routines work on the caller's
 * cursor or editor instead, and the clipboard routines handle plain bytes.
 */
#include "imaging/text/RtfLayout.h"

#include "foundation/text/CodePage.h"
#include "imaging/text/RtfParser.h"
#include "platform/richtext/RichTextFormat.h"
#include "platform/richtext/RtfCodePage.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <climits>
#include <cmath>

namespace albumen {

namespace {

int g_referenceResolution = RichTextLayout::DefaultResolution;

// PasteRtfFromClipboard tries these in order, and the first one on offer wins.
const char* const AcceptedRtfFormats[] = {"text/rtf", "application/rtf", "text/richtext"};

// Cuts every character up to and including the space from both ends, so tabs, line ends and zeros
// go too, while a no-break space (U+00A0) stays. A text of blanks only becomes empty.
QString trimmedRtf(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

// An empty name, a size of 0 or less and an invalid colour leave their property unset, so that the
// document's defaults apply.
QTextCharFormat simpleCharFormat(
    const QString& fontName, double size, int style, const QColor& color)
{
    QTextCharFormat f;
    if (!fontName.isEmpty())
        f.setFontFamilies({fontName});
    if (size > 0)
        f.setFontPointSize(size);
    f.setFontWeight(style & 1 ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style & 2);
    f.setFontUnderline(style & 4);
    f.setFontStrikeOut(style & 8);
    if (color.isValid())
        f.setForeground(color);
    return f;
}

// Clears the editor and sets a plain text in one character format; line ends become
// paragraphs.
void setPlainText(
    QTextDocument& document, const QString& text, const QTextCharFormat& format, bool rightToLeft)
{
    document.clear();
    RichTextFormat::resetDefaultTabs(document);
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    cursor.setBlockFormat(block);
    // The paragraph itself gets the format too, so that a line without characters still has a font
    // and size.
    cursor.setBlockCharFormat(format);
    QString normalised = text;
    // The pair has to go first: replacing a lone CR before it would turn "a\r\nb" into three
    // paragraphs instead of two.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList paragraphs = normalised.split(u'\n');
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        // The cleared document already has one paragraph, which takes the first piece. Three
        // pieces need two new blocks, and an empty text still gives one empty paragraph.
        if (i > 0)
            cursor.insertBlock(block, format);
        cursor.insertText(paragraphs.at(i), format);
    }
}

// Alignment of every paragraph, as it stands on the page.
void setAlignment(QTextDocument& document, Qt::Alignment alignment)
{
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat f;
    // Without AlignAbsolute, Qt swaps left and right in a right-to-left paragraph.
    f.setAlignment(alignment | Qt::AlignAbsolute);
    // Merging, unlike setting, keeps the layout direction that setPlainText gave the blocks.
    cursor.mergeBlockFormat(f);
}

} // namespace

int RtfReferenceResolution()
{
    return g_referenceResolution;
}

// Zero or a negative value goes back to the default. Records that exist already keep the
// resolution they copied.
void SetRtfReferenceResolution(int dotsPerInch)
{
    g_referenceResolution = dotsPerInch > 0 ? dotsPerInch : RichTextLayout::DefaultResolution;
}

QTextDocument& SharedRichEdit()
{
    static QTextDocument* document = [] {
        auto* d = new QTextDocument; // lives as long as the process, like the control it replaces
        d->setDefaultFont(QFont(QStringLiteral("Arial"), 10));
        d->setDocumentMargin(0);
        return d;
    }();
    return *document;
}

// An inch is 2540 hundredths or 1440 twips, and adding 1270, half the divisor, rounds to the
// nearest twip for values from 0 up. 54000 (540 mm) gives 30614, the value of
// RtfMaximumHeightTwips.
int HundredthsMmToTwips(int hundredths)
{
    // 64 bits: a box beyond 14.9 m would wrap in 32
    return int((qint64(hundredths) * 1440 + 1270) / 2540);
}

double TwipsToMm(double twips)
{
    return twips * 2540.0 / 144000.0;
}

bool RtfTextCut(float measuredHeight, float boxHeight)
{
    return std::nearbyint(double(measuredHeight) * 10.0) / 10.0 > double(boxHeight);
}

QByteArray RtfTextToAnsi(const QString& text)
{
    // the code page the text was widened with
    const int codePage = AnsiCodePage();
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const QByteArray b = RtfCodePage::encode(codePage, ch);
        if (!b.isEmpty())
            out += b;
        else
            out += "\\u" + QByteArray::number(qint16(ch.unicode())) + '?';
    }
    return out;
}

// Leaves the content in the shared document, where LayoutRtfData goes on to measure it. The rtf
// field is assigned last, so an exception on the way leaves its old value.
void PrepareRtfData(TZTRtfData& data)
{
    try {
        QTextDocument& editor = SharedRichEdit();
        if (data.kind != QLatin1String("simple")) {
            RtfReader::read(RtfTextToAnsi(trimmedRtf(data.text)), editor);
        } else {
            const TZTSimpleText& s = data.simpleStyle;
            // The mask drops bit 8, so a simple text box is never struck out, while PlainTextToRtf
            // passes its style on unmasked.
            setPlainText(editor, data.text,
                simpleCharFormat(s.fontName, s.size, s.style & 7, s.color), data.rightToLeft);
            // the style's alignment as it stands on the page: right to left starts at the right
            static const Qt::Alignment leftToRight[]
                = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
            static const Qt::Alignment rightToLeft[]
                = {Qt::AlignRight, Qt::AlignHCenter, Qt::AlignLeft};
            if (s.alignment >= 0 && s.alignment <= 2)
                setAlignment(editor, (data.rightToLeft ? rightToLeft : leftToRight)[s.alignment]);
        }
        data.rtf = RtfWriter::write(editor);
    } catch (...) {
        // the record keeps what it had
    }
}

bool LayoutRtfData(TZTRtfData& data)
{
    FreeRtfLayout(data);
    PrepareRtfData(data);
    try {
        QTextDocument& editor = SharedRichEdit();
        // a width no box can have (negative, not a number, beyond any int) is none
        const double hundredths = std::nearbyint(double(data.width) * 100.0);
        // The comparison is false for NaN, and the limit comes before the cast because converting
        // a double beyond the int range is undefined.
        const int widthTwips
            = HundredthsMmToTwips(hundredths > 0 ? int(std::min(hundredths, double(INT_MAX))) : 0);
        double heightTwips = 0;
        {
            // measuring pass: at most 540 mm of text are formatted
            RichTextLayout layout(editor, data.referenceResolution);
            layout.layOut(widthTwips);
            heightTwips = std::nearbyint(layout.heightWithin(RtfMaximumHeightTwips));
        }
        // This is the box width in whole twips, not the width asked for: 100 mm becomes 5669
        // twips, which is about 99.995 mm.
        data.measuredWidth = float(TwipsToMm(widthTwips));
        data.measuredHeight = float(TwipsToMm(heightTwips));
        data.textCut = RtfTextCut(data.measuredHeight, data.height);
        // drawing pass: a frame exactly as tall as the measured text
        const int frameTwips
            = HundredthsMmToTwips(int(std::nearbyint(double(data.measuredHeight) * 100.0)));
        // The trip through millimetres gives back the same twips, since a twip is about 1.76
        // hundredths: 1000 twips are 17.64 mm, and 1764 hundredths are 1000 twips again.
        data.picture = std::make_shared<RichTextPicture>(
            editor, data.referenceResolution, widthTwips, frameTwips);
        return true;
    } catch (...) {
        // False goes with an empty picture, but the rtf field and the measured sizes may already
        // hold new values.
        data.picture.reset();
        return false;
    }
}

// Drops this record's share only; a picture that is also held elsewhere lives on.
void FreeRtfLayout(TZTRtfData& data)
{
    data.picture.reset();
}

// The text passes through the editor first, and TZTRtfParser then rewrites what the editor wrote,
// not the bytes that came in. An exception gives false with flags 0 and both texts empty, which
// sets it apart from a cleaning that changed something.
bool CleanupRtf(const QStringList& fontList, const QByteArray& rtf, TRtfCleanup& result)
{
    result = TRtfCleanup{};
    try {
        QTextDocument& editor = SharedRichEdit();
        RtfReader::read(rtf, editor);
        // The mark is looked for in the incoming bytes, with this exact case and spacing.
        if (rtf.contains("\\comment StarWriter")) {
            // StarWriter's RTF is taken as its plain text only
            QString text;
            for (QTextBlock b = editor.firstBlock(); b.isValid(); b = b.next()) {
                if (b != editor.firstBlock())
                    text += QStringLiteral("\r\n");
                text += b.text();
            }
            result.plainText = text;
            result.flags = TZTRtfParser::StarWriter;
            return false;
        }
        // The rewriter is made anew each time because its output and flags add up over its
        // lifetime.
        TZTRtfParser rewriter(fontList);
        rewriter.Execute(RtfWriter::write(editor));
        result.rtf = rewriter.Output();
        result.flags = rewriter.Flags();
        return result.flags == 0;
    } catch (...) {
        result = TRtfCleanup{};
        return false;
    }
}

QByteArray CleanupRtfText(const QByteArray& rtf, const QStringList& fontList)
{
    TRtfCleanup result;
    CleanupRtf(fontList, rtf, result);
    // The flag decides here, not the result of CleanupRtf, which is also false after a mere font
    // change. After a failure the returned RTF is empty.
    if (!(result.flags & TZTRtfParser::StarWriter))
        return result.rtf;
    QTextDocument& editor = SharedRichEdit();
    setPlainText(editor, result.plainText, QTextCharFormat(), false);
    return RtfWriter::write(editor);
}

bool FontHasGlyphs(const QString& text, const QString& fontName)
{
    if (text.isEmpty())
        return true;
    const QRawFont font = QRawFont::fromFont(QFont(fontName));
    if (!font.isValid())
        return true;
    // Going through UCS-4 makes a surrogate pair one question to the font instead of two halves
    // that no font has.
    for (const char32_t c : text.toUcs4()) {
        // line ends and tabs are layout, not glyphs
        if (c < 0x20 || c == 0x2028 || c == 0x2029)
            continue;
        if (!font.supportsCharacter(c))
            return false;
    }
    return true;
}

void PlainTextToRtf(const QString& text, const QString& fontName, int size, QByteArray& rtf,
    bool rightToLeft, int alignment, const QColor& color, int style)
{
    QTextDocument& editor = SharedRichEdit();
    setPlainText(editor, text, simpleCharFormat(fontName, size, style, color), rightToLeft);
    static const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    if (alignment >= 0 && alignment <= 2)
        setAlignment(editor, alignments[alignment]);
    rtf = RtfWriter::write(editor);
}

void InsertRtfAtSelection(QTextCursor& cursor, const QByteArray& rtf)
{
    RtfReader::insert(rtf, cursor);
}

// textCursor() hands out a copy, so the moved cursor must be set back for the editor's caret to
// follow the insertion.
void InsertRtfAtSelection(QTextEdit& editor, const QByteArray& rtf)
{
    QTextCursor cursor = editor.textCursor();
    InsertRtfAtSelection(cursor, rtf);
    editor.setTextCursor(cursor);
}

namespace {

// Unlike setPlainText, this leaves a lone CR as it is.
QString normalisedLineEnds(const QString& text)
{
    QString normalised = text;
    return normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

void InsertTextAtSelection(QTextCursor& cursor, const QString& text)
{
    cursor.insertText(normalisedLineEnds(text));
}

void InsertTextAtSelection(QTextCursor& cursor, const QString& text, const QTextCharFormat& format)
{
    cursor.insertText(normalisedLineEnds(text), format);
}

void InsertTextAtSelection(QTextEdit& editor, const QString& text)
{
    QTextCursor cursor = editor.textCursor();
    InsertTextAtSelection(cursor, text);
    editor.setTextCursor(cursor);
}

void CopyRtfToClipboard(const QByteArray& rtf)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto* mime = new QMimeData; // the clipboard takes it over
    mime->setData(QStringLiteral("text/rtf"), rtf);
    clipboard->setMimeData(mime);
}

// Uses the same list as PasteRtfFromClipboard, so true means that a paste finds a format, though
// its data may still be empty.
bool ClipboardHasRtf()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime)
        return false;
    for (const char* format : AcceptedRtfFormats)
        if (mime->hasFormat(QLatin1String(format)))
            return true;
    return false;
}

QByteArray PasteRtfFromClipboard()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime)
        return {};
    for (const char* format : AcceptedRtfFormats) {
        if (!mime->hasFormat(QLatin1String(format)))
            continue;
        QByteArray data = mime->data(QLatin1String(format));
        // Windows peers hand over the text with its terminating zero
        const qsizetype zero = data.indexOf('\0');
        // Everything from the first zero on is dropped: "{\rtf1}" with a zero behind it comes back
        // as 7 bytes.
        if (zero >= 0)
            data.truncate(zero);
        return data;
    }
    return {};
}

} // namespace albumen
