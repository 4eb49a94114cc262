// How long the window's answer to one selection change takes (command states, status bar,
// navigation bar) on a full book page. Printed, not asserted: the machine's load varies.

#include "document/objects/FBLayoutObject.h"
#include "document/pages/FBSinglePage.h"
#include "shell/commands/CommandStates.h"

#include <QElapsedTimer>
#include <QToolButton>

#include "../main/ShellFixture.h"

namespace albumen::test {

class SelectionTiming : public ShellWindowTest {};

TEST_F(SelectionTiming, OneSelectionChangeOnAPageWithThirtyObjects)
{
    newBook();
    TFBEdit& doc = *window->Document();
    if (doc.AllowedPageCounts.contains(QStringLiteral("48")))
        doc.SetPageCount(48);
    doc.Navigate(2, true);
    window->SetCreativeModeUI(true, false);
    window->UpdateCommandStates(CommandGroup::All);
    std::vector<TFBLayoutObject*> objects;
    for (int i = 0; i < 30; ++i) {
        window->tbImage->click();
        if (doc.Selected)
            objects.push_back(doc.Selected);
    }
    ASSERT_GE(objects.size(), 2u);
    constexpr int rounds = 50;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        doc.Selected = objects[std::size_t(i) % objects.size()];
        window->UpdateCommandStates(CommandGroup::All);
        window->UpdateStatus(25);
        window->SelectionChanged();
    }
    const double micros = double(timer.nsecsElapsed()) / 1000.0 / rounds;
    std::printf("selection change: %.0f us (%d pages, %zu objects on the page)\n", micros,
        doc.GetPageCount(), objects.size());
    EXPECT_GT(micros, 0.0);
}

} // namespace albumen::test
