/*
 * Turns the layout warnings stored on a book's objects into a flat list of headings and problem
 * rows. SnapshotBook first copies kinds, warnings and captions out of the document, then
 * BuildErrorTree walks that copy and lets TTreeBuilder append the rows. Mode 4 covers one object,
 * mode 3 one double page, and other modes the whole book. Both steps need the same mode, because
 * mode 4 files its object under FirstPage whichever side it is on. The rows keep pointers to the
 * object records, not copies of them.
 */
#include "shell/check/CheckTree.h"

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/pages/ReadingCaption.h"
#include "document/workspace/FBEdit.h"

#include <array>

namespace albumen {

namespace {

// The listed warnings in the order their rows appear.
struct TListedWarning {
    TFBWarningState Warning;
    int Number; // 10 stands for 10 + the object's kind code
    int Image;
    bool Critical;
};
// Number is a 1-based field of the warnings text, not a position in this table: 4 is absent, so
// wlEmptySpine in fourth place still reads field 5.
constexpr std::array<TListedWarning, 9> kListed{{
    {wlLowRes, 1, 9, false},
    {wlBadRes, 2, 10, false},
    {wlTextCut, 3, 10, false},
    {wlEmptySpine, 5, 11, false},
    {wlOverlapsBleed, 6, 9, false},
    {wlOverlapsMiddle, 7, 9, false},
    {wlNearMiddle, 8, 9, false},
    {wlInvalidCharacter, 9, 10, true},
    {wlIntegrity, 10, 10, true},
}};

QString field(const QString& text, int number)
{
    // A language text with too few fields gives an empty caption.
    return number >= 1 ? text.split(u';').value(number - 1) : QString();
}

// Collects the nodes of one build. A heading is followed directly by its problem rows, and
// lastTop_ carries the current double page from one object to the next so that they share a
// heading. The texts are held by reference and must outlive the builder.
class TTreeBuilder {
public:
    TTreeBuilder(int mode, const TCheckTexts& texts) : mode_(mode), texts_(texts) {}

    void checkObject(const TCheckDoublePage& page, const TCheckObject& object)
    {
        std::vector<TCheckNode> rows;
        for (const TListedWarning& listed : kListed) {
            TCheckProblem problem;
            if (!object.Warnings.Contains(listed.Warning)
                || !ProblemOf(listed.Warning, object.Kind, problem))
                continue;
            TCheckNode row;
            row.Caption = field(texts_.Warnings, problem.Number);
            row.Description = texts_.Error ? texts_.Error(problem.Number) : QString();
            row.DoublePage = page.Index;
            row.Image = problem.Image;
            row.Object = object.Record;
            row.Problem = true;
            rows.push_back(std::move(row));
            // Once set, the flag stays set for the whole tree, whatever later rows hold.
            tree.Critical = tree.Critical || problem.Critical;
        }
        // Only reported problems make nodes: an object warned for spelling alone (or only
        // empty) would leave a heading with nothing to fix under it.
        if (rows.empty())
            return;
        // In mode 4 the heading names the object instead of the page. Kinds count from 0 and
        // fields from 1, so kind 0 reads field 1.
        if (mode_ == 4) {
            TCheckNode top;
            top.Caption = field(texts_.Objects, object.Kind + 1);
            top.DoublePage = page.Index;
            top.Object = object.Record;
            tree.Nodes.push_back(std::move(top));
        } else if (lastTop_ != page.Index) {
            TCheckNode top;
            top.Caption = page.Caption;
            top.DoublePage = page.Index;
            tree.Nodes.push_back(std::move(top));
            lastTop_ = page.Index;
        }
        for (TCheckNode& row : rows)
            tree.Nodes.push_back(std::move(row));
    }

    TCheckTree tree;

private:
    int mode_;
    const TCheckTexts& texts_;
    int lastTop_ = -1;
};

// A double page may lack one side; a null page gives an empty list.
std::vector<TCheckObject> snapshotPage(const TFBSinglePage* page)
{
    std::vector<TCheckObject> out;
    if (!page)
        return out;
    for (const auto& keys : page->Objects)
        out.push_back({keys->Kind, keys->Warnings, keys.get()});
    return out;
}

TCheckDoublePage snapshotDoublePage(const TFBDoublePage& page, int index)
{
    TCheckDoublePage out;
    out.Index = index;
    out.Kind = page.Kind;
    out.SinglePage = page.SinglePage != 0;
    out.Caption = GetReadingCaption(page);
    out.FirstPage = snapshotPage(page.LeftPage.get());
    out.SecondPage = snapshotPage(page.RightPage.get());
    return out;
}

} // namespace

// The result indexes Nodes, headings included, and is -1 when no row is a problem.
int TCheckTree::FirstProblem() const
{
    for (std::size_t i = 0; i < Nodes.size(); ++i)
        if (Nodes[i].Problem)
            return int(i);
    return -1;
}

bool ProblemOf(TFBWarningState warning, std::uint8_t kind, TCheckProblem& problem)
{
    for (const TListedWarning& listed : kListed)
        if (listed.Warning == warning) {
            // An integrity warning on an object of kind 3 gets number 13, so each kind has its own
            // text. For an unlisted warning the caller's problem is left untouched.
            problem.Number = listed.Warning == wlIntegrity ? 10 + kind : listed.Number;
            problem.Image = listed.Image;
            problem.Critical = listed.Critical;
            return true;
        }
    return false;
}

TCheckTree BuildErrorTree(const TCheckSnapshot& book, int mode, const TCheckTexts& texts)
{
    TTreeBuilder builder(mode, texts);
    for (const TCheckDoublePage& page : book.DoublePages) {
        auto check = [&](const std::vector<TCheckObject>& objects) {
            for (const TCheckObject& object : objects)
                builder.checkObject(page, object);
        };
        // Mode 4 is tested first: its object sits in FirstPage, and a page of kind dpFirst would
        // otherwise be searched only in SecondPage. Ordinary double pages list the right page's
        // objects ahead of the left page's.
        if (mode == 4 || page.SinglePage || page.Kind == dpCover || page.Kind == dpLast)
            check(page.FirstPage);
        else if (page.Kind == dpFirst)
            check(page.SecondPage);
        else {
            check(page.SecondPage);
            check(page.FirstPage);
        }
    }
    // The tree is a member of the builder, so without the move it would be copied.
    return std::move(builder.tree);
}

TCheckSnapshot SnapshotBook(const TFBEdit& book, int mode, const TFBLayoutObject* target)
{
    TCheckSnapshot out;
    if (mode == 4) {
        TFBObjectIni* keys = target ? target->KeyStore() : nullptr;
        // An object without a record, page or double page gives an empty snapshot, and so an empty
        // tree.
        if (!keys || !keys->Page || !keys->Page->DoublePage)
            return out;
        TCheckDoublePage page;
        page.Index = keys->Page->DoublePage->GetIndex();
        page.Kind = keys->Page->DoublePage->Kind;
        page.Caption = GetReadingCaption(*keys->Page->DoublePage);
        page.FirstPage.push_back({keys->Kind, keys->Warnings, keys});
        out.DoublePages.push_back(std::move(page));
        return out;
    }
    if (mode == 3) {
        const TFBDoublePage* page = nullptr;
        if (target && target->KeyStore() && target->KeyStore()->Page)
            page = target->KeyStore()->Page->DoublePage;
        // Without a target placed on a double page, mode 3 falls back to the book's current one.
        if (!page)
            page = book.GetCurrentDoublePage();
        if (page)
            out.DoublePages.push_back(snapshotDoublePage(*page, page->GetIndex()));
        return out;
    }
    for (int i = 0; i < book.DoublePageCount(); ++i)
        out.DoublePages.push_back(snapshotDoublePage(*book.DoublePages[std::size_t(i)], i));
    return out;
}

} // namespace albumen
