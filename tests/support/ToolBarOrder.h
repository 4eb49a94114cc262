#pragma once

#include <QAction>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace albumen::test {

// The children of a tool bar that show, from left to right, by name: the widget's own, or
// for a button that shows an action the action's (empty for unnamed dividers).
inline QStringList ToolBarOrder(const QWidget* bar)
{
    QList<QWidget*> shown;
    for (QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden() && !child->isWindow())
            shown.append(child);
    }
    std::stable_sort(shown.begin(), shown.end(),
        [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    QStringList names;
    for (const QWidget* child : shown) {
        QString name = child->objectName();
        if (const auto* button = qobject_cast<const QToolButton*>(child);
            name.isEmpty() && button && button->defaultAction())
            name = button->defaultAction()->objectName();
        names << name;
    }
    return names;
}

} // namespace albumen::test
