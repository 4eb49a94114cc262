// The web view on Qt WebEngine, built as a module of its own (see WebView.h).

#include "platform/web/WebView.h"

#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace albumen {
namespace {

// Remembers, in the script world of the view, the link the user last activated; a page's
// own scripts can neither read nor change it.
const char kClickedLinkScript[] = R"(
(function () {
    var last = '';
    document.addEventListener('click', function (event) {
        var node = event.target;
        while (node && !(node.nodeType === 1 && node.localName === 'a' && node.hasAttribute('href')))
            node = node.parentNode;
        last = node ? node.getAttribute('href') : '';
    }, true);
    window.albumenTakeClickedLink = function () { var link = last; last = ''; return link; };
})();
)";

// Schemes of the caller are registered before the engine starts; later ones cannot be.
void registerSchemes(const QStringList& schemes)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const QString& name : schemes) {
        QWebEngineUrlScheme scheme(name.toLatin1());
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

// Whatever of the caller's schemes the navigation check lets through is answered with a
// refusal: these addresses are never loaded.
class TRefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

class TEnginePage : public QWebEnginePage {
public:
    TEnginePage(QWebEngineProfile* profile, const TWebViewHandlers& handlers, QObject* parent)
        : QWebEnginePage(profile, parent),
          m_handlers(handlers)
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    }

    // The next main-frame navigation to an inline document is the caller's own page.
    void ExpectOwnPage() { m_ownPageDue = true; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (m_ownPageDue && isMainFrame && url.scheme() == QLatin1String("data")) {
            m_ownPageDue = false;
            return true;
        }
        m_ownPageDue = false;
        return !m_handlers.AcceptNavigation || m_handlers.AcceptNavigation(url, isMainFrame);
    }

    // Pop-ups and links to other windows open nothing.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    // The page's console is no business of the user's.
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override
    {
    }

private:
    const TWebViewHandlers& m_handlers;
    bool m_ownPageDue = false;
};

// Failures of reaching a page, as opposed to a stop or a refusal of ours (internal errors)
// and a server's answer with a page of its own.
bool pageNotReached(const QWebEngineLoadingInfo& info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return false;
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::FtpErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return true;
    default:
        return false;
    }
}

class TEngineView : public TWebView {
public:
    TEngineView(QWidget* parent, const TWebViewHandlers& handlers) : m_handlers(handlers)
    {
        registerSchemes(m_handlers.OwnSchemes);
        // No storage name: the profile lives in memory only.
        m_profile = new QWebEngineProfile;
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_profile->setSpellCheckEnabled(false);
        for (const QString& scheme : m_handlers.OwnSchemes)
            m_profile->installUrlSchemeHandler(
                scheme.toLatin1(), new TRefusingSchemeHandler(m_profile));
        // Packages come through the caller's links only; nothing the engine would save
        // is saved.
        QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, m_profile,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });

        QWebEngineSettings* settings = m_profile->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
        settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        // The engine's error pages are in English whatever the interface language: the
        // caller shows its own.
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

        QWebEngineScript script;
        script.setName(QStringLiteral("albumen-clicked-link"));
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(QString::fromLatin1(kClickedLinkScript));
        m_profile->scripts()->insert(script);

        m_view = new QWebEngineView(parent);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setAcceptDrops(false);
        m_page = new TEnginePage(m_profile, m_handlers, m_view);
        m_view->setPage(m_page);

        const auto changed = [this] {
            if (m_handlers.StateChanged)
                m_handlers.StateChanged();
        };
        QObject::connect(m_page, &QWebEnginePage::loadStarted, m_view, [this, changed] {
            m_loading = true;
            changed();
        });
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_view, [this, changed](bool ok) {
            m_loading = false;
            changed();
            if (m_handlers.LoadFinished)
                m_handlers.LoadFinished(m_page->url(), ok);
        });
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view,
            [this](const QWebEngineLoadingInfo& info) {
                if (pageNotReached(info) && m_handlers.PageNotReached)
                    m_handlers.PageNotReached(info.url());
            });
        QObject::connect(m_page, &QWebEnginePage::urlChanged, m_view, changed);
        for (const auto action : {QWebEnginePage::Back, QWebEnginePage::Forward})
            QObject::connect(m_page->action(action), &QAction::changed, m_view, changed);
    }

    ~TEngineView() override
    {
        // The page before its profile, or the engine complains and may crash.
        delete m_view.data();
        delete m_profile;
    }

    QWidget* Widget() const override { return m_view; }
    void Load(const QUrl& url) override { m_view->load(url); }
    void Back() override { m_view->back(); }
    void Forward() override { m_view->forward(); }
    void Stop() override { m_view->stop(); }
    void Reload() override { m_view->reload(); }
    bool CanGoBack() const override { return m_page->history()->canGoBack(); }
    bool CanGoForward() const override { return m_page->history()->canGoForward(); }
    bool Loading() const override { return m_loading; }
    QUrl Url() const override { return m_page->url(); }
    void AllowLocalFiles(bool allow) override
    {
        m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, allow);
    }

    void ShowOwnPage(const QString& html) override
    {
        m_page->ExpectOwnPage();
        m_page->setHtml(html);
    }

    void RunScript(const QString& script, std::function<void(const QVariant&)> done) override
    {
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
            [done = std::move(done)](const QVariant& result) {
                if (done)
                    done(result);
            });
    }

    void TakeClickedLink(std::function<void(const QString&)> done) override
    {
        RunScript(
            QStringLiteral("window.albumenTakeClickedLink ? window.albumenTakeClickedLink() : ''"),
            [done = std::move(done)](const QVariant& result) { done(result.toString()); });
    }

private:
    // A copy: the page asks it for every navigation.
    const TWebViewHandlers m_handlers;
    QWebEngineProfile* m_profile = nullptr;
    QPointer<QWebEngineView> m_view;
    TEnginePage* m_page = nullptr;
    bool m_loading = false;
};

} // namespace
} // namespace albumen

extern "C" Q_DECL_EXPORT int AlbumenWebViewInterface()
{
    return albumen::kWebViewInterface;
}

extern "C" Q_DECL_EXPORT albumen::TWebView* AlbumenCreateWebView(
    QWidget* parent, const albumen::TWebViewHandlers& handlers)
{
    return new albumen::TEngineView(parent, handlers);
}
