// The document's own events reaching the main window: a double click on an object, and the
// tip bars the document raises through the foundation's service.

#include "controls/ZTMessageBar.h"
#include "controls/ZTMessageBarContainer.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "editors/image/Magnifier.h"
#include "editors/text/TfrmTextEditor.h"
#include "foundation/ui/AppServices.h"
#include "platform/imageview/ImageViewWidget.h"
#include "shell/panels/FmLibrary.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include "ShellFixture.h"

namespace albumen::test {
namespace {

// Counts the left-button releases a widget receives.
class ReleaseCounter : public QObject {
public:
    int releases = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ++releases;
        return false;
    }
};

using DocumentEvents = ShellWindowTest;

TEST_F(DocumentEvents, ADoubleClickOnAnObjectOpensItsEditorAndReleasesTheButton)
{
    newBook();
    TFBEdit* edit = window->Document();
    TFBSinglePage* page = edit->GetCurrentDoublePage()->LeftPage.get();
    TFBObjectIni* keys
        = page->Append(std::make_unique<TFBObjectIni>(edit, QString(), otText, -1, page));
    keys->SetValue("position", "100;80;120;60;0");
    TFBLayoutObject* text = keys->CreateLayer(*edit->View(), dmWorkspace);
    edit->Selected = text;

    ReleaseCounter counter;
    window->Image->viewport()->installEventFilter(&counter);
    int busyInEditor = -1;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TfrmTextEditor*>(w); form && form->isVisible()) {
                opened = true;
                busyInEditor = edit->Busy;
                form->done(0);
            }
    });
    // The way the workspace's double click goes: through the document's event.
    edit->FireObjectDblClick(nullptr);
    // The release comes after the press being handled, not inside it.
    EXPECT_EQ(counter.releases, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened);
    EXPECT_EQ(busyInEditor, 6) << "the document is busy while its event runs";
    EXPECT_EQ(edit->Busy, 0);
    EXPECT_EQ(counter.releases, 1);

    // Without an object nothing opens and nothing is released.
    counter.releases = 0;
    window->ObjectDblClick(nullptr, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.releases, 0);
    window->Image->viewport()->removeEventFilter(&counter);
}

TEST_F(DocumentEvents, TurningToAnotherDoublePageResetsTheWindowsStates)
{
    newBook();
    TFBEdit* edit = window->Document();
    ASSERT_GT(edit->DoublePageCount(), 1);
    QTabWidget* tabs = window->Lib->PageControl;
    edit->Navigate(0, false);
    ASSERT_EQ(edit->GetCurrentDoublePage()->Kind, dpCover);
    EXPECT_TRUE(tabs->isTabVisible(0)) << "covers on the cover";
    EXPECT_FALSE(tabs->isTabVisible(2));
    edit->Navigate(1, false);
    EXPECT_FALSE(tabs->isTabVisible(0)) << "no covers on the inner pages";
    EXPECT_TRUE(tabs->isTabVisible(2));
}

TEST_F(DocumentEvents, TheDocumentsTipBarsReachTheWindowUntilItGoes)
{
    newBook();
    window->MessageBar->Clear();
    ShowTipBar(QStringLiteral("spine"), 21);
    ASSERT_EQ(window->MessageBar->GetBarCount(), 1);
    EXPECT_EQ(window->MessageBar->Bar(0)->Id(), QStringLiteral("tip_spine"));
    EXPECT_TRUE(HasMainWindow());

    window.reset();
    EXPECT_FALSE(HasMainWindow());
    ShowTipBar(QStringLiteral("spine"), 21); // a quiet no-op now
}

TEST_F(DocumentEvents, TheMagnifierWaitsForNoLayoutGuardAndRunsUnderOne)
{
    int guardInside = -1;
    bool nested = true;
    EXPECT_TRUE(window->RunUnderLayoutGuard([&] {
        guardInside = window->LayoutGuard();
        nested = window->RunUnderLayoutGuard([] {});
        // Window > Magnifier while options are applied: ignored, its check as it was.
        window->mnuWindowMagnifier->trigger();
    }));
    EXPECT_EQ(guardInside, 1);
    EXPECT_FALSE(nested);
    EXPECT_EQ(window->LayoutGuard(), 0);
    EXPECT_FALSE(window->mnuWindowMagnifier->isChecked());
    EXPECT_EQ(TfrmMagnifier::Instance(), nullptr);
}

} // namespace
} // namespace albumen::test
