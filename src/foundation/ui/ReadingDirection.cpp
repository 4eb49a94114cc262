#include "foundation/ui/ReadingDirection.h"

#include "foundation/settings/ZTEnvironment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QRect>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace albumen {

namespace {

// Draws a box's texts from left to right whatever the program's direction. A painter
// takes its direction from the program, not from the widget, so a left-to-right combo box
// alone still shows "/home/anna" as "home/anna/" in a right-to-left language, on its face
// (an item text) and in its list (menu entries).
class TLeftToRightTextStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
        bool enabled, const QString& text, QPalette::ColorRole textRole) const override
    {
        painter->save();
        painter->setLayoutDirection(Qt::LeftToRight);
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        painter->restore();
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The list is a window of its own, which reads in the program's direction: its
        // entries are laid out as the box's face, picture first.
        QStyleOptionMenuItem leftToRight = *item;
        leftToRight.direction = Qt::LeftToRight;
        painter->save();
        painter->setLayoutDirection(Qt::LeftToRight);
        QProxyStyle::drawControl(element, &leftToRight, painter, widget);
        painter->restore();
    }
};

} // namespace

int RightToLeftTextMargin(const QFontMetrics& metrics)
{
    return metrics.horizontalAdvance(QLatin1Char(' ')) + 1;
}

void KeepRightToLeftTextInside(QLabel* label)
{
    if (!label || label->layoutDirection() != Qt::RightToLeft)
        return;
    const int margin = RightToLeftTextMargin(label->fontMetrics());
    const QMargins old = label->contentsMargins();
    label->setContentsMargins(
        std::max(old.left(), margin), old.top(), std::max(old.right(), margin), old.bottom());
}

void KeepWrappedTextsInside(QWidget* container)
{
    if (!container)
        return;
    for (QLabel* label : container->findChildren<QLabel*>())
        if (label->wordWrap())
            KeepRightToLeftTextInside(label);
}

void DrawLineText(QPainter& painter, const QRect& box, int indent, const QString& text,
    bool rightToLeft, int flags)
{
    painter.save();
    // The painter's direction decides the text's reading order and, without AlignAbsolute,
    // which edge "left" is: a list's painter reads right to left in a right-to-left window.
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    QRect room = box;
    if (rightToLeft) {
        const int margin = RightToLeftTextMargin(painter.fontMetrics());
        room.adjust(margin, 0, -std::max(indent, margin), 0);
    } else {
        room.adjust(indent, 0, 0, 0);
    }
    const int horizontal = int(Qt::AlignAbsolute) | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    painter.drawText(room, (flags & ~int(Qt::AlignHorizontal_Mask)) | horizontal, text);
    painter.restore();
}

namespace {

constexpr char kDirectionPictureProperty[] = "directionPicture";
// The direction the icon of a marked button was last drawn for.
constexpr char kPictureDirectionProperty[] = "pictureDirection";

QIcon MirroredIcon(const QIcon& icon)
{
    QIcon mirrored;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        for (const QSize& size : icon.availableSizes(mode))
            mirrored.addPixmap(
                QPixmap::fromImage(icon.pixmap(size, mode).toImage().mirrored(true, false)), mode);
    return mirrored;
}

} // namespace

void MarkDirectionPicture(QWidget* button)
{
    if (button)
        button->setProperty(kDirectionPictureProperty, true);
}

bool IsDirectionPicture(const QWidget* button)
{
    return button && button->property(kDirectionPictureProperty).toBool();
}

bool ShowsPictureMirrored(const QWidget* button)
{
    return IsDirectionPicture(button) && button->layoutDirection() == Qt::RightToLeft;
}

void MirrorDirectionPictures(QWidget* container)
{
    if (!container)
        return;
    for (QAbstractButton* button : container->findChildren<QAbstractButton*>()) {
        if (!IsDirectionPicture(button) || button->icon().isNull())
            continue;
        const bool drawnMirrored = button->property(kPictureDirectionProperty).toBool();
        if (drawnMirrored != ShowsPictureMirrored(button)) {
            button->setIcon(MirroredIcon(button->icon()));
            button->setProperty(kPictureDirectionProperty, !drawnMirrored);
        }
    }
}

QString LeftToRightRun(const QString& text)
{
    return QChar(0x2066) + text + QChar(0x2069); // LRI ... PDI
}

QString ShownLeftToRight(const QString& value)
{
    // Texts take their reading order from the program (the painter's) or from the
    // interface language's windows; either one right to left turns a path around.
    if (value.isEmpty() || !(QGuiApplication::isRightToLeft() || RightToLeftLayout()))
        return value;
    return LeftToRightRun(value);
}

void KeepLeftToRight(QWidget* box)
{
    if (!box)
        return;
    box->setLayoutDirection(Qt::LeftToRight);
    auto* combo = qobject_cast<QComboBox*>(box);
    if (!combo || DrawsTextLeftToRight(combo))
        return;
    // Its list draws with the box's style.
    auto* style = new TLeftToRightTextStyle(combo->style()->name());
    style->setParent(combo);
    combo->setStyle(style);
}

bool DrawsTextLeftToRight(const QWidget* box)
{
    // A combo box's list belongs to it.
    for (const QWidget* w = box; w; w = w->parentWidget())
        if (qobject_cast<const QComboBox*>(w))
            return dynamic_cast<const TLeftToRightTextStyle*>(w->style()) != nullptr;
    return false;
}

} // namespace albumen
