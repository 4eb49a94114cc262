#include "controls/dialogs/ZTFileDialog.h"

#include "controls/dialogs/FileDialogHelpers.h"
#include "foundation/files/ZTVirtualPath.h"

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
    return exec();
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
