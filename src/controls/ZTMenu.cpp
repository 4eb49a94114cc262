#include "controls/ZTMenu.h"

#include "controls/ComponentTag.h"
#include "controls/ZTMenuStyle.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace albumen {
namespace {

constexpr int kKeepSystemLookTag = 999;

QList<QPointer<TZTMenu>>& registered()
{
    static QList<QPointer<TZTMenu>> menus;
    return menus;
}

} // namespace

TZTMenu::TZTMenu(QWidget* ownerForm)
    : QObject(ownerForm),
      m_owner(ownerForm),
      m_style(std::make_unique<TZTMenuStyle>())
{
    setObjectName(QStringLiteral("XPMenu"));
    registered().removeAll(nullptr);
    registered().append(this);
}

TZTMenu::~TZTMenu()
{
    if (m_owner)
        HookComponents(m_owner, false);
    registered().removeAll(this);
}

TZTMenu* TZTMenu::Current()
{
    registered().removeAll(nullptr);
    return registered().isEmpty() ? nullptr : registered().last().data();
}

void TZTMenu::SetActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (m_owner)
        HookComponents(m_owner, active);
}

void TZTMenu::HookMenu(QWidget* menu)
{
    if (m_active)
        hookComponent(menu, true);
}

void TZTMenu::HookMenuItem(QAction* item)
{
    if (m_active && item && item->menu())
        hookComponent(item->menu(), true);
}

void TZTMenu::HookComponents(QWidget* root, bool on)
{
    if (!root)
        return;
    for (QMenuBar* bar : root->findChildren<QMenuBar*>())
        hookComponent(bar, on);
    for (QMenu* menu : root->findChildren<QMenu*>())
        hookComponent(menu, on);
}

void TZTMenu::hookSubMenus(QMenu* menu, bool on)
{
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu())
            hookComponent(sub, on);
    }
}

void TZTMenu::hookComponent(QWidget* menu, bool on)
{
    if (auto* bar = qobject_cast<QMenuBar*>(menu)) {
        bar->setNativeMenuBar(false);
        if (ComponentTag(bar) == kKeepSystemLookTag)
            return;
        if (on)
            bar->setStyle(m_style.get());
        else if (bar->style() == m_style.get())
            bar->setStyle(nullptr);
        bar->setFont(on ? m_style->MenuFont() : QFont());
        for (QAction* action : bar->actions()) {
            if (QMenu* sub = action->menu())
                hookComponent(sub, on);
        }
        bar->updateGeometry();
        return;
    }
    auto* popup = qobject_cast<QMenu*>(menu);
    if (!popup)
        return;
    if (on) {
        popup->setStyle(m_style.get());
        popup->setFont(m_style->MenuFont());
    } else if (popup->style() == m_style.get()) {
        popup->setStyle(nullptr);
        popup->setFont(QFont());
    }
    hookSubMenus(popup, on);
}

} // namespace albumen
