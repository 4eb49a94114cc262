/*
 * Gives a plain combo box separator lines, group headings and columns, all read from marker
 * characters in the item text, so no extra item data is kept. The delegate paints the rows of the
 * open list and paintEvent the closed box. A choice by the user arrives through activated and
 * userSelected and ends in OnChange; a choice by the program goes through SetSelectedIndex and
 * stays silent. Both paths record the row in m_lastIndex, which is where the box returns when a
 * separator is picked.
 */
#include "controls/ZTComboBox.h"

#include "controls/ControlColors.h"
#include "controls/ControlNumbers.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/ReadingDirection.h"

#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace albumen {
namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);

class ComboItemDelegate : public QStyledItemDelegate {
public:
    explicit ComboItemDelegate(TZTComboBox* combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // MulDiv(15, 96, 96) is 15, so a row is 15 pixels high or as high as the font if that is
        // more.
        size.setHeight(std::max(MulDiv(15, 96, 96), option.fontMetrics.height()));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const bool rightToLeft = option.direction == Qt::RightToLeft;
        const QPalette& pal = option.palette;
        painter->save();
        painter->setFont(option.font); // the font the rows were measured in
        // A handler replaces the whole drawing of the row, background included. It gets the raw
        // row number, with separators counted, unlike GetSelectedIndex.
        if (m_combo->OnDrawItem) {
            FireGuarded([&] { m_combo->OnDrawItem(*painter, r, index.row(), selected); });
        } else if (text == u"-") {
            painter->fillRect(r, pal.color(QPalette::Base));
            // QRect::bottom() is top + height - 1, hence the + 1: a row at 0 with height 15 gets
            // its line at y = 7.
            painter->fillRect(
                QRect(r.left(), (r.top() + r.bottom() + 1) / 2, r.width(), 1), kSilver);
        } else if (text.startsWith(u'+')) {
            painter->fillRect(r, pal.color(QPalette::Base));
            const int middle = (r.top() + r.bottom() + 1) / 2;
            const int textWidth = option.fontMetrics.horizontalAdvance(text);
            // Right to left the heading is the mirror image: short line, text, long line.
            const int textStart = rightToLeft ? r.right() + 1 - 12 - textWidth : r.left() + 12;
            painter->fillRect(
                QRect(rightToLeft ? r.right() + 1 - 8 : r.left(), middle, 8, 1), kSilver);
            painter->setPen(pal.color(QPalette::Text));
            DrawLineText(*painter, r, 12, text, rightToLeft, Qt::AlignTop | Qt::TextSingleLine);
            // The long line fills what the text leaves free. In a row 100 wide starting at 0 with
            // a text 30 wide, it runs from 42 to 99 left to right, and from 0 to 57 right to left.
            if (rightToLeft)
                painter->fillRect(QRect(r.left(), middle, textStart - r.left(), 1), kSilver);
            else
                painter->fillRect(QRect(textStart + textWidth, middle,
                                      r.right() - (textStart + textWidth) + 1, 1),
                    kSilver);
        } else {
            painter->fillRect(r, pal.color(selected ? QPalette::Highlight : QPalette::Base));
            QColor pen = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
            // Checked after the selection colours, so a disabled row is drawn in the shadow colour
            // even when it is highlighted.
            if (!(option.state & QStyle::State_Enabled))
                pen = ControlColorToQColor(clBtnShadow, pal);
            painter->setPen(pen);
            DrawLineText(*painter, r, 3, TZTComboBox::ListText(text), rightToLeft,
                Qt::AlignTop | Qt::TextSingleLine);
        }
        painter->restore();
    }

private:
    TZTComboBox* m_combo;
};

} // namespace

TZTComboBox::TZTComboBox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new ComboItemDelegate(this));
    // QComboBox emits activated only for choices by the user, also when the current item is chosen
    // again; setCurrentIndex from code does not come here.
    connect(this, &QComboBox::activated, this, [this](int index) { userSelected(index); });
}

QString TZTComboBox::FirstColumn(const QString& item)
{
    const qsizetype bar = item.indexOf(u'|');
    return bar < 0 ? item : item.left(bar);
}

QString TZTComboBox::ListText(const QString& item)
{
    QString text = item;
    return text.replace(u'|', u' ');
}

void TZTComboBox::userSelected(int index)
{
    if (index >= 0 && itemText(index) == u"-") {
        // A separator cannot be chosen: back to the previous choice (the first item when
        // there was none); the change is still reported, as it always was.
        setCurrentIndex(m_lastIndex >= 0 && m_lastIndex < count() ? m_lastIndex : 0);
    }
    // Read back after the possible correction, so the row now current is remembered and not the
    // separator that was clicked.
    m_lastIndex = currentIndex();
    Fire(OnChange, this);
}

int TZTComboBox::GetSelectedIndex() const
{
    const int selected = currentIndex();
    if (selected < 0)
        return -1;
    // Only separators are left out; headings count as positions. With the items "A", "-", "B", row
    // 2 gives position 1.
    int separators = 0;
    for (int i = 0; i < selected; ++i) {
        if (itemText(i) == u"-")
            ++separators;
    }
    return selected - separators;
}

bool TZTComboBox::SetSelectedIndex(int n)
{
    int target = n;
    // The target moves on by one for each separator met, and the loop runs up to the moved target,
    // so landing on a separator pushes it further. With "A", "-", "B" and n = 1, the separator at
    // row 1 moves the target to row 2.
    for (int i = 0; i <= target && i < count(); ++i) {
        if (itemText(i) == u"-")
            ++target;
    }
    // A separator at the end can push the target past the list: with "A", "-" and n = 1 it becomes
    // 2, equal to count(), and is refused.
    if (n < 0 || target >= count() || itemText(target) == u"-") {
        DebugLogComponent(QStringLiteral("combo box position %1 names no item; kept %2")
                              .arg(n)
                              .arg(currentIndex()),
            this);
        return false;
    }
    setCurrentIndex(target);
    m_lastIndex = target;
    return true;
}

void TZTComboBox::paintEvent(QPaintEvent*)
{
    // The closed box shows the first column only.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Only the style option's copy is shortened; the item itself keeps all its columns.
    option.currentText = FirstColumn(option.currentText);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace albumen
