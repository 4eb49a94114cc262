#include "ordering/web/Browser.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/DialogKeys.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/web/DownloadLink.h"
#include "ordering/web/WebFetcher.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace albumen {
namespace {

// Links that would open a new window lead here, and nowhere.
const QString kNewWindowScheme = QStringLiteral("albumen-new-window");
constexpr qint64 kLargestLocalFile = 16 * 1024 * 1024;

QUrl withoutFragment(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment);
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Pop-up windows are not opened: a link with a target other than this window's frames
// is made to lead nowhere before the page is shown.
QString withoutNewWindowLinks(QString html)
{
    static const QRegularExpression anchor(
        QStringLiteral("<a\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression target(
        QStringLiteral("\\btarget\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression href(
        QStringLiteral("\\bhref\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    qsizetype from = 0;
    while (true) {
        const QRegularExpressionMatch tag = anchor.match(html, from);
        if (!tag.hasMatch())
            break;
        QString text = tag.captured(0);
        const QRegularExpressionMatch named = target.match(text);
        QString frame;
        if (named.hasMatch())
            frame = named.captured(2) + named.captured(3) + named.captured(4);
        frame = frame.trimmed().toLower();
        if (!frame.isEmpty() && frame != QLatin1String("_self") && frame != QLatin1String("_top")
            && frame != QLatin1String("_parent")) {
            text.replace(href, QStringLiteral("href=\"%1:\"").arg(kNewWindowScheme));
            html.replace(tag.capturedStart(0), tag.capturedLength(0), text);
        }
        from = tag.capturedStart(0) + text.size();
    }
    return html;
}

QString decodedPage(const QByteArray& body, const QByteArray& contentType)
{
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch named = charset.match(QString::fromLatin1(contentType));
    if (named.hasMatch()) {
        QStringDecoder decoder(named.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder decoder = QStringDecoder::decoderForHtml(body);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

} // namespace

// ---- the browser control

TBrowserView::TBrowserView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
}

QVariant TBrowserView::loadResource(int type, const QUrl& name)
{
    // Never the base class: it would read local files named by the page.
    return ResourceLoader ? ResourceLoader(type, name) : QVariant();
}

QString TBrowserView::TakeActivatedLink()
{
    return std::exchange(m_activatedLink, QString());
}

void TBrowserView::mouseReleaseEvent(QMouseEvent* event)
{
    m_activatedLink = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
}

void TBrowserView::keyPressEvent(QKeyEvent* event)
{
    // Esc and F1 belong to the window.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F1) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        m_activatedLink = textCursor().charFormat().anchorHref();
    QTextBrowser::keyPressEvent(event);
}

void TBrowserView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

// ---- the window

TfrmBrowser::TfrmBrowser(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBrowser"));
    FormCreate();
}

TfrmBrowser::~TfrmBrowser()
{
    // The fetcher waits for its workers; the view must not ask it for anything meanwhile.
    Browser->ResourceLoader = nullptr;
    delete m_fetcher;
    m_fetcher = nullptr;
}

void TfrmBrowser::FormCreate()
{
    resize(692, 466);
    m_images = CreateImageList(24, 24);
    m_disabledImages = CreateImageList(24, 24);
    LoadImageLists(m_images.get(), m_disabledImages.get(), QStringLiteral("ZT_IL_BROWSER"));
    m_fetcher = new TWebFetcher;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(24, 24));
    ToolBar->setMovable(false);
    column->addWidget(ToolBar);
    const auto button = [this](const char* name, int image) {
        auto* b = new QToolButton(ToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setFixedSize(33, 32);
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(m_images->Image(image)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(m_disabledImages->Image(image)), QIcon::Disabled);
        b->setIcon(icon);
        connect(b, &QToolButton::clicked, this, [this, b] { ButtonClick(b); });
        ToolBar->addWidget(b);
        return b;
    };
    tbNavigatePrev = button("tbNavigatePrev", 0);
    tbNavigateNext = button("tbNavigateNext", 1);
    tbNavigateStop = button("tbNavigateStop", 2);
    tbNavigateRefresh = button("tbNavigateRefresh", 3);
    tbNavigateHome = button("tbNavigateHome", 4);
    tbNavigatePrev->setEnabled(false);
    tbNavigateNext->setEnabled(false);

    Browser = new TBrowserView(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->ResourceLoader
        = [this](int type, const QUrl& name) { return loadResource(type, name); };
    column->addWidget(Browser, 1);
    connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        try {
            linkActivated(url);
        } catch (const std::exception& error) {
            DebugLog(QStringLiteral("web page: %1").arg(QString::fromUtf8(error.what())));
        }
    });
    // The view's history decides what back and forward can do.
    connect(Browser, &QTextBrowser::backwardAvailable, tbNavigatePrev, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, tbNavigateNext, &QWidget::setEnabled);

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

    LNGSource = TLanguageSource::Attach(this);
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
    m_localFolder.clear();
    if (start.isLocalFile())
        m_localFolder = QFileInfo(start.toLocalFile()).canonicalPath();
    NavigateTo(m_startUrl);
}

bool TfrmBrowser::Loading() const
{
    return m_pageRequest != 0;
}

QUrl TfrmBrowser::CurrentUrl() const
{
    return Browser->source();
}

void TfrmBrowser::ButtonClick(QObject* sender)
{
    if (sender == tbNavigatePrev) {
        Browser->backward();
    } else if (sender == tbNavigateNext) {
        Browser->forward();
    } else if (sender == tbNavigateHome) {
        NavigateTo(m_startUrl);
    } else if (sender == tbNavigateStop) {
        m_fetcher->CancelAll();
    } else if (sender == tbNavigateRefresh) {
        if (Browser->source().isValid())
            requestPage(withoutFragment(Browser->source()), true);
    } else if (sender == btHelp) {
        ShowHelp(m_helpKeyword);
    }
}

bool TfrmBrowser::BrowserBeforeNavigate2(const QString& url)
{
    if (!IsDownloadLink(url))
        return false;
    DoDownloadLink(url);
    return true;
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
    if (BrowserBeforeNavigate2(url))
        return;
    const QString written = url.trimmed();
    QUrl target;
    if (Browser->source().isValid())
        target = Browser->source().resolved(QUrl(written));
    else
        target = QUrl::fromUserInput(written, QDir::currentPath(), QUrl::AssumeLocalFile);
    if (!mayShow(target)) {
        DebugLog(QStringLiteral("web page: not followed: %1").arg(written.simplified()));
        return;
    }
    // A jump within the page shown needs no request.
    if (target.hasFragment() && Browser->source().isValid()
        && withoutFragment(target) == withoutFragment(Browser->source())) {
        Browser->setSource(target, QTextDocument::HtmlResource);
        return;
    }
    requestPage(target, false);
}

void TfrmBrowser::linkActivated(const QUrl& url)
{
    QString written = Browser->TakeActivatedLink();
    if (written.isEmpty())
        written = url.toString();
    NavigateTo(written);
}

bool TfrmBrowser::insideLocalFolder(const QUrl& url) const
{
    if (m_localFolder.isEmpty() || !url.isLocalFile())
        return false;
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !path.isEmpty() && path.startsWith(m_localFolder + u'/');
}

bool TfrmBrowser::mayShow(const QUrl& url) const
{
    if (!url.isValid())
        return false;
    if (isWebAddress(url))
        return true;
    // Local files only below the folder of a local start page.
    return insideLocalFolder(url);
}

void TfrmBrowser::requestPage(const QUrl& url, bool refresh)
{
    if (m_pageRequest)
        m_fetcher->Cancel(m_pageRequest);
    m_pageRequest = 0;
    // Only the newest request may show its page.
    const int generation = ++m_pageGeneration;
    if (url.isLocalFile()) {
        TWebAnswer answer;
        answer.requested = url;
        answer.url = url;
        QFile file(url.toLocalFile());
        if (file.size() > kLargestLocalFile || !file.open(QIODevice::ReadOnly))
            answer.error = file.errorString();
        else
            answer.body = file.readAll();
        if (QFileInfo(file).suffix().startsWith(QLatin1String("htm"), Qt::CaseInsensitive))
            answer.contentType = "text/html";
        pageArrived(answer, refresh);
        return;
    }
    m_pageRequest = m_fetcher->Fetch(withoutFragment(url), TWebRequestKind::Page,
        [this, refresh, generation, fragment = url.fragment()](const TWebAnswer& answer) {
            if (generation != m_pageGeneration)
                return;
            m_pageRequest = 0;
            TWebAnswer shown = answer;
            if (!fragment.isEmpty()) {
                shown.requested.setFragment(fragment);
                shown.url.setFragment(fragment);
            }
            pageArrived(shown, refresh);
        });
}

void TfrmBrowser::pageArrived(const TWebAnswer& answer, bool refresh)
{
    if (answer.cancelled)
        return;
    const QUrl shown = answer.error.isEmpty() ? answer.url : answer.requested;
    const QUrl key = withoutFragment(shown);
    m_pages.insert(key, answer.error.isEmpty() ? pageText(answer) : errorPage(shown, answer.error));
    if (refresh || key == withoutFragment(Browser->source())) {
        Browser->reload();
        if (shown.hasFragment())
            Browser->scrollToAnchor(shown.fragment());
    } else {
        Browser->setSource(shown, QTextDocument::HtmlResource);
    }
    emit PageShown(shown);
}

QString TfrmBrowser::pageText(const TWebAnswer& answer)
{
    const QByteArray type = answer.contentType.split(';').first().trimmed().toLower();
    if (type.isEmpty() || type.contains("html") || type.contains("xml"))
        return withoutNewWindowLinks(decodedPage(answer.body, answer.contentType));
    if (type.startsWith("text/"))
        return QStringLiteral("<pre>%1</pre>")
            .arg(decodedPage(answer.body, answer.contentType).toHtmlEscaped());
    if (type.startsWith("image/")) {
        const QImage image = QImage::fromData(answer.body);
        if (!image.isNull()) {
            m_resources.insert(withoutFragment(answer.url), image);
            return QStringLiteral("<img src=\"%1\">")
                .arg(withoutFragment(answer.url).toString(QUrl::FullyEncoded).toHtmlEscaped());
        }
    }
    return errorPage(answer.url, QString::fromLatin1(type));
}

QString TfrmBrowser::errorPage(const QUrl& url, const QString& reason) const
{
    return QStringLiteral("<h3>%1</h3><p>%2</p><p><small>%3</small></p>")
        .arg(LNGSource->GetText(QStringLiteral("TxtPageError")).toHtmlEscaped(),
            url.toDisplayString().toHtmlEscaped(), reason.toHtmlEscaped());
}

QVariant TfrmBrowser::loadResource(int type, const QUrl& name)
{
    const QUrl address = name.isRelative() ? Browser->source().resolved(name) : QUrl(name);
    if (type == QTextDocument::HtmlResource)
        return m_pages.value(withoutFragment(address));
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
        return {};
    const QUrl key = withoutFragment(address);
    if (const auto found = m_resources.constFind(key); found != m_resources.constEnd())
        return found.value();
    if (insideLocalFolder(key)) {
        QFile file(key.toLocalFile());
        if (file.size() > kLargestLocalFile || !file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = file.readAll();
        const QVariant value = type == QTextDocument::ImageResource
            ? QVariant(QImage::fromData(data))
            : QVariant(decodedPage(data, QByteArray()));
        m_resources.insert(key, value);
        return value;
    }
    if (!isWebAddress(key) || m_requested.contains(key))
        return {};
    m_requested.insert(key);
    const TWebRequestKind kind
        = type == QTextDocument::ImageResource ? TWebRequestKind::Picture : TWebRequestKind::Page;
    m_fetcher->Fetch(key, kind, [this, type, key](const TWebAnswer& answer) {
        if (answer.cancelled) {
            m_requested.remove(key); // asked for again when the page is shown next
            return;
        }
        if (!answer.error.isEmpty())
            return;
        const QVariant value = type == QTextDocument::ImageResource
            ? QVariant(answer.image)
            : QVariant(decodedPage(answer.body, answer.contentType));
        m_resources.insert(key, value);
        Browser->document()->addResource(type, key, value);
        if (type == QTextDocument::StyleSheetResource) {
            // A style sheet counts when the page is read: read it again.
            Browser->reload();
        } else {
            Browser->document()->markContentsDirty(0, Browser->document()->characterCount());
            Browser->viewport()->update();
        }
    });
    return {};
}

void TfrmBrowser::keyPressEvent(QKeyEvent* event)
{
    if (!HandleDialogKey(*this, event, btHelp, mrOk))
        QDialog::keyPressEvent(event);
}

} // namespace albumen
