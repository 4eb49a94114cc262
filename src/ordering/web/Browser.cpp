#include "ordering/web/Browser.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolbarButton.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/DialogKeys.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ReadingDirection.h"
#include "ordering/web/DownloadLink.h"
#include "platform/web/WebView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace albumen {
namespace {

const QString kDownloadScheme = QStringLiteral("ztdownload");

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The link as the page wrote it when the user clicked it, else the address as the engine
// has it (a script's navigation: the engine writes the scheme in lower case). The clicked
// link counts only when it names the same package.
QString writtenLink(const QString& clicked, const QUrl& url)
{
    const QString navigated = url.toString(QUrl::FullyEncoded);
    const auto target = [](const QString& link) {
        const QString trimmed = link.trimmed();
        return QUrl::fromPercentEncoding(trimmed.mid(trimmed.indexOf(u':') + 1).toUtf8());
    };
    if (IsDownloadLink(clicked) && target(clicked) == target(navigated))
        return clicked;
    return url.toString();
}

} // namespace

TfrmBrowser::TfrmBrowser(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBrowser"));
    FormCreate();
}

TfrmBrowser::~TfrmBrowser()
{
    // The engine's view goes before the window's children, with its handlers into us.
    m_view.reset();
}

void TfrmBrowser::FormCreate()
{
    resize(692, 466);
    m_images = CreateImageList(24, 24);
    m_disabledImages = CreateImageList(24, 24);
    LoadImageLists(m_images.get(), m_disabledImages.get(), QStringLiteral("ZT_IL_BROWSER"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ToolBar = new TZTToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->SetFlat(true);
    ToolBar->SetButtonWidth(33);
    ToolBar->SetButtonHeight(32);
    ToolBar->SetImages(m_images.get());
    ToolBar->SetDisabledImages(m_disabledImages.get());
    ToolBar->setFixedHeight(36);
    column->addWidget(ToolBar);
    int left = 0;
    const auto button = [this, &left](const char* name, int image) {
        auto* b = new TZTToolbarButton(ToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->SetImageIndex(image);
        b->move(left, 0);
        left += 33;
        b->OnClick = [this](QObject* sender) { ButtonClick(sender); };
        return b;
    };
    tbNavigatePrev = button("tbNavigatePrev", 0);
    tbNavigateNext = button("tbNavigateNext", 1);
    tbNavigateStop = button("tbNavigateStop", 2);
    tbNavigateRefresh = button("tbNavigateRefresh", 3);
    tbNavigateHome = button("tbNavigateHome", 4);
    // The bar reads as the page and the window do; back points to where back is.
    ToolBar->SetMirroredRightToLeft(true);
    MarkDirectionPicture(tbNavigatePrev);
    MarkDirectionPicture(tbNavigateNext);

    Browser = new QWidget(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    auto* place = new QVBoxLayout(Browser);
    place->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Browser, 1);

    TWebViewHandlers handlers;
    handlers.OwnSchemes = {kDownloadScheme};
    handlers.AcceptNavigation = [this](const QUrl& url, bool mainFrame) {
        return !BrowserBeforeNavigate2(url, mainFrame);
    };
    handlers.StateChanged = [this] { BrowserCommandStateChange(); };
    handlers.LoadFinished = [this](const QUrl& url, bool ok) {
        // A page of the service came after our own page: refreshing reloads it again.
        if (ok && url.scheme() != QLatin1String("data"))
            m_notReached.clear();
        emit PageShown(url, ok);
    };
    handlers.PageNotReached = [this](const QUrl& url) { showNotReached(url); };
    const bool first = !WebEngineLoaded();
    QString error;
    m_view = CreateWebView(Browser, std::move(handlers), &error);
    if (m_view) {
        place->addWidget(m_view->Widget());
        if (first && WebEngineSandboxDisabledForRoot())
            DebugLog(QStringLiteral(
                "web page: started as root, the browser engine runs without its sandbox"));
    } else {
        DebugLog(QStringLiteral("web page: no browser engine: %1").arg(error));
        m_engineMissing = new QLabel(error, Browser);
        m_engineMissing->setAlignment(Qt::AlignCenter);
        m_engineMissing->setWordWrap(true);
        place->addWidget(m_engineMissing);
    }
    BrowserCommandStateChange();

    panBottom = new QWidget(this);
    panBottom->setObjectName(QStringLiteral("panBottom"));
    auto* row = new QHBoxLayout(panBottom);
    row->setContentsMargins(8, 6, 8, 6);
    row->addStretch(1);
    btCancel = new QPushButton(panBottom);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(panBottom);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    for (QPushButton* b : {btCancel, btHelp}) {
        b->setFixedSize(84, 25);
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    column->addWidget(panBottom);
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btHelp, &QPushButton::clicked, this, [this] { ButtonClick(btHelp); });

    // The window sees Esc and F1 before the page does: its own widgets are watched, the
    // engine's among them (they come with its first page, see eventFilter), and no other
    // object of the application, as the engine's own objects are no business of ours.
    watchKeysOf(this);
    LNGSource = TLanguageSource::Attach(this);
    AdjustFontsForLanguage(LNGSource->Language(), {btCancel, btHelp}, 2);
}

void TfrmBrowser::PrepareBrowser(const QString& caption, const QString& helpKeyword,
    const QString& url, bool toolBarVisible, TDownloadLinkEvent linkEvent, int height, int width)
{
    setWindowTitle(caption);
    m_helpKeyword = helpKeyword;
    m_startUrl = url.trimmed();
    m_linkEvent = std::move(linkEvent);
    if (width > 0 && height > 0)
        resize(width, height);
    ToolBar->setVisible(toolBarVisible);
    const QUrl start = QUrl::fromUserInput(m_startUrl, QDir::currentPath(), QUrl::AssumeLocalFile);
    m_startTarget = start;
    m_localFolder.clear();
    if (start.isLocalFile())
        m_localFolder = QFileInfo(start.toLocalFile()).canonicalPath();
    if (m_view)
        m_view->AllowLocalFiles(!m_localFolder.isEmpty());
    NavigateTo(m_startUrl);
}

bool TfrmBrowser::Loading() const
{
    return m_view && m_view->Loading();
}

QUrl TfrmBrowser::CurrentUrl() const
{
    return m_view ? m_view->Url() : QUrl();
}

void TfrmBrowser::ButtonClick(QObject* sender)
{
    if (sender == btHelp) {
        ShowHelp(m_helpKeyword);
        return;
    }
    if (!m_view)
        return;
    if (sender == tbNavigatePrev)
        m_view->Back();
    else if (sender == tbNavigateNext)
        m_view->Forward();
    else if (sender == tbNavigateHome && mayShow(m_startTarget, true))
        m_view->Load(m_startTarget);
    else if (sender == tbNavigateStop)
        m_view->Stop();
    else if (sender == tbNavigateRefresh && !m_notReached.isEmpty())
        m_view->Load(m_notReached); // our own page stands in for it: try the address again
    else if (sender == tbNavigateRefresh)
        m_view->Reload();
}

void TfrmBrowser::showNotReached(const QUrl& url)
{
    m_notReached = url;
    if (!m_view)
        return;
    const bool rightToLeft = LNGSource->IsRightToLeftLanguage();
    const QString text = LNGSource->GetText(QStringLiteral("TxtPageNotReached"));
    m_view->ShowOwnPage(
        QStringLiteral("<!doctype html><html dir=\"%1\"><head><meta charset=\"utf-8\"><title>"
                       "%2</title></head><body style=\"font-family: sans-serif; margin: 24px\">"
                       "<p>%3</p><p dir=\"ltr\" style=\"color: #666\">%2</p></body></html>")
            .arg(rightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"),
                url.toDisplayString().toHtmlEscaped(), text.toHtmlEscaped()));
}

void TfrmBrowser::BrowserCommandStateChange()
{
    tbNavigatePrev->setEnabled(m_view && m_view->CanGoBack());
    tbNavigateNext->setEnabled(m_view && m_view->CanGoForward());
    tbNavigateStop->setEnabled(m_view && m_view->Loading());
    tbNavigateRefresh->setEnabled(m_view != nullptr);
    tbNavigateHome->setEnabled(m_view != nullptr);
}

bool TfrmBrowser::BrowserBeforeNavigate2(const QUrl& url, bool mainFrame)
{
    if (IsDownloadLink(url.toString())) {
        downloadLinkNavigated(url);
        return true;
    }
    if (mayShow(url, mainFrame))
        return false;
    DebugLog(QStringLiteral("web page: not followed: %1").arg(url.toDisplayString().simplified()));
    return true;
}

void TfrmBrowser::downloadLinkNavigated(const QUrl& url)
{
    // The engine is in the middle of its navigation: the caller's event, which downloads
    // and asks the user, runs afterwards, with the link as the page wrote it.
    const QPointer<TfrmBrowser> self(this);
    const auto deliver = [self, url](const QString& clicked) {
        QTimer::singleShot(0, self, [self, link = writtenLink(clicked, url)] {
            if (self)
                self->DoDownloadLink(link);
        });
    };
    if (m_view)
        m_view->TakeClickedLink(deliver);
    else
        deliver(QString());
}

void TfrmBrowser::DoDownloadLink(const QString& url)
{
    // The name becomes a file of this computer: a page must not reach beyond the folder
    // the package goes to.
    if (DownloadLinkName(url).isEmpty()) {
        DebugLog(QStringLiteral("web page: download link refused: %1").arg(url.simplified()));
        return;
    }
    bool flag = false;
    if (m_linkEvent)
        m_linkEvent(this, url, flag);
}

void TfrmBrowser::NavigateTo(const QString& url)
{
    const QString written = url.trimmed();
    if (IsDownloadLink(written)) {
        DoDownloadLink(written);
        return;
    }
    QUrl target;
    if (CurrentUrl().isValid() && !CurrentUrl().isEmpty())
        target = CurrentUrl().resolved(QUrl(written));
    else
        target = QUrl::fromUserInput(written, QDir::currentPath(), QUrl::AssumeLocalFile);
    if (!mayShow(target, true)) {
        DebugLog(QStringLiteral("web page: not followed: %1").arg(written.simplified()));
        return;
    }
    if (m_view)
        m_view->Load(target);
}

bool TfrmBrowser::insideLocalFolder(const QUrl& url) const
{
    if (m_localFolder.isEmpty() || !url.isLocalFile())
        return false;
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !path.isEmpty() && path.startsWith(m_localFolder + u'/');
}

bool TfrmBrowser::mayShow(const QUrl& url, bool mainFrame) const
{
    if (!url.isValid())
        return false;
    if (isWebAddress(url))
        return true;
    const QString scheme = url.scheme().toLower();
    // The engine's own empty and inline documents, in frames of a page.
    if (scheme == QLatin1String("about") || (!mainFrame && scheme == QLatin1String("data")))
        return true;
    // Local files only below the folder of a local start page; no other scheme at all.
    return insideLocalFolder(url);
}

void TfrmBrowser::watchKeysOf(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool TfrmBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // Only widgets of this window are watched; a widget that comes later (the engine's
    // input widget, with the first page) is polished before it shows.
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::ChildPolished)
        watchKeysOf(static_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()));
    // A menu or other window of its own opened from here keeps its keys.
    else if (event->type() == QEvent::KeyPress && widget->window() == this
        && HandleDialogKey(*this, static_cast<QKeyEvent*>(event), btHelp, mrOk))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace albumen
