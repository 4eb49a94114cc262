/*
 * Describes the project archive selected in the file list and pages through its thumbnails.
 * SelectionChange reads the description at once but leaves the slower unpacking to a short timer;
 * PreviewTimer then extracts the pictures into the run's temporary folder and shows page 0, and
 * the two buttons move on from m_page. The folder exists between PrepareRun and FinishRun, which
 * Execute places around the dialog's run, so a caller that drives the pane without Execute has to
 * call PrepareRun first to get thumbnails.
 */
#include "controls/dialogs/ZTOpenDialog.h"

#include "controls/dialogs/FileDialogHelpers.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/ui/Language.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace albumen {

namespace {
// The frame of the page thumbnails (84 x 60 dialog units of the design).
constexpr QSize kFrameSize(168, 120);
} // namespace

TZTOpenDialog::TZTOpenDialog(QWidget* parent)
    : TZTFileDialog(parent, AcceptOpen, ExistingFile, QStringLiteral("bri"))
{

    auto* group = new QGroupBox(tr("Preview"), this);
    group->setObjectName(QStringLiteral("grpPreview"));
    auto* grid = new QGridLayout(group);
    m_labels = new QLabel(group);
    m_labels->setObjectName(QStringLiteral("labInfo"));
    m_labels->setTextFormat(Qt::PlainText);
    m_labels->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_values = new QLabel(group);
    m_values->setObjectName(QStringLiteral("labInfoValue"));
    m_values->setTextFormat(Qt::PlainText);
    m_values->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_values->setWordWrap(true);
    m_frame = new QLabel(group);
    m_frame->setObjectName(QStringLiteral("pnlPreview"));
    m_frame->setFixedSize(kFrameSize + QSize(2, 2));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setAlignment(Qt::AlignCenter);
    m_previous = new QPushButton(QStringLiteral("<"), group);
    m_previous->setObjectName(QStringLiteral("btnPrevious"));
    m_next = new QPushButton(QStringLiteral(">"), group);
    m_next->setObjectName(QStringLiteral("btnNext"));
    for (QPushButton* button : {m_previous, m_next}) {
        button->setFixedWidth(28);
        // Push buttons in a QDialog are auto-default, so Enter could turn a page instead of
        // opening the file if these kept that setting.
        button->setAutoDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addStretch();
    grid->addWidget(m_labels, 0, 0);
    grid->addWidget(m_values, 0, 1);
    grid->addWidget(m_frame, 1, 0, 1, 2, Qt::AlignHCenter);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    m_pane = group;
    attachPane(m_pane);

    m_timer.setInterval(100);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { PreviewTimer(); });
    connect(this, &QFileDialog::currentChanged, this,
        [this](const QString& path) { SelectionChange(path); });
    connect(m_previous, &QPushButton::clicked, this, [this] { ShowPreviewPage(m_page.Page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { ShowPreviewPage(m_page.Page + 1); });

    m_language = TLanguageSource::Attach(this);
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
}

TZTOpenDialog::~TZTOpenDialog()
{
    // Covers a caller that used PrepareRun directly and never finished the run; after Execute the
    // folder name is already empty and nothing is left to delete.
    FinishRun();
}

QString TZTOpenDialog::GetCustomText(const QString& key) const
{
    const QString custom = LoadLngTextW(ExpandToNativePath(QStringLiteral("{customlng}")),
        m_language != nullptr ? m_language->Language() : QString(), QStringLiteral("customstrings"),
        key);
    // An empty text or one that starts with "$" counts as not given and falls through to the
    // dialog's own. Line ends become plain "\n", as in the built-in templates.
    if (!custom.isEmpty() && !custom.startsWith(u'$'))
        return QString(custom).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return DialogText(m_language, key,
        key == QLatin1String("Info") ? QStringLiteral("Product:\nPages:\nChanged:\nComment:")
                                     : QStringLiteral("{product}\n{pages}\n{changed}\n{comment}"));
}

void TZTOpenDialog::PrepareRun()
{
    // Ends an unfinished run first; otherwise its folder name would be overwritten below and the
    // folder would stay on disk.
    FinishRun();
    m_tempFolder = CreateUniqueTempFolder(QStringLiteral("Zentrill-"));
}

void TZTOpenDialog::FinishRun()
{
    // A pending preview belongs to the run that ends here. Both folder names are cleared below, so
    // a second call deletes nothing and ShowPreviewPage does nothing until a new extraction.
    m_timer.stop();
    // Removed without following links: an extracted name can never lead us elsewhere.
    if (!m_tempFolder.isEmpty())
        DeleteDirectory(m_tempFolder);
    m_tempFolder.clear();
    m_previewFolder.clear();
}

bool TZTOpenDialog::Execute()
{
    PrepareRun();
    int result = QDialog::Rejected;
    try {
        result = runDialog();
    } catch (...) {
        // The folder goes before the exception travels on to the caller.
        FinishRun();
        throw;
    }
    FinishRun();
    return result == QDialog::Accepted;
}

QWidget* TZTOpenDialog::Pane() const
{
    return m_pane;
}

void TZTOpenDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    m_pane->setTitle(DialogText(m_language, QStringLiteral("Preview"), tr("Preview")));
    m_labels->setText(GetCustomText(QStringLiteral("Info")));
    m_values->setText(EmptyProjectInfo(GetCustomText(QStringLiteral("InfoValue"))));
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
    clearPreview();
}

void TZTOpenDialog::SelectionChange(const QString& file)
{
    const QString valueTemplate = GetCustomText(QStringLiteral("InfoValue"));
    QString description = EmptyProjectInfo(valueTemplate);
    bool accepted = false;
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        TProjectInfoTexts texts;
        texts.ValueTemplate = valueTemplate;
        // Hands over the raw custom text, without the fallback of GetCustomText, so the reader can
        // tell that a key has no text of its own.
        texts.CustomText = [this](const QString& key) {
            return LoadLngTextW(ExpandToNativePath(QStringLiteral("{customlng}")),
                m_language != nullptr ? m_language->Language() : QString(),
                QStringLiteral("customstrings"), key);
        };
        texts.Locale = QLocale();
        accepted = ReadProjectInfo(file, DefaultExt, texts, description);
    }
    if (accepted) {
        // A running timer isn't restarted; just the file is replaced. Selections at 0, 40 and 80
        // ms thus lead to one extraction at about 100 ms, for the third file, instead of three.
        m_timerFile = file;
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_previous->setEnabled(false);
        m_next->setEnabled(false);
        clearPreview();
    }
    m_values->setText(description);
}

void TZTOpenDialog::PreviewTimer()
{
    m_timer.stop();
    // m_tempFolder is empty outside a run; the test below then skips the extraction, which would
    // have nowhere to write.
    m_previewFolder = m_tempFolder;
    if (m_previewFolder.isEmpty() || !ExtractPreviews(m_timerFile, m_previewFolder)) {
        m_previous->setEnabled(false);
        m_next->setEnabled(false);
        clearPreview();
        return;
    }
    ShowPreviewPage(0);
}

void TZTOpenDialog::ShowPreviewPage(int page)
{
    if (m_previewFolder.isEmpty())
        return;
    ::albumen::ShowPreviewPage(
        m_previewFolder, page, kFrameSize + QSize(1, 1), palette().color(QPalette::Base), m_page);
    m_previous->setEnabled(m_page.PreviousEnabled);
    m_next->setEnabled(m_page.NextEnabled);
    updateFrame();
}

void TZTOpenDialog::clearPreview()
{
    // Drops the picture alone: the page number and the button flags in m_page stay, so callers
    // disable the buttons themselves.
    m_page.Picture = QImage();
    updateFrame();
}

void TZTOpenDialog::updateFrame()
{
    if (m_page.Picture.isNull()) {
        m_frame->setPixmap(QPixmap());
        m_frame->setStyleSheet(QString());
    } else {
        m_frame->setPixmap(QPixmap::fromImage(m_page.Picture));
    }
}

QString TZTOpenDialog::Description() const
{
    return m_values->text();
}

bool TZTOpenDialog::PreviousEnabled() const
{
    // Asks the button rather than m_page, whose flags still describe the last page shown after a
    // selection has been refused.
    return m_previous->isEnabled();
}

bool TZTOpenDialog::NextEnabled() const
{
    return m_next->isEnabled();
}

} // namespace albumen
