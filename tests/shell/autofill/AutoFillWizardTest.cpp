// The auto-fill wizard offscreen over a folder of real JPEG files: the photo list's moves
// with the marker, the toggles, the folder change and the finished request.

#include "controls/ZTCustomComboEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTCommonTypes.h"
#include "foundation/ui/MessageDialogs.h"
#include "shell/autofill/AutoFill.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <unistd.h>

namespace albumen::test {
namespace {

class AutoFillWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
        RegisterVirtualPath(QStringLiteral("_cache"), temp.filePath(QStringLiteral("cache")),
            VirtualPathCreateFolder);
        SetAcceptedImageFormats(QStringLiteral(".jpg.jpeg.png"));
        folder = makeFolder(QStringLiteral("photos"), 8);
        WriteUserIniValue(QStringLiteral("autofill"), QStringLiteral("path"), folder);
    }
    QString makeFolder(const QString& name, int count)
    {
        const QString path = temp.filePath(name);
        QDir().mkpath(path);
        for (int i = 0; i < count; ++i) {
            QImage image(120, 90, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 40 % 360, 200, 200));
            image.save(QStringLiteral("%1/p%2.jpg").arg(path).arg(i), "JPG", 80);
        }
        return path;
    }
    // The wizard on page 1 with the folder listed and laid out.
    void open(TfrmAutoFill& wizard)
    {
        TZTAutoFillData request;
        request.Fit = 1;
        request.FirstPage = 1;
        request.LastPage = 24;
        wizard.Message = [this](const QString& text, int, int) {
            said << text;
            return answer;
        };
        wizard.Initialize(request);
        wizard.show();
        wizard.ShowPage(1);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !wizard.Model()->Enumerating() && wizard.Model()->rowCount() == 8; },
            20000));
        QApplication::processEvents();
    }
    QStringList names(TfrmAutoFill& wizard) const
    {
        QStringList list;
        for (int row = 0; row < wizard.Model()->rowCount(); ++row)
            list << wizard.Model()->Item(row).Name;
        return list;
    }
    void focusOnly(TfrmAutoFill& wizard, int row)
    {
        wizard.VEL->clearSelection();
        wizard.VEL->setCurrentIndex(wizard.Model()->index(row, 0));
    }
    QRect cell(TfrmAutoFill& wizard, int row)
    {
        return wizard.VEL->visualRect(wizard.Model()->index(row, 0));
    }
    QTemporaryDir temp;
    QString folder;
    int answer = mrCancel;
    QStringList said; // the messages shown
};

TEST_F(AutoFillWizard, DropMarkerRefusalsAndSwap)
{
    TfrmAutoFill wizard(nullptr);
    open(wizard);
    EXPECT_EQ(wizard.SortKind(), 4);
    EXPECT_EQ(names(wizard).first(), QStringLiteral("p0.jpg"));
    focusOnly(wizard, 0);
    const QRect right = cell(wizard, 1);
    ASSERT_TRUE(right.isValid());
    int target = -1;
    // The left third of the right neighbour would not move anything: no marker.
    EXPECT_EQ(wizard.VEL->DropModeAt(QPoint(right.left() + 2, right.center().y()), target), dmNone);
    EXPECT_EQ(target, 1);
    // Its right third puts the photo after it.
    EXPECT_EQ(
        wizard.VEL->DropModeAt(QPoint(right.right() - 2, right.center().y()), target), dmAfter);
    wizard.VEL->Marker().Update(dmAfter, right);
    EXPECT_TRUE(wizard.VEL->Marker().Visible());
    EXPECT_EQ(wizard.VEL->Marker().Point(), QPoint(right.right() + 2, right.center().y()));
    wizard.VEL->Marker().Hide();
    // Onto itself: refused.
    EXPECT_EQ(wizard.VEL->DropModeAt(cell(wizard, 0).center(), target), dmNone);

    // The middle of a distant photo swaps the two.
    ASSERT_TRUE(wizard.VEL->DropAt(cell(wizard, 5).center()));
    EXPECT_EQ(names(wizard),
        QStringList({QStringLiteral("p5.jpg"), QStringLiteral("p1.jpg"), QStringLiteral("p2.jpg"),
            QStringLiteral("p3.jpg"), QStringLiteral("p4.jpg"), QStringLiteral("p0.jpg"),
            QStringLiteral("p6.jpg"), QStringLiteral("p7.jpg")}));
    // After the manual move no sort kind is checked and the sort button keeps the order.
    EXPECT_EQ(wizard.SortKind(), 5);
    for (int tag = 512; tag <= 516; ++tag)
        EXPECT_FALSE(wizard.PopupItem(tag)->isChecked()) << tag;
    const QStringList moved = names(wizard);
    wizard.PopupClick(12);
    EXPECT_EQ(names(wizard), moved);
    // A sort item sorts again.
    wizard.PopupClick(512);
    EXPECT_EQ(names(wizard).first(), QStringLiteral("p0.jpg"));
}

TEST_F(AutoFillWizard, SeveralSelectedMoveBeforeTargetInSelectionOrder)
{
    TfrmAutoFill wizard(nullptr);
    open(wizard);
    auto select = [&](int row) {
        wizard.VEL->selectionModel()->select(
            wizard.Model()->index(row, 0), QItemSelectionModel::Select);
    };
    wizard.VEL->clearSelection();
    wizard.VEL->selectionModel()->setCurrentIndex(
        wizard.Model()->index(6, 0), QItemSelectionModel::NoUpdate);
    select(6);
    select(1);
    const QRect target = cell(wizard, 3);
    int row = -1;
    EXPECT_EQ(wizard.VEL->DropModeAt(target.center(), row), dmNone); // no swap for two
    ASSERT_TRUE(wizard.VEL->DropAt(QPoint(target.left() + 1, target.center().y())));
    EXPECT_EQ(names(wizard).mid(0, 5),
        QStringList({QStringLiteral("p0.jpg"), QStringLiteral("p2.jpg"), QStringLiteral("p6.jpg"),
            QStringLiteral("p1.jpg"), QStringLiteral("p3.jpg")}));
}

TEST_F(AutoFillWizard, TogglesFolderChangeAndFinish)
{
    TfrmAutoFill wizard(nullptr);
    open(wizard);
    EXPECT_EQ(wizard.IncludedCount(), 8);
    // Without any layout the status warns as soon as photos are included.
    EXPECT_EQ(wizard.Status(), 2);
    EXPECT_FALSE(wizard.tbUnSelect->isEnabled());
    // Three selected, one of them excluded: the toggle excludes all three, then includes.
    wizard.Model()->Item(2).State = QStringLiteral("h");
    for (int row : {0, 1, 2})
        wizard.VEL->selectionModel()->select(
            wizard.Model()->index(row, 0), QItemSelectionModel::Select);
    EXPECT_TRUE(wizard.tbUnSelect->isEnabled());
    wizard.tbUnSelect->click();
    EXPECT_EQ(wizard.IncludedCount(), 5);
    wizard.PopupClick(770);
    EXPECT_EQ(wizard.IncludedCount(), 8);
    wizard.PopupClick(770);
    EXPECT_EQ(wizard.IncludedCount(), 5);

    // Declining the folder change keeps the list.
    const QString other = makeFolder(QStringLiteral("other"), 2);
    answer = mrCancel;
    EXPECT_FALSE(wizard.ChangeFolder(other));
    EXPECT_EQ(wizard.Folder(), folder);
    EXPECT_EQ(wizard.Model()->rowCount(), 8);
    EXPECT_EQ(wizard.IncludedCount(), 5);

    // The range boxes: 24 pages -> 23 numbered entries and the last page; swapped order.
    ASSERT_EQ(wizard.cbLimitFrom->count(), 24);
    EXPECT_EQ(wizard.cbLimitFrom->itemText(22), QStringLiteral("Page 23"));
    wizard.chkbLimit->setChecked(true);
    wizard.cbLimitFrom->setCurrentIndex(9);
    wizard.cbLimitTo->setCurrentIndex(3);
    EXPECT_EQ(wizard.cbLimitFrom->currentIndex(), 3);
    EXPECT_EQ(wizard.cbLimitTo->currentIndex(), 9);

    wizard.ShowPage(2);
    EXPECT_EQ(wizard.btNext->text(), QStringLiteral("OK"));
    wizard.btNext->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    const TZTAutoFillData& request = wizard.Request();
    EXPECT_EQ(request.Photos.size(), 5);
    EXPECT_EQ(QFileInfo(request.Photos.first()).fileName(), QStringLiteral("p3.jpg"));
    EXPECT_EQ(request.FirstPage, 4);
    EXPECT_EQ(request.LastPage, 10);
    EXPECT_EQ(request.ProgressBy, 1);
    EXPECT_TRUE(request.Undo);
    EXPECT_EQ(ReadUserIniString(QStringLiteral("autofill"), QStringLiteral("path")), folder);
}

// The folder box takes a typed or pasted path when the user leaves it, presses Enter or
// goes on with Next; a path that is no folder and a folder without photos are said so, and
// the wizard stays where it is.
TEST_F(AutoFillWizard, TypedFoldersAreCheckedAndAFolderWithoutPhotosIsSaidSo)
{
    TfrmAutoFill wizard(nullptr);
    open(wizard);
    wizard.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    QLineEdit* box = wizard.deditDirectory->Editor();
    ASSERT_NE(box, nullptr);
    // A message box takes the focus from the folder box while it is open, as a real one does.
    wizard.Message = [&](const QString& text, int, int) {
        said << text;
        wizard.VEL->setFocus();
        return answer;
    };
    const auto type = [&](const QString& path) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(box->selectedText(), box->text()); // Ctrl+A takes the whole path
        QTest::keyClicks(box, path);
    };
    const auto listed = [&](int photos) {
        return QTest::qWaitFor(
            [&] { return !wizard.Model()->Enumerating() && wizard.Model()->rowCount() == photos; },
            20000);
    };
    const QString other = makeFolder(QStringLiteral("other"), 2);
    const QString nowhere = temp.filePath(QStringLiteral("nowhere"));
    const QString empty = temp.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);

    // Enter takes the folder and goes no further.
    answer = mrOk;
    type(other);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(wizard.Folder(), other);
    EXPECT_EQ(wizard.PageIndex(), 1);
    EXPECT_TRUE(listed(2));
    EXPECT_EQ(said.size(), 1); // the change warning over a listed folder

    // Written as a person may: with slashes at the end or doubled, as a file manager's link,
    // from the home folder. The box then shows the folder as listed.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", temp.path().toLocal8Bit());
    const struct {
        QString typed, listed;
    } forms[] = {
        {folder + QStringLiteral("//"), folder},
        {QUrl::fromLocalFile(other).toString(), other},
        {QStringLiteral("  ~/photos/ "), folder},
    };
    ASSERT_EQ(folder, temp.filePath(QStringLiteral("photos")));
    for (const auto& form : forms) {
        SCOPED_TRACE(form.typed.toStdString());
        type(form.typed);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(wizard.Folder(), form.listed);
        EXPECT_EQ(box->text(), form.listed);
    }
    qputenv("HOME", home);
    // A relative path names no folder, whatever the program's working folder holds.
    const QString started = QDir::currentPath();
    QDir::setCurrent(temp.path());
    said.clear();
    type(QStringLiteral("photos"));
    QTest::keyClick(box, Qt::Key_Return);
    QDir::setCurrent(started);
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0], QStringLiteral("There is no folder photos. Please check the path."));
    type(other);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(wizard.Folder(), other);
    EXPECT_TRUE(listed(2));

    // Declined, the listed folder comes back into the box.
    said.clear();
    answer = mrCancel;
    type(folder);
    wizard.VEL->setFocus();
    EXPECT_EQ(said.size(), 1);
    EXPECT_EQ(wizard.Folder(), other);
    EXPECT_EQ(box->text(), other);

    // No such folder: said when leaving the box and on Next; the text stays for mending.
    said.clear();
    answer = mrOk;
    type(nowhere);
    wizard.VEL->setFocus();
    wizard.btNext->click();
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(
        said[0], QStringLiteral("There is no folder %1. Please check the path.").arg(nowhere));
    EXPECT_EQ(said[1], said[0]);
    EXPECT_EQ(wizard.PageIndex(), 1);
    EXPECT_EQ(box->text(), nowhere);
    EXPECT_EQ(wizard.Folder(), other);

    // A folder without photos: Next lists it, says so and stays; so does Fill.
    said.clear();
    type(empty);
    wizard.btNext->click();
    EXPECT_EQ(wizard.Folder(), empty);
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(said[1].startsWith(QStringLiteral("There is no photo to fill in")))
        << said[1].toStdString();
    EXPECT_EQ(wizard.PageIndex(), 1);
    wizard.ShowPage(2);
    said.clear();
    wizard.btNext->click();
    EXPECT_EQ(said.size(), 1);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_NE(wizard.result(), QDialog::Accepted);

    // A folder the person may not read: its empty list says that it could not be looked at,
    // not that the folder holds no photo. (Root reads every folder.)
    if (::geteuid() != 0) {
        const QString locked = makeFolder(QStringLiteral("locked"), 2);
        QFile::setPermissions(locked, QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        wizard.ShowPage(1);
        type(locked);
        said.clear();
        wizard.btNext->click();
        QFile::setPermissions(
            locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_EQ(said.size(), 1);
        EXPECT_EQ(said[0],
            QStringLiteral("The photos of the folder %1 could not be looked at: the folder is "
                           "gone or may not be read. Please check the folder or choose another "
                           "one.")
                .arg(locked));
        EXPECT_EQ(wizard.PageIndex(), 1);
    }

    // With photos again, Next goes on.
    wizard.ShowPage(1);
    type(folder);
    said.clear();
    wizard.btNext->click();
    EXPECT_EQ(wizard.PageIndex(), 2);
    EXPECT_TRUE(said.isEmpty()); // an empty list is changed without a warning
    EXPECT_EQ(wizard.Folder(), folder);
}

TEST_F(AutoFillWizard, NoThumbnailStoreWithoutACacheFolder)
{
    // Without a registered cache folder the store must not land in the working folder.
    ClearVirtualPaths();
    RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(temp.path()));
    {
        TfrmAutoFill wizard(nullptr);
        open(wizard);
    }
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("{_cache}"))));
    QDir::setCurrent(before);
}

// The buttons stand as Qt's button box puts them on this desktop: Help at the left, Back
// and Next together at the right, Cancel last; none touches another.
TEST_F(AutoFillWizard, HelpAtTheLeftAndTheButtonsApart)
{
    TfrmAutoFill wizard(nullptr);
    open(wizard);
    ASSERT_TRUE(wizard.btBack->isVisible());
    const auto left = [&](QWidget* w) { return w->mapTo(&wizard, QPoint()).x(); };
    const auto right = [&](QWidget* w) { return left(w) + w->width(); };
    EXPECT_LT(right(wizard.btHelp), left(wizard.btBack));
    EXPECT_LT(right(wizard.btBack), left(wizard.btNext));
    EXPECT_LT(right(wizard.btNext), left(wizard.btCancel));
    EXPECT_GT(left(wizard.btBack) - right(wizard.btHelp), wizard.btHelp->width());
}

TEST_F(AutoFillWizard, CancelLeavesTheRequestAlone)
{
    TZTAutoFillData request;
    request.FirstPage = 3;
    request.LastPage = 12;
    request.Photos = {QStringLiteral("keep.jpg")};
    QTimer::singleShot(0, [] {
        if (auto* wizard = qobject_cast<TfrmAutoFill*>(QApplication::activeModalWidget())) {
            QTest::keyClick(wizard, Qt::Key_Escape);
        }
    });
    EXPECT_FALSE(ExecuteAutoFill(request, nullptr));
    EXPECT_EQ(request.Photos, QStringList{QStringLiteral("keep.jpg")});
    EXPECT_EQ(request.FirstPage, 3);
}

} // namespace
} // namespace albumen::test
