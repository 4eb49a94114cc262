#include "controls/dialogs/ZTSaveDialog.h"

#include "controls/dialogs/FileDialogHelpers.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/ui/Language.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace albumen {

TZTSaveDialog::TZTSaveDialog(QWidget* parent)
    : TZTFileDialog(parent, AcceptSave, AnyFile, QStringLiteral("bri"))
{

    m_pane = new QGroupBox(tr("Options"), this);
    m_pane->setObjectName(QStringLiteral("grpOptions"));
    auto* grid = new QGridLayout(m_pane);
    m_commentLabel = new QLabel(tr("Comment:"), m_pane);
    m_commentLabel->setObjectName(QStringLiteral("labComment"));
    m_comment = new QPlainTextEdit(m_pane);
    m_comment->setObjectName(QStringLiteral("edtComment"));
    m_comment->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_comment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_comment->setFixedHeight(m_comment->fontMetrics().lineSpacing() * 3 + 8);
    m_comment->setTabChangesFocus(true);
    m_comment->installEventFilter(this);
    m_archive = new QCheckBox(tr("Save as archive"), m_pane);
    m_archive->setObjectName(QStringLiteral("chkArchive"));
    grid->addWidget(m_commentLabel, 0, 0, Qt::AlignTop);
    grid->addWidget(m_comment, 0, 1);
    grid->addWidget(m_archive, 1, 1);
    grid->setRowStretch(2, 1);
    // Below the file list, over the dialog's whole width, as the options of a save.
    AttachDialogPaneBelow(this, m_pane);
    m_language = TLanguageSource::Attach(this);
}

void TZTSaveDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    m_pane->setTitle(DialogText(m_language, QStringLiteral("Options"), tr("Options")));
    m_commentLabel->setText(DialogText(m_language, QStringLiteral("Comment"), tr("Comment:")));
    m_archive->setText(
        DialogText(m_language, QStringLiteral("SaveAsArchive"), tr("Save as archive")));
    // Qt's own caption of the button may take the access key of the file name box (it
    // does in Hebrew): the language file names the button.
    setLabelText(QFileDialog::Accept,
        DialogText(m_language, QStringLiteral("SaveButton"), labelText(QFileDialog::Accept)));
    m_comment->setPlainText(Comment);
    m_archive->setChecked(AsArchive);
    m_archive->setVisible(!HideArchive);
}

void TZTSaveDialog::done(int result)
{
    // On OK and on Cancel alike; callers read the values only after OK.
    Comment = m_comment->toPlainText();
    AsArchive = m_archive->isChecked();
    QFileDialog::done(result);
}

bool TZTSaveDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the comment presses the dialog's default button, as in a one-line field.
    if (watched == m_comment && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

} // namespace albumen
