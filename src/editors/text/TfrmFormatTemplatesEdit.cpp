/*
 * Edits the list of format templates in a dialog with one tree row per template. The templates
 * live in m_rows and the tree mirrors them by index, so row i of the tree has to stand for
 * m_rows[i]. The cell delegate reads and writes m_rows directly and paints the picture columns
 * from it. Clicks lead to EditCell or ToggleStyle, the buttons to the move and delete methods.
 * LoadFormatTemplates has to fill the dialog before use, and SaveFormatTemplates has to be called
 * to store the result, as OK merely ends the dialog with 1.
 */
#include "editors/text/TfrmFormatTemplatesEdit.h"

#include "controls/FilterEdit.h"
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTFontComboBox.h"
#include "controls/ZTMenu.h"
#include "controls/ZTToolBar.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace albumen {

namespace {

// Red is in the lowest byte, so 0x0000FF becomes (255, 0, 0).
QColor rgbToQColor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The pictures of the focus mark, the style and the alignment cells.
constexpr int kFormatTemplatePicture = 16;

// Cells 4 to 8 draw pictures; the text cells use the editors made here.
class CellDelegate : public QStyledItemDelegate {
    // A picture stands at the start of its cell in the list's reading direction, `indent`
    // pixels in, as the header's picture stands at its section's start: right to left at
    // the right end, where a wide last column keeps it under its header.
    static QPoint picturePlace(const QStyleOptionViewItem& option, int indent)
    {
        // The indent is taken off both ends, so it holds in either reading direction.
        const QRect room = option.rect.adjusted(indent, 0, -indent, 0);
        return QStyle::alignedRect(option.direction, Qt::AlignLeft | Qt::AlignVCenter,
            QSize(kFormatTemplatePicture, kFormatTemplatePicture), room)
            .topLeft();
    }

public:
    CellDelegate(TfrmFormatTemplatesEdit* form, const TImageList* images)
        : QStyledItemDelegate(form),
          m_form(form),
          m_images(images)
    {
    }

    // A row is as high as the pictures drawn in it, with a margin above and below, however
    // small the text of its other cells.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {size.width(), std::max(size.height(), kFormatTemplatePicture + 6)};
    }

    void paint(
        QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base class draws background, selection and text first; the pictures go on top of
        // them.
        QStyledItemDelegate::paint(p, option, index);
        const int row = index.row();
        // The tree can briefly have more rows than m_rows, as in DeleteRow, which erases the
        // template before it takes the item out.
        if (row < 0 || row >= int(m_form->Rows().size()))
            return;
        const TFormatTemplate& t = m_form->Rows()[size_t(row)];
        const QRect r = option.rect;
        switch (index.column()) {
        case 0:
            if (row == m_form->FocusedRow() && m_images) {
                const QPoint at = picturePlace(option, 1);
                m_images->Draw(*p, at.x(), at.y(), 9);
            }
            break;
        case 4:
        case 5:
        case 6:
            // Columns 4, 5 and 6 stand for style bits 1, 2 and 4: a style of 5 marks columns 4 and
            // 6.
            if ((t.style & (1 << (index.column() - 4))) && m_images) {
                const QPoint at = picturePlace(option, 2);
                m_images->Draw(*p, at.x(), at.y(), 8);
            }
            break;
        case 7:
            if (t.color != kTemplateNoColor)
                p->fillRect(r.adjusted(4, 3, -4, -3), rgbToQColor(t.color));
            break;
        case 8:
            if (m_images) {
                const QPoint at = picturePlace(option, 3);
                // Images 4 to 6 show alignments 0 to 2; a larger value is drawn as 2.
                m_images->Draw(*p, at.x(), at.y(), 4 + std::min(t.alignment, 2));
            }
            break;
        default:
            break;
        }
    }

    // Columns 1 to 3 get an editor. The others return null, which makes the view open none.
    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        switch (index.column()) {
        case 1: {
            auto* edit = new QLineEdit(parent);
            // ";" separates the stored fields: a name cannot hold one
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;]*")), edit));
            return edit;
        }
        case 2: {
            auto* box = new TZTFontComboBox(parent);
            QStringList fonts;
            ReadConfigList(QStringLiteral("fonts"), fonts);
            box->SetFilter(fonts);
            box->setMaxVisibleItems(16);
            return box;
        }
        case 3: {
            auto* box = new QComboBox(parent);
            // Has to come before the lineEdit() call below, since a combo box has no line edit
            // until it is editable.
            SetEditableWithMaxLength(box, 3);
            box->addItems(ReadConfigValue(QStringLiteral("sizes"), QStringLiteral("fonts"))
                              .split(u';', Qt::SkipEmptyParts));
            box->lineEdit()->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
            return box;
        }
        default:
            return nullptr;
        }
    }
    // The values come from m_rows and not from the model's cell text. The editor's class tells
    // which field is meant, and the font box is tested before the plain combo box so that a font
    // name is not handled as a size.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const TFormatTemplate& t = m_form->Rows()[size_t(index.row())];
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(FormatTemplateCaption(t.name));
        else if (auto* font = qobject_cast<TZTFontComboBox*>(editor))
            font->SetFontName(t.font);
        else if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setEditText(QString::number(t.size));
    }
    // Writes the edited value to m_rows and leaves the model argument unused; the cell texts
    // follow in the queued call below. An emptied font box keeps the old font.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        TFormatTemplate& t = m_form->Rows()[size_t(index.row())];
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            t.name = StoredFormatTemplateName(CleanTemplateName(edit->text()), t.name);
        else if (auto* font = qobject_cast<TZTFontComboBox*>(editor))
            t.font = font->currentText().isEmpty() ? t.font : font->currentText();
        else if (auto* box = qobject_cast<QComboBox*>(editor)) {
            bool ok = false;
            const int size = box->currentText().toInt(&ok);
            // Empty text does not convert, so clearing the size cell stores 12.
            t.size = ok ? size : 12;
        }
        // Runs from the event loop, after the editor has handed over its value, and reads m_rows
        // at that time. With the form as context object the call is dropped if the form is
        // destroyed first.
        QMetaObject::invokeMethod(
            m_form,
            [form = m_form, row = index.row()] {
                form->Tree()->topLevelItem(row)->setText(
                    1, FormatTemplateCaption(form->Rows()[size_t(row)].name));
                form->Tree()->topLevelItem(row)->setText(2, form->Rows()[size_t(row)].font);
                form->Tree()->topLevelItem(row)->setText(
                    3, QString::number(form->Rows()[size_t(row)].size));
            },
            Qt::QueuedConnection);
    }

private:
    TfrmFormatTemplatesEdit* m_form;
    // Borrowed from the form, which owns the list.
    const TImageList* m_images;
};

} // namespace

// Column 0 is not editable in any row, and row 0 also keeps its name fixed: (0, 1) is false, (1,
// 1) and (0, 2) are true. The style columns 4 to 6 are refused because a double click toggles them
// through ToggleStyle instead.
bool FormatTemplateCellEditable(int row, int column)
{
    if (column >= 4 && column <= 6)
        return false;
    return row == 0 ? column >= 2 : column >= 1;
}

// Row 0 stays first and cannot be removed, so moving up starts at row 2. With three rows, row 0
// allows nothing, row 1 down and remove, row 2 up and remove. The move and delete methods check
// the same rules again before they act.
TFormatTemplateButtons FormatTemplateButtonStates(int focusedRow, int rowCount)
{
    TFormatTemplateButtons b;
    const bool valid = focusedRow >= 0 && focusedRow < rowCount;
    b.up = valid && focusedRow >= 2;
    b.down = valid && focusedRow >= 1 && focusedRow + 1 < rowCount;
    b.remove = valid && focusedRow >= 1;
    return b;
}

QString CleanTemplateName(const QString& name)
{
    QString result = name;
    result.remove(u';');
    return result;
}

TfrmFormatTemplatesEdit::TfrmFormatTemplatesEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFormatTemplatesEdit"));
    // A replaceable hook: EditCell calls whatever is set here and leaves the colour alone when it
    // is empty.
    ChooseColor = [this](TColor& color) { return ChooseTextColor(m_tree, color); };
    // Created before the delegate and the header, which both take their pictures from it.
    m_images = CreateImageList(kFormatTemplatePicture, kFormatTemplatePicture);
    LoadImageLists(m_images.get(), nullptr, QStringLiteral("ZT_IL_FORMATTEMPLATE"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(this);
    caption->setObjectName(QStringLiteral("labCaption"));
    caption->setWordWrap(true);
    layout->addWidget(caption);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("VST"));
    m_tree->setColumnCount(9);
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    // The view starts no edit by itself; cell edits go through EditCell, which applies the rules
    // of FormatTemplateCellEditable.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setItemDelegate(new CellDelegate(this, m_images.get()));
    const int widths[] = {18, 100, 100, 60, 22, 22, 22, 22, 40};
    for (int i = 0; i < 9; ++i)
        m_tree->setColumnWidth(i, widths[i]);
    m_tree->header()->setStretchLastSection(true);
    auto* header = m_tree->headerItem();
    for (int i = 4; i <= 8; ++i) {
        header->setText(i, QString()); // pictures only
        // Columns 4 to 7 use images 0 to 3, and the alignment column uses image 5, one of its own
        // cell pictures.
        header->setIcon(i, m_images->Icon(i == 8 ? 5 : i - 4));
    }
    layout->addWidget(m_tree, 1);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps Enter from pressing a button, which QDialog would otherwise do with an
        // auto-default one.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_up = button("btUp");
    m_down = button("btDown");
    m_delete = button("btDelete");
    buttons->addStretch();
    QPushButton* ok = button("btOK");
    QPushButton* cancel = button("btCancel");
    QPushButton* help = button("btHelp");
    layout->addLayout(buttons);
    connect(m_up, &QPushButton::clicked, this, &TfrmFormatTemplatesEdit::MoveUp);
    connect(m_down, &QPushButton::clicked, this, &TfrmFormatTemplatesEdit::MoveDown);
    connect(m_delete, &QPushButton::clicked, this, &TfrmFormatTemplatesEdit::DeleteRow);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(help, &QPushButton::clicked, this, [] { ShowHelp(QStringLiteral("formattemplates")); });
    // The focus mark in column 0 is painted from FocusedRow, so both the old and the new row need
    // a repaint.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateButtons();
        m_tree->viewport()->update();
    });
    connect(
        m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
            const int row = m_tree->indexOfTopLevelItem(item);
            if (column >= 4 && column <= 6) {
                // ToggleStyle works on the focused row, so the clicked one has to get the focus
                // first. A double click in column 5 then toggles bit 2.
                SetFocusedRow(row);
                ToggleStyle(1 << (column - 4));
            } else {
                EditCell(row, column);
            }
        });
    // The colour and alignment cells open on a single click.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 7 || column == 8)
            EditCell(m_tree->indexOfTopLevelItem(item), column);
    });
    LNGSource = TLanguageSource::Attach(this);
    AdjustFontsForLanguage(
        LNGSource->Language(), {findChild<QWidget*>(QStringLiteral("labCaption"))}, 1);
    const QStringList headers = LNGSource->GetText(QStringLiteral("TxtHeader")).split(u';');
    // value() gives an empty caption when the language text has fewer than four parts.
    for (int i = 0; i < 4; ++i)
        header->setText(i, headers.value(i));
    if (LNGSource->IsRightToLeftLanguage()) {
        // Image 9 is the focus mark, which has to point the other way when the columns run right
        // to left.
        MirrorImageListImage(m_images.get(), 9);
        m_tree->setLayoutDirection(Qt::RightToLeft); // column i shows at 8 - i
    }
    resize(560, 320);
}

TfrmFormatTemplatesEdit::~TfrmFormatTemplatesEdit() = default;

// Replaces the rows with the stored templates. The tree is rebuilt before the focus is set,
// because SetFocusedRow needs the items to exist; an empty list leaves no row focused.
void TfrmFormatTemplatesEdit::LoadFormatTemplates()
{
    m_rows.clear();
    for (const QString& item : ReadFormatTemplateItems())
        m_rows.push_back(ParseFormatTemplate(item));
    refreshAll();
    SetFocusedRow(m_rows.empty() ? -1 : 0);
}

// Writes the templates in row order, so moves made in the dialog change the stored order.
void TfrmFormatTemplatesEdit::SaveFormatTemplates()
{
    QStringList items;
    for (const TFormatTemplate& t : m_rows)
        items << FormatTemplateText(t);
    WriteFormatTemplateItems(items);
}

// Copies one template into its tree item; the row has to exist in both m_rows and the tree.
// Columns 4 to 8 hold no text and are repainted from m_rows by the delegate, hence the viewport
// update.
void TfrmFormatTemplatesEdit::refreshRow(int row)
{
    QTreeWidgetItem* item = m_tree->topLevelItem(row);
    const TFormatTemplate& t = m_rows[size_t(row)];
    item->setText(1, FormatTemplateCaption(t.name));
    item->setText(2, t.font);
    // The font cell is shown in its own font unless the setting is exactly "0".
    if (LNGSource
        && ReadConfigValue(QStringLiteral("ttfpreview"), QStringLiteral("fonts"))
            != QLatin1String("0"))
        item->setFont(2, QFont(t.font));
    item->setText(3, QString::number(t.size));
    m_tree->viewport()->update();
}

void TfrmFormatTemplatesEdit::refreshAll()
{
    m_tree->clear();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // Giving the tree as parent appends the item at once, so refreshRow can find it at index
        // i.
        auto* item = new QTreeWidgetItem(m_tree);
        // Without this flag editItem in EditCell would open no editor.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        refreshRow(int(i));
    }
}

void TfrmFormatTemplatesEdit::SetFocusedRow(int row)
{
    m_tree->setCurrentItem(row >= 0 ? m_tree->topLevelItem(row) : nullptr);
    // Called directly as well, because currentItemChanged does not fire when the item is already
    // current, while the number of rows may have changed.
    UpdateButtons();
}

int TfrmFormatTemplatesEdit::FocusedRow() const
{
    return m_tree->currentItem() ? m_tree->indexOfTopLevelItem(m_tree->currentItem()) : -1;
}

void TfrmFormatTemplatesEdit::UpdateButtons()
{
    const TFormatTemplateButtons b = FormatTemplateButtonStates(FocusedRow(), int(m_rows.size()));
    m_up->setEnabled(b.up);
    m_down->setEnabled(b.down);
    m_delete->setEnabled(b.remove);
}

// Swaps the templates and rewrites the texts of both rows; the tree items stay where they are. The
// focus follows the moved template: from row 2 it goes to row 1.
void TfrmFormatTemplatesEdit::MoveUp()
{
    const int row = FocusedRow();
    if (!FormatTemplateButtonStates(row, int(m_rows.size())).up)
        return;
    std::swap(m_rows[size_t(row)], m_rows[size_t(row - 1)]);
    refreshRow(row);
    refreshRow(row - 1);
    SetFocusedRow(row - 1);
}

void TfrmFormatTemplatesEdit::MoveDown()
{
    const int row = FocusedRow();
    if (!FormatTemplateButtonStates(row, int(m_rows.size())).down)
        return;
    std::swap(m_rows[size_t(row)], m_rows[size_t(row + 1)]);
    refreshRow(row);
    refreshRow(row + 1);
    SetFocusedRow(row + 1);
}

void TfrmFormatTemplatesEdit::DeleteRow()
{
    const int row = FocusedRow();
    if (!FormatTemplateButtonStates(row, int(m_rows.size())).remove)
        return;
    // The template goes first, so that the button update triggered by taking the item out already
    // counts the remaining rows.
    m_rows.erase(m_rows.begin() + row);
    delete m_tree->takeTopLevelItem(row);
    // The focus stays on the same index, or moves to the new last row: deleting row 3 of four
    // focuses row 2.
    SetFocusedRow(std::min(row, int(m_rows.size()) - 1));
}

void TfrmFormatTemplatesEdit::ToggleStyle(int bit)
{
    const int row = FocusedRow();
    if (row < 0)
        return;
    // Flips one bit and keeps the others: style 3 with bit 2 becomes 1.
    m_rows[size_t(row)].style ^= bit;
    m_tree->viewport()->update();
}

// Returns false when the cell does not exist or may not be edited. True means that editing was
// offered, even if the user then cancelled it. The colour and alignment are finished on return,
// whereas a text cell is stored later by the delegate's setModelData.
bool TfrmFormatTemplatesEdit::EditCell(int row, int column)
{
    if (row < 0 || row >= int(m_rows.size()) || !FormatTemplateCellEditable(row, column))
        return false;
    SetFocusedRow(row);
    TFormatTemplate& t = m_rows[size_t(row)];
    if (column == 7) {
        // A template without a colour starts the chooser at 0; choosing the default colour stores
        // "no colour" again, and a cancelled choice keeps the old value.
        TColor color = t.color == kTemplateNoColor ? 0 : t.color;
        if (ChooseColor && ChooseColor(color))
            t.color = color == kTemplateDefaultColor ? kTemplateNoColor : color;
        m_tree->viewport()->update();
        return true;
    }
    if (column == 8) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("pmnuAlignment"));
        const QStringList captions = LNGSource->GetText(QStringLiteral("TxtAlignment")).split(u';');
        for (int i = 0; i < 3; ++i) {
            QAction* a = menu.addAction(m_images->Icon(4 + i), captions.value(i));
            // The action carries the alignment value itself; closing the menu without a choice
            // returns null and changes nothing.
            a->setData(i);
        }
        HookRunTimeMenu(&menu);
        const QRect cell = m_tree->visualItemRect(m_tree->topLevelItem(row));
        if (QAction* chosen = menu.exec(m_tree->viewport()->mapToGlobal(cell.bottomLeft())))
            t.alignment = chosen->data().toInt();
        m_tree->viewport()->update();
        return true;
    }
    m_tree->editItem(m_tree->topLevelItem(row), column);
    return true;
}

void TfrmFormatTemplatesEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc ends a cell edit first; only outside one does it close the window
        if (QWidget* focus = QApplication::focusWidget();
            focus && focus != m_tree && m_tree->isAncestorOf(focus))
            return;
        // Ends with 2 like the Cancel button, where QDialog's own Esc handling would give 0.
        done(2);
        return;
    }
    if (event->key() == Qt::Key_F1) {
        ShowHelp(QStringLiteral("formattemplates"));
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace albumen
