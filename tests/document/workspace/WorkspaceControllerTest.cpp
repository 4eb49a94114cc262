// The workspace controller: layer order and the layer dump, selection and its memo, tools
// and creative mode, view extras, lookups, the photo-use list and thumbnails.

#include "platform/imageview/GridLayer.h"
#include "platform/imageview/TransformationLayer.h"
#include "platform/imageview/ZoomLayer.h"

#include "../DocumentFixture.h"
#include "../PlaceholderKind.h"

#include <QFile>

namespace albumen::test {
namespace {

// Each test sets up page objects on one TFBEdit, calls the controller and compares what it left
// behind. place() stores an object's keys on a page and then makes its layer in the shared view.
// The results come back as ids listed by order(), as values in the object keys, or as the (what,
// how) pairs that ChangeLog collects through OnChange. The callback that install() sets captures
// this, so an installed log must not be copied or moved.
struct ChangeLog {
    std::vector<std::pair<int, int>> calls;
    void install(TFBEdit& edit)
    {
        edit.OnChange
            = [this](TZTProject*, std::uint8_t what, int how) { calls.emplace_back(what, how); };
    }
};

class WorkspaceController : public DocumentFixture {
protected:
    // Both helpers look up double page 2 on each call. It is the page the selection test expects
    // to be current again after RestoreSelection.
    TFBSinglePage& left() { return *edit.DoublePages[2]->LeftPage; }
    TFBSinglePage& right() { return *edit.DoublePages[2]->RightPage; }

    // A null index or an empty source leaves that key unwritten. Both are written before
    // CreateLayer, so the layer starts from complete keys. Navigation makes the layers anew, so
    // keep the id rather than the returned pointer across it.
    TFBLayoutObject* place(TFBSinglePage& page, std::uint8_t kind, const char* index,
        const QString& id, const QByteArray& source = {})
    {
        TFBObjectIni* keys = addObject(page, kind, "50;60;40;20;0", {}, id);
        if (index)
            keys->SetValue("index", index);
        if (!source.isEmpty())
            keys->SetValue("source", source);
        return keys->CreateLayer(view, dmWorkspace);
    }

    // Ids of the page objects bottom to top, the four top layers by name.
    QStringList order() const
    {
        QStringList out;
        // Item 0 is the bottom layer. Page objects are recognised by type, the top four by
        // address, since the edit is itself the "Project" layer. An unknown layer becomes "?", so
        // it makes a comparison fail instead of going unnoticed.
        const LayerCollection& layers = view.Layers();
        for (int i = 0; i < layers.Count(); ++i) {
            Layer* l = layers.Items(i);
            if (auto* o = dynamic_cast<TFBLayoutObject*>(l))
                out << o->KeyStore()->Id;
            else if (l == &edit)
                out << QStringLiteral("Project");
            else if (l == edit.ToolLayer)
                out << QStringLiteral("Tool");
            else if (l == edit.GridLayerObj)
                out << QStringLiteral("Grid");
            else if (l == edit.DragDropLayer)
                out << QStringLiteral("DragDrop");
            else
                out << QStringLiteral("?");
        }
        return out;
    }

    ScopedPlaceholderKinds kinds;
};

TEST_F(WorkspaceController, ConstructionLeavesTheFourLayersOnTopAndViewMode5)
{
    EXPECT_EQ(order(), QStringList({"Project", "Tool", "Grid", "DragDrop"}));
    EXPECT_EQ(edit.ViewMode(), 5);
    EXPECT_EQ(edit.Tool, WorkspaceTool::None);
    // the grid layer is never drawn by the view: the background paints it
    EXPECT_EQ(edit.GridLayerObj->LayerOptions(), 0x7FFFFFFDu);
    EXPECT_EQ(edit.Grid->GridLayerPtr, edit.GridLayerObj);
    // A double page of 420 by 297 mm at 72 pixels per inch gives 1190.55 by 841.89, which rounds
    // to these two sizes.
    EXPECT_EQ(edit.WorkspaceWidthPixels, 1191);
    EXPECT_EQ(edit.WorkspaceHeightPixels, 842);
}

TEST_F(WorkspaceController, ModeZeroOrdersByIndexAndKeepsEqualKeysInPlace)
{
    // Only "bg" has a second character after its b, which is how it becomes the background while
    // "b" stays an image. It is created last, so arranging has to carry it to the bottom.
    for (const char* id : {"a", "b", "c", "d", "bg"})
        place(id[0] == 'c' || id[0] == 'd' ? right() : left(),
            id[0] == 'b' && id[1] ? otBackground : otImage, nullptr, QString::fromLatin1(id));
    // the keys as a file may hold them: c shares a's key and lies above it, d has none
    const std::pair<const char*, const char*> keys[]
        = {{"a", "20"}, {"b", "1"}, {"c", "20"}, {"bg", "0"}};
    for (const auto& [id, key] : keys)
        edit.FindObjectById(QString::fromLatin1(id))->SetValue("index", key);
    edit.FindObjectById("d")->DeleteKey("index"); // its layer position (7, above the four) counts
    edit.ArrangeLayers(0);
    // The sort values are bg 0, b 1, d 7, a 20 and c 20. That puts d between b and a, and the tie
    // leaves a below c, as they already lay.
    const QStringList expected = {"bg", "b", "d", "a", "c", "Project", "Tool", "Grid", "DragDrop"};
    EXPECT_EQ(order(), expected);
    // the objects wrote their new places; arranging again changes nothing
    EXPECT_EQ(edit.FindObjectById("a")->GetInt("index", -1), 3);
    EXPECT_EQ(edit.FindObjectById("c")->GetInt("index", -1), 4);
    // The first pass has already replaced the equal keys with 3 and 4, so these repeats would show
    // places that drift from call to call.
    for (int i = 0; i < 3; ++i)
        edit.ArrangeLayers(0);
    EXPECT_EQ(order(), expected);
    EXPECT_EQ(edit.LayerInfo.Background, edit.FindObjectById("bg")->Layer);
    EXPECT_EQ(edit.FindObjectById("bg")->Layer->GridLayer, edit.GridLayerObj);
    EXPECT_EQ(edit.LayerInfo.TopObject, edit.FindObjectById("c")->Layer);
    EXPECT_EQ(edit.LayerInfo.Spine, nullptr);
}

TEST_F(WorkspaceController, ModeOnePutsTheSpineBelowTheWorkspaceLayer)
{
    place(left(), otBackground, "0", "bg1");
    place(left(), otSpine, "1", "sp");
    place(left(), otImage, "2", "a");
    place(right(), otBackground, "3", "bg2");
    place(right(), otDynamic, "4", "dyn");
    place(right(), otImage, "5", "b");
    edit.ArrangeLayers(0);
    // Mode 0 leaves the spine at its key, 1, just above bg1. Mode 1 then has to lift it over the
    // objects of both pages.
    edit.ArrangeLayers(1);
    EXPECT_EQ(order(),
        QStringList({"bg1", "a", "bg2", "dyn", "b", "sp", "Project", "Tool", "Grid", "DragDrop"}));
    const TFBLayerInfo& info = edit.LayerInfo;
    EXPECT_EQ(info.Spine, edit.FindObjectById("sp")->Layer);
    EXPECT_EQ(info.TopObject, edit.FindObjectById("b")->Layer);
    // The dynamic object and both images lie above bg2, yet none of them counts here. In the same
    // way TopObject names b although the spine now lies higher.
    EXPECT_EQ(info.TopArrangementObject, edit.FindObjectById("bg2")->Layer);
    EXPECT_EQ(info.Background, edit.FindObjectById("bg2")->Layer);
    // only the topmost background paints the grid
    EXPECT_EQ(edit.FindObjectById("bg1")->Layer->GridLayer, nullptr);
    // Five objects are below the spine after the move, so its stored key changes from 1 to 5.
    EXPECT_EQ(edit.FindObjectById("sp")->GetInt("index", -1), 5);
}

TEST_F(WorkspaceController, ArrangingAnotherViewLeavesTheWorkspaceBoundsAlone)
{
    place(left(), otBackground, "0", "bg");
    edit.ArrangeLayers(0);
    // This is a copy by value, so a later ArrangeLayers cannot change what it is compared with.
    const TFBLayerInfo before = edit.LayerInfo;
    ImageView other;
    TFBObjectIni* keys = edit.FindObjectById("bg");
    TFBLayoutObject* copy
        = CreateLayoutObject<PlaceholderObject>(&edit, dmThumbnail, &other.Layers(), keys);
    edit.ArrangeLayers(0, &other);
    EXPECT_EQ(edit.LayerInfo.Background, before.Background);
    // The copy stays alone in the second view: the four top layers are not added there. It also
    // gets no grid layer, although it is that view's only background.
    EXPECT_EQ(other.Layers().Count(), 1);
    EXPECT_EQ(copy->GridLayer, nullptr);
}

TEST_F(WorkspaceController, LayerDumpListsEveryLayerAndTheInfoBlock)
{
    TFBLayoutObject* bg = place(left(), otBackground, "0", "bg", "{home}\\x.jpg");
    edit.ArrangeLayers(1);
    const QString text = edit.LayerInfoText();
    auto hex = [](const void* p) { return QString::number(quintptr(p), 16); };
    // An object row holds five fields split by tabs, ending in the layer's address in hex, while
    // the four top layers give just their names. The one object fills TopObject,
    // TopArrangementObject and Background at once, the missing spine prints as 0, and no line
    // break follows the last row.
    const QString expected = QStringLiteral("bgd\tbg\t0\t{home}\\x.jpg\t") + hex(bg)
        + QStringLiteral("\r\nProject\r\nTool\r\nGrid\r\nDragDrop\r\n"
                         "\r\nLayerInfo\r\nDragDrop\t")
        + hex(edit.DragDropLayer) + QStringLiteral("\r\nGrid\t") + hex(edit.GridLayerObj)
        + QStringLiteral("\r\nProject\t") + hex(&edit) + QStringLiteral("\r\nTool\t")
        + hex(edit.ToolLayer) + QStringLiteral("\r\nSpine\t0\r\nTopObject\t") + hex(bg)
        + QStringLiteral("\r\nTopArrangementObject\t") + hex(bg)
        + QStringLiteral("\r\nBackground\t") + hex(bg)
        + QStringLiteral("\r\nWorkspaceLayerCount\t4");
    EXPECT_EQ(text, expected);
    const QString file = temp.filePath(QStringLiteral("layers.log"));
    ASSERT_TRUE(edit.WriteLayerInfo(file));
    // The file is opened without text mode, so the \r\n pairs are compared byte for byte.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected.toUtf8());
}

TEST_F(WorkspaceController, SelectingFiresTheNoticesEveryTimeUnlessLocked)
{
    TFBLayoutObject* a = place(left(), otImage, "1", "a");
    ChangeLog log;
    log.install(edit);
    edit.SelectObject(a);
    edit.SelectObject(a);
    // One selection sends two notices, and selecting the same object again sends both again.
    const std::vector<std::pair<int, int>> twice = {{2, 1}, {5, 6}, {2, 1}, {5, 6}};
    EXPECT_EQ(log.calls, twice);
    log.calls.clear();
    edit.BeginUpdate();
    // The lock holds back the notices but not the change itself: Selected is already null while
    // the update is still open.
    edit.SelectObject(nullptr);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(edit.Selected, nullptr);
    edit.EndUpdate();
}

TEST_F(WorkspaceController, SelectionMemoComesBackByIdAcrossNavigation)
{
    TFBLayoutObject* a = place(left(), otImage, "1", "a");
    TFBLayoutObject* b = place(right(), otImage, "2", "b");
    edit.ArrangeLayers(0);
    edit.SelectObject(a);
    edit.SetHover(b);
    edit.SaveSelection(3);
    edit.Navigate(0, false); // the layers are made anew
    EXPECT_EQ(edit.Selected, nullptr);
    // The call has to go back from double page 0 to 2 by itself before it can find the ids. The
    // pointers a and b belong to the earlier layers, hence the comparison by id below. The memo is
    // used up afterwards.
    edit.RestoreSelection();
    EXPECT_EQ(edit.CurrentIndex, 2);
    ASSERT_NE(edit.Selected, nullptr);
    EXPECT_EQ(edit.Selected->KeyStore()->Id, QStringLiteral("a"));
    ASSERT_NE(edit.HoverObject, nullptr);
    EXPECT_EQ(edit.HoverObject->KeyStore()->Id, QStringLiteral("b"));
    EXPECT_TRUE(edit.SelectionMemo.SelectedId.isEmpty());
}

TEST_F(WorkspaceController, ToolsMakeTheirLayersAndOnlyNotifyTheChange)
{
    ChangeLog log;
    log.install(edit);
    edit.SetTool(WorkspaceTool::None);
    EXPECT_TRUE(log.calls.empty()) << "the same tool changes nothing";

    edit.SetTool(WorkspaceTool::Zoom);
    EXPECT_NE(dynamic_cast<TZoomLayer*>(edit.ToolLayer), nullptr);
    EXPECT_FALSE(edit.Modified) << "a tool is no change of the book";
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{33, 16}}));
    // The tool layer has been replaced, and the new one must take the same slot between the
    // project and the grid.
    EXPECT_EQ(
        order().mid(order().size() - 4), QStringList({"Project", "Tool", "Grid", "DragDrop"}));

    // without creative mode the select tool is inert; with it the input module's band
    TFBLayoutObject* a = place(left(), otImage, "1", "a");
    edit.SelectObject(a);
    std::vector<TFBLayoutObject*> attached;
    TFBLayerHooks hooks;
    // Select alone makes no band. This factory supplies it once creative mode is on as well, so
    // the hooks are set before both calls.
    hooks.CreateTransformationLayer = [](TFBEdit&, LayerCollection& layers, GridLayer*) {
        return new TransformationLayer(&layers);
    };
    hooks.AttachObject
        = [&](TransformationLayer&, TFBLayoutObject* object) { attached.push_back(object); };
    edit.SetLayerHooks(hooks);
    edit.SetTool(WorkspaceTool::Select);
    EXPECT_EQ(edit.Band(), nullptr);
    edit.SetCreativeMode(true);
    ASSERT_NE(edit.Band(), nullptr);
    EXPECT_EQ(edit.Grid->RubberBand, edit.Band());
    edit.SelectObject(nullptr);
    // The object a was selected before the band existed, so it is attached when the band is made.
    // Clearing the selection then attaches null.
    EXPECT_EQ(attached, (std::vector<TFBLayoutObject*>{a, nullptr}));

    // view extras: bit 2 shows the band, bit 1 the grid
    edit.SetViewExtras(ViewExtra::Grid);
    EXPECT_TRUE(edit.Band()->Options() & BandOption::Hidden);
    EXPECT_TRUE(edit.Grid->Visible);
    // The call replaces the whole set instead of adding to it, so asking for the band alone
    // switches the grid off. The band is hidden through an option and stays in place.
    edit.SetViewExtras(ViewExtra::Selection);
    EXPECT_FALSE(edit.Band()->Options() & BandOption::Hidden);
    EXPECT_FALSE(edit.Grid->Visible);
    EXPECT_FALSE(edit.Modified);
}

TEST_F(WorkspaceController, LookupsAndThePhotoUseList)
{
    place(left(), otBackground, "0", "bg", "{home}\\Back.JPG");
    place(left(), otImage, "3", "p1", "crop|{home}\\Photo.jpg");
    place(right(), otImage, "7", "p2", "{home}\\other.jpg|");
    place(right(), otText, "7", "t1"); // equal key, found later: p2 wins
    // This object sits on another double page and gets no layer here, yet it is listed first
    // below: the list is built from the whole book, not from the view.
    addObject(edit.DoublePages[0]->LeftPage.operator*(), otImage, "1;1;1;1;0", {}, "c1");
    EXPECT_EQ(edit.GetTopObject()->Id, QStringLiteral("p2"));
    QString ids;
    EXPECT_TRUE(edit.ListObjectsOfKind(otImage, ids));
    EXPECT_EQ(ids, QStringLiteral("c1;p1;p2;"));
    QString none;
    EXPECT_FALSE(edit.ListObjectsOfKind(otCalendarium, none));
    EXPECT_EQ(edit.GetObjectPage(edit.FindObjectById("t1")->Layer), &right());

    edit.BuildImageList();
    // The three entries come from bg, p1 and p2, so backgrounds count too. The path is found on
    // either side of the bar: after "crop" in p1, before an empty part in p2. Lookups take the
    // expanded {home} path and ignore case, so Photo.jpg answers to photo.JPG.
    EXPECT_EQ(edit.ImageUse.size(), 3);
    EXPECT_TRUE(edit.IsImageUsed(home + QStringLiteral("\\photo.JPG")));
    EXPECT_TRUE(edit.IsImageUsed(home + QStringLiteral("\\other.jpg")));
    EXPECT_TRUE(edit.IsImageUsed(home + QStringLiteral("\\back.jpg")));
    EXPECT_FALSE(edit.IsImageUsed(QStringLiteral("crop")));
}

// Only ThumbChanged is recorded; the other overrides are empty because the tests here do not look
// at them.
class StripSpy : public TFBPageStripLink {
public:
    void BeginUpdate() override {}
    void EndUpdate(bool) override {}
    void InsertThumb(int) override {}
    void DeleteThumb(int) override {}
    void SelectThumb(int) override {}
    void ThumbChanged(int index) override { changed.push_back(index); }
    std::vector<int> changed;
};

TEST_F(WorkspaceController, ThumbnailsFitIntoHundredBySeventyOne)
{
    struct Case {
        float width, height;
        int w, h;
    };
    StripSpy strip;
    edit.PageStrip = &strip;
    // The tighter side sets the scale. For 420 by 297 that is the width: 100/420 gives a height of
    // 70.7, so 71. For 297 by 420 it is the height: 71/420 gives a width of 50.2, so 50.
    for (const Case c : {Case{420, 297, 100, 71}, Case{297, 420, 50, 71}}) {
        TFBDoublePage& d = *edit.DoublePages[2];
        d.Width = c.width;
        d.Height = c.height;
        edit.UpdateThumbnail();
        EXPECT_EQ(d.Thumbnail.width(), c.w);
        EXPECT_EQ(d.Thumbnail.height(), c.h);
    }
    EXPECT_EQ(strip.changed, (std::vector<int>{2, 2}));
    // The strip is local to this test while the edit belongs to the fixture and outlives it, so
    // the pointer is cleared before the strip goes.
    edit.PageStrip = nullptr;
}

TEST_F(WorkspaceController, DoubleClickRunsBusyAndFallsBackToTheSelection)
{
    TFBLayoutObject* a = place(left(), otImage, "1", "a");
    edit.SelectObject(a);
    // The start value of -1 tells a callback that never ran from one that saw Busy at 0.
    int busyInside = -1;
    TFBLayoutObject* got = nullptr;
    edit.OnObjectDblClick = [&](TFBEdit* e, TFBLayoutObject* o) {
        busyInside = e->Busy;
        got = o;
    };
    // With no object given, the callback receives the selected one. Busy is raised only while it
    // runs and is back at 0 on return.
    edit.FireObjectDblClick(nullptr);
    EXPECT_EQ(busyInside, 6);
    EXPECT_EQ(got, a);
    EXPECT_EQ(edit.Busy, 0);
}

} // namespace
} // namespace albumen::test
