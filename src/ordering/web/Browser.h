#pragma once

// The web-page window of the template library's download page. The page is fetched with
// our own HTTP client and shown in a plain rich-text browser: no scripts, no pop-up
// windows, no context menu. Links of the scheme "ztdownload:" are not followed but
// handed to the caller, who downloads and installs the package they name.

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QPushButton;
class QToolBar;
class QToolButton;

namespace albumen {

class TImageList;
class TLanguageSource;
class TWebFetcher;
struct TWebAnswer;
class TfrmBrowser;

// The caller's handler of a download link: the dialog, the link as the page wrote it, and
// a flag that starts false and is not read afterwards (set `DownloadTaken` on the dialog
// to make the dialog's result a success).
using TDownloadLinkEvent = std::function<void(TfrmBrowser* sender, const QString& url, bool& flag)>;

// The browser control: it loads nothing by itself (every page, picture and style sheet
// comes from the window's loader, never from a local file the page names) and remembers
// the link exactly as the page wrote it, since an address object folds the scheme to
// lower case.
class TBrowserView : public QTextBrowser {
    Q_OBJECT

public:
    explicit TBrowserView(QWidget* parent = nullptr);

    std::function<QVariant(int type, const QUrl& name)> ResourceLoader;

    QVariant loadResource(int type, const QUrl& name) override;
    // The written form of the link last activated, emptied by the call.
    QString TakeActivatedLink();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_activatedLink;
};

class TfrmBrowser : public QDialog {
    Q_OBJECT

public:
    explicit TfrmBrowser(QWidget* parent = nullptr);
    ~TfrmBrowser() override;

    void PrepareBrowser(const QString& caption, const QString& helpKeyword, const QString& url,
        bool toolBarVisible, TDownloadLinkEvent linkEvent, int height, int width);
    void NavigateTo(const QString& url);
    void ButtonClick(QObject* sender);
    // True when the navigation is cancelled (a download link, handed to the event).
    bool BrowserBeforeNavigate2(const QString& url);

    // A page request is under way.
    bool Loading() const;
    // The page shown, with its fragment.
    QUrl CurrentUrl() const;
    QString HelpKeyword() const { return m_helpKeyword; }

    bool DownloadTaken = false;

    TLanguageSource* LNGSource = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolButton* tbNavigatePrev = nullptr;
    QToolButton* tbNavigateNext = nullptr;
    QToolButton* tbNavigateStop = nullptr;
    QToolButton* tbNavigateRefresh = nullptr;
    QToolButton* tbNavigateHome = nullptr;
    TBrowserView* Browser = nullptr;
    QWidget* panBottom = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;

signals:
    // A page (or the page telling why it could not come) is in the view.
    void PageShown(const QUrl& url);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void DoDownloadLink(const QString& url);
    void linkActivated(const QUrl& url);
    void requestPage(const QUrl& url, bool refresh);
    void pageArrived(const TWebAnswer& answer, bool refresh);
    QString pageText(const TWebAnswer& answer);
    QString errorPage(const QUrl& url, const QString& reason) const;
    QVariant loadResource(int type, const QUrl& name);
    bool mayShow(const QUrl& url) const;
    bool insideLocalFolder(const QUrl& url) const;

    QString m_helpKeyword;
    QString m_startUrl;
    TDownloadLinkEvent m_linkEvent;
    std::unique_ptr<TImageList> m_images;
    std::unique_ptr<TImageList> m_disabledImages;
    TWebFetcher* m_fetcher = nullptr;
    int m_pageRequest = 0;
    int m_pageGeneration = 0;
    // Pages by address without fragment, as the view gets them (also back and forward).
    QHash<QUrl, QString> m_pages;
    // Pictures and style sheets by address; asked for ones are remembered, so a missing
    // picture is fetched only once.
    QHash<QUrl, QVariant> m_resources;
    QSet<QUrl> m_requested;
    // A start page on this computer may show its own folder's files, and only those.
    QString m_localFolder;
};

} // namespace albumen
