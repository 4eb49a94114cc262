#pragma once

// Gives the menus of a window the flat look of TZTMenuStyle. The main window carries one
// and switches it on at start; windows that build popup menus at run time hand them to
// the current one (the one created last). A menu bar whose tag is 999 is left alone; menu
// bars are never the platform's native ones.

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace albumen {

class TZTMenuStyle;

class TZTMenu : public QObject {
    Q_OBJECT

public:
    // The owner is the window whose menus the component looks after.
    explicit TZTMenu(QWidget* ownerForm);
    ~TZTMenu() override;

    bool Active() const { return m_active; }
    // Switches the look on or off for every menu of the owner window.
    void SetActive(bool active);
    // A menu bar or popup menu built at run time (nothing while not active).
    void HookMenu(QWidget* menu);
    // An item added at run time, with its sub-menus.
    void HookMenuItem(QAction* item);
    // Every menu bar and popup menu below the widget.
    void HookComponents(QWidget* root, bool on);

    TZTMenuStyle* Style() const { return m_style.get(); }
    // The component created last that still exists; none when there is none.
    static TZTMenu* Current();

private:
    void hookComponent(QWidget* menu, bool on);
    void hookSubMenus(QMenu* menu, bool on);
    // The look of one menu bar or popup alone, sub-menus left as they are.
    void setLook(QWidget* menu, bool on);

    QPointer<QWidget> m_owner;
    // Every menu that has the look now: going away we give back the plain look to those
    // that still exist, without walking an owner that is itself being torn down.
    QList<QPointer<QWidget>> m_hooked;
    std::unique_ptr<TZTMenuStyle> m_style;
    bool m_active = false;
};

// Hands a popup menu built at run time to the current component (nothing when there is
// none or it is not active).
void HookRunTimeMenu(QWidget* menu);

} // namespace albumen
