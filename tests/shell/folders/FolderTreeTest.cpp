// The folder panel and the folder chooser offscreen, over a temporary home with
// favourites of their own.

#include "shell/folders/FolderTree.h"
#include "controls/ZTToolButton.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "shell/folders/Favorites.h"
#include "shell/folders/SelectDirectory.h"
#include "shell/panels/FmExplorer.h"
#include "shell/panels/FmImageView.h"

#include "../../foundation/ui/HebrewEdition.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>

namespace albumen::test {
namespace {

// The tests drive the real tree, folder panel and chooser with every program path they register
// pointing into a temporary folder. Settings travel through the user ini: a test writes values,
// Initialize reads them, and SaveSettings writes them back for the next panel to find. Because of
// that, SetUp has to register the paths before a widget is made, and ini values have to be written
// before Initialize runs. Changes on disk reach the tree through its folder watching, so those
// tests wait in the event loop. Two plain tests need no fixture: the button state table and the
// mount table.
class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
        RegisterVirtualPath(QStringLiteral("_cache"), temp.filePath(QStringLiteral("cache")),
            VirtualPathCreateFolder);
        // Folders registered with the create flag need no mkpath here; the ini is a file and is
        // registered without it.
        RegisterVirtualPath(QStringLiteral("_explorer"), temp.filePath(QStringLiteral("docs")),
            VirtualPathCreateFolder);
        // This has to be the same folder that favorites() names, since tests add files there
        // directly and expect the panel and the chooser to list them.
        RegisterVirtualPath(QStringLiteral("_favorites"),
            temp.filePath(QStringLiteral("favorites")), VirtualPathCreateFolder);
        photos = temp.filePath(QStringLiteral("photos"));
        // One visible and one dot folder: a correct listing of photos therefore has exactly one
        // child.
        QDir().mkpath(photos + QStringLiteral("/summer"));
        QDir().mkpath(photos + QStringLiteral("/.hidden"));
    }
    QString favorites() const { return temp.filePath(QStringLiteral("favorites")); }
    void press(QWidget* widget, int key)
    {
        // The event goes straight to the widget, so the key arrives without the widget being shown
        // or having the focus.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    QTemporaryDir temp;
    QString photos;
};

TEST(ExplorerButtons, StateTableOverNodeKinds)
{
    // The tag alone does not decide: tag 0 gives state 1 with both buttons on for a file system
    // folder, but state 0 with both off without one. Only state 2, the favourite's, goes with the
    // delete hint; states 0 and 1 keep the hint for adding.
    struct Case {
        int tag;
        bool fileSystem, downloads;
        int state, image;
        bool favoriteEnabled, explorerEnabled;
    } cases[] = {
        {0, true, false, 1, 0, true, true}, // ordinary folder
        {0, false, false, 0, 0, false, false}, // the desktop
        {5, true, false, 2, 1, true, true}, // a favourite
        {1, true, false, 0, 0, false, false}, // the program branch
        {2, true, false, 0, 0, false, false}, // the favourites node
        {4, true, true, 0, 0, false, true}, // downloads
    };
    for (const Case& c : cases) {
        const TExplorerButtons b = ExplorerButtonsFor(c.tag, c.fileSystem, c.downloads);
        EXPECT_EQ(b.State, c.state) << c.tag;
        EXPECT_EQ(b.FavoriteImage, c.image) << c.tag;
        EXPECT_EQ(b.FavoriteEnabled, c.favoriteEnabled) << c.tag;
        EXPECT_EQ(b.ExplorerEnabled, c.explorerEnabled) << c.tag;
        EXPECT_STREQ(b.FavoriteHintKey, c.state == 2 ? "TxtFavoriteDelete" : "tbFavoriteAdd-Hint");
    }
}

TEST_F(FolderTreeTest, LazyListingLeavesHiddenOutAndFollowsChanges)
{
    TFolderTree tree;
    tree.BuildShellBranch();
    ASSERT_TRUE(tree.BrowseTo(photos));
    QTreeWidgetItem* node = tree.currentItem();
    EXPECT_EQ(TFolderTree::Path(node), photos);
    EXPECT_EQ(node->childCount(), 0); // not listed before it is opened
    node->setExpanded(true);
    // One child and not two: ".hidden" was made beside "summer" and must not be listed.
    ASSERT_EQ(node->childCount(), 1);
    EXPECT_EQ(node->child(0)->text(0), QStringLiteral("summer"));
    EXPECT_FALSE(TFolderTree::IsFileSystem(tree.DesktopNode()));
    EXPECT_TRUE(tree.WatchedFolders().contains(photos));
    QDir().mkpath(photos + QStringLiteral("/autumn"));
    // The change is noticed only while events are processed, so the wait runs the event loop and
    // returns as soon as the count is right; the long limit matters only on failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return node->childCount() == 2; }, 20000));
    // The new folder stands before "summer" although it was made later, so the listing is kept in
    // order of name and not of arrival.
    EXPECT_EQ(node->child(0)->text(0), QStringLiteral("autumn"));
    QDir(photos + QStringLiteral("/summer")).removeRecursively();
    EXPECT_TRUE(QTest::qWaitFor([&] { return node->childCount() == 1; }, 20000));
}

// The program's own folders keep their names on disk and show the names of the interface
// language; a change of language renames the nodes there are.
TEST_F(FolderTreeTest, TheProgramsFoldersShowTheirNamesInTheInterfaceLanguage)
{
    const QString projects = photos + QStringLiteral("/Projects");
    QDir().mkpath(projects);
    TFolderTree tree;
    tree.BuildShellBranch();
    tree.SetFolderCaptions({{projects, QStringLiteral("Projekte")}});
    ASSERT_TRUE(tree.BrowseTo(photos));
    QTreeWidgetItem* node = tree.currentItem();
    node->setExpanded(true);
    // Children are found by their path because the shown text is what is being tested. Each call
    // searches again, so no pointer is kept over a call that might replace the nodes.
    const auto child = [&](const QString& folder) -> QTreeWidgetItem* {
        for (int i = 0; i < node->childCount(); ++i)
            if (TFolderTree::Path(node->child(i)) == folder)
                return node->child(i);
        return nullptr;
    };
    ASSERT_TRUE(child(projects));
    EXPECT_EQ(child(projects)->text(0), QStringLiteral("Projekte"));
    EXPECT_EQ(child(photos + QStringLiteral("/summer"))->text(0), QStringLiteral("summer"));
    // The nodes already exist this time, so this checks renaming in place, where the first call
    // came before any listing.
    tree.SetFolderCaptions({{projects, QStringLiteral("Projets")}});
    EXPECT_EQ(child(projects)->text(0), QStringLiteral("Projets"));
    // Browsing still takes the name on disk, "Projects", while the node shows "Projets".
    ASSERT_TRUE(tree.BrowseTo(projects));
    EXPECT_EQ(tree.SelectedPath(), projects);
    EXPECT_TRUE(QFileInfo(projects).isDir()); // nothing renamed on disk
}

using HebrewFolderTree = HebrewEdition;

// The desktop's node is named in the interface language like every node the program names
// itself (it was English in every language).
TEST_F(HebrewFolderTree, TheDesktopIsNamedInTheInterfaceLanguage)
{
    TFolderTree tree;
    tree.BuildShellBranch();
    ASSERT_NE(tree.DesktopNode(), nullptr);
    EXPECT_EQ(tree.DesktopNode()->text(0), QString::fromUtf8("שולחן העבודה"));
}

// A folder an owner shows as a node of its own (the downloads below the program's folder)
// is not listed a second time among the plain sub-folders, whichever comes first, also
// when the folder changes.
TEST_F(FolderTreeTest, AnOwnersFolderNodeIsNotListedTwice)
{
    const QString docs = temp.filePath(QStringLiteral("docs"));
    const QString downloads = docs + QStringLiteral("/Downloads");
    QDir().mkpath(downloads);
    QDir().mkpath(docs + QStringLiteral("/Projects"));
    // Paths are compared instead of captions, since a doubled folder could appear once as
    // "Downloaded photos" and once as "Downloads".
    const auto paths = [](const QTreeWidgetItem* node) {
        QStringList list;
        for (int i = 0; i < node->childCount(); ++i)
            list << TFolderTree::Path(node->child(i));
        return list;
    };
    // Both orders matter. With false, the owner's node is there before the listing, which has to
    // leave the folder out. With true, the listing has already met the folder on disk when the
    // owner adds its node, and still only one may remain.
    for (const bool listedFirst : {false, true}) {
        TFolderTree tree;
        tree.SetFolderCaptions({{downloads, QStringLiteral("Downloaded photos")}});
        QTreeWidgetItem* program = tree.AddFolderNode(nullptr, docs, 1, true);
        if (listedFirst)
            tree.ListChildren(program);
        QTreeWidgetItem* node = tree.AddFolderNode(program, downloads, 5, true);
        program->setExpanded(true);
        EXPECT_EQ(paths(program).count(downloads), 1) << "listed first " << listedFirst;
        EXPECT_TRUE(paths(program).contains(docs + QStringLiteral("/Projects")));
        EXPECT_EQ(node->text(0), QStringLiteral("Downloaded photos"));
        // A new folder makes the tree list the parent again, which is another chance for the plain
        // "Downloads" to come back. The tag 5 checked afterwards shows that the owner's node has
        // kept its tag through it.
        ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/New")));
        QTRY_VERIFY(paths(program).contains(docs + QStringLiteral("/New")));
        EXPECT_EQ(paths(program).count(downloads), 1);
        EXPECT_EQ(TFolderTree::Tag(node), 5);
        // Both rounds share the docs folder. If "New" stayed, the second round would list it from
        // the start and its wait would prove nothing about changes.
        QDir(docs + QStringLiteral("/New")).removeRecursively();
    }
}

// The desktop node shows everything a person mounted where a file manager shows it: disks,
// disk images, shares of the network and FUSE file systems; not the file systems of the
// system or of programs that happen to be mounted below the same folders.
TEST(ExtraDisks, EveryMountAPersonMadeAtADisksFolder)
{
    // Each line has the form of Linux's mountinfo: the mount point is the fifth field, and the
    // file system type and source follow the lone dash. Near pairs show that the folder alone is
    // not enough: /mnt/backup with ext4 is shown, /mnt/tmp with tmpfs is not, and squashfs is
    // shown from /dev/loop5 but not from a snap file. The folder counts too: nfs4 is shown at
    // /mnt/nas but not at /home/anna/nas, and /mnt itself is not a disk.
    const struct {
        const char* line;
        const char* shown; // the folder listed, or nullptr
    } cases[] = {
        {"40 27 8:17 / /media/anna/HOLIDAY rw,nosuid,nodev shared:120 - vfat /dev/sdb1 rw",
            "/media/anna/HOLIDAY"},
        {"41 27 11:0 / /media/cdrom0 ro,nosuid - iso9660 /dev/sr0 ro", "/media/cdrom0"},
        {"42 27 179:1 / /run/media/anna/CARD rw - exfat /dev/mmcblk0p1 rw", "/run/media/anna/CARD"},
        {"43 27 259:2 / /mnt/backup rw,relatime - ext4 /dev/nvme1n1p2 rw", "/mnt/backup"},
        {"44 27 0:50 / /mnt/nas rw,relatime shared:200 - nfs4 nas.local:/photos rw,vers=4.2",
            "/mnt/nas"},
        {"45 27 0:51 / /mnt/old-nas rw - nfs 192.168.1.5:/export rw,vers=3", "/mnt/old-nas"},
        {"46 27 0:52 / /media/anna/Fotos rw - cifs //nas/Fotos rw,vers=3.1.1", "/media/anna/Fotos"},
        {"47 27 0:53 / /mnt/smb rw - smb3 //server/share rw", "/mnt/smb"},
        {"48 27 0:54 / /mnt/remote rw,nosuid,nodev - fuse.sshfs anna@host:/pics rw,user_id=1000",
            "/mnt/remote"},
        {"49 27 0:55 / /media/anna/cloud rw - fuse.rclone drive: rw", "/media/anna/cloud"},
        {"50 27 7:3 / /mnt/image ro - iso9660 /dev/loop3 ro", "/mnt/image"},
        {"51 27 7:4 / /mnt/old\\040photos rw - ext4 /dev/loop4 rw", "/mnt/old photos"},
        {"52 27 7:5 / /mnt/squash ro - squashfs /dev/loop5 ro", "/mnt/squash"},
        {"53 27 8:33 / /mnt/backup/ rw - ext4 /dev/sdc1 rw", "/mnt/backup"},
        {"60 27 0:60 / /mnt/tools/env/v1/python rw - tmpfs tmpfs rw", nullptr},
        {"61 27 8:1 /tools /mnt/tools/env/v1/python rw - ext4 /dev/sda1 rw", nullptr},
        {"62 27 0:61 / /mnt/tmp rw - tmpfs tmpfs rw,size=1024k", nullptr},
        {"63 27 0:62 / /mnt/merged rw - overlay overlay rw,lowerdir=/a,upperdir=/b", nullptr},
        {"64 27 0:63 / /media/nas rw - autofs systemd-1 rw,fd=42,direct", nullptr},
        {"65 27 7:6 / /media/core ro - squashfs /var/lib/snapd/snaps/core_1.snap ro", nullptr},
        {"66 27 0:64 / /mnt/proc rw - proc proc rw", nullptr},
        {"67 27 0:65 / /mnt/sys rw - sysfs sysfs rw", nullptr},
        {"68 27 0:66 / /mnt/cg rw - cgroup2 cgroup2 rw", nullptr},
        {"69 27 0:67 / /mnt/dev rw - devtmpfs udev rw", nullptr},
        {"70 27 8:17 / /run/media/anna rw - ext4 /dev/sdb1 rw", nullptr},
        {"71 27 0:68 / /run/user/1000 rw - tmpfs tmpfs rw", nullptr},
        {"72 27 8:1 / /boot/efi rw - vfat /dev/sda1 rw", nullptr},
        {"73 27 8:1 / /mnt rw - ext4 /dev/sda1 rw", nullptr},
        {"74 27 0:69 / /home/anna/nas rw - nfs4 nas:/photos rw", nullptr},
        {"not a mount table line", nullptr},
    };
    QTemporaryDir dir;
    QFile table(dir.filePath(QStringLiteral("mountinfo")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    QStringList expected;
    for (const auto& item : cases) {
        table.write(QByteArray(item.line) + '\n');
        // A line that cannot be parsed gives an empty optional, which counts as not shown just
        // like a mount that IsExtraDiskFolder refuses.
        const std::optional<TMountEntry> mount = ParseMountInfoLine(item.line);
        EXPECT_EQ(mount && IsExtraDiskFolder(*mount), item.shown != nullptr) << item.line;
        if (item.shown && !expected.contains(QString::fromUtf8(item.shown)))
            expected << QString::fromUtf8(item.shown);
    }
    // Closing writes out what the file object still buffers; the table is then opened again by its
    // name.
    table.close();
    // The whole list is compared, so the order of the table, the merged duplicate and the space
    // decoded from \040 are all checked.
    EXPECT_EQ(ExtraDiskFolders(table.fileName()), expected);
}

TEST_F(FolderTreeTest, FavouritesAddDeleteAndBrowse)
{
    // The browser is declared before both panels, so it is destroyed after them.
    TfmImageView browser;
    TfmExplorer explorer;
    WriteUserIniValue(QStringLiteral("explorer"), QStringLiteral("path"), photos);
    explorer.Initialize(&browser, true);
    // Start: the remembered path, handed to the photo browser.
    EXPECT_EQ(explorer.VET->SelectedPath(), photos);
    EXPECT_EQ(browser.Folder(), photos);
    EXPECT_TRUE(explorer.tbFavorite->isEnabled());

    // Command 256 adds the selected folder to the favourites. Adding must leave the selection on
    // photos, or the second favourite would not be called "Favourite 2 - photos".
    explorer.ButtonClick(256);
    explorer.ButtonClick(256);
    QTreeWidgetItem* favoritesNode = explorer.FavoritesNode();
    ASSERT_EQ(favoritesNode->childCount(), 2);
    EXPECT_EQ(favoritesNode->child(1)->text(0), QStringLiteral("Favourite 2 - photos"));

    // Delete on an ordinary folder changes nothing.
    explorer.VET->BrowseTo(photos + QStringLiteral("/summer"));
    press(explorer.VET, Qt::Key_Delete);
    EXPECT_TRUE(QDir(photos + QStringLiteral("/summer")).exists());
    EXPECT_EQ(explorer.VET->SelectedPath(), photos + QStringLiteral("/summer"));
    EXPECT_EQ(favoritesNode->childCount(), 2);

    // A favourite shows its stored folder; Delete drops only the favourite.
    explorer.VET->setCurrentItem(favoritesNode->child(0));
    EXPECT_EQ(browser.Folder(), photos);
    EXPECT_TRUE(explorer.tbExplorer->isEnabled());
    EXPECT_TRUE(explorer.PopupItem(256)->isEnabled());
    // For a favourite, the node's path is the favourite file and not the folder it leads to. It is
    // read now because the node is gone after the key press.
    const QString file = TFolderTree::Path(favoritesNode->child(0));
    press(explorer.VET, Qt::Key_Delete);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(favoritesNode->childCount(), 1);
    EXPECT_TRUE(QDir(photos).exists());

    // Saved as a program node by its display name; found again at the next start.
    explorer.VET->setCurrentItem(favoritesNode->child(0));
    // With personal = 1 the saved path is a display name and not a folder. The first favourite was
    // deleted, so the next panel must find "Favourite 2 - photos" by that name.
    explorer.SaveSettings();
    EXPECT_EQ(ReadUserIniString(QStringLiteral("explorer"), QStringLiteral("personal")),
        QStringLiteral("1"));
    TfmExplorer again;
    again.Initialize(&browser, true);
    ASSERT_NE(again.VET->currentItem(), nullptr);
    EXPECT_EQ(again.VET->currentItem()->text(0), QStringLiteral("Favourite 2 - photos"));
}

TEST_F(FolderTreeTest, StartViewAndFailingBranch)
{
    // A favourite to a deleted folder is not shown; personal = 1 with an unknown name
    // selects nothing.
    QDir().mkpath(temp.filePath(QStringLiteral("gone")));
    AddFavorite(favorites(), QStringLiteral("F"), temp.filePath(QStringLiteral("gone")));
    // The folder goes after the favourite is made, which leaves a favourite file that leads
    // nowhere.
    QDir(temp.filePath(QStringLiteral("gone"))).removeRecursively();
    WriteUserIniValue(
        QStringLiteral("explorer"), QStringLiteral("path"), QStringLiteral("nowhere"));
    WriteUserIniValue(QStringLiteral("explorer"), QStringLiteral("personal"), 1);
    // The two flags stand for the folder branch and the program branch: "0;1" hides the first and
    // shows the second.
    WriteUserIniValue(QStringLiteral("explorer"), QStringLiteral("view"), QStringLiteral("0;1"));
    {
        TfmExplorer explorer;
        // A null browser is allowed: the panel then works without handing folders on.
        explorer.Initialize(nullptr, true);
        EXPECT_EQ(explorer.FavoritesNode()->childCount(), 0);
        EXPECT_EQ(explorer.VET->currentItem(), nullptr);
        EXPECT_TRUE(explorer.ShellNode()->isHidden());
        EXPECT_FALSE(explorer.ProgramNode()->isHidden());
        EXPECT_FALSE(explorer.tbFavorite->isEnabled());
        explorer.PreparePopup(true);
        EXPECT_TRUE(explorer.PopupItem(513)->isVisible());
        EXPECT_FALSE(explorer.PopupItem(256)->isVisible());
        // Saving with nothing selected must still write the same view back.
        explorer.SaveSettings();
        EXPECT_EQ(ReadUserIniString(QStringLiteral("explorer"), QStringLiteral("view")),
            QStringLiteral("0;1"));
    }
    TfmExplorer broken;
    // Set before Initialize, which runs it. The exception must not leave Initialize: the panel
    // goes on with the one remaining top-level branch and hides the favourite and options buttons.
    broken.BuildProgramBranch = [] { throw std::runtime_error("no folders"); };
    broken.Initialize(nullptr, true);
    EXPECT_EQ(broken.ProgramNode(), nullptr);
    EXPECT_EQ(broken.VET->topLevelItemCount(), 1);
    EXPECT_TRUE(broken.tbFavorite->isHidden());
    EXPECT_TRUE(broken.tbOptions->isHidden());
}

TEST_F(FolderTreeTest, ChooserAnswersFoldersNotFavouriteFiles)
{
    // Made before the dialog, so that its favourites node already has this one child.
    const QString favorite = AddFavorite(favorites(), QStringLiteral("F"), photos);
    {
        TfrmSelectDirectory dialog;
        EXPECT_GE(dialog.width(), 324);
        EXPECT_GE(dialog.height(), 388);
        dialog.Prepare(QStringLiteral("Pick"), QStringLiteral("Where are the photos?"),
            photos + QStringLiteral("/summer"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pick"));
        EXPECT_EQ(dialog.ChosenPath(), photos + QStringLiteral("/summer"));
        EXPECT_TRUE(dialog.btOK->isEnabled());
        // The desktop is no file system folder, so OK goes off here. That makes the check after
        // the next selection a real change from off to on.
        dialog.VET->setCurrentItem(dialog.VET->DesktopNode());
        EXPECT_FALSE(dialog.btOK->isEnabled());
        ASSERT_EQ(dialog.FavoritesNode()->childCount(), 1);
        dialog.VET->setCurrentItem(dialog.FavoritesNode()->child(0));
        EXPECT_TRUE(dialog.btOK->isEnabled());
        EXPECT_EQ(dialog.ChosenPath(), photos);
        EXPECT_NE(dialog.ChosenPath(), favorite);
    }
    // Cancel leaves the caller's path alone; OK hands the folder over.
    QString path = QStringLiteral("/unchanged");
    // ExecuteSelectDirectory does not return until its dialog closes, so the click has to be
    // queued beforehand; the zero timer fires inside the dialog's own event loop. The cast gives
    // null when another window or none is modal, and then nothing is clicked.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<TfrmSelectDirectory*>(QApplication::activeModalWidget()))
            dialog->btCancel->click();
    });
    EXPECT_FALSE(ExecuteSelectDirectory(QString(), QString(), path));
    EXPECT_EQ(path, QStringLiteral("/unchanged"));
    // The argument is also the folder the chooser starts on, so OK without a further selection
    // hands back the same path.
    path = photos;
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<TfrmSelectDirectory*>(QApplication::activeModalWidget()))
            dialog->btOK->click();
    });
    EXPECT_TRUE(ExecuteSelectDirectory(QString(), QString(), path));
    EXPECT_EQ(path, photos);
}

} // namespace
} // namespace albumen::test
