#include "shell/editing/ImageEditCommands.h"

#include "document/objects/FBImageObject.h"
#include "editors/image/TfrmImageEdit.h"
#include "shell/main/MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace albumen {

void InstallImageEditCommands(TfrmMain& window)
{
    QMenuBar* bar = window.menuBar();
    if (QMenu* object = bar->findChild<QMenu*>(QStringLiteral("mnuObject"))) {
        QAction* edit = object->addAction(QStringLiteral("&Edit"));
        edit->setObjectName(QStringLiteral("mnuObjectEdit"));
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
        QAction* magnifier = windows->addAction(QStringLiteral("&Magnifier"));
        magnifier->setObjectName(QStringLiteral("mnuWindowMagnifier"));
        magnifier->setCheckable(true);
        QObject::connect(magnifier, &QAction::triggered, &window, [magnifier](bool on) {
            const bool available = ToggleMagnifier(on, [item = QPointer<QAction>(magnifier)] {
                if (item)
                    item->setChecked(false);
            });
            if (!available) {
                magnifier->setChecked(false);
                magnifier->setVisible(false);
            }
        });
    }
}

} // namespace albumen
