/*
 * Keeps a flat, row-major vector of colour cells, paints it, hit-tests it and exchanges it with an
 * ini list. Setters that change the layout go through updateCells, which makes the vector match
 * columns times rows and then asks for a repaint. Repaints go through repaintGrid, which stays
 * silent between BeginUpdate and EndUpdate. Mouse handlers find the cell with CellAtPoint and pass
 * it to the callbacks. A press or double-click callback may delete the grid, so those handlers
 * hold a QPointer and test it before they touch a member again.
 */
#include "controls/colour/ColorGrid.h"

#include "controls/ControlColors.h"
#include "controls/NotifyEvent.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/ui/Cursors.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

namespace albumen {

TColorValue EmptyColorValue()
{
    return {};
}

TColorGrid::TColorGrid(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Empty cells are left unpainted, so Qt has to fill the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    updateCells();
}

TColorGrid::~TColorGrid()
{
    // The cells and the QWidget base still exist here; SaveToIni needs both, the base for
    // palette().
    if (m_autoSave)
        SaveToIni(m_iniFile, m_iniSection);
}

void TColorGrid::SetAutoSize(bool value)
{
    if (m_autoSize == value)
        return;
    m_autoSize = value;
    // updateCells pins the size with setFixedSize, which sets minimum and maximum alike. Without
    // this release the widget would stay stuck at its last automatic size.
    if (!value) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    updateCells();
}

void TColorGrid::SetBorderStyle(TGridBorderStyle value)
{
    m_borderStyle = value;
    updateCells();
}

void TColorGrid::SetBlockSize(int value)
{
    // Forms are laid out at 96 pixels per inch and Qt scales device-independent pixels
    // itself, so the block keeps the value the form gives.
    m_blockSize = std::max(1, value);
    updateCells();
}

void TColorGrid::SetColCount(int value)
{
    m_colCount = std::max(0, value);
    updateCells();
}

void TColorGrid::SetRowCount(int value)
{
    m_rowCount = std::max(0, value);
    updateCells();
}

void TColorGrid::SetOptions(int value)
{
    m_options = value & kAllColorGridOptions;
    updateCells();
}

void TColorGrid::SetGridColor(TColor value)
{
    m_gridColor = value;
    repaintGrid();
}

void TColorGrid::SetColorSet(TColorSet value)
{
    m_colorSet = value;
    // The vector must have its final size before the colours go in. Colours beyond the last cell
    // are dropped and cells beyond the end of the set stay empty: a 4 by 4 grid takes the first 16
    // of 122 colours.
    updateCells();
    BeginUpdate();
    ClearCells();
    const int count = std::min(ColorSetCount(value), CellCount());
    for (int i = 0; i < count; ++i)
        m_cells[size_t(i)] = TColorValue{ColorSetColor(value, i), QString()};
    EndUpdate();
}

void TColorGrid::updateCells()
{
    // Shrinking keeps the leading cells in flat order, so going from 4 by 4 to 3 columns keeps
    // cells 0 to 11, and cell 4 moves from column 0 to column 1 of row 1. Growing empties every
    // cell, so set the dimensions before loading colours.
    const size_t count = size_t(m_colCount) * size_t(m_rowCount);
    if (m_cells.size() > count)
        m_cells.resize(count);
    else if (m_cells.size() < count)
        m_cells.assign(count, EmptyColorValue());
    if (m_selected >= int(count))
        m_selected = -1;

    // With the default 4 by 4 cells of 16 pixels, a border and grid lines, each side is 64 + 2 + 3
    // = 69 pixels. Grid lines count only between cells, hence one fewer than the columns or rows.
    if (m_autoSize) {
        int width = m_colCount * m_blockSize;
        int height = count == 0 ? 32 : m_rowCount * m_blockSize;
        if (m_borderStyle == TGridBorderStyle::Single) {
            width += 2;
            height += 2;
        }
        if (HasOption(cgoGridLines) && count > 0) {
            width += m_colCount - 1;
            height += m_rowCount - 1;
        }
        // Reached only with no columns and no border, since a border alone already adds 2.
        if (width < 1)
            width = height = 32;
        setFixedSize(width, height);
    }
    repaintGrid();
}

void TColorGrid::repaintGrid()
{
    if (!m_updating)
        update();
}

TColorValue TColorGrid::GetCell(int index) const
{
    if (index < 0 || index >= CellCount())
        return EmptyColorValue();
    return m_cells[size_t(index)];
}

void TColorGrid::SetCell(int index, const TColorValue& value)
{
    if (index < 0 || index >= CellCount())
        return;
    m_cells[size_t(index)] = value;
    repaintGrid();
}

void TColorGrid::SetSelectedIndex(int index)
{
    // In a grid of 16 cells, 16 becomes 0 and -1 becomes 15, so stepping past either end goes
    // round. No callback runs.
    if (index > CellCount() - 1)
        index = 0;
    if (index < 0)
        index = CellCount() - 1;
    m_selected = index;
    repaintGrid();
}

void TColorGrid::ClearCells()
{
    std::fill(m_cells.begin(), m_cells.end(), EmptyColorValue());
    repaintGrid();
}

void TColorGrid::BeginUpdate()
{
    // This is a flag and not a counter: the first EndUpdate ends the silence however many
    // BeginUpdate calls came before. SetColorSet and LoadFromIni use a pair themselves.
    m_updating = true;
}

void TColorGrid::EndUpdate()
{
    m_updating = false;
    update();
}

bool TColorGrid::CellAtPoint(int x, int y, int& index, bool colorCheck) const
{
    index = -1;
    // A point left of or above the cells would otherwise divide to cell 0 or into the
    // row above; one right of the last column would wrap into the next row.
    if (x < 0 || y < 0)
        return false;
    // With the default block of 16 and grid lines the step is 17. Inside a border, x 0 to 16 is
    // column 0, frame pixel included, and the line at x 17 already counts as column 1.
    const int step = m_blockSize + gapWidth();
    const int column = x / step;
    const int row = y / step;
    if (column >= m_colCount || row >= m_rowCount)
        return false;
    index = column + row * m_colCount;
    if (index >= CellCount())
        return false;
    return !colorCheck || m_cells[size_t(index)].Color != clNone;
}

QRect TColorGrid::CellRect(int index) const
{
    if (index < 0 || index >= CellCount() || m_colCount == 0)
        return {};
    // With the default layout, cell 5 is column 1 of row 1 and starts at 1 * 17 + 1 = 18 in both
    // directions.
    const int step = m_blockSize + gapWidth();
    const int b = borderWidth();
    return QRect(
        (index % m_colCount) * step + b, (index / m_colCount) * step + b, m_blockSize, m_blockSize);
}

void TColorGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int b = borderWidth();
    const int g = gapWidth();
    for (int i = 0; i < CellCount(); ++i) {
        const TColor color = m_cells[size_t(i)].Color;
        if (color != clNone)
            painter.fillRect(CellRect(i), ControlColorToQColor(color, palette()));
    }
    if (HasOption(cgoWithCursor) && m_selected >= 0 && m_selected < CellCount()
        && m_cells[size_t(m_selected)].Color != clNone) {
        // The pen adds a pixel to the 5 by 5 rectangle, so the mark covers 6 by 6 pixels. In a 16
        // pixel block it runs from offset 5 to 10, leaving 5 free on either side.
        const QRect cell = CellRect(m_selected);
        painter.setPen(Qt::white);
        painter.setBrush(Qt::black);
        painter.drawRect(cell.left() + m_blockSize / 2 - 3, cell.top() + m_blockSize / 2 - 3, 5, 5);
    }
    const int right = m_colCount * (m_blockSize + g);
    const int bottom = m_rowCount * (m_blockSize + g);
    if (b) {
        // The frame closes round the cells: right after the last grid line, or right
        // after the last cell when there are no grid lines.
        painter.setPen(Qt::black);
        // The brush may still be black from the selection mark, and a filled frame would cover the
        // cells. In the default layout the width is 68 + 1 - 1 = 68, which the pen draws as pixels
        // 0 to 68, the 69 that updateCells reserves.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, right + b - g, bottom + b - g);
    }
    if (g) {
        painter.setPen(ControlColorToQColor(m_gridColor, palette()));
        for (int c = 1; c <= m_colCount; ++c) {
            // In the default layout the first line is at x 17, right behind cell 0 at 1 to 16, and
            // the last at 68, on the frame's right edge.
            const int x = c * (m_blockSize + 1) + b - 1;
            painter.drawLine(x, 0, x, bottom - 1);
        }
        for (int r = 1; r <= m_rowCount; ++r) {
            const int y = r * (m_blockSize + 1) + b - 1;
            painter.drawLine(0, y, right - 1, y);
        }
    }
}

void TColorGrid::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    // A refused right press ends here, so OnMouseDown does not hear of it either.
    if (button == Qt::RightButton && !HasOption(cgoAllowRightPick))
        return;
    const QPoint point = event->position().toPoint();
    QPointer<TColorGrid> self(this);
    int index = -1;
    if (CellAtPoint(point.x(), point.y(), index, true)) {
        if (OnColorSelect)
            FireGuarded([&] { OnColorSelect(this, m_cells[size_t(index)], button); });
        if (!self)
            return;
        // Set only after the callback: inside OnColorSelect, SelectedIndex() still gives the
        // previous selection, and a selection made there is overwritten.
        m_selected = index;
        repaintGrid();
    } else if (CellAtPoint(point.x(), point.y(), index, false) && HasOption(cgoAllowFill)
        && OnFillRequest) {
        // The coloured test has already failed, so this cell is empty. A handler that neither sets
        // the value nor cancels leaves the cell empty but selected.
        TColorValue value = EmptyColorValue();
        bool cancel = false;
        FireGuarded([&] { OnFillRequest(this, value, cancel); });
        if (!self)
            return;
        if (!cancel) {
            SetCell(index, value);
            m_selected = index;
            repaintGrid();
        }
        // The cell may now hold a colour: the pointer's shape follows.
        trackPoint(mapFromGlobal(QCursor::pos()));
    }
    // OnMouseDown comes last and sees the new selection. The test is repeated because trackPoint
    // can run OnOverColorEvent as well.
    if (self && OnMouseDown)
        FireGuarded([&] { OnMouseDown(this, button, point); });
}

void TColorGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp)
        FireGuarded([&] { OnMouseUp(this, event->button(), event->position().toPoint()); });
}

void TColorGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double-click here. As QWidget's handler is not called,
    // that press neither selects a cell nor raises OnMouseDown.
    const QPoint point = event->position().toPoint();
    int index = -1;
    if (OnColorDblClick && CellAtPoint(point.x(), point.y(), index, true)) {
        // The handler works on a copy, so cancelling leaves the cell as it was whatever the
        // handler wrote.
        TColorValue value = m_cells[size_t(index)];
        bool cancel = false;
        QPointer<TColorGrid> self(this);
        FireGuarded([&] { OnColorDblClick(this, value, cancel); });
        if (!self)
            return;
        if (!cancel)
            SetCell(index, value);
    }
}

void TColorGrid::mouseMoveEvent(QMouseEvent* event)
{
    // Tracking goes first, so the cursor shape and any new hint are in place when OnMouseMove
    // runs.
    trackPoint(event->position().toPoint());
    if (OnMouseMove)
        FireGuarded([&] { OnMouseMove(this, event->position().toPoint()); });
}

void TColorGrid::trackPoint(QPoint point)
{
    int index = -1;
    if (!CellAtPoint(point.x(), point.y(), index, false)) {
        unsetCursor();
        return;
    }
    const TColorValue& cell = m_cells[size_t(index)];
    const bool hasColor = cell.Color != clNone;
    if (hasColor && m_pickCursor != 0)
        setCursor(ScreenCursor(m_pickCursor));
    else if (!hasColor && HasOption(cgoAllowFill) && m_fillCursor != 0)
        setCursor(ScreenCursor(m_fillCursor));
    else
        unsetCursor();
    // The pointer's shape is settled above on each move, but the hint and the event follow a
    // change of colour, not of index: moving between two cells of equal colour raises no event.
    if (cell.Color == m_overColor)
        return;
    QToolTip::hideText();
    m_hint.clear();
    // A name wins over the numbers. For the colour 0x0080FF, red in the low byte, the numeric hint
    // reads 255 128 0.
    if (hasColor && HasOption(cgoShowValueName) && !cell.Name.isEmpty())
        m_hint = cell.Name;
    else if (hasColor && HasOption(cgoShowValueHint))
        m_hint = QStringLiteral("%1 %2 %3")
                     .arg(cell.Color & 0xFF)
                     .arg((cell.Color >> 8) & 0xFF)
                     .arg((cell.Color >> 16) & 0xFF);
    // Stored before the call, so a handler that causes another trackPoint on the same cell does
    // not raise the event again.
    m_overColor = cell.Color;
    if (OnOverColorEvent)
        FireGuarded([&] { OnOverColorEvent(this, cell.Color); });
}

void TColorGrid::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Forgetting the colour makes a return to the same cell count as a change, so its hint is
    // built afresh.
    m_overColor = clNone;
    m_hint.clear();
    if (OnOverColorEvent)
        FireGuarded([&] { OnOverColorEvent(this, clNone); });
}

bool TColorGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The text was prepared by trackPoint, and the options may have been switched off since,
        // so they are tested again. Ignoring the event lets Qt offer the request to the parent
        // widget.
        if (m_hint.isEmpty() || !(HasOption(cgoShowValueHint) || HasOption(cgoShowValueName))) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), m_hint, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void TColorGrid::LoadFromIni(const QString& fileName, const QString& section, int nameOffset)
{
    if (fileName.isEmpty() || section.isEmpty())
        return;
    QStringList items;
    IniReadList(fileName, section, items);
    BeginUpdate();
    // The grid's size rules: surplus items are skipped, and cells without an item become empty.
    for (int i = 0; i < CellCount(); ++i) {
        TColorValue value;
        if (i < items.size()) {
            const QString field = GetToken(1, items[i], QLatin1Char(';'));
            value.Color = field.isEmpty() ? clNone : HexToColor(field, clNone);
            // With offset 0 an item of the form colour;name gives its second field as the name.
            value.Name = GetToken(nameOffset + 2, items[i], QLatin1Char(';'));
        }
        m_cells[size_t(i)] = value;
    }
    EndUpdate();
}

bool TColorGrid::SaveToIni(const QString& fileName, const QString& section) const
{
    if (fileName.isEmpty() || section.isEmpty())
        return false;
    QStringList items;
    // The present items are read first because their remaining fields are kept. Names held in the
    // cells are not written.
    IniReadList(fileName, section, items);
    // Every cell is written, so a list shorter than the grid grows rather than losing the
    // colours that have no item yet.
    while (items.size() < CellCount())
        items.append(QString());
    for (int i = 0; i < CellCount(); ++i) {
        const TColor color = m_cells[size_t(i)].Color;
        // An empty cell is written as white, so it loads again as a white cell.
        const QString hex
            = ColorToHex(color == clNone ? clWhite : ResolveControlColor(color, palette()), "#");
        // Only the colour field is replaced; whatever follows it (a name) stays as it was,
        // however long the old colour text was.
        const int separator = items[i].indexOf(QLatin1Char(';'));
        // For the item ABC;Sky the separator is at 3, and ;Sky is kept behind the new colour. An
        // item without a semicolon, including the blank ones added above, becomes the colour
        // alone.
        items[i] = separator < 0 ? hex : hex + items[i].mid(separator);
    }
    return IniWriteList(fileName, section, items);
}

} // namespace albumen
