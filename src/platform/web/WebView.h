#pragma once

// A web view on the system's browser engine (Qt WebEngine): current HTML, CSS and
// scripts, pictures, videos and sounds. The engine is loaded from its own module when the
// first view is made, so that a program that never shows a web page never pays for it.
//
// Every view is locked down for pages of the internet: no new windows, no context menu,
// no downloads, no plugins, no access from a page to files of this computer, no camera,
// microphone or position, and a profile kept in memory only (no cookies or cache left
// behind). Which addresses a page may go to is the caller's decision, asked for every
// navigation (a click, a script, a redirect, a form, a frame).

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace albumen {

struct TWebViewHandlers {
    // True lets the view go to the address. The schemes below reach this handler too.
    std::function<bool(const QUrl& url, bool mainFrame)> AcceptNavigation;
    // The history or the loading state changed.
    std::function<void()> StateChanged;
    // A page finished loading (ok false: it failed).
    std::function<void(const QUrl& url, bool ok)> LoadFinished;
    // The main frame's page could not be had: no connection, no such server, a refused or
    // broken certificate, a failed transfer. A stop, a refused navigation and a server's
    // own error page (404) are not reported here. The engine shows no page of its own for
    // it; the caller shows its own with ShowOwnPage.
    std::function<void(const QUrl& url)> PageNotReached;
    // Schemes of the caller's own (lower case, no colon) that the engine must hand to
    // AcceptNavigation instead of failing them as unknown. Only the first view's count:
    // the engine takes its schemes once.
    QStringList OwnSchemes;
};

class TWebView {
public:
    virtual ~TWebView() = default;

    // The widget to place in a window; it belongs to the parent given at creation.
    virtual QWidget* Widget() const = 0;
    virtual void Load(const QUrl& url) = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    virtual void Stop() = 0;
    virtual void Reload() = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    virtual bool Loading() const = 0;
    virtual QUrl Url() const = 0;
    // For a start page on this computer: its documents may reach other local files (going
    // to them is still the caller's decision, asked for every navigation). Off by default.
    virtual void AllowLocalFiles(bool allow) = 0;
    // Shows a page of the caller's own (a complete HTML document) in place of the current
    // one; it reaches nothing outside itself.
    virtual void ShowOwnPage(const QString& html) = 0;
    // Runs a script in a world of its own: it sees the page's document but none of the
    // page's script variables, and the page cannot see it. The result comes to `done`.
    virtual void RunScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
    // The link last clicked in the main frame's page (a mouse click, or Enter on a link),
    // as the page wrote it: an address object folds the scheme to lower case. Empty when
    // none; emptied by the call.
    virtual void TakeClickedLink(std::function<void(const QString&)> done) = 0;
};

// Loads the engine on the first call and makes a view in the parent; null with the reason
// in `error` when the engine is missing or fails to load.
std::unique_ptr<TWebView> CreateWebView(
    QWidget* parent, TWebViewHandlers handlers, QString* error = nullptr);

// True once the engine's module is loaded in this process.
bool WebEngineLoaded();

// Started as root, the engine's sandbox cannot run: the engine is then started without it
// (QTWEBENGINE_DISABLE_SANDBOX). True when that was done at loading.
bool WebEngineSandboxDisabledForRoot();

// The module's interface, between the loader and the engine.
inline constexpr int kWebViewInterface = 2;
using TCreateWebViewFunction = TWebView* (*)(QWidget* parent, const TWebViewHandlers& handlers);
using TWebViewInterfaceFunction = int (*)();

} // namespace albumen
