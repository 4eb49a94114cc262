// Navigation and page commands of the workspace controller: showing a double page,
// inserting, deleting and moving double pages, adding and removing pages in the style's
// steps, page-number mapping, command states, photo-use lookups and book warnings.

#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Format.h"
#include "foundation/ui/AppServices.h"
#include "foundation/ui/Language.h"
#include "platform/imageview/ImageView.h"

#include <QCryptographicHash>

namespace albumen {

namespace {

// Releases the strip lock, the editor's update level and the undo step however a page
// command ends.
class PageCommandScope {
public:
    // The constructor raises the update level and locks the strip before the undo step opens.
    // undo_ becomes true only when a Begin hook is set and accepts the step, so a refused step
    // gets neither records nor an End call. The insert and delete methods called inside raise the
    // same level again, which postpones their notifications until this scope ends.
    PageCommandScope(TFBEdit& edit, int undoType) : edit_(edit)
    {
        edit_.BeginUpdate();
        if (edit_.PageStrip)
            edit_.PageStrip->BeginUpdate();
        undo_ = undoType > 0 && edit_.UndoHooks.Begin && edit_.UndoHooks.Begin(undoType);
    }
    // Runs on a normal return and during stack unwinding alike. The undo step is closed before
    // EndUpdateAndRefresh, so listeners are notified only after the step is complete. The document
    // is marked modified even if the command changed nothing, so create the scope only after every
    // check has passed.
    ~PageCommandScope()
    {
        if (edit_.PageStrip)
            edit_.PageStrip->EndUpdate(true);
        if (undo_ && edit_.UndoHooks.End)
            edit_.UndoHooks.End(0);
        edit_.EndUpdateAndRefresh(0);
        edit_.SetModified(true);
    }
    // Writes the affected range as "first;last", both ends inclusive, for example "9;12" for four
    // double pages. It does nothing when no undo step was opened.
    void Record(int subtype, int first, int last)
    {
        if (undo_ && edit_.UndoHooks.Record)
            edit_.UndoHooks.Record(subtype, QStringLiteral("%1;%2").arg(first).arg(last));
    }

private:
    // Held by reference, so the editor must outlive the scope.
    TFBEdit& edit_;
    bool undo_ = false;
};

QString pageText(const char* key, int step)
{
    // A parent on the stack, so that the language source created with new is released on every
    // return path.
    QObject owner;
    auto* source = new TLanguageSource(&owner);
    source->SetReadLanguageFromIni(true);
    source->SetSectionName(QStringLiteral("FBEDIT"));
    source->Loaded();
    const QString pattern = source->GetText(QString::fromLatin1(key));
    try {
        return Format(pattern, step);
    } catch (...) {
        return pattern; // a broken translation still asks
    }
}

// The style's page step, 0 when the style gives none that can be used.
int pageStep(const TFBEdit& edit)
{
    // Text that is not a number converts to 0 and a negative number is raised to 0, so callers
    // need only one test to reject an unusable step.
    const int n
        = edit.StyleValue(QStringLiteral("pages"), QStringLiteral("step"), QStringLiteral("4"))
              .toInt();
    return std::max(0, n);
}

// The style's question before a page command (unless it is switched off), then the spine
// tip; false when the user declined.
bool confirmPageCommand(
    TFBEdit& edit, TFBEdit::Confirm ask, const char* key, int step, bool warning)
{
    // Only the exact value "0" switches the question off; a style without the entry falls back to
    // "1" and asks.
    if (ask == TFBEdit::Confirm::Ask
        && edit.StyleValue(
               QStringLiteral("options"), QStringLiteral("adddelconfirm"), QStringLiteral("1"))
            != QLatin1String("0")) {
        // With no ConfirmPages handler set, the question counts as declined, so the command does
        // not run unasked.
        if (!edit.ConfirmPages || !edit.ConfirmPages(pageText(key, step), warning))
            return false;
    }
    if (!edit.BookFormat.NoSpine)
        ShowTipBar(QStringLiteral("spine"), 21);
    return true;
}

} // namespace

// Listeners are notified only when the outermost update level ends. An insertion inside a page
// command therefore stays silent here, and the command's own scope sends the single notification.
void TFBEdit::EndUpdateAndRefresh(int extraFlags)
{
    EndUpdate();
    if (UpdateLock == 0)
        NotifyChange(ChangeFlag::All, ChangeFlag::All | extraFlags);
}

void TFBEdit::Navigate(int index, bool followStrip)
{
    // This range check is what makes the prior and next commands harmless at the ends of the book,
    // and every navigation harmless in an empty one.
    if (index < 0 || index >= DoublePageCount())
        return;
    EndArrowMoving();
    try {
        DebugLog(QStringLiteral("Navigate: \t%1").arg(index));
        ClearSelection();
        // Set before the geometry is read and the page is shown, since GetPageGeometry takes no
        // index of its own.
        CurrentIndex = index;
        const TFBPageGeometry geometry = GetPageGeometry();
        TFBDoublePage& d = *DoublePages[std::size_t(index)];
        SetWorkspaceSize(50, 60, d.Height, d.Width);
        if (followStrip && PageStrip)
            PageStrip->SelectThumb(index);
        if (ImageView* view = View())
            d.ShowOnImage(this, *view, PreviewKind);
        Grid->SetOrigin(QPointF(geometry.OriginX, geometry.OriginY));
    } catch (...) {
    }
    // Reached even if showing the page threw, because CurrentIndex may have changed by then. The
    // callback is held back while Busy is not zero.
    if (Busy == 0 && OnNavigate)
        OnNavigate(this);
}

void TFBEdit::FirstDoublePage()
{
    Navigate(0, true);
}

void TFBEdit::LastDoublePage()
{
    Navigate(DoublePageCount() - 1, true);
}

void TFBEdit::PriorDoublePage()
{
    Navigate(CurrentIndex - 1, true);
}

void TFBEdit::NextDoublePage()
{
    Navigate(CurrentIndex + 1, true);
}

// Inserts before the double page now at index. An index equal to the count is refused, so nothing
// can be appended after the last double page or put into an empty book. The returned pointer is
// not owning: DoublePages keeps the object, and it dies with its entry there.
TFBDoublePage* TFBEdit::InsertDoublePage(int index, std::uint8_t kind)
{
    if (index < 0 || index > DoublePageCount() - 1)
        return nullptr;
    TFBDoublePage* added = nullptr;
    BeginUpdate();
    if (PageStrip)
        PageStrip->BeginUpdate();
    try {
        auto page = std::make_unique<TFBDoublePage>(this);
        added = page.get();
        DoublePages.insert(DoublePages.begin() + index, std::move(page));
        added->SetUp(kind);
        if (PageStrip)
            PageStrip->InsertThumb(index);
    } catch (...) {
        // The strip and editor locks are released by hand before rethrowing; otherwise both would
        // stay locked after a failed setup.
        if (PageStrip)
            PageStrip->EndUpdate(true);
        EndUpdateAndRefresh(0);
        SetModified(true);
        throw;
    }
    if (PageStrip)
        PageStrip->EndUpdate(true);
    EndUpdateAndRefresh(0);
    SetModified(true);
    return added;
}

void TFBEdit::DeleteDoublePage(int index)
{
    if (index < 0 || index >= DoublePageCount())
        return;
    BeginUpdate();
    if (PageStrip)
        PageStrip->BeginUpdate();
    try {
        // Clear has to come before the erase, because it also removes the files of both pages and
        // the object is gone afterwards.
        DoublePages[std::size_t(index)]->Clear();
        DoublePages.erase(DoublePages.begin() + index);
        if (PageStrip)
            PageStrip->DeleteThumb(index);
    } catch (...) {
    }
    if (PageStrip)
        PageStrip->EndUpdate(true);
    EndUpdateAndRefresh(0);
    SetModified(true);
    // a deletion at the end must not leave the current index past the book
    if (CurrentIndex >= DoublePageCount() && DoublePageCount() > 0)
        Navigate(DoublePageCount() - 1, true);
}

void TFBEdit::MoveDoublePages(int from, int to)
{
    if (from < 0 || from >= DoublePageCount() || to < 0 || to >= DoublePageCount())
        return;
    const bool undo = UndoHooks.Begin && UndoHooks.Begin(37);
    try {
        if (undo && UndoHooks.Record)
            UndoHooks.Record(6, QStringLiteral("%1;%2").arg(from).arg(to));
        // the kinds stay with the positions: a first or last double page that is dragged
        // away leaves its kind behind (exchanging only the two end positions' kinds left a
        // wrong kind in between on moves over more than one place)
        std::vector<std::uint8_t> kinds;
        for (const auto& d : DoublePages)
            kinds.push_back(d->Kind);
        // The target index counts positions after the removal. With A B C D E, moving from 1 to 3
        // first gives A C D E and then A C D B E, so only positions 1 to 3 need their kinds
        // restored.
        std::unique_ptr<TFBDoublePage> moving = std::move(DoublePages[std::size_t(from)]);
        DoublePages.erase(DoublePages.begin() + from);
        DoublePages.insert(DoublePages.begin() + to, std::move(moving));
        for (int i = std::min(from, to); i <= std::max(from, to); ++i) {
            TFBDoublePage& d = *DoublePages[std::size_t(i)];
            d.Kind = kinds[std::size_t(i)];
            // in the single-page layouts the geometry belongs to the kind as well
            if (BookFormat.ProjectLayout >= 2)
                d.SetUpGeometry(d.Kind);
        }
        CurrentIndex = to;
    } catch (...) {
    }
    if (undo && UndoHooks.End)
        UndoHooks.End(0);
}

void TFBEdit::AddPages(Confirm ask)
{
    const int n = pageStep(*this);
    // The question comes before the scope is created, so declining opens no undo step and leaves
    // the modified flag alone.
    if (n <= 0 || !confirmPageCommand(*this, ask, "MsgAddPages", n, false))
        return;
    PageCommandScope scope(*this, 35);
    const int c = DoublePageCount();
    if (BookFormat.ProjectLayout <= 1) {
        // The new double pages go in front of the last one, which stays last. With c = 10 and n =
        // 4 they take indexes 9 to 12, and the old last one moves from 9 to 13.
        scope.Record(3, c - 1, c - 2 + n);
        for (int k = 0; k < n; ++k)
            InsertDoublePage(DoublePageCount() - 1, dpMiddle);
    } else {
        const int i = CurrentIndex;
        // Each insertion uses the same index, so the new double pages fill i to i + n - 1 and the
        // one that was current moves to i + n.
        scope.Record(3, i, i + n - 1);
        try {
            for (int k = 0; k < n; ++k)
                InsertDoublePage(CurrentIndex, dpMiddle);
        } catch (...) {
            // Some double pages may already have been inserted as middle ones, so the kinds are
            // put right before the error travels on.
            RelabelDoublePages();
            throw;
        }
        RelabelDoublePages();
    }
}

void TFBEdit::DeletePages(Confirm ask)
{
    const int n = pageStep(*this);
    if (n <= 0)
        return;
    const int layout = BookFormat.ProjectLayout;
    const int c = DoublePageCount();
    const int i = CurrentIndex;
    // what may go: in two-page layouts the middle double pages before the last one; in
    // single-page layouts those from the current one on, never the last (nor, in layout
    // 2, the cover) – the older command could run past the end of the book
    if (layout <= 1) {
        // Layout 0 keeps three double pages out of the count, layout 1 two. With n = 4, layout 0
        // needs at least 7 double pages; with 6 there are only 3 middles and the command ends
        // without asking.
        const int middles = c - (layout == 0 ? 3 : 2);
        if (middles < n)
            return;
    } else {
        const int firstDeletable = layout == 2 ? 1 : 0;
        if (i < firstDeletable || i >= c - 1)
            return;
    }
    if (!confirmPageCommand(*this, ask, "MsgDeletePages", n, true))
        return;
    PageCommandScope scope(*this, 36);
    if (layout <= 1) {
        // With c = 10 and n = 4 the range is 5 to 8. The loop deletes the last but one each time,
        // so indexes 8, 7, 6 and 5 go in that order and the last double page survives.
        scope.Record(4, c - n - 1, c - 2);
        for (int k = 0; k < n; ++k)
            DeleteDoublePage(DoublePageCount() - 2);
    } else {
        // Near the end fewer than n can go. With c = 10, i = 7 and n = 4, two are available, so
        // the record says 7 to 8 and index 7 is deleted twice, as the following ones move down.
        const int available = (c - 1) - i; // never the last double page
        const int count = std::min(n, available);
        scope.Record(4, i, i + count - 1);
        for (int k = 0; k < count; ++k)
            DeleteDoublePage(i);
        RelabelDoublePages();
        if (CurrentIndex >= DoublePageCount())
            Navigate(DoublePageCount() - 1, true);
    }
}

void TFBEdit::RelabelDoublePages()
{
    // Layouts 1 and 3 label from index 0; the others start at 1 and leave the kind at index 0
    // untouched. The first position is tested before the last, so a lone labelled double page
    // becomes dpFirst.
    const int first = (BookFormat.ProjectLayout == 1 || BookFormat.ProjectLayout == 3) ? 0 : 1;
    const int count = DoublePageCount();
    for (int i = first; i < count; ++i)
        DoublePages[std::size_t(i)]->Kind = i == first ? dpFirst
            : i == count - 1                           ? dpLast
                                                       : dpMiddle;
}

bool TFBEdit::PageCommandEnabled(int command) const
{
    const int i = CurrentIndex;
    const int c = DoublePageCount();
    const TFBDoublePage* d = GetCurrentDoublePage();
    const bool middle = d && d->Kind == dpMiddle;
    const int P = GetPageCount();
    // Gives the first or last allowed page count, or -1 when the list is empty or the entry is not
    // a number.
    auto entry = [&](bool last) {
        if (AllowedPageCounts.isEmpty())
            return -1;
        bool ok = false;
        const int v
            = (last ? AllowedPageCounts.last() : AllowedPageCounts.first()).trimmed().toInt(&ok);
        return ok ? v : -1;
    };
    // Needed for command 2: with an empty list entry returns -1, which is below any real page
    // count and would otherwise enable it.
    const bool listed = !AllowedPageCounts.isEmpty();
    switch (BookFormat.ProjectLayout) {
    case 0:
    case 1: {
        // The two bounds differ by one because command 0 excludes one more position at the front
        // and command 1 one more at the back. In layout 0 with c = 8, command 0 allows indexes 3
        // to 6 and command 1 allows 2 to 5.
        const int lowFront = BookFormat.ProjectLayout == 0 ? 2 : 1;
        const int lowBack = BookFormat.ProjectLayout == 0 ? 1 : 0;
        switch (command) {
        case 0:
            return middle && lowFront < i && i < c - 1;
        case 1:
            return middle && lowBack < i && i < c - 2;
        case 2:
            return entry(false) < P && listed && i < c - 1;
        case 3:
            return entry(true) > P && listed && i < c - 1;
        default:
            return false;
        }
    }
    case 2:
        switch (command) {
        case 0:
            return 1 < i && i < c;
        case 1:
            return 0 < i && i < c - 1;
        case 2:
            return entry(false) < P && listed && i > 0;
        case 3:
            return entry(true) > P && listed && i > 0;
        default:
            return false;
        }
    default:
        return command >= 0 && command <= 3;
    }
}

int TFBEdit::IndexOfPageCount(int pages) const
{
    // Compares text, not numbers, and gives -1 when the count is not in the list.
    return int(AllowedPageCounts.indexOf(QString::number(pages)));
}

int TFBEdit::GetCurrentPageNumber(bool right) const
{
    const TFBDoublePage* d = GetCurrentDoublePage();
    return d ? d->GetPageNumber(right) : 0;
}

int TFBEdit::PageToDoublePage(int p) const
{
    switch (BookFormat.ProjectLayout) {
    case 0:
        if (p <= 1)
            return p;
        if (p == GetPageCount())
            return DoublePageCount() - 1;
        // Two pages share a double page: pages 2 and 3 give index 2, pages 4 and 5 give 3. The
        // last page is handled above, as it belongs to the last double page whatever the division
        // would give.
        return p / 2 + 1;
    case 1:
        return p / 2;
    case 2:
        return p;
    default:
        return p - 1;
    }
}

bool TFBEdit::FindNextImageUse(const QString& fileName)
{
    const int c = DoublePageCount();
    for (int step = 1; step < c; ++step) {
        // Wraps round the end of the book. With c = 5 and the current index 3, the order is 4, 0,
        // 1, 2; the current double page itself is not searched.
        const int index = ((CurrentIndex + step) % c + c) % c;
        const TFBDoublePage& d = *DoublePages[std::size_t(index)];
        if (d.LeftPage->UsesImage(fileName) || d.RightPage->UsesImage(fileName)) {
            Navigate(index, true);
            return true;
        }
    }
    return false;
}

bool TFBEdit::IsImageUsed(const QString& fileName) const
{
    // The key is the MD5 hex of the UTF-8 name with only A to Z lowered, so other letters stay
    // case-sensitive. ImageUse must be filled with keys built the same way, or lookups will miss.
    QByteArray utf8 = fileName.toUtf8();
    for (char& ch : utf8)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    const QString key
        = QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Md5).toHex());
    return ImageUse.contains(key);
}

bool TFBEdit::HasWarnings(std::uint16_t ignoreMask) const
{
    // Stops at the first double page with a warning that the mask does not ignore; an empty book
    // has none.
    for (const auto& d : DoublePages)
        if (d->HasWarnings(ignoreMask))
            return true;
    return false;
}

} // namespace albumen
