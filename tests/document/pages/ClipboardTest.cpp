/*
 * Tests the book's clipboard by its effects on the pages and on disk. Add stores an object
 * together with its files in the clipboard folder. Paste makes objects with ids of their own on
 * the current double page, brings the files back to the project's home folder and moves a copy on
 * by 5 mm while its place is taken. Further tests bound the cost of pasting onto a crowded page
 * and name folders that Clear has to leave alone.
 */
#include "foundation/files/FileUtils.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QSet>

#include <iostream>

#include "BookFixture.h"

namespace albumen::test {
namespace {

class Clipboard : public BookFixture {};

TEST_F(Clipboard, CopyAndPasteWithFilesAndTheStepping)
{
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(3, false);
    TFBDoublePage& d = *edit->DoublePages[3];
    TFBObjectIni* original = addImage(*d.LeftPage, "50.000;60.000;40.000;30.000;0.000");
    original->SetValue("state", "1");
    const QString originalId = original->Id;
    TFBClipboardManager& clipboard = *edit->Clipboard;
    clipboard.Clear();
    clipboard.Add(*original);
    ASSERT_EQ(clipboard.Files.size(), 1);
    EXPECT_TRUE(QFile::exists(QDir(TFBClipboardManager::Folder()).filePath(originalId + ".image")));

    // Both pastes start from the copied place, 50;60. The first finds it taken and goes to 55;65,
    // the second finds that taken too and goes to 60;70.
    TFBObjectIni* first = clipboard.Paste();
    TFBObjectIni* second = clipboard.Paste();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->Id, originalId);
    EXPECT_NE(second->Id, first->Id);
    EXPECT_EQ(first->GetValue("position"), QByteArray("55.000;65.000;40.000;30.000;0.000"));
    EXPECT_EQ(second->GetValue("position"), QByteArray("60.000;70.000;40.000;30.000;0.000"));
    EXPECT_EQ(first->GetValue("data"), "{home}\\" + first->Id.toLatin1());
    EXPECT_TRUE(QFile::exists(QDir(home()).filePath(first->Id + ".image")));
    EXPECT_FALSE(first->Warnings.Contains(wlIntegrity));
    ASSERT_NE(first->Layer, nullptr);
    EXPECT_TRUE(first->Layer->State() & LayoutObjectState::losFixedPosition) << "locked again";
    EXPECT_GT(second->Layer->Index(), first->Layer->Index());

    // delete the original with its files, paste on another double page: restored there
    d.LeftPage->RemoveObject(original);
    // With this file gone from the home folder, the next paste has to restore it from the
    // clipboard's own copy.
    QFile::remove(QDir(home()).filePath(originalId + ".image"));
    edit->Navigate(6, false);
    TFBObjectIni* elsewhere = clipboard.Paste();
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(elsewhere->Page, edit->DoublePages[6]->LeftPage.get());
    EXPECT_EQ(elsewhere->GetValue("position"), QByteArray("50.000;60.000;40.000;30.000;0.000"));
    EXPECT_TRUE(QFile::exists(QDir(home()).filePath(elsewhere->Id + ".image")));

    // fractional positions still step: compared as written, "%0.3f"
    TFBObjectIni* fine
        = addImage(*edit->DoublePages[6]->LeftPage, "10.0004;20.0004;5.000;5.000;0.000");
    // 10.0004;20.0004 is written as 10.000;20.000, which matches the place of the copy, so the
    // paste steps to 15.000;25.000. Comparing the raw text would find no match and leave the copy
    // on top of its original.
    clipboard.Clear();
    clipboard.Add(*fine);
    EXPECT_EQ(
        clipboard.Paste()->GetValue("position"), QByteArray("15.000;25.000;5.000;5.000;0.000"));
}

TEST_F(Clipboard, PastingOntoAPageOfManyObjectsTakesTimeLinearInWhatIsPasted)
{
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(3, false);
    TFBSinglePage& page = *edit->DoublePages[3]->LeftPage;
    // 100,000 objects a thousandth of a millimetre apart: a copy of one of the first thousand
    // is moved on by 5 mm, once, to a free place.
    constexpr int onPage = 100000, pasted = 1000;
    // The remainder picks the column and the whole division the row: object 0 is at 20.000;20.000,
    // object 1001 at 20.001;20.001. The grid ends at 20.999;20.099, well short of 25, so one step
    // of 5 mm clears it.
    const auto place = [](int i) {
        return FormatPosition(20 + (i % 1000) * 0.001, 20 + (i / 1000) * 0.001, 4, 3, 0);
    };
    for (int i = 0; i < onPage; ++i)
        page.Append(std::make_unique<TFBObjectIni>(
                        edit.get(), QStringLiteral("o%1").arg(i), otImage, -1, &page))
            ->SetValue("position", place(i).toLatin1());
    // Each object pasted looked at the place of every object of the page, and for its id at
    // every object of the book: 1,000 took half a minute or more. A first paste of a hundred
    // stops a slow run early.
    TFBClipboardManager& clipboard = *edit->Clipboard;
    double spent = 0;
    // The first round copies objects 0 to 99, the second 100 to 999. Clearing in between keeps the
    // first hundred from being pasted twice.
    for (const auto& [from, to] : {std::pair(0, 100), std::pair(100, pasted)}) {
        clipboard.Clear();
        for (int i = from; i < to; ++i)
            ASSERT_TRUE(clipboard.Add(*page.Objects[size_t(i)]));
        const double start = userSeconds();
        ASSERT_NE(clipboard.Paste(), nullptr);
        spent += userSeconds() - start;
        ASSERT_LT(spent, 15.0) << "CPU seconds for " << to << " objects";
    }
    std::cout << pasted << " objects pasted onto " << onPage << " took " << spent
              << " s of user time\n";
    ASSERT_EQ(page.Objects.size(), size_t(onPage + pasted));
    QSet<QByteArray> places, ids;
    for (const auto& keys : page.Objects) {
        places.insert(keys->GetValue("position"));
        // Two ids that differ in case alone count as one here and would fail the size check.
        ids.insert(keys->Id.toLower().toLatin1());
    }
    EXPECT_EQ(places.size(), onPage + pasted) << "every object in a place of its own";
    EXPECT_EQ(ids.size(), onPage + pasted);
    // The last object copied was number 999 at 20.999;20.000, so the last one pasted stands 5 mm
    // on from there.
    EXPECT_EQ(page.Objects[onPage + 999]->GetValue("position"),
        FormatPosition(25.999, 25, 4, 3, 0).toLatin1());
    int top = -1;
    for (int i = 0; i < view.Layers().Count(); ++i)
        if (dynamic_cast<TFBLayoutObject*>(view.Layers().Items(i)))
            top = i;
    ASSERT_NE(page.Objects.back()->Layer, nullptr);
    EXPECT_EQ(page.Objects.back()->Layer->Index(), top) << "the last pasted object on top";
}

TEST_F(Clipboard, ClearRefusesFoldersItMustNotEmpty)
{
    const QString outside = temp.filePath(QStringLiteral("precious"));
    QDir().mkpath(outside);
    QFile(QDir(outside).filePath(QStringLiteral("keep.txt"))).open(QIODevice::WriteOnly);
    for (const QString& folder :
        {QString(), QStringLiteral("/"), QDir::homePath(), QStringLiteral("/usr")}) {
        // The empty entry stands for a clipboard path that is not registered: it is set and then
        // cleared with the rest before the manager is made.
        RegisterVirtualPath(QStringLiteral("clipboard"), folder.isEmpty() ? outside : folder);
        if (folder.isEmpty())
            ClearVirtualPaths();
        TFBClipboardManager manager(edit.get());
        manager.Clear();
    }
    ClearVirtualPaths(); // the editor's own manager empties nothing at the end either
    EXPECT_TRUE(QFile::exists(QDir(outside).filePath(QStringLiteral("keep.txt"))));
}

} // namespace
} // namespace albumen::test
