#include "platform/richtext/RichTextLayout.h"

#include "platform/richtext/RichTextFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace albumen {

// Qt's layout takes indents as pixels of its device; spacing before and after and line
// heights it scales by device dpi / default dpi itself. Tab stops it scales too, but by
// that ratio cut to 1/64: they are set so that they land where they belong.
static void scaleParagraphLengths(QTextDocument& document, int dotsPerInch)
{
    const double ratio = double(dotsPerInch) / RichTextFormat::defaultDpi();
    const double qtRatio = std::floor(ratio * 64.0) / 64.0;
    const double tabFactor = qtRatio > 0 ? ratio / qtRatio : 1.0;
    auto tabPosition = [tabFactor](double position) { return position * tabFactor + 1.0 / 128.0; };

    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(
        tabPosition(option.tabStopDistance() > 0 ? option.tabStopDistance() : 80.0));
    document.setDefaultTextOption(option);

    QTextCursor cursor(&document);
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        QTextBlockFormat f = block.blockFormat();
        f.setLeftMargin(f.leftMargin() * ratio);
        f.setRightMargin(f.rightMargin() * ratio);
        f.setTextIndent(f.textIndent() * ratio);
        QList<QTextOption::Tab> tabs = f.tabPositions();
        for (QTextOption::Tab& tab : tabs)
            tab.position = tabPosition(tab.position);
        f.setTabPositions(tabs);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(f);
    }
}

// Word processors measure a right, centred or decimal tab's text up to the next tab or
// the end of the line; Qt measures up to the next tab or the end of the paragraph, across
// line breaks. In the layout's copy, a paragraph with such stops is cut at its line
// breaks into paragraphs that keep its look: no first-line indent and no space before
// after a break, no space after before one.
static void splitAtLineBreaksForTabs(QTextDocument& document)
{
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const QList<QTextOption::Tab> tabs = format.tabPositions();
        const bool measured = std::any_of(tabs.begin(), tabs.end(),
            [](const QTextOption::Tab& t) { return t.type != QTextOption::LeftTab; });
        const QString text = block.text();
        if (!measured || !text.contains(QChar::LineSeparator))
            continue;
        const int start = block.position();
        QTextBlockFormat following = format;
        following.setTopMargin(0);
        following.setTextIndent(0);
        bool lastPiece = true;
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            if (text.at(i) != QChar::LineSeparator)
                continue;
            QTextCursor cursor(&document);
            cursor.setPosition(start + int(i));
            cursor.deleteChar();
            QTextBlockFormat piece = following;
            if (!lastPiece)
                piece.setBottomMargin(0);
            cursor.insertBlock(piece, cursor.charFormat());
            lastPiece = false;
        }
        QTextBlockFormat first = format;
        first.setBottomMargin(0);
        QTextCursor cursor(&document);
        cursor.setPosition(start);
        cursor.setBlockFormat(first);
        block = document.findBlock(start);
    }
}

// RTF measures tab stops from the text box's left edge, Qt from where the line begins:
// in an indented paragraph every stop, and the default stops too, land by the first
// line's indent too far right. In the layout's copy the stops are moved by that indent,
// the default stops after the last one are set explicitly, and a hanging indent is a stop
// of its own, as word processors have it: the tab after a list's number or bullet goes
// to the indent. Lines after the first of a paragraph (wrapped lines) start at the left
// indent instead; their rare tabs keep the first line's stops.
static void placeTabStopsFromTheBoxEdge(QTextDocument& document)
{
    const double defaultStop = document.defaultTextOption().tabStopDistance() > 0
        ? document.defaultTextOption().tabStopDistance()
        : RichTextFormat::twipsToDocument(RichTextFormat::DefaultTabTwips);
    const double farthest = RichTextFormat::twipsToDocument(31680); // 22 inches
    QTextCursor cursor(&document);
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        QTextBlockFormat f = block.blockFormat();
        const double origin = f.leftMargin() + f.textIndent();
        const bool hanging = f.textIndent() < 0 && f.leftMargin() > 0;
        if ((origin == 0 && !hanging) || f.layoutDirection() == Qt::RightToLeft
            || !block.text().contains(u'\t'))
            continue;
        QList<QTextOption::Tab> stops = f.tabPositions();
        if (hanging) {
            const double indent = f.leftMargin();
            const bool customBefore
                = std::any_of(stops.begin(), stops.end(), [&](const QTextOption::Tab& t) {
                      return t.position > origin && t.position <= indent;
                  });
            if (!customBefore) {
                const auto at = std::find_if(stops.begin(), stops.end(),
                    [indent](const QTextOption::Tab& t) { return t.position > indent; });
                stops.insert(at - stops.begin(), QTextOption::Tab(indent, QTextOption::LeftTab));
            }
        }
        double last = stops.isEmpty() ? 0 : stops.last().position;
        for (double stop = (std::floor(last / defaultStop + 1e-9) + 1) * defaultStop;
             stop <= farthest; stop += defaultStop)
            stops.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        QList<QTextOption::Tab> moved;
        for (QTextOption::Tab t : std::as_const(stops)) {
            t.position -= origin;
            if (t.position > 0)
                moved.append(t);
        }
        f.setTabPositions(moved);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(f);
    }
}

RichTextLayout::RichTextLayout(const QTextDocument& document, int dotsPerInch)
    : m_dotsPerInch(dotsPerInch > 0 ? dotsPerInch : DefaultResolution),
      m_device(1, 1, QImage::Format_ARGB32),
      m_document(document.clone())
{
    const int dotsPerMeter = int(std::lround(m_dotsPerInch / 0.0254));
    m_device.setDotsPerMeterX(dotsPerMeter);
    m_device.setDotsPerMeterY(dotsPerMeter);
    m_document->setDefaultTextOption(document.defaultTextOption());
    m_document->setDocumentMargin(0); // the text uses the whole box
    m_document->setUseDesignMetrics(true);
    QFont font = document.defaultFont();
    font.setHintingPreference(QFont::PreferNoHinting);
    m_document->setDefaultFont(font);
    splitAtLineBreaksForTabs(*m_document);
    placeTabStopsFromTheBoxEdge(*m_document);
    scaleParagraphLengths(*m_document, m_dotsPerInch);
    m_document->documentLayout()->setPaintDevice(&m_device);
}

RichTextLayout::~RichTextLayout()
{
    m_document->documentLayout()->setPaintDevice(nullptr);
}

double RichTextLayout::layOut(double widthTwips)
{
    m_document->setTextWidth(twipsToPixels(widthTwips));
    return pixelsToTwips(m_document->documentLayout()->documentSize().height());
}

double RichTextLayout::heightWithin(double limitTwips) const
{
    const double limit = twipsToPixels(limitTwips);
    QAbstractTextDocumentLayout* layout = m_document->documentLayout();
    double bottom = 0;
    for (QTextBlock block = m_document->firstBlock(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        if (box.bottom() <= limit) {
            bottom = box.bottom();
            continue;
        }
        const QTextLayout* lines = block.layout();
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
            const double lineBottom = box.top() + lines->lineAt(i).rect().bottom();
            if (lineBottom > limit)
                break;
            bottom = lineBottom;
        }
        break;
    }
    return pixelsToTwips(bottom);
}

RichTextPicture::RichTextPicture(
    const QTextDocument& document, int dotsPerInch, double widthTwips, double heightTwips)
    : m_layout(std::make_unique<RichTextLayout>(document, dotsPerInch)),
      m_widthTwips(widthTwips),
      m_heightTwips(heightTwips)
{
    m_layout->layOut(widthTwips);
}

RichTextPicture::~RichTextPicture() = default;

QSizeF RichTextPicture::sizeMillimetres() const
{
    return {m_widthTwips * 2540.0 / 144000.0, m_heightTwips * 2540.0 / 144000.0};
}

void RichTextPicture::draw(QPainter& painter, const QRectF& target) const
{
    const double width = m_layout->twipsToPixels(m_widthTwips);
    const double height = m_layout->twipsToPixels(m_heightTwips);
    if (width <= 0 || height <= 0 || target.isEmpty())
        return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / width, target.height() / height);
    const QRectF frame(0, 0, width, height);
    painter.setClipRect(frame, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = frame;
    // Text without a colour of its own is black, whatever the desktop's theme.
    context.palette.setColor(QPalette::Text, Qt::black);
    m_layout->document().documentLayout()->draw(&painter, context);
    painter.restore();
}

QImage RichTextPicture::toImage(const QSize& pixels) const
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(
        QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    draw(painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return image;
}

} // namespace albumen
