/*
 * Shows one HTML tip in a modal dialog and remembers whether the user wants to see it again. Both
 * entry points build a fresh dialog, fill it through Prepare and run it. ShowTipOnce first looks
 * at the user's setting and passes the section and key on, so that closing the dialog stores the
 * answer. ExecuteTips passes an empty section, so nothing is stored and the box's state goes back
 * to the caller instead. Prepare must run before exec, because it sets the flags and the key that
 * the closing code reads.
 */
#include "shell/main/Tips.h"

#include "controls/ZTPanel.h"
#include "controls/ZTToolBar.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "imaging/photo/PictureLoaders.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace albumen {

QString ReadTipHtml(const QString& tipName)
{
    // The tip name is used as a file name without its extension, so "tip_creativemode" reads
    // "tip_creativemode.html" from the folder of the current language.
    QFile file(QDir(GetLanguageFolder()).filePath(tipName + QStringLiteral(".html")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A file shorter than the two-byte prefix holds no text and counts as missing.
    if (bytes.size() < 2)
        return {};
    // UTF-16LE after a two-byte prefix.
    const QByteArray body = bytes.mid(2);
    // The size is halved because each UTF-16 unit takes two bytes: a body of 10 bytes gives 5
    // units, and an odd last byte is dropped.
    QString html
        = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    const QString root
        = QUrl::fromLocalFile(ExpandToNativePath(QStringLiteral("{data}\\lang"))).toString();
    // The viewer gets its page through setHtml, which knows no folder of its own, so files beside
    // the tips need a full URL in place of the marker.
    html.replace(
        QRegularExpression(QStringLiteral("\\{root\\}"), QRegularExpression::CaseInsensitiveOption),
        root);
    return html;
}

TfrmTips::TfrmTips(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTips"));
    setWindowTitle(QStringLiteral("Tip"));
    setFixedSize(400, 254);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    auto* top = new QHBoxLayout;
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFixedSize(32, 32);
    labHeader = new QLabel(this);
    labHeader->setObjectName(QStringLiteral("labHeader"));
    QFont headerFont = labHeader->font();
    headerFont.setPointSize(12);
    headerFont.setBold(true);
    labHeader->setFont(headerFont);
    top->addWidget(Image);
    top->addWidget(labHeader, 1);
    column->addLayout(top);
    Panel = new TZTPanel(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    auto* inner = new QVBoxLayout(Panel);
    inner->setContentsMargins(1, 1, 1, 1);
    Viewer = new QTextBrowser(Panel);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->setOpenExternalLinks(true);
    inner->addWidget(Viewer);
    column->addWidget(Panel, 1);
    auto* bottom = new QHBoxLayout;
    chkbShowAtStartup = new QCheckBox(QStringLiteral("Do not show again"), this);
    chkbShowAtStartup->setObjectName(QStringLiteral("chkbShowAtStartup"));
    btClose = new QPushButton(QStringLiteral("Close"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setDefault(true);
    bottom->addWidget(chkbShowAtStartup, 1);
    bottom->addWidget(btClose);
    column->addLayout(bottom);
    connect(btClose, &QPushButton::clicked, this, &TfrmTips::btCloseClick);

    LNGSource = TLanguageSource::Attach(this);
    const QPixmap icon = QPixmap::fromImage(
        LoadPictureOrNone(ExpandToNativePath(QStringLiteral("{data}\\tip.png"))));
    Image->setPixmap(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    AdjustFontsForLanguage(LNGSource->Language(), {labHeader}, 1);
}

bool TfrmTips::Prepare(
    int header, const QString& tipName, int flags, const QString& section, const QString& key)
{
    // An unreadable tip does not stop the dialog; the return value alone tells the caller, and
    // header and box are still set up.
    const QString html = ReadTipHtml(tipName);
    Viewer->setHtml(html);
    flags_ = flags;
    section_ = section;
    key_ = key;
    // Headers count from 1 in a list separated by semicolons: header 2 takes entry 1. Header 0 or
    // one past the end gives an empty caption, and the window title is used instead.
    const QString caption
        = LNGSource->GetText(QStringLiteral("TxtCaptions")).split(u';').value(header - 1);
    labHeader->setText(caption.isEmpty() ? windowTitle() : caption);
    if (tipName != QStringLiteral("tip_creativemode"))
        chkbShowAtStartup->setText(LNGSource->GetText(QStringLiteral("TxtDontShowAgain")));
    chkbShowAtStartup->setVisible(!(flags & TipFlag::HideBox));
    return !html.isEmpty();
}

void TfrmTips::btCloseClick()
{
    // The setting means "show", the opposite of the tick: a ticked box stores "0", which
    // ShowTipOnce takes as turned off, and an unticked one stores "1".
    if (!(flags_ & TipFlag::Forced) && !section_.isEmpty())
        WriteUserIniValue(section_, key_,
            chkbShowAtStartup->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
    accept();
}

void TfrmTips::keyPressEvent(QKeyEvent* event)
{
    // Esc counts as OK here: only the close box cancels.
    if (event->key() == Qt::Key_Escape) {
        // Handled here and not passed on, because QDialog would reject on Esc and the setting
        // would not be stored.
        event->accept();
        btCloseClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ExecuteTips(int header, const QString& tipName, bool& box)
{
    TfrmTips tips;
    tips.Prepare(header, tipName, 0, QString(), QString());
    tips.chkbShowAtStartup->setChecked(box);
    if (tips.exec() != QDialog::Accepted)
        return false;
    // Reached only after OK, so a cancelled dialog leaves the caller's value as it was.
    box = tips.chkbShowAtStartup->isChecked();
    return true;
}

bool ShowTipOnce(
    int header, const QString& tipName, const QString& section, int flags, const QString& key)
{
    if (!(flags & TipFlag::Forced) && ReadUserIniString(section, key) == QStringLiteral("0"))
        return false;
    TfrmTips tips;
    tips.Prepare(header, tipName, flags, section, key);
    return tips.exec() == QDialog::Accepted;
}

} // namespace albumen
