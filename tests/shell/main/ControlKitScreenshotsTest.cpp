// Pictures of the main window's control kit for people to look at: the tool bar and status
// bar, the File and Edit menus in English and Hebrew, and Edit > Pages broken into
// columns. They are written only when ALBUMEN_SCREENSHOTS names a folder; run under Xvfb
// with a window manager for the real look.

#include "ShellFixture.h"

#include "controls/ZTToolBar.h"
#include "foundation/ui/QtTranslations.h"
#include "shell/library/TemplateManager.h"
#include "shell/panels/FmNavigation.h"
#include "shell/preview/Preview.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

namespace albumen::test {
namespace {

class ControlKitScreenshots : public ShellWindowTest {
protected:
    void prepareSettings() override
    {
        if (!language.isEmpty())
            WriteUserIniValue(QStringLiteral("common"), QStringLiteral("language"), language);
    }
    // Shows the menu under its bar item as a click would, and saves the whole screen.
    void shootMenu(QMenu* menu, const QString& file, QMenu* sub = nullptr)
    {
        window->menuBar()->setActiveAction(menu->menuAction());
        QTest::qWait(300);
        if (sub) {
            menu->setActiveAction(sub->menuAction());
            sub->popup(menu->mapToGlobal(menu->actionGeometry(sub->menuAction()).topRight()));
            QTest::qWait(300);
        }
        ASSERT_TRUE(window->screen()->grabWindow(0).save(folder + file));
        if (sub)
            sub->close();
        menu->close();
        QTest::qWait(100);
    }
    void showWindow()
    {
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(300);
    }

    QString folder = qEnvironmentVariable("ALBUMEN_SCREENSHOTS") + u'/';
    QString language;
};

TEST_F(ControlKitScreenshots, ToolBarStatusBarMenusAndPageColumns)
{
    if (!qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
        GTEST_SKIP() << "set ALBUMEN_SCREENSHOTS to a folder to write the pictures";
    newBook();
    QStringList counts;
    for (int i = 0; i < 17; ++i)
        counts << QString::number(24 + 4 * i);
    window->Document()->AllowedPageCounts = counts;
    window->ProjectLoaded();
    showWindow();
    ASSERT_TRUE(window->ToolBar->grab().save(folder + "main-toolbar.png"));
    ASSERT_TRUE(window->statusBar()->grab().save(folder + "main-statusbar.png"));
    ASSERT_TRUE(window->Navigation->grab().save(folder + "navigation.png"));
    ASSERT_TRUE(window->grab().save(folder + "main-window.png"));
    shootMenu(window->mnuFile, "menu-file-en.png");
    shootMenu(window->mnuEdit, "menu-edit-pages-en.png", window->mnuEditPages);
}

// The page preview and the template manager, each as a whole window with its bars.
TEST_F(ControlKitScreenshots, PreviewAndTemplateManager)
{
    if (!qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
        GTEST_SKIP() << "set ALBUMEN_SCREENSHOTS to a folder to write the pictures";
    newBook();
    showWindow();
    const auto shoot = [this](QWidget& dialog, const QString& file) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(300);
        ASSERT_TRUE(dialog.grab().save(folder + file));
        dialog.close();
    };
    TfrmPreview preview(*window->Document(), window.get());
    shoot(preview, "preview.png");
    TfrmTemplateManager manager(*window->Document(), window.get());
    shoot(manager, "template-manager.png");
}

class ControlKitScreenshotsHebrew : public ControlKitScreenshots {
protected:
    void prepareSettings() override
    {
        language = QStringLiteral("HEBREW");
        ControlKitScreenshots::prepareSettings();
    }
    void TearDown() override
    {
        ControlKitScreenshots::TearDown();
        InstallQtTranslations(QStringLiteral("ENGLISH"));
    }
};

TEST_F(ControlKitScreenshotsHebrew, ToolBarAndMenus)
{
    if (!qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
        GTEST_SKIP() << "set ALBUMEN_SCREENSHOTS to a folder to write the pictures";
    newBook();
    showWindow();
    ASSERT_TRUE(window->ToolBar->grab().save(folder + "main-toolbar-he.png"));
    ASSERT_TRUE(window->grab().save(folder + "main-window-he.png"));
    shootMenu(window->mnuFile, "menu-file-he.png");
    shootMenu(window->mnuEdit, "menu-edit-he.png");
}

} // namespace
} // namespace albumen::test
