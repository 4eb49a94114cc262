/*
 * Shows the templates of one category, or of all of them, as a scrolling grid of thumbnails that
 * can be selected, dragged and removed. ShowCategory builds a TTemplateThumb for each listed entry
 * whose picture loads, and m_thumbs owns them; the selection, Current and m_pressThumb are plain
 * pointers into that list and must be dropped before a thumb is destroyed. CellRect defines the
 * layout in content coordinates, and painting, hit testing and scrolling all derive from it. Each
 * thumb caches its painted cell, so a change of look has to drop the cache. BeginUpdate and
 * EndUpdate bracket larger changes so that they end in one repaint.
 */
#include "controls/templates/TemplateBox.h"

#include "controls/ControlColors.h"
#include "foundation/files/ShellUtils.h"
#include "foundation/startup/Debug.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace albumen {

// ---- TTemplateThumb --------------------------------------------------------------------

TTemplateThumb::TTemplateThumb(TTemplateBox* box, TZTTemplate* entry) : m_box(box), m_entry(entry)
{
}

// Makes this thumb the current one. Ctrl in a multi-select box toggles it and keeps the others; in
// other cases the old selection goes first. SelectTemplate is emitted after the change is
// complete, so a slot sees the new selection.
void TTemplateThumb::Select(Qt::KeyboardModifiers modifiers)
{
    TTemplateBox* box = m_box;
    TSelectionManager& selection = box->m_selection;
    box->BeginUpdate();
    TTemplateThumb* previous = selection.Current;
    if (!(modifiers.testFlag(Qt::ControlModifier) && box->MultiSelect))
        selection.Clear();
    // Clear above has already unset m_selected, so Remove is reached just for a Ctrl click on a
    // selected thumb.
    if (box->MultiSelect && m_selected)
        selection.Remove(this);
    else
        selection.Add(this);
    // Set after Remove, which may have reset it: a thumb toggled off still becomes the starting
    // point for the arrow keys.
    selection.Current = this;
    box->ScrollIntoView(this);
    if (previous != nullptr && box->IndexOf(previous) >= 0)
        previous->Repaint();
    Repaint();
    box->EndUpdate(false);
    emit box->SelectTemplate();
}

void TTemplateThumb::Unselect()
{
    m_box->m_selection.Remove(this);
    Repaint();
    emit m_box->SelectTemplate();
}

// Changes the flag but not the manager's list. Add and Remove of TSelectionManager keep the two in
// step, so selection changes should go through them.
void TTemplateThumb::SetSelected(bool value)
{
    if (m_selected == value)
        return;
    m_selected = value;
    Repaint();
}

bool TTemplateThumb::GetVisible() const
{
    return m_entry != nullptr && m_entry->Visible;
}

void TTemplateThumb::SetVisible(bool value)
{
    if (m_entry == nullptr || m_entry->Visible == value)
        return;
    // The change is written to the catalogue's entry and marked as modified. The thumb itself
    // stays in the box, faded by paintThumb, until the box is filled again.
    m_entry->Visible = value;
    m_entry->Modified = true;
    Repaint();
}

bool TTemplateThumb::IsLibraryTemplate() const
{
    return m_entry != nullptr && m_entry->FromLibrary;
}

bool TTemplateThumb::LoadTemplateInfo()
{
    return m_entry != nullptr
        && albumen::LoadTemplateInfo(*m_entry, QSize(m_box->ThumbWidth(), m_box->ThumbHeight()),
            m_box->ThumbStretch, m_box->Catalogue().LanguageIndex, m_picture);
}

bool TTemplateThumb::LoadLibraryThumb()
{
    return m_entry != nullptr
        && albumen::LoadLibraryThumb(m_entry->FileName, m_entry->EntryOffset, m_picture);
}

void TTemplateThumb::Repaint()
{
    // The cache goes even during an update, when no repaint is requested here: the outermost
    // EndUpdate refreshes the whole viewport and would otherwise show the old pixmap.
    m_cache = QPixmap();
    if (!m_box->Updating())
        m_box->viewport()->update(m_box->ThumbRect(this));
}

// ---- TSelectionManager -----------------------------------------------------------------

TTemplateThumb* TSelectionManager::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[size_t(index)] : nullptr;
}

void TSelectionManager::Add(TTemplateThumb* thumb)
{
    if (thumb == nullptr)
        return;
    // A thumb is listed once however often it is added. Current isn't touched; callers that want
    // it moved set it themselves.
    if (std::find(m_items.begin(), m_items.end(), thumb) == m_items.end())
        m_items.push_back(thumb);
    thumb->SetSelected(true);
}

void TSelectionManager::Remove(TTemplateThumb* thumb)
{
    const auto it = std::find(m_items.begin(), m_items.end(), thumb);
    if (it != m_items.end())
        m_items.erase(it);
    if (thumb != nullptr)
        thumb->SetSelected(false);
    // Current must not outlive the thumb's place in the selection, since RemoveThumb destroys the
    // thumb soon after this call.
    if (Current == thumb)
        Current = nullptr;
}

void TSelectionManager::Clear()
{
    m_box->BeginUpdate();
    for (TTemplateThumb* thumb : m_items)
        thumb->SetSelected(false);
    m_items.clear();
    Current = nullptr;
    m_box->EndUpdate(false);
}

void TSelectionManager::SelectAll()
{
    m_box->BeginUpdate();
    // Clear also resets Current and nothing here sets it again, so after SelectAll no thumb is
    // current. SelectTemplate isn't emitted either.
    Clear();
    for (int i = 0; i < m_box->ThumbCount(); ++i)
        Add(m_box->Thumb(i));
    m_box->EndUpdate(false);
}

// Selects the first thumb with this name, ignoring case. Without a match the selection ends up
// empty, as Clear has run before the search.
void TSelectionManager::SelectByName(const QString& name)
{
    m_box->BeginUpdate();
    Clear();
    for (int i = 0; i < m_box->ThumbCount(); ++i) {
        TTemplateThumb* thumb = m_box->Thumb(i);
        if (thumb->Template() != nullptr
            && thumb->Template()->Name.compare(name, Qt::CaseInsensitive) == 0) {
            Add(thumb);
            Current = thumb;
            m_box->ScrollIntoView(thumb);
            break;
        }
    }
    m_box->EndUpdate(false);
}

void TSelectionManager::RepaintAll()
{
    m_box->BeginUpdate();
    for (TTemplateThumb* thumb : m_items)
        thumb->Repaint();
    m_box->EndUpdate(false);
}

// ---- TTemplateBox ----------------------------------------------------------------------

TTemplateBox::TTemplateBox(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("TemplateBox"));
    setFocusPolicy(Qt::StrongFocus);
    m_color = palette().color(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
    verticalScrollBar()->setSingleStep(m_thumbHeight);
    horizontalScrollBar()->setSingleStep(m_thumbWidth);
    // Thumbs point at entries that belong to the catalogue, so they have to go when the catalogue
    // drops its entries.
    m_catalogue.OnCleared = [this] { Clear(); };
}

TTemplateBox::~TTemplateBox()
{
    // The callback captures this box; were the catalogue to clear itself during or after the
    // destruction, it would reach members that no longer exist.
    m_catalogue.OnCleared = nullptr;
}

void TTemplateBox::SetDirection(TTemplateBoxDirection value)
{
    if (m_direction == value)
        return;
    m_direction = value;
    Arrange();
}

void TTemplateBox::SetCols(int value)
{
    if (value < 0 || value == m_cols)
        return;
    m_cols = value;
    Arrange();
}

void TTemplateBox::SetRows(int value)
{
    if (value < 0 || value == m_rows)
        return;
    m_rows = value;
    Arrange();
}

void TTemplateBox::SetColor(const QColor& color)
{
    // The background colour is painted into each cached pixmap, so a repaint of the viewport alone
    // would leave the cells in the old colour.
    m_color = color;
    invalidateAll();
}

void TTemplateBox::SetCaptionHeight(int value)
{
    if (value < 0 || value == m_captionHeight)
        return;
    m_captionHeight = value;
    invalidateAll();
    Arrange();
}

void TTemplateBox::SetCaptionVisible(bool value)
{
    if (value == m_captionVisible)
        return;
    // CellRect adds the caption height whether or not captions are visible, so hiding them leaves
    // an empty strip and the cells keep their size.
    m_captionVisible = value;
    invalidateAll();
    Arrange();
}

void TTemplateBox::SetThumbSize(int width, int height)
{
    // At least one pixel each way, so that the cell steps by which ThumbAt and paintEvent divide
    // can't shrink to nothing. The loaded pictures stay as they are; paintThumb centres them in
    // the new cells.
    m_thumbWidth = std::max(1, width);
    m_thumbHeight = std::max(1, height);
    verticalScrollBar()->setSingleStep(m_thumbHeight);
    horizontalScrollBar()->setSingleStep(m_thumbWidth);
    invalidateAll();
    Arrange();
}

// Gives a cell's place in content coordinates, before scrolling. BorderSize is the gap before each
// cell, while BorderSpace lies inside the cell on both sides of the thumbnail.
QRect TTemplateBox::CellRect(int index) const
{
    int column = 0;
    int row = 0;
    // The horizontal direction is a single strip: side by side when there is exactly one row, one
    // below the other for other row counts.
    if (m_direction == TTemplateBoxDirection::tbdHorizontal) {
        if (m_rows == 1)
            column = index;
        else
            row = index;
    } else {
        // No columns would divide by zero; such a box shows one column.
        column = index % effectiveCols();
        // With 3 columns, index 7 lands in column 1 of row 2.
        row = index / effectiveCols();
    }
    const int width = 2 * BorderSpace + m_thumbWidth;
    const int height = 2 * BorderSpace + m_thumbHeight + m_captionHeight;
    return QRect(BorderSize + column * (BorderSize + width),
        BorderSize + row * (BorderSize + height), width, height);
}

TTemplateThumb* TTemplateBox::Thumb(int index) const
{
    return index >= 0 && index < ThumbCount() ? m_thumbs[size_t(index)].get() : nullptr;
}

int TTemplateBox::IndexOf(const TTemplateThumb* thumb) const
{
    // Compares addresses without reading the thumb, so this also serves to test whether a
    // remembered pointer is still in the box. A null pointer gives -1.
    for (size_t i = 0; i < m_thumbs.size(); ++i)
        if (m_thumbs[i].get() == thumb)
            return int(i);
    return -1;
}

QPoint TTemplateBox::scrollOffset() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRect TTemplateBox::ThumbRect(const TTemplateThumb* thumb) const
{
    const int index = IndexOf(thumb);
    return index < 0 ? QRect() : CellRect(index).translated(-scrollOffset());
}

// Reverses CellRect: the point is moved to content coordinates, divided by the cell steps and
// turned into an index.
TTemplateThumb* TTemplateBox::ThumbAt(const QPoint& viewportPoint) const
{
    const QPoint point = viewportPoint + scrollOffset();
    if (m_thumbs.empty())
        return nullptr;
    const QRect first = CellRect(0);
    const int stepX = first.width() + BorderSize;
    const int stepY = first.height() + BorderSize;
    // Tested before the division, which rounds toward zero: a point slightly left of or above the
    // first cell would otherwise count as column or row 0.
    if (point.x() < BorderSize || point.y() < BorderSize)
        return nullptr;
    const int column = (point.x() - BorderSize) / stepX;
    const int row = (point.y() - BorderSize) / stepY;
    int index = -1;
    // A column beyond the last would compute the index of a cell in a lower row, so index stays -1
    // there. The strip layouts accept their one row or column in the same way.
    if (m_direction == TTemplateBoxDirection::tbdHorizontal)
        index = m_rows == 1 ? (row == 0 ? column : -1) : (column == 0 ? row : -1);
    else if (column < effectiveCols())
        index = row * effectiveCols() + column;
    // The steps include the gap after each cell, so the last test turns away points that fall
    // between two cells.
    if (index < 0 || index >= ThumbCount() || !CellRect(index).contains(point))
        return nullptr;
    return Thumb(index);
}

QSize TTemplateBox::contentSize() const
{
    if (m_thumbs.empty())
        return QSize(0, 0);
    QRect bounds;
    // The last cell sets the height, but the last row may be short, so the end of the first row
    // sets the width. With 7 thumbs in 3 columns, index 6 is in column 0 of row 2 and index 2
    // reaches the right edge.
    if (m_direction == TTemplateBoxDirection::tbdVertical)
        bounds = CellRect(ThumbCount() - 1)
                     .united(CellRect(std::min(ThumbCount(), effectiveCols()) - 1));
    else
        bounds = CellRect(ThumbCount() - 1);
    // QRect::right() and bottom() are the last pixels inside, hence the 1 on top of the closing
    // border.
    return QSize(bounds.right() + 1 + BorderSize, bounds.bottom() + 1 + BorderSize);
}

void TTemplateBox::updateScrollBars()
{
    const QSize content = contentSize();
    const QSize view = viewport()->size();
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
}

void TTemplateBox::Arrange()
{
    // Goes back to the start along the box's own direction; a current thumb is then scrolled into
    // view again below.
    if (m_direction == TTemplateBoxDirection::tbdVertical)
        verticalScrollBar()->setValue(0);
    else
        horizontalScrollBar()->setValue(0);
    updateScrollBars();
    if (m_selection.Current != nullptr)
        ScrollIntoView(m_selection.Current);
    viewport()->update();
}

void TTemplateBox::ScrollIntoView(const TTemplateThumb* thumb)
{
    const int index = IndexOf(thumb);
    if (index < 0)
        return;
    // setValue clamps to the bar's range, so the ranges must fit the present content before a new
    // position is set.
    updateScrollBars();
    const QRect cell = CellRect(index);
    const QSize view = viewport()->size();
    QScrollBar* vertical = verticalScrollBar();
    // Moves no further than needed. In a view 300 pixels high, a cell that ends at 420 puts the
    // bar at 120 plus BorderSize; a cell already in view leaves it alone.
    if (cell.top() < vertical->value())
        vertical->setValue(cell.top() - BorderSize);
    else if (cell.bottom() + 1 > vertical->value() + view.height())
        vertical->setValue(cell.bottom() + 1 + BorderSize - view.height());
    QScrollBar* horizontal = horizontalScrollBar();
    if (cell.left() < horizontal->value())
        horizontal->setValue(cell.left() - BorderSize);
    else if (cell.right() + 1 > horizontal->value() + view.width())
        horizontal->setValue(cell.right() + 1 + BorderSize - view.width());
}

void TTemplateBox::BeginUpdate()
{
    ++m_updateCount;
}

void TTemplateBox::EndUpdate(bool rearrange)
{
    // Calls nest and the outermost one does the work; an unmatched call is ignored. The rearrange
    // wish of an inner call is lost, so the outermost caller has to pass true when the layout
    // changed.
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    if (rearrange)
        Arrange();
    viewport()->update();
}

void TTemplateBox::Clear()
{
    BeginUpdate();
    // The selection writes to its thumbs while it clears, so it has to come before m_thumbs
    // destroys them.
    m_selection.Clear();
    m_pressThumb = nullptr;
    m_thumbs.clear();
    // Matches no index that ShowCategory accepts, as -1 already stands for all categories. The
    // next call therefore fills the box again.
    m_shownIndex = -2;
    m_shownFilter.clear();
    EndUpdate(true);
}

void TTemplateBox::ShowCategory(int index, bool showHidden, const QString& filter)
{
    if (index == m_shownIndex && filter == m_shownFilter)
        return;
    const TTemplateCategories& categories = m_catalogue.Categories();
    // Refused before anything changes, so a wrong index leaves the box and the current category as
    // they were.
    if (index < -1 || index >= categories.GetCount())
        return;
    m_currentCategory = index;
    BeginUpdate();
    Clear();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    // With 4 categories, -1 runs from 0 to 3 and index 2 from 2 to 2. With none, last is -1 and
    // the loop doesn't run.
    const int first = index < 0 ? 0 : index;
    const int last = index < 0 ? categories.GetCount() - 1 : index;
    for (int c = first; c <= last; ++c) {
        TTemplateCategoryItem* item = categories.GetItem(c);
        for (int i = 0; i < item->GetCount(); ++i) {
            TZTTemplate* entry = item->GetTemplate(i);
            if (!entry->Visible && !showHidden)
                continue;
            if (!filter.isEmpty() && entry->ExtraValue != filter)
                continue;
            // RemoveThumb later uses this Id to find the category from which the entry is to be
            // disposed.
            entry->Category = item->Id;
            auto thumb = std::make_unique<TTemplateThumb>(this, entry);
            bool loaded = false;
            // One template that fails to load is logged and left out, and the rest still appear.
            try {
                loaded = entry->InContainer ? thumb->LoadLibraryThumb() : thumb->LoadTemplateInfo();
            } catch (const std::exception& error) {
                DebugLog(QStringLiteral("Thumbnail left out: %1 (%2)")
                             .arg(entry->FileName, QString::fromLocal8Bit(error.what())));
            }
            // A thumb that didn't load is destroyed at the end of this pass, so an index in
            // m_thumbs need not match the entry's index in its category.
            if (loaded)
                m_thumbs.push_back(std::move(thumb));
        }
    }
    m_selection.Current = nullptr;
    EndUpdate(true);
    // Recorded after the fill because Clear above resets both values.
    m_shownIndex = index;
    m_shownFilter = filter;
}

void TTemplateBox::ShowCategoryById(const QString& id, bool showHidden, const QString& filter)
{
    // An id that matches no category leaves the box as it is.
    const TTemplateCategories& categories = m_catalogue.Categories();
    for (int i = 0; i < categories.GetCount(); ++i) {
        if (categories.GetItem(i)->Id == id) {
            ShowCategory(i, showHidden, filter);
            return;
        }
    }
}

QString TTemplateBox::GetCategoryCaption() const
{
    const TTemplateCategoryItem* item = m_catalogue.Categories().GetItem(m_currentCategory);
    return item != nullptr ? item->Caption : QString();
}

void TTemplateBox::RemoveThumb(TTemplateThumb* thumb, bool removeEntry, bool selectNeighbour)
{
    BeginUpdate();
    const int index = IndexOf(thumb);
    TTemplateThumb* neighbour = nullptr;
    // A thumb that isn't in the box is not read at all; the call then just refreshes the view. Of
    // 5 thumbs, removing index 1 picks index 2 as the neighbour, and removing index 4 picks index
    // 3.
    if (index >= 0) {
        if (thumb->Selected() && ThumbCount() > 1) {
            // The one that takes the removed one's place, or the one before the last.
            neighbour = index == ThumbCount() - 1 ? Thumb(index - 1) : Thumb(index + 1);
        }
        // The plain pointers go first, then the entry, which is reached through the thumb, and the
        // thumb itself last.
        m_selection.Remove(thumb);
        if (m_pressThumb == thumb)
            m_pressThumb = nullptr;
        if (removeEntry && thumb->Template() != nullptr) {
            TTemplateCategoryItem* item
                = m_catalogue.Categories().Find(thumb->Template()->Category);
            if (item != nullptr)
                item->Dispose(thumb->Template());
        }
        // Erasing moves the owning pointers and not the thumbs, so neighbour stays valid. It is
        // selected afterwards, when the cells have their final indexes and it can be scrolled to
        // the right place.
        m_thumbs.erase(m_thumbs.begin() + index);
    }
    if (selectNeighbour && neighbour != nullptr)
        neighbour->Select(Qt::NoModifier);
    invalidateAll();
    EndUpdate(true);
}

bool TTemplateBox::DeleteTemplate(TTemplateThumb* thumb)
{
    // Library templates are refused here, before any file is touched.
    if (IndexOf(thumb) < 0 || thumb->Template() == nullptr || thumb->IsLibraryTemplate())
        return false;
    const QString fileName = thumb->Template()->FileName;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot counts as the start of an extension just when it follows the last slash:
    // "sets/card.abc" is cut to "sets/card", while "sets.v2/card" stays whole.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u'/'));
    DeleteTemplateFiles(dot > slash ? fileName.left(dot) : fileName);
    RemoveThumb(thumb, true, true);
    return true;
}

void TTemplateBox::invalidate(TTemplateThumb* thumb)
{
    if (thumb != nullptr)
        thumb->m_cache = QPixmap();
}

void TTemplateBox::invalidateAll()
{
    // Pictures are kept; RenderThumb paints a cell anew when it is next asked for.
    for (auto& thumb : m_thumbs)
        thumb->m_cache = QPixmap();
    viewport()->update();
}

// Paints one cell in its own coordinates, from the back: colour, picture, caption, frame and, for
// a hidden template, the fading layer over all of them. RenderThumb stores the result.
void TTemplateBox::paintThumb(TTemplateThumb& thumb, QPainter& painter, const QSize& size)
{
    if (thumb.m_picture.isNull())
        return;
    const int pictureHeight = size.height() - m_captionHeight;
    const QRect pictureArea(0, 0, size.width(), pictureHeight);
    painter.fillRect(QRect(QPoint(0, 0), size), m_color);
    const QImage& picture = thumb.m_picture;
    // A picture 100 pixels wide in a cell of 120 starts at 10. A larger one gets a negative start
    // and is cropped evenly on both sides.
    painter.drawImage(
        (size.width() - picture.width()) / 2, (pictureHeight - picture.height()) / 2, picture);

    TZTTemplate* entry = thumb.m_entry;
    if (m_captionVisible && entry != nullptr) {
        const QFontMetrics metrics(font());
        const QString text = QLatin1Char(' ')
            + CompactPathToCanvas(entry->Caption, metrics, size.width() - 8) + QLatin1Char(' ');
        const int textWidth = metrics.horizontalAdvance(text);
        const int textHeight = metrics.height() + 1;
        const QRect textRect(
            (size.width() - textWidth) / 2, size.height() - textHeight, textWidth, textHeight);
        painter.setPen(ControlColorToQColor(clWindowText, palette()));
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text);
    }

    // A handler takes the place of the standard frames; picture and caption are already painted
    // when it runs.
    if (OnDrawTemplate) {
        OnDrawTemplate(thumb, painter, pictureArea);
    } else {
        QColor frame;
        // The order matters: a selected thumb in a box without focus turns to the inactive colour
        // whatever its origin, and the origin decides in the remaining cases.
        if (thumb.m_selected && !hasFocus())
            frame = ControlColorToQColor(clInactiveBorder, palette());
        else if (entry == nullptr || entry->FromLibrary)
            frame = ControlColorToQColor(clHighlight, palette());
        else
            frame = QColor(Qt::red);
        painter.setPen(frame);
        painter.setBrush(Qt::NoBrush);
        const int frames = thumb.m_selected ? 3 : 1;
        // drawRect with a thin pen covers one pixel more than the rectangle's width and height,
        // hence the -1. A selected thumb gets three nested lines, the innermost inset by 2.
        for (int i = 0; i < frames; ++i)
            painter.drawRect(pictureArea.adjusted(i, i, -1 - i, -1 - i));
    }
    if (entry != nullptr && !entry->Visible) {
        // Hidden templates fade into the box's colour.
        painter.setOpacity(0.5);
        painter.fillRect(QRect(QPoint(0, 0), size), m_color);
        painter.setOpacity(1.0);
    }
}

QPixmap TTemplateBox::RenderThumb(TTemplateThumb* thumb)
{
    const int index = IndexOf(thumb);
    if (index < 0)
        return QPixmap();
    if (thumb->m_cache.isNull()) {
        const QSize size = CellRect(index).size();
        QPixmap pixmap(size);
        pixmap.fill(m_color);
        try {
            QPainter painter(&pixmap);
            painter.setFont(font());
            paintThumb(*thumb, painter, size);
        } catch (const std::exception&) {
            // A thumbnail that cannot be painted stays blank; painting never raises.
        }
        // The painter has ended with the try block, so the pixmap is free to be copied. A blank
        // result is cached too, so a failing thumbnail isn't tried again at each repaint.
        thumb->m_cache = pixmap;
    }
    return thumb->m_cache;
}

void TTemplateBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    painter.fillRect(dirty, m_color);
    if (m_thumbs.empty()) {
        if (!EmptyText.isEmpty()) {
            painter.setPen(ControlColorToQColor(clWindowText, palette()));
            painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, EmptyText);
        }
        return;
    }
    const QPoint offset = scrollOffset();
    const QRect area = dirty.translated(offset);
    // Only the cells that meet the dirty area: a step of the scroll bar repaints a few
    // rows, whatever the number of templates.
    int first = 0;
    int last = ThumbCount() - 1;
    const QRect cell0 = CellRect(0);
    if (m_direction == TTemplateBoxDirection::tbdVertical) {
        const int stepY = cell0.height() + BorderSize;
        // With a step of 130, an area that starts 265 pixels past the first border begins in row
        // 2.
        const int firstRow = std::max(0, (area.top() - BorderSize) / stepY);
        const int lastRow = std::max(0, (area.bottom() - BorderSize) / stepY);
        first = std::min(last, firstRow * effectiveCols());
        // Runs to the end of the last row touched: rows 2 to 4 of 3 columns give the cells 6 to
        // 14, cut off at the last thumb.
        last = std::min(last, (lastRow + 1) * effectiveCols() - 1);
    } else {
        const bool row = m_rows == 1;
        const int step = row ? cell0.width() + BorderSize : cell0.height() + BorderSize;
        const int from = row ? area.left() : area.top();
        const int to = row ? area.right() : area.bottom();
        first = std::min(last, std::max(0, (from - BorderSize) / step));
        last = std::min(last, std::max(0, (to - BorderSize) / step));
    }
    for (int i = first; i <= last; ++i) {
        // The range holds whole rows, so cells to the left or right of the dirty area are still
        // passed over here.
        const QRect cell = CellRect(i);
        if (!cell.intersects(area))
            continue;
        painter.drawPixmap(cell.topLeft() - offset, RenderThumb(Thumb(i)));
    }
}

void TTemplateBox::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TTemplateBox::scrollContentsBy(int, int)
{
    // Cells are placed by the bars' values at paint time, so a scroll needs no more than a
    // repaint.
    viewport()->update();
}

bool TTemplateBox::viewportEvent(QEvent* event)
{
    // The viewport's paint and mouse events pass through here. An exception from a handler is
    // logged and stops at this point, since it must not travel through Qt's event loop.
    try {
        return QAbstractScrollArea::viewportEvent(event);
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("Template box: %1").arg(QString::fromLocal8Bit(error.what())));
        return true;
    }
}

void TTemplateBox::mousePressEvent(QMouseEvent* event)
{
    TTemplateThumb* thumb = ThumbAt(event->position().toPoint());
    m_pressThumb = thumb;
    if (thumb == nullptr)
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        // A press on a selected thumb changes nothing yet, so that a whole selection can be
        // dragged. Ctrl clicks also wait for the release.
        if (!event->modifiers().testFlag(Qt::ControlModifier) && !thumb->Selected())
            thumb->Select(event->modifiers());
        m_pressPoint = event->position().toPoint();
    } else if (event->button() == Qt::RightButton && PopupMenu) {
        // A right click inside the selection keeps it, so the menu can apply to all of it.
        if (!thumb->Selected())
            thumb->Select(Qt::NoModifier);
        PopupMenu->popup(event->globalPosition().toPoint());
    }
}

void TTemplateBox::mouseReleaseEvent(QMouseEvent* event)
{
    TTemplateThumb* thumb = m_pressThumb;
    m_pressThumb = nullptr;
    // The thumb may have left the box since the press, so its address is looked up before it is
    // used.
    if (thumb == nullptr || IndexOf(thumb) < 0 || event->button() != Qt::LeftButton
        || m_dragStarting)
        return;
    // Carries out what the press put off: Ctrl toggles the thumb, and a plain click within a
    // selection of several reduces it to this one.
    if (event->modifiers().testFlag(Qt::ControlModifier))
        thumb->Select(event->modifiers());
    else if (m_selection.GetCount() > 1)
        thumb->Select(Qt::NoModifier);
}

void TTemplateBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !CanDrag || m_dragStarting
        || m_pressThumb == nullptr)
        return;
    const QPoint delta = event->position().toPoint() - m_pressPoint;
    // A move of 5 pixels still counts as a click; from 6 on, in either direction, it becomes a
    // drag.
    if (std::abs(delta.x()) > 5 || std::abs(delta.y()) > 5)
        startDrag();
}

QMimeData* TTemplateBox::CreateDragData() const
{
    QByteArray lines;
    for (int i = 0; i < m_selection.GetCount(); ++i) {
        const TZTTemplate* entry = m_selection.GetItem(i)->Template();
        if (entry == nullptr)
            continue;
        // One line for each selected entry with four fields parted by tabs. An entry in a
        // container at offset 512 ends in "1", a tab and "512".
        lines += (entry->FileName + u'\t' + entry->Stem + u'\t' + (entry->InContainer ? u'1' : u'0')
            + u'\t' + QString::number(entry->EntryOffset) + u'\n')
                     .toUtf8();
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(TemplateDragMimeType), lines);
    return data;
}

void TTemplateBox::startDrag()
{
    TTemplateThumb* thumb = m_pressThumb;
    m_pressThumb = nullptr;
    // exec below runs an event loop of its own; the flag keeps the move and release handlers from
    // acting until it returns.
    m_dragStarting = true;
    emit StartDrag();
    auto* drag = new QDrag(this);
    // Collected after StartDrag, so a selection changed by a slot is the one that is dragged.
    drag->setMimeData(CreateDragData());
    if (thumb != nullptr)
        drag->setPixmap(RenderThumb(thumb));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_dragStarting = false;
    emit EndDrag();
}

void TTemplateBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (ThumbAt(event->position().toPoint()) != nullptr)
        emit DblClick();
}

void TTemplateBox::keyPressEvent(QKeyEvent* event)
{
    const int n = ThumbCount();
    if (n == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Without a current thumb this is -1, and the clamping below turns Left, Right and Up into a
    // step to the first thumb.
    const int i = IndexOf(m_selection.Current);
    const int cols = effectiveCols();
    int target = -1;
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Counts the rows that fit whole. At a height of 600 and a step of 130 that is 4, so a
        // page in 3 columns moves by 12 thumbs.
        const int rows
            = height() / (m_thumbHeight + m_captionHeight + BorderSize + 2 * BorderSpace);
        target = event->key() == Qt::Key_PageUp ? std::max(0, i - rows * cols)
                                                : std::min(i + rows * cols, n - 1);
        break;
    }
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = n - 1;
        break;
    case Qt::Key_Left:
        target = std::max(0, i - 1);
        break;
    case Qt::Key_Right:
        target = std::min(i + 1, n - 1);
        break;
    case Qt::Key_Up:
        target = std::max(0, i - cols);
        break;
    case Qt::Key_Down:
        // Stops at the last thumb even when the cell below is empty: with 7 thumbs in 3 columns,
        // Down from index 5 goes to 6.
        target = std::min(i + cols, n - 1);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The keys that move select a single thumb, whatever modifiers are held.
    if (TTemplateThumb* thumb = Thumb(target))
        thumb->Select(Qt::NoModifier);
    event->accept();
}

void TTemplateBox::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    if (!event->pixelDelta().isNull()) {
        bar->setValue(bar->value() - event->pixelDelta().y());
    } else {
        // Touchpads send many small steps: they add up to whole notches.
        m_wheelRemainder += event->angleDelta().y();
        // Three steps of 50 make 150, which is one notch with 30 left over. The division rounds
        // toward zero, so -150 gives -1 and -30 in the same way.
        const int notches = m_wheelRemainder / 120;
        m_wheelRemainder -= notches * 120;
        bar->setValue(bar->value() - notches * bar->singleStep());
    }
    event->accept();
}

void TTemplateBox::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The frame colour of selected thumbs depends on the focus and is part of their cached
    // pixmaps; the other thumbs look the same either way.
    m_selection.RepaintAll();
}

void TTemplateBox::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_selection.RepaintAll();
}

} // namespace albumen
