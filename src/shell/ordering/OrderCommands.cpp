#include "shell/ordering/OrderCommands.h"

#include "foundation/settings/UserIni.h"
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

QString Text(const TfrmMain& window, const char* key)
{
    return window.LNGSource ? window.LNGSource->GetText(QString::fromLatin1(key))
                            : QString::fromLatin1(key);
}

// Every object warning but the empty frame counts before an order.
constexpr std::uint16_t kIgnoreEmptyWarning = 16;

} // namespace

void OrderProject(TfrmMain& window)
{
    TFBEdit* document = window.Document();
    if (!document || document->NoBook)
        return;
    if (document->Modified) {
        const int answer = window.AskUser
            ? window.AskUser(Text(window, "MsgOrderSave"), mtConfirmation, mbOK | mbCancel)
            : MessageDlgW(Text(window, "MsgOrderSave"), mtConfirmation, mbOK | mbCancel);
        if (answer != mrOk || window.SaveProject(skSave) != srDone)
            return;
    }
    if (!document->HasWarnings(kIgnoreEmptyWarning)) {
        ExecuteOrder();
        return;
    }
    if (MessageDlgDontShowAgain(Text(window, "MsgOrderError"), mtWarning, mbOK | mbCancel,
            Text(window, "TxtDontShowAgain"), QStringLiteral("messages"),
            QStringLiteral("ordercheck"), UserIniFileName())
        != mrOk)
        return;
    // The pre-order check window comes with its own work; until then the confirmation
    // below is where the user accepts the warnings.
    if (MessageDlgConfirmCheck(
            Text(window, "MsgOrderError2"), mtWarning, 0, Text(window, "TxtConfirmOrder")))
        ExecuteOrder();
}

void InstallOrderCommands(TfrmMain& window)
{
    InstallDocumentOrderBook([&window] { return window.Document(); });
    auto* menu = window.findChild<QMenu*>(QStringLiteral("mnuOrder"));
    if (!menu)
        return;
    const auto item = [&](const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    QAction* order = item("mnuOrderOrder", QStringLiteral("&Order..."));
    order->setShortcut(QKeySequence(Qt::Key_F8));
    menu->addSeparator()->setObjectName(QStringLiteral("mnuOrderSep1"));
    QAction* cdBurn = item("mnuOrderCDBurn", QStringLiteral("Write order to &CD..."));
    QAction* upload = item("mnuOrderUpload", QStringLiteral("&Send order..."));
    cdBurn->setVisible(HasCDWriter());
    SetOrderCDCommandVisible([cdBurn] { return cdBurn->isVisible(); });
    QObject::connect(order, &QAction::triggered, &window, [&window] { OrderProject(window); });
    QObject::connect(cdBurn, &QAction::triggered, &window, [] { ExecuteCDBurn(QString()); });
    QObject::connect(upload, &QAction::triggered, &window, [] { ExecuteUpload(QString()); });
    if (auto* button = window.findChild<QToolButton*>(QStringLiteral("tbOrder"))) {
        button->setDefaultAction(order);
        button->setEnabled(true);
    }
    if (window.LNGSource)
        window.LNGSource->ReloadLanguage(); // the new items take their captions
}

} // namespace albumen
