#include "shell/check/PreOrderCheck.h"

#include "foundation/ui/NotAvailableYet.h"
#include "shell/main/MainWindow.h"

#include <QAction>

namespace albumen {

bool ExecuteCheck(int, TFBLayoutObject*)
{
    // The check window comes with its own work; until then it says so.
    TfrmMain* main = MainForm();
    ShowNotAvailableYet(main
            ? main->mnuOrderCheck->text().remove(u'&').remove(QStringLiteral("..."))
            : QStringLiteral("Check"));
    return false;
}

} // namespace albumen
