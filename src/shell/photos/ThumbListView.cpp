/*
 * Draws and runs a grid of photo thumbnails whose rows come from a TThumbListModel. The view lays
 * out cells of one size and the delegate paints them, so a change of size goes through the view's
 * SetCell(), which hands it to the delegate and then takes the grid size back from it. Painting a
 * row also requests its thumbnail from the model. Beside Qt's own selection the view keeps the
 * selected file names in the order of selection. Tooltips take the first text found among refusal,
 * hint and shortened caption.
 */
#include "shell/photos/ThumbListView.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace albumen {

namespace {
constexpr int kCaptionSpacing = 2;

// The two caption lines of an item ("name|key").
std::pair<QString, QString> captionLines(const QModelIndex& index)
{
    const QString caption = index.data(Qt::DisplayRole).toString();
    const qsizetype bar = caption.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {caption, QString()};
    return {caption.left(bar), caption.mid(bar + 1)};
}

int captionWidth(const QRect& cell)
{
    return cell.width() - 4;
}
} // namespace

TZTEasyThumb::TZTEasyThumb(QObject* parent) : QStyledItemDelegate(parent)
{
}

void TZTEasyThumb::SetCell(int sizeIndex, bool captions)
{
    cell_ = ThumbCellSize(sizeIndex, captions);
    captions_ = CaptionsShown(sizeIndex, captions);
}

void TZTEasyThumb::SetTick(const QImage& strip)
{
    // Cell i needs a strip at least 32 * (i + 1) wide and 32 high. A strip 40 wide fills tick_[0]
    // and leaves tick_[1] null, which paint() skips.
    for (int i = 0; i < 2; ++i) {
        if (strip.width() < 32 * (i + 1) || strip.height() < 32) {
            tick_[i] = QImage();
            continue;
        }
        // The conversion to 32-bit ARGB comes before the loop, which reads the scan lines as QRgb
        // and needs an alpha channel to clear.
        QImage cell = strip.copy(32 * i, 0, 32, 32).convertToFormat(QImage::Format_ARGB32);
        // Colour 32896 (teal) marks the transparent pixels.
        for (int y = 0; y < cell.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(cell.scanLine(y));
            for (int x = 0; x < cell.width(); ++x)
                if ((row[x] & 0xFFFFFF) == 0x008080)
                    row[x] = 0;
        }
        tick_[i] = cell;
    }
}

namespace {

// A picture that cannot be shown is marked so, not left as a tile like one still loading:
// a sign of no entry, which reads alike in every language.
void paintRefusedMark(QPainter& painter, const QRect& area)
{
    const int diameter = std::min(area.width(), area.height()) / 2;
    if (diameter < 8)
        return;
    const QRectF sign(area.center().x() - diameter / 2.0 + 0.5,
        area.center().y() - diameter / 2.0 + 0.5, diameter, diameter);
    // paint() goes on with this painter. Without the restore, the white brush would fill its frame
    // rectangle over the tile and the sign.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 30, 30));
    painter.drawEllipse(sign);
    const double bar = diameter / 6.0;
    painter.setBrush(Qt::white);
    painter.drawRect(
        QRectF(sign.left() + diameter / 5.0, sign.center().y() - bar / 2, diameter * 3 / 5.0, bar));
    painter.restore();
}

} // namespace

QSize TZTEasyThumb::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return cell_;
}

void TZTEasyThumb::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Works on TThumbListModel itself; an index from a proxy model would leave the cell unpainted.
    const auto* model = qobject_cast<const TThumbListModel*>(index.model());
    if (!model)
        return;
    const TThumbItem& item = model->Item(index.row());
    // Requested on painting, so rows that do not scroll into view are not asked for here.
    model->RequestThumbnail(index.row());
    painter->save();
    const QRect cell = option.rect.adjusted(2, 2, -2, -2);
    const int lineHeight = option.fontMetrics.height();
    QRect imageArea = cell.adjusted(2, 2, -2, -2);
    if (captions_)
        imageArea.setBottom(imageArea.bottom() - 2 * lineHeight - kCaptionSpacing);
    // Thumbnail centred, or a grey cell for a photo that could not be decoded.
    QRect thumbRect;
    if (!item.Thumb.isNull()) {
        // Thumbnails are scaled down but not up. In an area of 100 x 80, one of 160 x 120 is drawn
        // as 100 x 75, while one of 60 x 40 keeps its size and starts 20 pixels in from the left
        // and the top.
        const QSize size = item.Thumb.size().scaled(imageArea.size(), Qt::KeepAspectRatio);
        const QSize drawn
            = item.Thumb.width() <= imageArea.width() && item.Thumb.height() <= imageArea.height()
            ? item.Thumb.size()
            : size;
        thumbRect = QRect(QPoint(imageArea.left() + (imageArea.width() - drawn.width()) / 2,
                              imageArea.top() + (imageArea.height() - drawn.height()) / 2),
            drawn);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(thumbRect, item.Thumb);
    } else {
        thumbRect = imageArea;
        painter->fillRect(imageArea, QColor(224, 224, 224));
        if (item.ThumbFailed)
            paintRefusedMark(*painter, imageArea);
    }
    // Frame: two pixels in the selection colour (inactive when the list has no focus),
    // else one pixel in the border colour.
    const bool selected = option.state & QStyle::State_Selected;
    const bool hot = option.state & QStyle::State_MouseOver;
    if (selected || hot) {
        const QPalette::ColorGroup group
            = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        QPen pen(option.palette.color(group, QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        // A pen 2 wide reaches one pixel to either side of its path, so the path lies 1 inside the
        // cell and the frame does not spill out.
        painter->drawRect(QRectF(cell).adjusted(1, 1, -1, -1));
    } else {
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    if (captions_) {
        const auto [first, second] = captionLines(index);
        QRect text(
            cell.left() + 2, imageArea.bottom() + kCaptionSpacing, captionWidth(cell), lineHeight);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
            option.fontMetrics.elidedText(first, Qt::ElideMiddle, text.width()));
        text.translate(0, lineHeight);
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
            option.fontMetrics.elidedText(second, Qt::ElideRight, text.width()));
    }
    if (item.State == QLatin1String("1")) {
        // Cells up to 40 wide take the first mark, wider ones the second. right() + 1 is the edge
        // just past the picture, so 33 back leaves a gap of one pixel: a picture spanning 10 to 69
        // gets the mark on 37 to 68.
        const QImage& tick = tick_[cell_.width() <= 40 ? 0 : 1];
        if (!tick.isNull())
            painter->drawImage(thumbRect.right() + 1 - 33, thumbRect.bottom() + 1 - 33, tick);
    } else if (item.State == QLatin1String("h")) {
        // Painted last, over picture, frame and captions alike; an alpha of 192 out of 255 lets
        // about a quarter show through.
        QColor fade = option.palette.color(QPalette::Base);
        fade.setAlpha(192);
        painter->fillRect(option.rect, fade);
    }
    painter->restore();
}

QString TZTEasyThumb::ShortenedCaption(const QFontMetrics& metrics, const QModelIndex& index) const
{
    if (!captions_ || !index.isValid())
        return {};
    const auto [first, second] = captionLines(index);
    const int width = captionWidth(QRect(QPoint(), cell_));
    if (metrics.horizontalAdvance(first) <= width && metrics.horizontalAdvance(second) <= width)
        return {};
    return second.isEmpty() ? first : first + QLatin1Char('\n') + second;
}

TThumbListView::TThumbListView(QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setMouseTracking(true);
    setWrapping(true);
    // The delegate must exist before SetCell() below, which uses painter_ without a test.
    painter_ = new TZTEasyThumb(this);
    setItemDelegate(painter_);
    SetCell(1, true);
    connect(this, &QListView::doubleClicked, this,
        [this](const QModelIndex& index) { emit ItemDoubleClicked(index.row()); });
}

void TThumbListView::SetModel(TThumbListModel* model)
{
    model_ = model;
    setModel(model);
    // A model reset clears Qt's selection without a selectionChanged() call, so the order list has
    // to be emptied separately.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { selectionOrder_.clear(); });
}

void TThumbListView::SetCell(int sizeIndex, bool captions)
{
    painter_->SetCell(sizeIndex, captions);
    setGridSize(painter_->Cell());
    doItemsLayout();
}

void TThumbListView::ApplyVisibility()
{
    if (!model_)
        return;
    // Updates are off during the loop so that hiding many rows does not repaint for each of them.
    // The view holds its own hidden flags, so this has to run again after Visible changes in the
    // model.
    setUpdatesEnabled(false);
    for (int row = 0; row < model_->rowCount(); ++row)
        setRowHidden(row, !model_->Item(row).Visible);
    setUpdatesEnabled(true);
}

QStringList TThumbListView::SelectedFilesInOrder() const
{
    return selectionOrder_;
}

QList<int> TThumbListView::VisibleRows() const
{
    QList<int> rows;
    if (model_)
        for (int row = 0; row < model_->rowCount(); ++row)
            if (!isRowHidden(row))
                rows << row;
    return rows;
}

void TThumbListView::selectionChanged(
    const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (!model_)
        return;
    // Removal comes before adding, and new names go to the end: after A, C, B, dropping A and
    // picking it again gives C, B, A. The list holds file names, so rows with the same file share
    // one entry.
    for (const QModelIndex& index : deselected.indexes())
        selectionOrder_.removeAll(model_->Item(index.row()).FileName);
    for (const QModelIndex& index : selected.indexes()) {
        const QString file = model_->Item(index.row()).FileName;
        if (!selectionOrder_.contains(file))
            selectionOrder_ << file;
    }
}

void TThumbListView::startDrag(Qt::DropActions supportedActions)
{
    emit DragStarted();
    // Blocks until the drag is over, so DragEnded follows the handling of a drop.
    QListView::startDrag(supportedActions);
    emit DragEnded();
}

void TThumbListView::keyPressEvent(QKeyEvent* event)
{
    // Delete does nothing here: the list shows files, it does not manage them.
    if (event->key() == Qt::Key_Delete) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool TThumbListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // help->pos() is in viewport coordinates, as indexAt() expects. Over empty space the index
        // is invalid, the three sources give nothing and an old tooltip is hidden.
        const QModelIndex index = indexAt(help->pos());
        // A refused picture says why, hints or not.
        QString text = index.isValid() && RefusalText ? RefusalText(index.row()) : QString();
        // The caption fallback further down escapes its text before it puts in the line breaks;
        // the other way round the break tags would be escaped and shown as text.
        if (text.isEmpty())
            text = ShowHints && index.isValid() && HintText ? HintText(index.row()) : QString();
        // Names that differ only where the cell shortens them ("Land…jpg" for every photo)
        // are told apart on hover.
        if (text.isEmpty())
            text = painter_->ShortenedCaption(fontMetrics(), index)
                       .toHtmlEscaped()
                       .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            // The hint stays until the mouse leaves the item.
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index), -1);
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace albumen
