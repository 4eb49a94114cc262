#pragma once

// The web-page window of the template library's download page, on the system's browser
// engine: the service writes that page as it likes (current CSS, scripts, forms). Links
// of the scheme "ztdownload:" are not followed but handed to the caller, who downloads and
// installs the package they name. No pop-up windows, no context menu, no downloads by the
// engine, no local files for pages of the internet.

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace albumen {

class TImageList;
class TLanguageSource;
class TWebView;
class TZTToolBar;
class TZTToolbarButton;
class TfrmBrowser;

// The caller's handler of a download link: the dialog, the link as the page wrote it, and
// a flag that starts false and is not read afterwards (set `DownloadTaken` on the dialog
// to make the dialog's result a success).
using TDownloadLinkEvent = std::function<void(TfrmBrowser* sender, const QString& url, bool& flag)>;

class TfrmBrowser : public QDialog {
    Q_OBJECT

public:
    explicit TfrmBrowser(QWidget* parent = nullptr);
    ~TfrmBrowser() override;

    void PrepareBrowser(const QString& caption, const QString& helpKeyword, const QString& url,
        bool toolBarVisible, TDownloadLinkEvent linkEvent, int height, int width);
    void NavigateTo(const QString& url);
    void ButtonClick(QObject* sender);
    // True when the navigation is cancelled: a download link (handed to the event), or an
    // address the page may not go to.
    bool BrowserBeforeNavigate2(const QUrl& url, bool mainFrame = true);

    // A page is loading.
    bool Loading() const;
    // The page shown.
    QUrl CurrentUrl() const;
    QString HelpKeyword() const { return m_helpKeyword; }
    // The engine's view; null when the engine could not be loaded (the window then says why).
    TWebView* View() const { return m_view.get(); }

    bool DownloadTaken = false;

    TLanguageSource* LNGSource = nullptr;
    TZTToolBar* ToolBar = nullptr;
    TZTToolbarButton* tbNavigatePrev = nullptr;
    TZTToolbarButton* tbNavigateNext = nullptr;
    TZTToolbarButton* tbNavigateStop = nullptr;
    TZTToolbarButton* tbNavigateRefresh = nullptr;
    TZTToolbarButton* tbNavigateHome = nullptr;
    // The place of the browser control: it holds the engine's view.
    QWidget* Browser = nullptr;
    QWidget* panBottom = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;

signals:
    // A page finished loading (ok false: it could not, and our own page says so).
    void PageShown(const QUrl& url, bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // Esc and F1 of the widget and its children reach the window first.
    void watchKeysOf(QWidget* widget);
    void BrowserCommandStateChange();
    void DoDownloadLink(const QString& url);
    void downloadLinkNavigated(const QUrl& url);
    bool mayShow(const QUrl& url, bool mainFrame) const;
    bool insideLocalFolder(const QUrl& url) const;
    // Our own page, in the interface language, for a page that could not be had.
    void showNotReached(const QUrl& url);

    QString m_helpKeyword;
    QString m_startUrl;
    QUrl m_startTarget;
    TDownloadLinkEvent m_linkEvent;
    std::unique_ptr<TImageList> m_images;
    std::unique_ptr<TImageList> m_disabledImages;
    std::unique_ptr<TWebView> m_view;
    QLabel* m_engineMissing = nullptr;
    // The address our own page stands in for (empty while a page of the service shows).
    QUrl m_notReached;
    // A start page on this computer may show its own folder's files, and only those.
    QString m_localFolder;
};

} // namespace albumen
