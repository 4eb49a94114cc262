/*
 * Runs the editor's object commands on a workspace: whether each is offered, then arranging,
 * locking, cutting, pasting, deleting and adding. A command works on the object passed to it or,
 * without one, on the selection. It has to keep three things in step: the key stores of the double
 * page, their layers on the view, and the files in the home folder named after the object's id.
 * Changes end with UndoNesting at 0 and leave their own UndoType, while failed commands must leave
 * objects and files as they were.
 */
#include "WorkspaceFixture.h"

#include "foundation/files/ZTVirtualPath.h"

namespace albumen::test {
namespace {

using namespace LayoutObjectState;

// Points the clipboard at a folder inside the test's temporary one, created on demand. A test can
// register the name again with another path to make the clipboard fail.
class ObjectCommands : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        RegisterVirtualPath(QStringLiteral("clipboard"), temp.filePath(QStringLiteral("clip")),
            VirtualPathCreateFolder);
        openWorkspace(true);
    }

    // Finds files whose base name is the object's id. An empty list after a delete means that
    // nothing was left on disk.
    QStringList filesOf(const QString& id) const
    {
        return QDir(home()).entryList({id + QStringLiteral(".*")}, QDir::Files);
    }
    int objectCount() const
    {
        return int(edit->DoublePages[Page]->LeftPage->Objects.size()
            + edit->DoublePages[Page]->RightPage->Objects.size());
    }
};

TEST_F(ObjectCommands, EnabledTable)
{
    TFBLayoutObject* low = place(0, "60.000;80.000;40.000;40.000;0.000");
    // The last argument leaves this object without a photo, which is what turns commands 0 and 5
    // off for it.
    TFBLayoutObject* high = place(0, "120.000;80.000;40.000;40.000;0.000", false);
    TFBLayoutObject* background = page().LeftPage->GetBackground();
    ASSERT_TRUE(low && high && background);
    edit->ClipboardContent = [] { return TFBEdit::ClipboardOffer{true, false, false}; };
    EXPECT_FALSE(edit->ObjectCommandEnabled(0)) << "no selection, no object";

    struct Case {
        int command;
        TFBLayoutObject* object;
        bool enabled;
    } cases[] = {
        {0, low, true},
        {0, high, false}, // empty
        {2, low, true},
        {5, low, true}, // has data
        {5, high, false},
        {6, low, false}, // text on the clipboard, a photo object wants a bitmap
        {7, low, false}, // directly above the background
        {8, low, false},
        {7, high, true},
        {9, low, true},
        {10, high, false}, // already at the top
        {11, low, false},
        {12, low, false},
        {13, low, true},
        {14, low, true},
        {15, low, false},
        {-1, low, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edit->ObjectCommandEnabled(c.command, c.object), c.enabled) << c.command;

    // With these bits set 1 and 4 are refused, while 11 and 12, refused in the table, are offered
    // now. On the other object losSuperFixedPosition also brings 11 but takes 13 and 14 away.
    low->SetState(low->State() | losNoCutCopy | losFixedPosition | losKeepAspectRatio);
    EXPECT_FALSE(edit->ObjectCommandEnabled(1, low));
    EXPECT_FALSE(edit->ObjectCommandEnabled(4, low));
    EXPECT_TRUE(edit->ObjectCommandEnabled(11, low));
    EXPECT_TRUE(edit->ObjectCommandEnabled(12, low));
    high->SetState(high->State() | losSuperFixedPosition);
    EXPECT_TRUE(edit->ObjectCommandEnabled(11, high));
    EXPECT_FALSE(edit->ObjectCommandEnabled(13, high));
    EXPECT_FALSE(edit->ObjectCommandEnabled(14, high));

    edit->ClipboardContent = [] { return TFBEdit::ClipboardOffer{false, false, true}; };
    EXPECT_TRUE(edit->ObjectCommandEnabled(6, low));

    // paste: a full object clipboard, but not on a page without the creative mode
    EXPECT_FALSE(edit->ObjectCommandEnabled(3));
    // Fills the editor's own object clipboard. ClipboardContent still offers a bitmap only, so
    // command 3 does not go by it.
    edit->CopyObject(high);
    EXPECT_TRUE(edit->ObjectCommandEnabled(3));
    page().LeftPage->Options |= PageOption::poNoCreativeMode;
    EXPECT_FALSE(edit->ObjectCommandEnabled(3));
}

TEST_F(ObjectCommands, ArrangeAtTheBoundaries)
{
    TFBLayoutObject* a = place(0, "60.000;80.000;40.000;40.000;0.000");
    TFBLayoutObject* b = place(0, "80.000;80.000;40.000;40.000;0.000");
    TFBLayoutObject* c = place(0, "100.000;80.000;40.000;40.000;0.000");
    const QString ida = a->KeyStore()->Id, idb = b->KeyStore()->Id, idc = c->KeyStore()->Id;
    // Asks for the layer anew at each use, because pointers taken before a command may no longer
    // be the current layers.
    auto index = [&](const QString& id) { return layerOf(id)->Index(); };
    const int bottom = index(ida), top = index(idc);
    ASSERT_EQ(edit->LayerInfo.TopArrangementObject, layerOf(idc));

    edit->ArrangeObject(TFBEdit::ArrangeOneDown, layerOf(ida)); // already lowest
    EXPECT_EQ(index(ida), bottom);
    // From the bottom up, a, b, c becomes a, c, b here, then b, a, c after b goes to the back and
    // b, c, a after a goes to the front.
    edit->ArrangeObject(TFBEdit::ArrangeOneUp, layerOf(idb)); // directly below the top
    EXPECT_EQ(index(idb), top);
    EXPECT_EQ(index(idc), top - 1);
    EXPECT_EQ(edit->UndoType, 12);
    edit->ArrangeObject(TFBEdit::ArrangeToBack, layerOf(idb));
    EXPECT_EQ(index(idb), bottom);
    edit->ArrangeObject(TFBEdit::ArrangeToFront, layerOf(ida));
    EXPECT_EQ(index(ida), top);
    EXPECT_EQ(layerOf(ida)->KeyStore()->GetInt("index"), top) << "the new place is stored";
    EXPECT_EQ(edit->UndoNesting, 0);

    // a background is never arranged and records nothing
    edit->UndoType = 0;
    TFBLayoutObject* background = page().LeftPage->GetBackground();
    const int place = background->Index();
    edit->ArrangeObject(TFBEdit::ArrangeToFront, background);
    EXPECT_EQ(background->Index(), place);
    // UndoType was set to 0 above, so a step recorded for the background would show here.
    EXPECT_EQ(edit->UndoType, 0);
}

TEST_F(ObjectCommands, LockAndAspectRatioSetAndClearTheirBits)
{
    TFBLayoutObject* photo = place(0, "60.000;80.000;40.000;40.000;0.000");
    const QString id = photo->KeyStore()->Id;
    edit->SelectObject(photo);
    photo->SetState(photo->State() | losFixedSize);
    edit->LockObject(true);
    // Both bits of the mask are needed, so the result is compared with the mask; a test for
    // nonzero would accept half a lock. The key store numbers its state differently: the same lock
    // is written as 3.
    EXPECT_EQ(layerOf(id)->State() & 0x28, 0x28);
    EXPECT_EQ(edit->UndoType, 13);
    EXPECT_EQ(layerOf(id)->KeyStore()->GetInt("state"), 3);
    EXPECT_EQ(band()->Options() & BandOption::LockImage, BandOption::LockImage);
    edit->LockObject(false, layerOf(id));
    EXPECT_EQ(layerOf(id)->State() & 0x28, 0);
    edit->SetObjectAspectRatio(true, layerOf(id));
    EXPECT_TRUE(layerOf(id)->State() & losKeepAspectRatio);
    EXPECT_EQ(edit->UndoType, 14);
    edit->SetObjectAspectRatio(false, layerOf(id));
    EXPECT_FALSE(layerOf(id)->State() & losKeepAspectRatio);
    EXPECT_EQ(edit->UndoNesting, 0);
}

TEST_F(ObjectCommands, CutIsOneStepAndKeepsTheObjectWhenTheClipboardFails)
{
    TFBLayoutObject* photo = place(0, "60.000;80.000;40.000;40.000;0.000");
    const QString id = photo->KeyStore()->Id;
    const int count = objectCount();

    // the clipboard folder cannot be made: a file lies in its place
    const QString blocked = temp.filePath(QStringLiteral("blocked"));
    QFile(blocked).open(QIODevice::WriteOnly);
    RegisterVirtualPath(QStringLiteral("clipboard"), blocked + QStringLiteral("/clip"));
    // The copy to the clipboard has to succeed before anything is removed. Here it fails, so
    // object, layer and files must all survive and no undo step may stay open.
    edit->CutObject(photo);
    EXPECT_EQ(objectCount(), count);
    ASSERT_NE(layerOf(id), nullptr);
    EXPECT_FALSE(filesOf(id).isEmpty());
    EXPECT_EQ(edit->UndoNesting, 0);

    RegisterVirtualPath(QStringLiteral("clipboard"), temp.filePath(QStringLiteral("clip")),
        VirtualPathCreateFolder);
    edit->SelectObject(layerOf(id));
    edit->CutObject();
    EXPECT_EQ(objectCount(), count - 1);
    EXPECT_EQ(edit->Selected, nullptr);
    EXPECT_TRUE(filesOf(id).isEmpty());
    // Deleting alone is recorded as 5, so a 7 shows that the removal inside the cut did not leave
    // a step of its own on top.
    EXPECT_EQ(edit->UndoType, 7) << "one step, the cut";
    EXPECT_EQ(edit->UndoState, 1);
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_EQ(edit->Clipboard->Files.size(), 1);

    edit->Undo();
    EXPECT_EQ(objectCount(), count);
    EXPECT_NE(layerOf(id), nullptr);
    EXPECT_FALSE(filesOf(id).isEmpty());

    edit->PasteObjects(true);
    EXPECT_EQ(objectCount(), count + 1);
    ASSERT_NE(edit->Selected, nullptr);
    // Files are named after the id, so a pasted copy that kept the old one would share its files
    // with the restored object.
    EXPECT_NE(edit->Selected->KeyStore()->Id, id);
    EXPECT_EQ(edit->UndoType, 6);
}

TEST_F(ObjectCommands, DeleteAsksFirstWhenTold)
{
    TFBLayoutObject* photo = place(0, "60.000;80.000;40.000;40.000;0.000");
    const QString id = photo->KeyStore()->Id;
    QString asked;
    edit->ConfirmDelete = [&](const QString& text) {
        asked = text;
        return false;
    };
    edit->DeleteObject(TFBEdit::AskFirst::Ask, photo);
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_NE(layerOf(id), nullptr);
    // ConfirmDelete would still answer no, so the deletion shows that DontAsk goes past it.
    edit->DeleteObject(TFBEdit::AskFirst::DontAsk, layerOf(id));
    EXPECT_EQ(edit->FindObjectById(id), nullptr);
    EXPECT_TRUE(filesOf(id).isEmpty());
    EXPECT_EQ(edit->UndoType, 5);
    EXPECT_EQ(edit->UndoNesting, 0);
}

TEST_F(ObjectCommands, AddedObjectsAndWhatAFailedAddLeaves)
{
    // a photo at a place, selected
    const QString photoFile = temp.filePath(QStringLiteral("photo.jpg"));
    {
        QFile f(photoFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        Bitmap32 pixels(16, 12);
        pixels.clear(0xFF3060A0u);
        f.write(encodeJpeg(pixels, 80));
    }
    const int count = objectCount();
    TFBLayoutObject* added = edit->ObjectAdd2(otImage, photoFile, 50.5, 60.25, 40, 30, losSelected);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(edit->Selected, added);
    EXPECT_EQ(band()->Object(), added);
    EXPECT_FALSE(added->IsEmpty());
    EXPECT_DOUBLE_EQ(added->X(), 50.5);
    EXPECT_EQ(objectCount(), count + 1);
    EXPECT_EQ(edit->UndoType, 4);

    // a photo that cannot be copied: no object, no key store, no files
    const QStringList before = QDir(home()).entryList(QDir::Files);
    // A failed add has to take back whatever it had already made. The folder listing is compared
    // whole, to catch files left under any name.
    EXPECT_EQ(edit->ObjectAdd2(otImage, temp.filePath(QStringLiteral("missing.jpg")), 10, 10, 20,
                  20, losSelected),
        nullptr);
    EXPECT_EQ(objectCount(), count + 1);
    EXPECT_EQ(QDir(home()).entryList(QDir::Files), before);
    EXPECT_EQ(edit->UndoNesting, 0);

    // a style script's object: data only, no layer left on the view
    const int layers = view.Layers().Count();
    // The count of objects grows while that of layers does not: the object gets its key store and
    // files now, and its layer only when the double page is next shown.
    edit->ScriptObjectAdd(otImage, photoFile, 120, 90, 30, 30, 15, 0);
    EXPECT_EQ(view.Layers().Count(), layers);
    EXPECT_EQ(objectCount(), count + 2);
    TFBObjectIni* top = edit->GetTopObject();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetValue("position"), QByteArray("120.000;90.000;30.000;30.000;15.000"));
    EXPECT_EQ(top->Layer, nullptr);
    EXPECT_FALSE(filesOf(top->Id).isEmpty());
    const QString scripted = top->Id;
    edit->Navigate(Page, false);
    EXPECT_NE(layerOf(scripted), nullptr) << "drawn when the double page is shown again";

    // a failing script add leaves nothing behind
    edit->ScriptObjectAdd(
        otImage, temp.filePath(QStringLiteral("missing.jpg")), 20, 20, 10, 10, 0, 0);
    EXPECT_EQ(objectCount(), count + 2);
    // The one layer more belongs to the scripted object and was made by the Navigate call; the
    // failed add contributes none.
    EXPECT_EQ(view.Layers().Count(), layers + 1);
}

TEST_F(ObjectCommands, AnObjectFileAddsItsObjectsSelectedOnTop)
{
    const QString file = temp.filePath(QStringLiteral("standard.obj"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[common]\r\ntype=object\r\n[txt]\r\nposition=70.000;50.000;80.000;"
                "20.000;0.000\r\n[img]\r\nposition=60.500;140.250;90.000;60.000;0.000\r\n");
    }
    TFBLayoutObject* below = place(0, "100.000;80.000;40.000;40.000;0.000");
    const int count = objectCount();
    // The txt and img sections each become an object, while common does not. The state bits passed
    // in reach the object returned.
    TFBLayoutObject* added = edit->ObjectAdd(file, losSelected | losKeepAspectRatio);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(objectCount(), count + 2);
    EXPECT_EQ(added->Kind(), otImage) << "the last object of the file";
    EXPECT_EQ(edit->Selected, added);
    EXPECT_EQ(band()->Object(), added);
    EXPECT_TRUE(added->State() & losKeepAspectRatio);
    EXPECT_EQ(band()->Options() & BandOption::KeepAspect, BandOption::KeepAspect);
    EXPECT_DOUBLE_EQ(added->X(), 60.5);
    EXPECT_GT(added->Index(), below->Index());
    EXPECT_EQ(edit->UndoType, 4);
    EXPECT_EQ(edit->UndoNesting, 0);
    // A single undo removes both objects, so the whole file was added as one step.
    edit->Undo();
    EXPECT_EQ(objectCount(), count);

    EXPECT_EQ(edit->ObjectAdd(temp.filePath(QStringLiteral("none.obj")), losSelected), nullptr);
    EXPECT_EQ(objectCount(), count);
    EXPECT_EQ(edit->UndoNesting, 0);
}

} // namespace
} // namespace albumen::test
