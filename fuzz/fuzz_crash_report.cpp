#include "foundation/files/ZTVirtualPath.h"
#include "foundation/ui/MessageDialogs.h"
#include "platform/crash/CrashReporter.h"
#include "shell/startup/CrashHook.h"
#include "shell/startup/CrashReports.h"

#include "FuzzSupport.h"

#include <cstdio>

using namespace albumen;

// A report a crashed run left for the next start: its crash log is read, the report is
// offered (the input's first byte answers the question) and packed for sending, and its
// folder goes whatever happened. No report leaves the machine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureWidgetApplication();
    static const bool senderSet = [] {
        SetCrashReportSender([](const QString& zipFile) { return QFileInfo(zipFile).size() > 0; });
        return true;
    }();
    (void)senderSet;
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString root = fuzz::freshFolder("crash");
    RegisterVirtualPath(
        QStringLiteral("wtmp"), root + QStringLiteral("/wtmp"), VirtualPathCreateFolder);
    const QString pending = root + QStringLiteral("/pending");
    fuzz::writeFile(
        pending + QStringLiteral("/1/") + QLatin1String(crash::CrashLogFileName), input);
    fuzz::writeFile(pending + QStringLiteral("/1/debug.log"), "debug");

    TCrashHook hook;
    const bool send = !input.isEmpty() && (quint8(input[0]) & 1) != 0;
    hook.Dialogs.text = [](const QString& key) { return key + QStringLiteral(" %s"); };
    hook.Dialogs.title = [] { return QStringLiteral("Albumen"); };
    hook.Dialogs.showError = [](const QString&) {};
    hook.Dialogs.askSend = [send](const QString&, const QString&, int& mask) {
        mask = 1;
        return send ? int(mrOk) : int(mrCancel);
    };
    hook.Dialogs.showWait = [](const QString&, const QString&) {};
    hook.Dialogs.closeWait = [] {};
    hook.Dialogs.isUpdateAvailable = nullptr;
    hook.Dialogs.showInformation = [](const QString&) {};
    (void)PendingReportEvent(pending + QStringLiteral("/1"));
    OfferPendingCrashReports(hook, pending);
    if (!PendingReports(pending).isEmpty()) {
        std::fprintf(stderr, "a pending report stayed\n");
        std::abort();
    }
    return 0;
}
