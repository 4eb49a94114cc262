#include "controls/ZTComboBox.h"

#include "controls/ControlColors.h"
#include "controls/ControlNumbers.h"
#include "foundation/startup/Debug.h"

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
        if (m_combo->OnDrawItem) {
            FireGuarded([&] { m_combo->OnDrawItem(*painter, r, index.row(), selected); });
        } else if (text == u"-") {
            painter->fillRect(r, pal.color(QPalette::Base));
            painter->fillRect(
                QRect(r.left(), (r.top() + r.bottom() + 1) / 2, r.width(), 1), kSilver);
        } else if (text.startsWith(u'+')) {
            painter->fillRect(r, pal.color(QPalette::Base));
            const int middle = (r.top() + r.bottom() + 1) / 2;
            const int textWidth = option.fontMetrics.horizontalAdvance(text);
            painter->fillRect(QRect(r.left(), middle, 8, 1), kSilver);
            const int x = rightToLeft ? r.right() + 1 - textWidth - 3 : r.left() + 12;
            painter->setPen(pal.color(QPalette::Text));
            painter->drawText(QRect(x, r.top(), textWidth, r.height()),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
            painter->fillRect(QRect(r.left() + 12 + textWidth, middle,
                                  r.right() - (r.left() + 12 + textWidth) + 1, 1),
                kSilver);
        } else {
            painter->fillRect(r, pal.color(selected ? QPalette::Highlight : QPalette::Base));
            QColor pen = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
            if (!(option.state & QStyle::State_Enabled))
                pen = ControlColorToQColor(clBtnShadow, pal);
            painter->setPen(pen);
            const QString shown = TZTComboBox::ListText(text);
            const int textWidth = option.fontMetrics.horizontalAdvance(shown);
            const int x = rightToLeft ? r.right() + 1 - textWidth - 3 : r.left() + 1 + 2;
            painter->drawText(QRect(x, r.top(), std::max(textWidth, r.width() - 3), r.height()),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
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
    m_lastIndex = currentIndex();
    Fire(OnChange, this);
}

int TZTComboBox::GetSelectedIndex() const
{
    const int selected = currentIndex();
    if (selected < 0)
        return -1;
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
    for (int i = 0; i <= target && i < count(); ++i) {
        if (itemText(i) == u"-")
            ++target;
    }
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
    option.currentText = FirstColumn(option.currentText);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace albumen
