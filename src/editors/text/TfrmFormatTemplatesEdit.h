#pragma once

#include "editors/text/FormatTemplates.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace albumen {

class TImageList;
class TLanguageSource;

// Rules of the list editor that need no window: which cells may be edited and which of
// Up, Down and Delete apply to a row. The first row is the default style of new texts:
// it keeps its name and its place.
bool FormatTemplateCellEditable(int row, int column);
struct TFormatTemplateButtons {
    bool up = false, down = false, remove = false;
};
TFormatTemplateButtons FormatTemplateButtonStates(int focusedRow, int rowCount);
// A template name may not hold ";", which separates the stored fields.
QString CleanTemplateName(const QString& name);

// The modal list editor of the format templates.
class TfrmFormatTemplatesEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFormatTemplatesEdit(QWidget* parent = nullptr);
    ~TfrmFormatTemplatesEdit() override;

    void LoadFormatTemplates();
    void SaveFormatTemplates();

    std::vector<TFormatTemplate>& Rows() { return m_rows; }
    QTreeWidget* Tree() const { return m_tree; }
    void SetFocusedRow(int row);
    int FocusedRow() const;
    void MoveUp();
    void MoveDown();
    void DeleteRow();
    void ToggleStyle(int bit);
    // Edits one cell: the colour and the alignment at once, the others with an editor over
    // the cell. False when the cell may not be edited.
    bool EditCell(int row, int column);
    void UpdateButtons();
    // The colour chooser (ShowColorPopup by default).
    std::function<bool(TColor& color)> ChooseColor;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshRow(int row);
    void refreshAll();

    QTreeWidget* m_tree = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_delete = nullptr;
    std::unique_ptr<TImageList> m_images;
    TLanguageSource* LNGSource = nullptr;
    std::vector<TFormatTemplate> m_rows;
};

} // namespace albumen
