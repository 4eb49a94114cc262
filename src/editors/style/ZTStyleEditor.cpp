/*
 * Shows style properties as a two-column tree and edits their values in place. When the current
 * row changes, the tree opens an editor: the delegate builds a widget for the node's kind, fills
 * it from the node and later hands the result to the model's Commit, whose report is passed on
 * through OnStylesChanged. Two flags on the widget steer this: one mutes commits while the widget
 * is built and filled, the other marks a value the user changed, and without it nothing is
 * written. Painting reads the same nodes through the same rule functions as the editors.
 */
#include "editors/style/ZTStyleEditor.h"

#include "controls/DropDown.h"
#include "controls/FilterEdit.h"
#include "controls/ImageList.h"
#include "controls/ZTFontComboBox.h"
#include "controls/ZTSpinEdit.h"
#include "editors/style/StyleInPlaceEditors.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/ui/Language.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

namespace albumen {

namespace {

const char* const kLoading = "styleLoading";
const char* const kEdited = "styleEdited";

TZTStyleNode* nodeOf(const QModelIndex& index)
{
    return static_cast<TZTStyleNode*>(index.data(TZTStyleModel::NodeRole).value<void*>());
}

bool loading(const QWidget* editor)
{
    return editor->property(kLoading).toBool();
}

// The row's width of an alignment editor: one group or both.
int alignmentWidth(int mask)
{
    return mask == 3 ? 112 : 53;
}

// A Partner on an anchor row is its hidden baseline-anchor, so one editor then offers both groups;
// a row without one shows just the group its own name calls for.
int alignmentMask(const TZTStyleNode& node)
{
    if (node.Partner)
        return TZTAlignmentEdit::HorizontalGroup | TZTAlignmentEdit::VerticalGroup;
    return node.Name == QLatin1String("text-anchor") ? TZTAlignmentEdit::HorizontalGroup
                                                     : TZTAlignmentEdit::VerticalGroup;
}

} // namespace

// ---- the edit link ----

TZTStylePropertyEditLink::TZTStylePropertyEditLink(TZTStyleEditor* tree)
    : QStyledItemDelegate(tree),
      m_tree(tree)
{
}

// The view answers commitData by calling setModelData, which sees the flag, writes the value and
// leaves the editor open. Changes raised while the editor is being filled stop at the loading
// test; otherwise opening a row would already write it back.
void TZTStylePropertyEditLink::commitNow(QWidget* editor)
{
    if (!editor || loading(editor))
        return;
    editor->setProperty(kEdited, true);
    emit commitData(editor);
}

// Returns null for a row that cannot be edited, and the view then opens nothing. The widget leaves
// here without the row's value and still flagged as loading; setEditorData fills it and lifts the
// flag.
QWidget* TZTStylePropertyEditLink::createEditor(
    QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const TZTStyleNode* node = nodeOf(index);
    if (!node || !node->Editable())
        return nullptr;
    auto* self = const_cast<TZTStylePropertyEditLink*>(this);
    QWidget* editor = nullptr;
    switch (node->Kind()) {
    case TStylePropertyKind::FontFamily: {
        auto* box = new TZTFontComboBox(parent);
        box->setProperty(kLoading, true);
        box->SetFilter(m_tree->FontFilter);
        box->SetUseFonts(m_tree->FontPreview);
        box->setMaxVisibleItems(16);
        box->view()->setMinimumWidth(170);
        box->OnChange = [self, box](QObject*) { self->commitNow(box); };
        editor = box;
        break;
    }
    case TStylePropertyKind::FontSize: {
        auto* box = new QComboBox(parent);
        SetEditableWithMaxLength(box, 5);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(m_tree->FontSizes);
        box->setMaxVisibleItems(16);
        // digits and a decimal separator only
        box->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), box));
        connect(box, &QComboBox::activated, self, [self, box] { self->commitNow(box); });
        // Typing only marks the value, so that on the way to 12 no 1 is written; the write waits
        // for Enter or the end of the edit. textEdited is raised by the user's typing alone, not
        // by setEditText.
        connect(box->lineEdit(), &QLineEdit::textEdited, box,
            [box] { box->setProperty(kEdited, true); });
        editor = box;
        break;
    }
    case TStylePropertyKind::FontStyle: {
        auto* edit = new TZTFontStyleEdit(parent);
        edit->OnChange = [self, edit](QObject*) { self->commitNow(edit); };
        editor = edit;
        break;
    }
    case TStylePropertyKind::Anchor: {
        auto* edit = new TZTAlignmentEdit(parent);
        edit->SetMask(alignmentMask(*node));
        edit->OnChange = [self, edit](QObject*) { self->commitNow(edit); };
        editor = edit;
        break;
    }
    case TStylePropertyKind::Colour: {
        auto* edit = new TZTColorEdit(parent);
        edit->SetHasOpacity(node->Partner != nullptr);
        edit->OnChange = [self, edit](QObject*) { self->commitNow(edit); };
        editor = edit;
        break;
    }
    case TStylePropertyKind::Width:
    case TStylePropertyKind::Translate:
    case TStylePropertyKind::Scale: {
        auto* edit = new TZTSpinEdit(parent);
        const TStyleNumberRange range = StyleNumberRange(node->Kind());
        edit->SetValueType(TValueType::vtFloat);
        edit->SetDecimal(3);
        edit->SetMinValue(range.Min);
        edit->SetMaxValue(range.Max);
        edit->SetIncrement(range.Step);
        edit->setFrame(false);
        // A change only marks the value here; the two buttons write at once, while typed digits
        // wait for Enter or the end of the edit.
        edit->OnChange = [edit](QObject*) { edit->setProperty(kEdited, true); };
        edit->OnTopClick = [self, edit](QObject*) { self->commitNow(edit); };
        edit->OnBottomClick = [self, edit](QObject*) { self->commitNow(edit); };
        editor = edit;
        break;
    }
    case TStylePropertyKind::Display: {
        auto* box = new QCheckBox(parent);
        // toggled also fires for setChecked, so opening a shown object would commit right away if
        // commitNow did not look at the loading flag.
        connect(box, &QCheckBox::toggled, self, [self, box] { self->commitNow(box); });
        editor = box;
        break;
    }
    case TStylePropertyKind::None:
        return nullptr;
    }
    editor->setObjectName(QStringLiteral("StyleEditLink"));
    editor->setAutoFillBackground(true);
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->setProperty(kLoading, true);
    m_editor = editor;
    return editor;
}

void TZTStylePropertyEditLink::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const TZTStyleNode* node = nodeOf(index);
    if (!node)
        return;
    // Set again here because this runs on an open editor too: Commit emits dataChanged for the
    // cell, and the view then refills the editor from the node.
    editor->setProperty(kLoading, true);
    const QString& value = node->Value;
    const QString partner = node->Partner ? node->Partner->Value : QString();
    // The font box has to be asked for before the general QComboBox: in that branch its font name
    // would be read as a size.
    if (auto* fonts = qobject_cast<TZTFontComboBox*>(editor)) {
        fonts->SetFontName(value);
    } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const std::optional<double> size = ReadStyleNumber(value);
        box->setEditText(size ? FloatToStrRound(2, *size) : QString());
    } else if (auto* style = qobject_cast<TZTFontStyleEdit*>(editor)) {
        style->SetBits(ReadStyleFontBits(value));
    } else if (auto* align = qobject_cast<TZTAlignmentEdit*>(editor)) {
        // A text-anchor of "middle" with a partner of "end" sets 1 and 2; without a partner the
        // vertical index is -1, no choice. A baseline-anchor row of its own has only the vertical
        // index.
        if (node->Name == QLatin1String("text-anchor"))
            align->SetIndexes(StyleAnchorIndex(value), StyleAnchorIndex(partner));
        else
            align->SetIndexes(-1, StyleAnchorIndex(value));
    } else if (auto* colour = qobject_cast<TZTColorEdit*>(editor)) {
        colour->SetColor(ReadStyleColour(value));
        colour->SetOpacity(node->Partner ? ReadStyleOpacity(partner) : 1.0);
    } else if (auto* number = qobject_cast<TZTSpinEdit*>(editor)) {
        number->SetValue(ReadStyleNumber(value).value_or(number->MinValue()));
    } else if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        check->setChecked(StyleDisplayed(value));
    }
    editor->setProperty(kLoading, false);
}

// The view calls this for commitData and also when an edit ends on its own. Without the edited
// flag it returns at once, so walking through the rows neither rewrites values nor raises
// OnStylesChanged.
void TZTStylePropertyEditLink::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* styles = qobject_cast<TZTStyleModel*>(model);
    TZTStyleNode* node = nodeOf(index);
    if (!styles || !node || !editor->property(kEdited).toBool())
        return;
    // Cleared before the write: after Enter the closing edit commits a second time and then finds
    // nothing to do.
    editor->setProperty(kEdited, false);
    std::optional<QString> value;
    std::optional<QString> partner;
    if (auto* fonts = qobject_cast<TZTFontComboBox*>(editor)) {
        // An empty name is not written; Editable refuses empty values, so the row could not be
        // opened again.
        if (!fonts->FontName().isEmpty())
            value = fonts->FontName();
    } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        value = FontSizeValue(box->currentText());
    } else if (auto* style = qobject_cast<TZTFontStyleEdit*>(editor)) {
        value = QString::number(style->Bits());
    } else if (auto* align = qobject_cast<TZTAlignmentEdit*>(editor)) {
        if (node->Name == QLatin1String("text-anchor")) {
            value = StyleAnchorValue(align->Horizontal());
            if (node->Partner && align->Vertical() >= 0)
                partner = StyleAnchorValue(align->Vertical());
        } else {
            value = StyleAnchorValue(align->Vertical());
        }
        // Empty text counts as no choice in the row's own group: the stored value stays, though a
        // partner set above is still written.
        if (value->isEmpty())
            value.reset();
    } else if (auto* colour = qobject_cast<TZTColorEdit*>(editor)) {
        // "none" and unreadable values are shown as the empty colour; writing that back would turn
        // them into a real colour.
        if (colour->Color() != kStyleEmptyColour)
            value = StyleColourValue(colour->Color());
        if (node->Partner)
            partner = StyleOpacityValue(colour->Opacity());
    } else if (auto* number = qobject_cast<TZTSpinEdit*>(editor)) {
        value = StyleNumberValue(number->Value());
    } else if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        value = check->isChecked() ? QStringLiteral("inline") : QStringLiteral("none");
    }
    // Commit needs a main value. For a fill of "none" whose opacity alone was changed, value is
    // unset and partner is set, so "none" is passed on again beside the new opacity.
    if (!value && partner)
        value = node->Value;
    if (value)
        styles->Commit(*node, *value, partner);
}

void TZTStylePropertyEditLink::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TZTStyleNode* node = nodeOf(index);
    const QRect cell = option.rect;
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    QRect place = cell.adjusted(-4, 0, 0, -1);
    if (node) {
        switch (node->Kind()) {
        case TStylePropertyKind::Display:
            place = cell.adjusted(-2, 0, 0, 0);
            break;
        case TStylePropertyKind::Colour:
            place = cell.adjusted(-4, 0, 0, 0);
            break;
        case TStylePropertyKind::FontStyle:
        case TStylePropertyKind::Anchor: {
            // these keep their width; right-to-left they sit at the cell's right end
            const int width = node->Kind() == TStylePropertyKind::FontStyle
                ? 53
                : alignmentWidth(alignmentMask(*node));
            // In a row 20 pixels high, the height sizeHint sets, (20 - 17) / 2 puts the top 1
            // pixel down.
            const int top = cell.top() + (cell.height() - 17) / 2;
            place = rightToLeft ? QRect(cell.right() - width + 1, top, width, 17)
                                : QRect(cell.left() - 4, top, width, 17);
            break;
        }
        default:
            break;
        }
    }
    editor->setGeometry(place);
}

// The base class deletes the widget later, from the event loop, so the QPointer alone would go on
// reporting an open editor. The comparison keeps the newer editor when an older one is destroyed
// after it was opened.
void TZTStylePropertyEditLink::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (editor == m_editor)
        m_editor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool TZTStylePropertyEditLink::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (!editor)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Esc drops only a change still pending; one that commitNow has already written, such as a
        // picked colour, stays. The flag is cleared before closeEditor, so a commit during closing
        // writes nothing.
        if (key->key() == Qt::Key_Escape) {
            // cancelled: nothing is written, and the owner hears of it (the dialog closes)
            editor->setProperty(kEdited, false);
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            emit m_tree->EscapePressed();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && editor->property(kEdited).toBool()) {
            // written at once; the edit then ends as usual
            emit commitData(editor);
        }
    }
    // The drop-downs (palette, gauge, font list) take the focus while they are open; the
    // edit goes on behind them.
    if (event->type() == QEvent::FocusOut && TfmDropDown::Current())
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

QSize TZTStylePropertyEditLink::sizeHint(
    const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(20);
    // A group's caption is drawn bold, 4 pixels in from each side.
    const TZTStyleNode* node = nodeOf(index);
    if (node && node->Group && index.column() == TZTStyleModel::CaptionColumn) {
        QFont bold = option.font;
        // The base hint measures the regular font. LoadFromSvg sizes the caption column from these
        // hints, so a bold caption would be cut: one 120 pixels wide asks for 128.
        bold.setBold(true);
        size.setWidth(QFontMetrics(bold).horizontalAdvance(node->Caption) + 8);
    }
    return size;
}

// Draws the whole cell without the base class. Only group captions show the selection, and the
// value cell of a group stays blank.
void TZTStylePropertyEditLink::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TZTStyleNode* node = nodeOf(index);
    if (!node)
        return;
    painter->save();
    const QRect cell = option.rect;
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    const QPalette& palette = option.palette;
    if (index.column() == TZTStyleModel::CaptionColumn) {
        const bool selected = option.state & QStyle::State_Selected;
        if (node->Group) {
            if (selected)
                painter->fillRect(cell, palette.highlight());
            painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
            painter->drawText(cell.adjusted(4, 0, -4, 0),
                Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft), node->Caption);
        } else {
            painter->setFont(option.font);
            painter->setPen(palette.color(QPalette::Text));
            const QRect text = rightToLeft ? cell.adjusted(6, 0, 0, 0) : cell.adjusted(0, 0, -4, 0);
            painter->drawText(text,
                Qt::AlignVCenter | (rightToLeft ? Qt::AlignLeft : Qt::AlignRight), node->Caption);
        }
        // the dotted line between the columns
        QPen dotted(palette.color(QPalette::Mid));
        dotted.setStyle(Qt::DotLine);
        painter->setPen(dotted);
        const int x = rightToLeft ? cell.left() : cell.right();
        painter->drawLine(x, cell.top(), x, cell.bottom());
    } else if (!node->Group) {
        paintValue(*painter, cell, *node);
    }
    painter->restore();
}

// Kinds drawn as icons, swatch or check box return from their case. The others break out to the
// text drawing at the end, which uses the font that the FontFamily case may have set.
void TZTStylePropertyEditLink::paintValue(
    QPainter& painter, const QRect& cell, const TZTStyleNode& node) const
{
    const bool rightToLeft = m_tree->layoutDirection() == Qt::RightToLeft;
    const TStyleGlyphs& glyphs = StyleGlyphs();
    const int iconTop = cell.top() + (cell.height() - 16) / 2;
    auto icon = [&](const TImageList* list, int index, int x) {
        if (list && index >= 0 && index < list->Count())
            list->Draw(painter, x, iconTop, index);
    };
    const int iconLeft = rightToLeft ? cell.right() - 54 : cell.left() + 2;
    painter.setPen(m_tree->palette().color(QPalette::Text));
    switch (node.Kind()) {
    case TStylePropertyKind::FontStyle: {
        // The Format list holds the set pictures at 0 to 2 and the cleared ones at 3 to 5: bits of
        // 5, bold and underline, draw 0, 4, 2.
        const int bits = ReadStyleFontBits(node.Value);
        for (int i = 0; i < 3; ++i)
            icon(glyphs.Format, (bits & (1 << i)) ? i : i + 3, iconLeft + 17 * i);
        return;
    }
    case TStylePropertyKind::Anchor: {
        const bool horizontal = node.Name == QLatin1String("text-anchor");
        // The other way round than for FontStyle: here the chosen place takes the picture 3
        // further on. "end" draws 0, 1, 5, and an unreadable value, index -1, draws 0, 1, 2 with
        // none marked.
        const int current = StyleAnchorIndex(node.Value);
        for (int i = 0; i < 3; ++i)
            icon(horizontal ? glyphs.AlignmentH : glyphs.AlignmentV, i == current ? i + 3 : i,
                iconLeft + 17 * i);
        if (node.Partner) {
            const int partner = StyleAnchorIndex(node.Partner->Value);
            const int shift = rightToLeft ? -60 : 60;
            for (int i = 0; i < 3; ++i)
                icon(glyphs.AlignmentV, i == partner ? i + 3 : i, iconLeft + shift + 17 * i);
        }
        return;
    }
    case TStylePropertyKind::Colour: {
        const TColor colour = ReadStyleColour(node.Value);
        if (colour == kStyleEmptyColour) {
            // "none" is a value of its own; anything unreadable shows nothing
            if (node.Value.trimmed() == QLatin1String("none"))
                painter.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignVCenter, node.Value);
            return;
        }
        const double opacity = node.Partner ? ReadStyleOpacity(node.Partner->Value) : 1.0;
        PaintStyleSwatch(
            painter, cell.adjusted(2, 2, -2, -2), colour, opacity, node.Partner != nullptr);
        return;
    }
    case TStylePropertyKind::Display: {
        QStyleOptionButton check;
        check.rect = QRect(cell.left() + 1, cell.top() + 2, 16, 16);
        check.state = QStyle::State_Enabled
            | (StyleDisplayed(node.Value) ? QStyle::State_On : QStyle::State_Off);
        m_tree->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &painter, m_tree);
        return;
    }
    case TStylePropertyKind::FontFamily:
        if (m_tree->FontPreview) {
            QFont font(node.Value);
            font.setPointSizeF(m_tree->font().pointSizeF());
            painter.setFont(font);
        }
        break;
    default:
        break;
    }
    const int flags = Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    // no ellipsis: the text runs to the edge
    painter.drawText(cell.adjusted(2, 0, -2, 0), flags | Qt::TextDontClip,
        StyleDisplayText(node.Kind(), node.Value));
}

// ---- the tree ----

TZTStyleEditor::TZTStyleEditor(QWidget* parent)
    : QTreeView(parent),
      m_model(new TZTStyleModel(this)),
      m_link(new TZTStylePropertyEditLink(this))
{
    setObjectName(QStringLiteral("StyleEditor"));
    setModel(m_model);
    setItemDelegate(m_link);
    header()->hide();
    header()->setStretchLastSection(true);
    setColumnWidth(0, 110);
    setIndentation(14);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view starts no edit by itself; currentChanged and EditNode call edit directly.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);

    // captions: the program's language file, then the edition's own texts over them
    m_language = TLanguageSource::Attach(this);
    const QString custom = ExpandToNativePath(QStringLiteral("{customlng}"));
    if (!custom.isEmpty() && QFileInfo::exists(custom))
        m_language->MergeLanguageFile(custom);
    // The model asks for captions while it builds rows, so this has to be in place before
    // LoadFromSvg; another language shows only after the next load.
    m_model->SetCaptionLookup([this](const QString& key) { return LanguageText(key); });
    m_model->OnStylesChanged
        = [this](TSVGStyleSheet* sender, const QStringList& names, const QStringList& values) {
              if (OnStylesChanged)
                  OnStylesChanged(sender, names, values);
          };
}

TZTStyleEditor::~TZTStyleEditor() = default;

// GetText reports a missing key as text beginning with "$ERROR:"; turned into none, it lets the
// model's caption lookup go on to its next key instead of showing the message.
std::optional<QString> TZTStyleEditor::LanguageText(const QString& key) const
{
    if (!m_language || key.isEmpty())
        return std::nullopt;
    const QString text = m_language->GetText(key);
    if (text.startsWith(QLatin1String("$ERROR:")))
        return std::nullopt;
    return text;
}

void TZTStyleEditor::LoadFromSvg(TSVGImage& document)
{
    m_model->LoadFromSvg(document);
    // Has to come before the width is measured: sizeHintForColumn looks at laid-out rows, and
    // those in a closed group would not count. The reset by the load has closed them.
    expandAll();
    // The captions of the language decide how wide their column is, so that none is cut.
    setColumnWidth(TZTStyleModel::CaptionColumn,
        std::max(110, sizeHintForColumn(TZTStyleModel::CaptionColumn)));
}

bool TZTStyleEditor::EditNode(const TZTStyleNode* node)
{
    const QModelIndex cell = m_model->IndexOf(node, TZTStyleModel::ValueColumn);
    if (!cell.isValid() || !node->Editable())
        return false;
    if (currentIndex().row() == cell.row() && currentIndex().parent() == cell.parent() && Editor())
        return true;
    setCurrentIndex(cell);
    // setCurrentIndex normally opens the editor through currentChanged. When the cell was current
    // already, after Esc for instance, no change is reported and the edit has to be started here.
    if (!Editor())
        edit(cell);
    return Editor() != nullptr;
}

// The base call comes first because it commits and closes the previous row's editor before the
// next opens. Whichever column became current, the edit opens in the value cell.
void TZTStyleEditor::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    const TZTStyleNode* node = m_model->NodeOf(current);
    if (node && node->Editable())
        edit(current.sibling(current.row(), TZTStyleModel::ValueColumn));
}

// Handles Esc while the tree itself has the focus. An open editor's Esc is used up in the
// delegate's eventFilter, so one key press raises the signal once.
void TZTStyleEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit EscapePressed();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TZTStyleEditor::drawBranches(
    QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // a property row's selection is shown by its open editor, not by a coloured margin
    const TZTStyleNode* node = m_model->NodeOf(index);
    if (node && !node->Group) {
        painter->fillRect(rect, palette().base());
        return;
    }
    QTreeView::drawBranches(painter, rect, index);
}

} // namespace albumen
