/*
 * Puts a custom style and font on menu bars and popup menus and takes them off again. SetActive
 * and the hook calls lead to hookComponent, which walks down through the sub-menus and leaves each
 * single menu to setLook. The components register themselves in a shared list whose last live
 * entry is the current one; an application-wide event filter uses it to hook windows as they are
 * shown.
 */
#include "controls/ZTMenu.h"

#include "controls/ComponentTag.h"
#include "controls/ZTMenuStyle.h"
#include "foundation/ui/WatchedWidget.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

namespace albumen {
namespace {

constexpr int kMenuKeepsSystemLookTag = 999;

QList<QPointer<TZTMenu>>& registered()
{
    static QList<QPointer<TZTMenu>> menus;
    return menus;
}

// The manager's part: windows shown for the first time while a component is active get
// their menus hooked through the current component, once each.
class WindowWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        QWidget* window = WatchedWidget(watched);
        if (!window || !window->isWindow() || handled.contains(window))
            return false;
        TZTMenu* current = TZTMenu::Current();
        // A window shown while nothing is active is not marked as handled, so a later show can
        // still hook it.
        if (!current || !current->Active())
            return false;
        handled.append(window);
        // Entries of deleted windows have turned null and are dropped here.
        handled.removeAll(nullptr);
        current->HookComponents(window, true);
        return false;
    }
    QList<QPointer<QWidget>> handled;
};

WindowWatcher* watcher()
{
    static WindowWatcher* instance = [] {
        auto* w = new WindowWatcher;
        w->setParent(qApp);
        qApp->installEventFilter(w);
        return w;
    }();
    return instance;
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
    if (qApp)
        watcher();
}

TZTMenu::~TZTMenu()
{
    // A copy, because setLook removes entries from m_hooked. The menus must let go of the style
    // before m_style is destroyed, since QWidget::setStyle takes no ownership.
    const QList<QPointer<QWidget>> hooked = m_hooked;
    for (const QPointer<QWidget>& menu : hooked) {
        if (menu)
            setLook(menu, false);
    }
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
    // The look belongs to the menu widget, not to its items, so an item without a sub-menu needs
    // nothing.
    if (m_active && item && item->menu())
        hookComponent(item->menu(), true);
}

void TZTMenu::HookComponents(QWidget* root, bool on)
{
    if (!root)
        return;
    for (QMenuBar* bar : root->findChildren<QMenuBar*>())
        hookComponent(bar, on);
    // Reaches some sub-menus a second time after the walk from their bar; setLook tolerates that,
    // as it lists a menu only once.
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

void TZTMenu::setLook(QWidget* menu, bool on)
{
    m_hooked.removeAll(nullptr);
    if (on && !m_hooked.contains(menu))
        m_hooked.append(menu);
    else if (!on)
        m_hooked.removeAll(menu);
    // When switching off, a popup that has since been given another style keeps that style and its
    // font; a bar gets its font reset in either case.
    const bool ours = menu->style() == m_style.get();
    auto* bar = qobject_cast<QMenuBar*>(menu);
    if (on) {
        menu->setStyle(m_style.get());
        menu->setFont(m_style->MenuFont());
    } else if (ours || bar) {
        if (ours)
            menu->setStyle(nullptr);
        menu->setFont(QFont());
    }
    if (bar)
        bar->updateGeometry();
}

void TZTMenu::hookComponent(QWidget* menu, bool on)
{
    if (auto* bar = qobject_cast<QMenuBar*>(menu)) {
        // Comes before the tag test, so that it holds for tagged bars too.
        bar->setNativeMenuBar(false);
        if (ComponentTag(bar) == kMenuKeepsSystemLookTag)
            return;
        setLook(bar, on);
        for (QAction* action : bar->actions()) {
            if (QMenu* sub = action->menu())
                hookComponent(sub, on);
        }
        return;
    }
    // A null pointer or any other kind of widget fails both casts and is ignored.
    auto* popup = qobject_cast<QMenu*>(menu);
    if (!popup)
        return;
    setLook(popup, on);
    hookSubMenus(popup, on);
}

void HookRunTimeMenu(QWidget* menu)
{
    if (TZTMenu* current = TZTMenu::Current())
        current->HookMenu(menu);
}

} // namespace albumen
