#include "platform/web/WebView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QWidget>

#include <unistd.h>

// Qt's own hook for the context that all OpenGL contexts of the process share; the engine
// draws its pages through it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace albumen {
namespace {

const QString kModuleName = QStringLiteral("albumen-webengine.so");

struct TEngine {
    QLibrary library;
    TCreateWebViewFunction create = nullptr;
    QString error;
    bool tried = false;
    bool sandboxDisabled = false;
};

TEngine& engine()
{
    static TEngine instance;
    return instance;
}

// The engine expects a shared OpenGL context made before the application object; made
// here instead, when the engine is first needed, since making it at start costs the time
// of loading the graphics driver. Without a usable context (no display, the offscreen
// platform) the engine draws in software, but it still needs the context object to exist.
void provideShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
}

// The engine refuses to run as root with its sandbox; a program started as root shows its
// pages without it rather than showing none.
bool disableSandboxForRoot()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    if (qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

QString modulePath()
{
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + kModuleName;
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(ALBUMEN_WEBENGINE_MODULE);
}

bool load(TEngine& e)
{
    if (e.tried)
        return e.create != nullptr;
    e.tried = true;
    provideShareContext();
    e.sandboxDisabled = disableSandboxForRoot();
    e.library.setFileName(modulePath());
    if (!e.library.load()) {
        e.error = e.library.errorString();
        return false;
    }
    const auto version
        = reinterpret_cast<TWebViewInterfaceFunction>(e.library.resolve("AlbumenWebViewInterface"));
    e.create = reinterpret_cast<TCreateWebViewFunction>(e.library.resolve("AlbumenCreateWebView"));
    if (!version || !e.create || version() != kWebViewInterface) {
        e.create = nullptr;
        e.error
            = QStringLiteral("%1 is no web view module of this program").arg(e.library.fileName());
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<TWebView> CreateWebView(QWidget* parent, TWebViewHandlers handlers, QString* error)
{
    TEngine& e = engine();
    if (!load(e)) {
        if (error)
            *error = e.error;
        return nullptr;
    }
    return std::unique_ptr<TWebView>(e.create(parent, handlers));
}

bool WebEngineLoaded()
{
    return engine().create != nullptr;
}

bool WebEngineSandboxDisabledForRoot()
{
    return engine().sandboxDisabled;
}

} // namespace albumen
