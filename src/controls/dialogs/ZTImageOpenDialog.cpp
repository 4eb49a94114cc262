/*
 * Shows facts about the picture selected in the file list and, when a box is ticked, a small
 * preview of it. The dialog's currentChanged signal runs SelectionChange, which stores the path,
 * fills in the size texts and calls DrawImagePreview; toggling the box calls DrawImagePreview
 * again for the stored path. That step leaves an image in m_preview or a reason in m_refusal, and
 * updateFrame turns the two into what the frame shows. Showing the dialog resets the box and the
 * frame.
 */
#include "controls/dialogs/ZTImageOpenDialog.h"

#include "controls/dialogs/FileDialogHelpers.h"
#include "controls/dialogs/ImageInfo.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/ui/Language.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>

namespace albumen {

QSize TZTImageOpenDialog::PreviewArea()
{
    return QSize(166, 144); // 84 x 73 dialog units of the design, less the frame line
}

TZTImageOpenDialog::TZTImageOpenDialog(QWidget* parent)
    : TZTFileDialog(parent, AcceptOpen, ExistingFile, QStringLiteral("bmp"))
{

    m_pane = new QGroupBox(tr("Preview"), this);
    m_pane->setObjectName(QStringLiteral("grpPreview"));
    auto* grid = new QGridLayout(m_pane);
    m_labels = new QLabel(m_pane);
    m_labels->setObjectName(QStringLiteral("labInfo"));
    m_labels->setTextFormat(Qt::PlainText);
    m_labels->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_values = new QLabel(m_pane);
    m_values->setObjectName(QStringLiteral("labInfoValue"));
    m_values->setTextFormat(Qt::PlainText);
    m_values->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_frame = new QLabel(m_pane);
    m_frame->setObjectName(QStringLiteral("pnlPreview"));
    // The box line takes one pixel on each side, so an inner area of 166 x 144 needs a label of
    // 168 x 146.
    m_frame->setFixedSize(PreviewArea() + QSize(2, 2));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_frame->setTextFormat(Qt::PlainText);
    m_frame->setWordWrap(true);
    m_showPreview = new QCheckBox(tr("Show preview"), m_pane);
    m_showPreview->setObjectName(QStringLiteral("chkPreview"));
    grid->addWidget(m_labels, 0, 0);
    grid->addWidget(m_values, 0, 1);
    grid->addWidget(m_frame, 1, 0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(m_showPreview, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    attachPane(m_pane);

    connect(this, &QFileDialog::currentChanged, this,
        [this](const QString& path) { SelectionChange(path); });
    connect(m_showPreview, &QCheckBox::toggled, this, [this] { DrawImagePreview(); });
    m_language = TLanguageSource::Attach(this);
}

void TZTImageOpenDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    m_pane->setTitle(DialogText(m_language, QStringLiteral("Preview"), tr("Preview")));
    m_showPreview->setText(
        DialogText(m_language, QStringLiteral("ShowPreview"), tr("Show preview")));
    m_labels->setText(
        DialogText(m_language, QStringLiteral("Info2"), tr("Width:\nHeight:\nFile size:")));
    {
        // Unticking a ticked box would emit toggled and run DrawImagePreview in the middle of the
        // reset; the blocker drops that signal.
        const QSignalBlocker blocker(m_showPreview);
        m_showPreview->setChecked(false);
    }
    m_preview = QImage();
    m_refusal.clear();
    updateFrame();
}

void TZTImageOpenDialog::SelectionChange(const QString& file)
{
    QString info = DialogText(m_language, QStringLiteral("InfoValue2"),
        QStringLiteral("{width} px\n{height} px\n{filesize} bytes"));
    m_file = file;
    // currentChanged also reports folders, so isFile() keeps them away from the reader. info goes
    // in as the template and comes back as the text for m_values.
    if (!file.isEmpty() && QFileInfo(file).isFile() && ReadImageInfo(file, info)) {
        DrawImagePreview();
    } else {
        info.clear();
        m_preview = QImage();
        m_refusal.clear();
        updateFrame();
    }
    m_values->setText(info);
}

void TZTImageOpenDialog::DrawImagePreview()
{
    // Cleared before the drawing so that the reason given for an earlier file can't show for this
    // one. An unticked box gives a null image and no reason, hence an empty frame.
    m_refusal.clear();
    // The member function hides the free one of the same name, so the call needs the namespace.
    m_preview = m_showPreview->isChecked() && !m_file.isEmpty()
        ? ::albumen::DrawImagePreview(m_file, PreviewArea(), &m_refusal)
        : QImage();
    updateFrame();
}

void TZTImageOpenDialog::updateFrame()
{
    if (m_preview.isNull()) {
        // A refused picture says why where it would be, as the photo browser's card does;
        // an empty frame would look like a picture still loading.
        m_frame->setMargin(m_refusal.isEmpty() ? 0 : 4);
        m_frame->setAlignment(Qt::AlignCenter);
        // the label keeps a picture it showed where the words it is given are the ones it had
        m_frame->clear();
        m_frame->setText(m_refusal);
        return;
    }
    m_frame->setMargin(0);
    m_frame->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPixmap frame(PreviewArea() + QSize(2, 2));
    frame.fill(palette().color(QPalette::Base));
    QPainter painter(&frame);
    painter.drawImage(ImagePreviewPosition(PreviewArea(), m_preview.size()), m_preview);
    // The painter has to release the pixmap before the label takes it over.
    painter.end();
    m_frame->setPixmap(frame);
}

QString TZTImageOpenDialog::Info() const
{
    return m_values->text();
}

} // namespace albumen
