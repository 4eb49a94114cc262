#pragma once

// A grid of colour cells in rows and columns, each empty or holding a colour with an
// optional name. It fills itself from the built-in colour sets, loads and saves its cells
// as a counted list of an ini section, and reports clicks, double-clicks, fill requests
// and the colour under the mouse. The colour dialog and the drop-down palette are built
// from it.

#include "controls/colour/ColorSets.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace albumen {

struct TColorValue {
    TColor Color = 0x1FFFFFFF; // clNone: the empty cell
    QString Name;
    bool operator==(const TColorValue&) const = default;
};

// The empty cell.
TColorValue EmptyColorValue();

enum TColorGridOption : int {
    cgoAllowFill = 1, // a click on an empty cell asks for a colour
    cgoAllowRightPick = 2, // the right button selects too
    cgoAllowCut = 4, // kept for stored forms; does nothing
    cgoGridLines = 8, // 1 px lines between the cells
    cgoShowValueHint = 16, // hint with the colour's red, green and blue values
    cgoShowValueName = 32, // hint with the cell's name
    cgoWithCursor = 64, // a small square on the selected cell
};
inline constexpr int kAllColorGridOptions = 127;

enum class TGridBorderStyle { None, Single };

class TColorGrid : public QWidget {
    Q_OBJECT
public:
    explicit TColorGrid(QWidget* parent = nullptr);
    ~TColorGrid() override;

    // Events. The fill request and the double-click may change the value or cancel.
    std::function<void(TColorGrid*, const TColorValue&, Qt::MouseButton)> OnColorSelect;
    std::function<void(TColorGrid*, TColorValue&, bool& cancel)> OnFillRequest;
    std::function<void(TColorGrid*, TColorValue&, bool& cancel)> OnColorDblClick;
    std::function<void(TColorGrid*, TColor)> OnOverColorEvent;
    std::function<void(TColorGrid*, Qt::MouseButton, QPoint)> OnMouseDown;
    std::function<void(TColorGrid*, Qt::MouseButton, QPoint)> OnMouseUp;
    std::function<void(TColorGrid*, QPoint)> OnMouseMove;

    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);
    TGridBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TGridBorderStyle value);
    int BlockSize() const { return m_blockSize; }
    void SetBlockSize(int value);
    int ColCount() const { return m_colCount; }
    void SetColCount(int value);
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int value);
    TColorSet ColorSet() const { return m_colorSet; }
    void SetColorSet(TColorSet value);
    int Options() const { return m_options; }
    void SetOptions(int value);
    bool HasOption(TColorGridOption option) const { return (m_options & option) != 0; }
    TColor GridColor() const { return m_gridColor; }
    void SetGridColor(TColor value);
    // Cursor numbers of ScreenCursor (0 = the default arrow).
    int FillCursor() const { return m_fillCursor; }
    void SetFillCursor(int value) { m_fillCursor = value; }
    int PickCursor() const { return m_pickCursor; }
    void SetPickCursor(int value) { m_pickCursor = value; }
    QString IniFile() const { return m_iniFile; }
    void SetIniFile(const QString& value) { m_iniFile = value; }
    QString IniSection() const { return m_iniSection; }
    void SetIniSection(const QString& value) { m_iniSection = value; }
    // Saves to IniFile/IniSection when the grid is destroyed.
    bool AutoSave() const { return m_autoSave; }
    void SetAutoSave(bool value) { m_autoSave = value; }

    int CellCount() const { return int(m_cells.size()); }
    TColorValue GetCell(int index) const;
    void SetCell(int index, const TColorValue& value);
    int SelectedIndex() const { return m_selected; }
    // Past the last cell selects cell 0, a negative index the last cell.
    void SetSelectedIndex(int index);
    void ClearCells();

    // The cell under a client point. Without the colour check: whether the point lies on
    // a cell; with it: whether that cell holds a colour.
    bool CellAtPoint(int x, int y, int& index, bool colorCheck) const;

    // Counted list of the section: the colour is field 1 of each item, the name field
    // nameOffset + 2 (offset -1: the colour text itself). Missing file or section: no-op.
    void LoadFromIni(const QString& fileName, const QString& section, int nameOffset);
    // Writes every cell into the section's counted list: field 1 of each item becomes
    // the cell's colour and the rest of the item stays; the list grows to the cell count.
    // False when the file or section name is empty or the file cannot be written.
    bool SaveToIni(const QString& fileName, const QString& section) const;

    void BeginUpdate();
    void EndUpdate();

    // The text shown as hint for the cell under the mouse (empty when none).
    QString CurrentHint() const { return m_hint; }
    // Cell rectangle in client coordinates.
    QRect CellRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateCells();
    void repaintGrid();
    void trackPoint(QPoint point);
    int borderWidth() const { return m_borderStyle == TGridBorderStyle::Single ? 1 : 0; }
    int gapWidth() const { return HasOption(cgoGridLines) ? 1 : 0; }

    bool m_updating = false;
    int m_selected = -1;
    TColor m_overColor = 0x1FFFFFFF;
    std::vector<TColorValue> m_cells;

    bool m_autoSize = true;
    TGridBorderStyle m_borderStyle = TGridBorderStyle::Single;
    int m_blockSize = 16;
    int m_colCount = 4;
    int m_rowCount = 4;
    TColorSet m_colorSet = csNone;
    int m_options = kAllColorGridOptions;
    TColor m_gridColor = 0;
    int m_fillCursor = 0;
    int m_pickCursor = 0;
    QString m_iniFile;
    QString m_iniSection;
    bool m_autoSave = false;
    QString m_hint;
};

} // namespace albumen
