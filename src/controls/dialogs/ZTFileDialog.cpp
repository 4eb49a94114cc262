#include "controls/dialogs/ZTFileDialog.h"

#include "controls/dialogs/FileDialogHelpers.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/ReadingDirection.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>

namespace albumen {

namespace {

// Qt's file model writes sizes and dates with the system's locale, which a person who
// chose German or Hebrew in the program does not read: "13 Dec 2026" in a German window.
// The program's own locale (the interface language's) writes them here instead.
class TInterfaceLocaleDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SizeColumn:
            if (files->isDir(source))
                break;
            return QLocale().formattedDataSize(files->size(source));
        case DateColumn:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // The columns of QFileSystemModel.
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
};

} // namespace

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
    // Before the views are set up below: a proxy model resets them.
    setProxyModel(new TInterfaceLocaleDetails(this));
    fitDetailColumns();
    keepPathsLeftToRight();
}

void TZTFileDialog::fitDetailColumns()
{
    // Size, type and date are as wide as their longest entry ("54.2 KiB", not "54....KiB");
    // the name column takes what is left.
    auto* details = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    // Beside a preview pane, or in German with its longer types and dates, the details took
    // the whole list and left the names a few pixels: no column gets less than a name of
    // some sixteen letters needs (the list scrolls sideways instead).
    header->setMinimumSectionSize(header->fontMetrics().averageCharWidth() * 16);
    for (int column = 0; column < header->count(); ++column)
        header->setSectionResizeMode(
            column, column == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
}

void TZTFileDialog::keepPathsLeftToRight()
{
    // A folder path reads from left to right in every language: in a right-to-left window
    // "/home/anna" would show its leading "/" at the far end.
    for (const char* name : {"lookInCombo", "fileNameEdit"})
        KeepLeftToRight(findChild<QWidget*>(QLatin1String(name)));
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
    widenPlaces();
}

void TZTFileDialog::widenPlaces()
{
    // Qt gives the side list a fixed share of the width: "Documents" and "Pictures" were
    // cut. It gets the width of its longest name, the file list the rest.
    auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* places = findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    if (!splitter || !places || !places->model() || splitter->count() < 2)
        return;
    // What the list's own items ask for (picture, name and their margins), whatever the
    // style and the picture size.
    int names = 0;
    for (int row = 0; row < places->model()->rowCount(); ++row) {
        const QModelIndex place = places->model()->index(row, 0);
        names = std::max({names, places->sizeHintForIndex(place).width(),
            places->fontMetrics().horizontalAdvance(place.data(Qt::DisplayRole).toString())
                + places->style()->pixelMetric(QStyle::PM_SmallIconSize) + 16});
    }
    const int side = names + 16 + 2 * places->frameWidth();
    const int total = std::max(splitter->width(), width() - 24);
    splitter->setSizes({std::min(side, total / 3), std::max(1, total - side)});
}

void TZTFileDialog::plainButtonsRightToLeft()
{
    // The style measures a button for its picture and its text but, right to left, draws
    // the text over the button's edge ("Save" and "Cancel" in Hebrew): the buttons keep
    // their texts only there.
    if (layoutDirection() != Qt::RightToLeft)
        return;
    if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        for (QAbstractButton* button : box->buttons())
            button->setIcon(QIcon());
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
    plainButtonsRightToLeft();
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

QString ChooseFileName(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter,
    const QString& folder, const QString& defaultExt)
{
    TZTFileDialog dialog(parent, mode,
        mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile,
        defaultExt);
    // The texts and the reading order of the interface language, as in the other dialogs.
    TLanguageSource::Attach(&dialog);
    if (filter.contains(QStringLiteral(";;")))
        dialog.setNameFilters(filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    else
        dialog.SetFilter(filter);
    dialog.InitialDir = folder;
    return dialog.Execute() ? dialog.FileName() : QString();
}

} // namespace albumen
