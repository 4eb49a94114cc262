/*
 * Shows the ordering windows modally over the active window and turns their results into a bool.
 * The window functions share one shape: the result starts as mrCancel, the dialog lives in an
 * inner block, and pending events are processed once it is destroyed. HasCDWriter opens no window;
 * it asks the disc module for writers and remembers between calls whether a scan stayed
 * incomplete.
 */
#include "ordering/OrderingEntryPoints.h"

#include "foundation/ui/MessageDialogs.h"
#include "ordering/cdburn/CDBurnDialog.h"
#include "ordering/support/EmergencyDialog.h"
#include "ordering/web/Browser.h"
#include "ordering/wizard/OrderWizard.h"
#include "ordering/wizard/UploadDialog.h"
#include "platform/burn/DiscBurner.h"

#include <QApplication>

namespace albumen {

bool ExecuteOrder()
{
    TOrderWizardBook* book = CurrentOrderBook();
    if (!book)
        return false;
    int result = mrCancel;
    {
        // A wizard that is not Ready is never shown; result then keeps mrCancel and the caller
        // gets false.
        TfrmOrder wizard(*book, QApplication::activeWindow());
        if (wizard.Ready())
            result = wizard.exec();
    }
    QCoreApplication::processEvents();
    return result == mrOk;
}

bool ExecuteUpload(const QString& orderFile)
{
    int result = mrCancel;
    {
        TfrmUpload dialog(QApplication::activeWindow());
        dialog.SetOrderFile(orderFile);
        result = dialog.exec();
    }
    QCoreApplication::processEvents();
    return result == mrOk;
}

bool ExecuteCDBurn(const QString& orderFile)
{
    int result = mrCancel;
    {
        TfrmCDBurn dialog(QApplication::activeWindow());
        // Leaving here destroys the dialog unshown and skips the event processing below.
        if (!dialog.PrepareBurn(orderFile))
            return false;
        result = dialog.exec();
    }
    QCoreApplication::processEvents();
    return result == mrOk;
}

bool HasCDWriter()
{
    // Asked where the order commands are shown, on the window's thread: the scan is waited
    // for a few seconds once. One that did not answer then (a drive that never answers, no
    // thread for the scan) is only looked at again, never waited for.
    static bool waitedInVain = false;
    try {
        bool complete = false;
        const bool found = disc::Start()
            && !disc::ScanWriters(
                waitedInVain ? std::chrono::milliseconds(0) : std::chrono::milliseconds(3000),
                &complete)
                    .isEmpty();
        // complete also stays false when Start() fails, since && then skips the scan, so later
        // calls pass a wait of 0 ms as well. A throw skips this line and leaves the flag as it
        // was.
        waitedInVain = waitedInVain || !complete;
        return found;
    } catch (...) {
        return false;
    }
}

bool ExecuteEmergency()
{
    int result = mrCancel;
    {
        TfrmEmergency dialog(QApplication::activeWindow());
        result = dialog.exec();
    }
    QCoreApplication::processEvents();
    return result == mrOk;
}

bool ShowBrowser(const QString& caption, const QString& helpKey, const QString& url,
    bool toolBarVisible, const std::function<bool(const QString&)>& linkEvent, int height,
    int width)
{
    TDownloadLinkEvent event;
    if (linkEvent)
        event = [linkEvent](TfrmBrowser* sender, const QString& link, bool&) {
            if (linkEvent(link))
                sender->DownloadTaken = true;
        };
    int result = mrCancel;
    bool taken = false;
    {
        TfrmBrowser dialog(QApplication::activeWindow());
        dialog.PrepareBrowser(caption, helpKey, url, toolBarVisible, event, height, width);
        result = dialog.exec();
        // Copied out while the dialog still exists; the link event may have set it even if the
        // window closes without mrOk.
        taken = dialog.DownloadTaken;
    }
    QCoreApplication::processEvents();
    return result == mrOk || taken;
}

} // namespace albumen
