#include "controls/dialogs/ZTFileDialog.h"

#include "controls/dialogs/FileDialogHelpers.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"

#include <QScreen>

namespace albumen {

TZTFileDialog::TZTFileDialog(
    QWidget* parent, AcceptMode acceptMode, FileMode fileMode, const QString& defaultExt)
    : QFileDialog(parent),
      DefaultExt(defaultExt)
{
    // The language file's section of all three dialogs.
    setObjectName(QStringLiteral("ztdialog"));
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(acceptMode);
    setFileMode(fileMode);
    setSidebarUrls(DialogPlaces());
}

QString TZTFileDialog::sizeKey() const
{
    // One size per kind of dialog: "ZTSaveDialog", "ZTOpenDialog", ...
    QString name = QString::fromLatin1(metaObject()->className()).section(u':', -1);
    return name.mid(1) + QStringLiteral("Size");
}

QSize TZTFileDialog::ContentSize() const
{
    // Room for the folder path, a column of names with their details, the whole type
    // filter and the pane; never more than the screen has.
    QSize size = sizeHint().expandedTo(QSize(820, 560));
    if (const QScreen* display = screen()) {
        const QSize available = display->availableGeometry().size() * 9 / 10;
        size = size.boundedTo(available);
    }
    return size;
}

void TZTFileDialog::restoreSize()
{
    const QStringList stored = ReadUserIniString(QStringLiteral("dialogs"), sizeKey()).split(u';');
    QSize size(stored.value(0).toInt(), stored.value(1).toInt());
    if (size.width() < 200 || size.height() < 150)
        size = ContentSize();
    else if (const QScreen* display = screen())
        size = size.boundedTo(display->availableGeometry().size());
    resize(size.expandedTo(minimumSizeHint()));
}

void TZTFileDialog::storeSize()
{
    WriteUserIniValue(
        QStringLiteral("dialogs"), sizeKey(), QStringLiteral("%1;%2").arg(width()).arg(height()));
}

QString TZTFileDialog::FileName() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void TZTFileDialog::SetFileName(const QString& fileName)
{
    if (!fileName.isEmpty())
        selectFile(fileName);
}

void TZTFileDialog::SetFilter(const QString& filter)
{
    setNameFilters(ConvertFilter(filter));
}

int TZTFileDialog::runDialog()
{
    if (!InitialDir.isEmpty())
        setDirectory(ExpandToNativePath(InitialDir));
    setDefaultSuffix(DefaultExt);
    restoreSize();
    const int result = exec();
    storeSize();
    return result;
}

bool TZTFileDialog::Execute()
{
    return runDialog() == QDialog::Accepted;
}

void TZTFileDialog::attachPane(QWidget* pane)
{
    AttachDialogPane(this, pane);
}

} // namespace albumen
