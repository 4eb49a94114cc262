#include "foundation/files/FileUtils.h"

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
    clipboard.Clear();
    clipboard.Add(*fine);
    EXPECT_EQ(
        clipboard.Paste()->GetValue("position"), QByteArray("15.000;25.000;5.000;5.000;0.000"));
}

TEST_F(Clipboard, ClearRefusesFoldersItMustNotEmpty)
{
    const QString outside = temp.filePath(QStringLiteral("precious"));
    QDir().mkpath(outside);
    QFile(QDir(outside).filePath(QStringLiteral("keep.txt"))).open(QIODevice::WriteOnly);
    for (const QString& folder :
        {QString(), QStringLiteral("/"), QDir::homePath(), QStringLiteral("/usr")}) {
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
