/*
 * Runs a modal folder chooser: ExecuteSelectDirectory constructs the dialog, calls Prepare to fill
 * the tree and apply the caller's texts, then reads ChosenPath after OK. A change of focus in the
 * tree goes to focusChanged, which decides whether OK is enabled and remembers the folder behind a
 * favourite in favoriteFolder_. ChosenPath prefers that remembered folder to the tree's own path,
 * so both must describe the same focused item.
 */
#include "shell/folders/SelectDirectory.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTToolBar.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "shell/folders/Favorites.h"
#include "shell/folders/FolderTree.h"
#include "shell/folders/ShellTexts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace albumen {

namespace {

// Tags given to the nodes Prepare adds. focusChanged tests for pnFavorite, because such a node
// stands for a folder other than its own path.
enum PickerNode { pnProgram = 1, pnFavorites = 2, pnFavorite = 3 };

// Pixels of the design's 96-dpi layout; Qt scales device-independent pixels itself.
constexpr int kMinimumWidth = 324;
constexpr int kMinimumHeight = 388;

} // namespace

TfrmSelectDirectory::TfrmSelectDirectory(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectDirectory"));
    setWindowTitle(QStringLiteral("Select a folder"));
    active_ = CreateImageList(16, 16);
    LoadImageLists(active_.get(), nullptr, QStringLiteral("ZT_IL_EXPLORER"));
    labText = new QLabel(QStringLiteral("Choose a folder:"), this);
    labText->setObjectName(QStringLiteral("labText"));
    labText->setGeometry(8, 8, 300, 16);
    VET = new TFolderTree(this);
    VET->setGeometry(8, 28, 300, 280);
    VET->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    // OK starts disabled and is switched by focusChanged, so it cannot be pressed before an item
    // has been judged.
    btOK->setEnabled(false);
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(QStringLiteral("&Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    for (QPushButton* button : {btOK, btCancel, btHelp})
        button->resize(75, 25);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(
        btHelp, &QPushButton::clicked, this, [] { ShowHelp(QStringLiteral("selectdirectory")); });
    connect(VET, &TFolderTree::FocusChanged, this,
        [this](QTreeWidgetItem* item) { focusChanged(item); });
    VET->KeyDown = [](QKeyEvent* event) { return event->key() == Qt::Key_Delete; };
    // The design's first size is below its own minimum: open at the minimum.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kMinimumWidth, kMinimumHeight);
    language_ = TLanguageSource::Attach(this);
    AdjustFontsForLanguage(language_->Language(), {labText}, 1);
}

TfrmSelectDirectory::~TfrmSelectDirectory() = default;

QString TfrmSelectDirectory::text(const QString& key, const QString& fallback) const
{
    return LanguageTextOr(language_, key, fallback);
}

// Runs once after construction and before exec. The texts and start path are applied after the
// program branch, so they take effect even when building that branch throws.
void TfrmSelectDirectory::Prepare(
    const QString& caption, const QString& labelText, const QString& path)
{
    VET->SetFolderCaptions(ProgramFolderCaptions());
    VET->BuildShellBranch();
    try {
        const QString explorer = VirtualPathFolder(QStringLiteral("_explorer"));
        const QString favorites = VirtualPathFolder(QStringLiteral("_favorites"));
        // Both folders must resolve: the favourites node hangs below the program node, so neither
        // is added when one is missing.
        if (!explorer.isEmpty() && !favorites.isEmpty()) {
            programNode_ = VET->AddFolderNode(nullptr, ToNativePath(explorer), pnProgram, true);
            favoritesNode_ = VET->AddFolderNode(programNode_, ToNativePath(favorites), pnFavorites,
                false, text(QStringLiteral("TxtFavorites"), QStringLiteral("Favourites")));
            favoritesNode_->setIcon(0, active_->Icon(4));
            // A favourite node carries the path of its favourite file, not of the folder it leads
            // to; focusChanged looks that folder up when the node gets the focus.
            for (const QString& file : ValidFavoriteFiles(ToNativePath(favorites)))
                VET->AddFavoriteNode(favoritesNode_, file, pnFavorite, false)
                    ->setIcon(0, active_->Icon(7));
            programNode_->setExpanded(true);
            favoritesNode_->setExpanded(true);
        }
    } catch (...) {
        // Without the program branch the chooser still offers every folder.
    }
    if (!caption.isEmpty())
        setWindowTitle(caption);
    if (!labelText.isEmpty())
        labText->setText(labelText);
    if (!path.isEmpty())
        VET->BrowseTo(ToNativePath(path));
    // Brings OK and favoriteFolder_ into line with the current item even if no focus signal was
    // sent while the tree was filled.
    focusChanged(VET->currentItem());
}

QString TfrmSelectDirectory::ChosenPath() const
{
    return favoriteFolder_.isEmpty() ? VET->SelectedPath() : favoriteFolder_;
}

void TfrmSelectDirectory::focusChanged(QTreeWidgetItem* item)
{
    // Cleared first, so that moving from a favourite to an ordinary folder does not leave the
    // favourite's folder as the answer.
    favoriteFolder_.clear();
    if (item && TFolderTree::Tag(item) == pnFavorite)
        favoriteFolder_ = FavoriteFolder(TFolderTree::Path(item));
    btOK->setEnabled(TFolderTree::IsFileSystem(item));
}

void TfrmSelectDirectory::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int margin = VET->x();
    // The strip of 40 pixels below the tree holds the buttons. At the minimum size of 324 x 388
    // the tree, at 8, 28, becomes 308 x 320 and ends at 348; the buttons start at 355, with Help
    // at x 242, Cancel at 161 and OK at 80.
    VET->setGeometry(margin, VET->y(), width() - 2 * margin, height() - 40 - VET->y());
    btHelp->move(width() - 7 - btHelp->width(), height() - 33);
    btCancel->move(btHelp->x() - 6 - btCancel->width(), height() - 33);
    btOK->move(btCancel->x() - 6 - btOK->width(), height() - 33);
}

void TfrmSelectDirectory::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        btHelp->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ExecuteSelectDirectory(const QString& caption, const QString& text, QString& path)
{
    TfrmSelectDirectory dialog;
    dialog.Prepare(caption, text, path);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString chosen = dialog.ChosenPath();
    // An accepted dialog without a path counts as cancelled, which keeps the promise that path
    // changes only when true is returned.
    if (chosen.isEmpty())
        return false;
    path = chosen;
    return true;
}

} // namespace albumen
