/*
 * Puts the photo editor and the magnifier into the main window's menus, reusing items already
 * there and skipping a menu that is missing. The edit handler looks up the document and its
 * selection at each trigger, so installing needs no open book. The magnifier's state shows in its
 * item's check mark, which both the handler and the close callback correct.
 */
#include "shell/editing/ImageEditCommands.h"

#include "document/objects/FBImageObject.h"
#include "editors/image/TfrmImageEdit.h"
#include "shell/main/MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace albumen {

namespace {

// The main window lays its menus out; an item is added here only when it is missing.
QAction* menuItem(QMenu* menu, const char* name, const QString& caption)
{
    for (QAction* existing : menu->actions())
        if (existing->objectName() == QLatin1String(name))
            return existing;
    QAction* action = menu->addAction(caption);
    // InstallTextEditCommands finds mnuObjectEdit by this name and connects nothing without it, so
    // where the menu lacks the item, this must run first.
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

void InstallImageEditCommands(TfrmMain& window)
{
    QMenuBar* bar = window.menuBar();
    if (QMenu* object = bar->findChild<QMenu*>(QStringLiteral("mnuObject"))) {
        QAction* edit = menuItem(object, "mnuObjectEdit", QStringLiteral("&Edit"));
        edit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
        QObject::connect(edit, &QAction::triggered, &window, [&window] {
            TFBEdit* document = window.Document();
            if (!document || document->NoBook)
                return;
            // until the properties panel exists, a selected photo opens its editor here
            if (auto* photo = dynamic_cast<TFBImageObject*>(document->Selected))
                if (ExecuteImageEdit(photo, -1))
                    photo->Changed();
        });
    }
    if (QMenu* windows = bar->findChild<QMenu*>(QStringLiteral("mnuWindow"))) {
        QAction* magnifier = menuItem(windows, "mnuWindowMagnifier", QStringLiteral("&Magnifier"));
        magnifier->setCheckable(true);
        // Qt flips the check before triggered arrives, so `on` is already the new state.
        // setChecked emits toggled, not triggered, so correcting the check below does not re-enter
        // this handler.
        QObject::connect(magnifier, &QAction::triggered, &window, [&window, magnifier](bool on) {
            bool available = true;
            const bool ran = window.RunUnderLayoutGuard([&] {
                available = ToggleMagnifier(
                    on, [item = QPointer<QAction>(magnifier), main = QPointer<TfrmMain>(&window)] {
                        // A QPointer turns null when its object is destroyed, so each is tested on
                        // its own before use.
                        if (item)
                            item->setChecked(false);
                        if (main)
                            main->MagnifierClose();
                    });
            });
            if (!ran) {
                // ignored while options are being applied: the check stays as it was
                magnifier->setChecked(!on);
            } else if (!available) {
                magnifier->setChecked(false);
                magnifier->setVisible(false);
            }
        });
    }
}

} // namespace albumen
