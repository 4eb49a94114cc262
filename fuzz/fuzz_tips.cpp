#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "shell/main/Tips.h"

#include "FuzzSupport.h"

#include <QTextBrowser>
#include <QTextDocument>

using namespace albumen;

// A tip file of the interface language (UTF-16LE HTML after a two-byte prefix) read and
// shown in the tip window's viewer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureWidgetApplication();
    static const QString root = fuzz::freshFolder("tips");
    static const bool registered = [] {
        RegisterVirtualPath(
            QStringLiteral("data"), root + QStringLiteral("/data"), VirtualPathCreateFolder);
        return true;
    }();
    (void)registered;
    fuzz::writeFile(GetLanguageFolder() + QStringLiteral("fuzz.html"), fuzz::bytesOf(data, size));
    static TfrmTips* tips = new TfrmTips;
    tips->Prepare(2, QStringLiteral("fuzz"), 0, QString(), QString());
    (void)tips->Viewer->document()->toPlainText();
    return 0;
}
