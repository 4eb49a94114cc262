#include "editors/text/TZTRichEdit.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace albumen {

namespace {
constexpr int kScreenDpi = 96;
}

TZTRichEdit::TZTRichEdit(QWidget* parent) : QTextEdit(parent), m_device(1, 1, QImage::Format_ARGB32)
{
    setAcceptRichText(true);
    setTabChangesFocus(false);
    setWordWrapMode(QTextOption::WordWrap); // as the page wraps its text boxes
    document()->setDocumentMargin(0);
    document()->setUseDesignMetrics(true);
    QFont font(QStringLiteral("Arial"), 10);
    font.setHintingPreference(QFont::PreferNoHinting);
    document()->setDefaultFont(font);
    applyDevice();
}

TZTRichEdit::~TZTRichEdit()
{
    document()->documentLayout()->setPaintDevice(nullptr);
}

void TZTRichEdit::applyDevice()
{
    const double dpi = kScreenDpi;
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    m_device.setDotsPerMeterX(dotsPerMeter);
    m_device.setDotsPerMeterY(dotsPerMeter);
    document()->documentLayout()->setPaintDevice(&m_device);
    // QTextEdit rounds a fixed width to whole pixels; the document takes the exact one.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(int(std::ceil(LineWidthPixels())));
    document()->setTextWidth(LineWidthPixels());
    viewport()->update();
}

double TZTRichEdit::LineWidthPixels() const
{
    return m_widthMillimetres / 25.4 * (m_device.dotsPerMeterX() * 0.0254);
}

void TZTRichEdit::SetPageWidth(double widthMillimetres, int left)
{
    m_widthMillimetres = widthMillimetres > 0 ? widthMillimetres : 1;
    setViewportMargins(left, 0, 0, 0);
    applyDevice();
}

QByteArray TZTRichEdit::Rtf() const
{
    return RtfWriter::write(*document());
}

void TZTRichEdit::SetRtf(const QByteArray& rtf)
{
    RtfReader::read(rtf, *document());
    document()->setDocumentMargin(0);
    document()->setTextWidth(LineWidthPixels());
}

void TZTRichEdit::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (!RightEdgeLine)
        return;
    QPainter painter(viewport());
    painter.setPen(Qt::gray);
    const int x = int(std::lround(LineWidthPixels())) - horizontalScrollBar()->value();
    painter.drawLine(x, 0, x, viewport()->height());
}

void TZTRichEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        event->accept();
    } else {
        QTextEdit::keyPressEvent(event);
    }
    if (OnKeyDown)
        OnKeyDown(event->key());
}

void TZTRichEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && OnRightButton) {
        OnRightButton(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void TZTRichEdit::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept(); // the window's own popup opens on the press
}

void TZTRichEdit::insertFromMimeData(const QMimeData* source)
{
    if (InsertHandler && InsertHandler(source))
        return;
    if (source && source->hasText())
        textCursor().insertText(source->text());
}

TZTRichEditView::TZTRichEditView(QWidget* parent) : QGraphicsView(parent), m_editor(new TZTRichEdit)
{
    setScene(new QGraphicsScene(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    m_proxy = scene()->addWidget(m_editor);
    // The keyboard reaches the editor through this view and its scene. A focus proxy on
    // the editor would hand the application's focus to a widget of another window (the
    // proxy's hidden one) while the dialog's own focus stayed on some other control: keys
    // and input-method text then went there, and only shortcuts reached the text.
    m_proxy->setFocus();
    fit();
}

void TZTRichEditView::focusInEvent(QFocusEvent* event)
{
    QGraphicsView::focusInEvent(event);
    // Whatever way the view took the focus (a click beside the text, Tab, the window
    // opening), the text box gets the scene's focus and with it the keys.
    if (scene()->focusItem() != m_proxy)
        m_proxy->setFocus(event->reason());
}

void TZTRichEditView::SetScale(int percent)
{
    m_scale = std::clamp(percent, 1, 100);
    fit();
}

void TZTRichEditView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fit();
    if (OnResize)
        OnResize();
}

void TZTRichEditView::fit()
{
    const double s = m_scale / 100.0;
    const QSize size = viewport()->size();
    m_proxy->resize(QSizeF(size.width() / s, size.height() / s));
    m_proxy->setPos(0, 0);
    setTransform(QTransform::fromScale(s, s));
    scene()->setSceneRect(QRectF(QPointF(0, 0), m_proxy->size()));
    centerOn(0, 0);
}

TRsRuler::TRsRuler(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TRsRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const double pixelsPerMm = kScreenDpi / 25.4 * scale / 100.0;
    const double end = nullPosition + lengthMillimetres * pixelsPerMm;
    p.fillRect(QRectF(nullPosition, 3, end - nullPosition, height() - 6), palette().base());
    p.setPen(palette().windowText().color());
    QFont font = p.font();
    font.setPixelSize(8);
    p.setFont(font);
    // ticks: a step of one unit's tenth for millimetres and centimetres, an eighth inch
    const double unitMm = units == Inches ? 25.4 : units == Centimetres ? 10.0 : 10.0;
    const int divisions = units == Inches ? 8 : 10;
    const double step = unitMm / divisions * pixelsPerMm;
    if (step <= 0.5)
        return;
    for (int i = 0;; ++i) {
        const double x = nullPosition + i * step;
        if (x > width())
            break;
        const bool major = i % divisions == 0;
        const bool half = i % (divisions / 2) == 0;
        const int length = major ? 8 : half ? 5 : 3;
        p.drawLine(QPointF(x, height() - 3 - length), QPointF(x, height() - 3));
        if (major && i > 0) {
            const int number = units == Millimetres ? i / divisions * 10 : i / divisions;
            p.drawText(QPointF(x + 2, 10), QString::number(number));
        }
    }
}

} // namespace albumen
