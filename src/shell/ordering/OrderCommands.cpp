#include "shell/ordering/OrderCommands.h"

#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/OrderingEntryPoints.h"
#include "shell/main/MainWindow.h"
#include "shell/ordering/DocumentOrderBook.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace albumen {
namespace {

// Every object warning but the empty frame counts before an order.
constexpr std::uint16_t kIgnoreEmptyWarning = 16;

} // namespace

void OrderProject(TfrmMain& window)
{
    window.OrderProject();
}

void InstallOrderCommands(TfrmMain& window)
{
    InstallDocumentOrderBook([&window] { return window.Document(); });
    auto* menu = window.findChild<QMenu*>(QStringLiteral("mnuOrder"));
    if (!menu)
        return;
    // The main window lays the items out; they are added here only when missing.
    const auto item = [&](const char* name, const QString& caption) {
        if (auto* existing = menu->findChild<QAction*>(QString::fromLatin1(name)))
            return existing;
        for (QAction* existing : menu->actions())
            if (existing->objectName() == QLatin1String(name))
                return existing;
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    QAction* order = item("mnuOrderOrder", QStringLiteral("&Order..."));
    order->setShortcut(QKeySequence(Qt::Key_F8));
    QAction* cdBurn = item("mnuOrderCDBurn", QStringLiteral("Write order to &CD..."));
    QAction* upload = item("mnuOrderUpload", QStringLiteral("&Send order..."));
    // The disc writers are looked for when the order commands are shown, never at the
    // start: a scan may take seconds, or never end.
    const auto showCDCommand = [cdBurn] {
        cdBurn->setVisible(ReadConfigValue(QStringLiteral("button_cdburn"), QStringLiteral("gui"))
                != QStringLiteral("0")
            && HasCDWriter());
    };
    cdBurn->setVisible(false);
    QObject::connect(menu, &QMenu::aboutToShow, cdBurn, showCDCommand);
    SetOrderCDCommandVisible([cdBurn, showCDCommand] {
        showCDCommand();
        return cdBurn->isVisible();
    });
    QObject::connect(order, &QAction::triggered, &window, [&window] { window.OrderProject(); });
    QObject::connect(cdBurn, &QAction::triggered, &window, [] { ExecuteCDBurn(QString()); });
    QObject::connect(upload, &QAction::triggered, &window, [] { ExecuteUpload(QString()); });
    // Help > Support reaches ExecuteEmergency through the window's Help dispatch; a second
    // connection here would open the support transfer twice.
    if (auto* button = window.findChild<QToolButton*>(QStringLiteral("tbOrder"))) {
        button->setDefaultAction(order);
        button->setEnabled(true);
    }
    if (window.LNGSource)
        window.LNGSource->ReloadLanguage(); // the new items take their captions
}

} // namespace albumen
