#include "shell/editing/TextEditCommands.h"

#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "editors/text/TextEditorEntry.h"
#include "shell/main/MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace albumen {

void InstallTextEditCommands(TfrmMain& window)
{
    QMenu* object = window.menuBar()->findChild<QMenu*>(QStringLiteral("mnuObject"));
    QAction* edit = object ? object->findChild<QAction*>(QStringLiteral("mnuObjectEdit")) : nullptr;
    if (!edit)
        return;
    QObject::connect(edit, &QAction::triggered, &window, [&window] {
        TFBEdit* document = window.Document();
        if (!document || document->NoBook)
            return;
        // until the properties panel exists, a selected text or spine opens its editor here;
        // afterwards the document reports the change and shows the object's warning tip
        if (auto* spine = dynamic_cast<TFBSpineObject*>(document->Selected)) {
            if (EditSpineObject(spine)) {
                document->SpineCommand(1, {}, spine);
                document->SpineCommand(3, {}, spine);
            }
        } else if (auto* text = dynamic_cast<TFBTextObject*>(document->Selected)) {
            if (EditTextObject(text)) {
                document->TextCommand(1, {}, text);
                document->TextCommand(3, {}, text);
            }
        }
    });
}

} // namespace albumen
