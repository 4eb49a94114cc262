/*
 * Splits command enabling into two passes: one reads the document into a plain snapshot, the other
 * turns that snapshot into enabled and checked flags without touching the document. Facts about
 * the selection are settled in the first pass, so the second mostly combines booleans. Two
 * independent text helpers build undo captions and hints.
 */
#include "shell/commands/CommandStates.h"

#include "document/objects/FBLayoutObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"

namespace albumen {

// ExtrasChecked and MagnifierShown are not read here; they stay false unless set before
// ComputeCommandStates runs.
CommandSnapshot TakeCommandSnapshot(const TFBEdit& document, int navigationButtons)
{
    CommandSnapshot s;
    s.Open = !document.NoBook;
    s.Modified = document.Modified;
    s.UndoState = document.UndoState;
    s.UndoKind = document.UndoType;
    s.NavigationButtons = navigationButtons;
    // Without a book the selection and page fields stay false, and neither the current page nor
    // the selection is queried.
    if (!s.Open)
        return s;
    const TFBDoublePage* page = document.GetCurrentDoublePage();
    s.CreativePage = page && !(page->GetPageOptions() & PageOption::poNoCreativeMode);
    if (const TFBLayoutObject* selected = document.Selected) {
        const std::uint8_t kind = selected->Kind();
        // A spine fails this test yet passes the next, so its content can be copied while Cut,
        // Lock and Arrange stay off.
        s.ObjectSelected = s.CreativePage && kind != otBackground && kind != otSpine;
        s.ContentSelected = kind == otImage || kind == otText || kind == otSpine;
    }
    for (int n = 0; n < int(s.ObjectCommand.size()); ++n)
        s.ObjectCommand[std::size_t(n)] = document.ObjectCommandEnabled(n);
    return s;
}

CommandStates ComputeCommandStates(const CommandSnapshot& s)
{
    CommandStates c;
    const bool open = s.Open;
    const auto e = [&s](int n) { return s.ObjectCommand[std::size_t(n)]; };
    // Needs no test of open, since the snapshot leaves ObjectSelected false when no book is open.
    const bool S = s.ObjectSelected;
    const bool C = open && s.ContentSelected;
    const bool P = open && s.CreativePage;

    c.Save = open && s.Modified;
    c.SaveAs = c.Backup = open;

    c.Undo = open && s.UndoState == 1;
    c.Redo = open && s.UndoState == 2;
    const int nav = s.NavigationButtons;
    // The navigation flags follow the bits alone, not open: 20 is 4 + 16, giving Next and
    // MoveLeft, and through the latter Move.
    c.First = nav & NavigationBit::First;
    c.Previous = nav & NavigationBit::Previous;
    c.Next = nav & NavigationBit::Next;
    c.Last = nav & NavigationBit::Last;
    c.MoveLeft = nav & NavigationBit::MoveLeft;
    c.MoveRight = nav & NavigationBit::MoveRight;
    c.PagesInsert = nav & NavigationBit::Insert;
    c.PagesDelete = nav & NavigationBit::Delete;
    c.Move = c.MoveLeft || c.MoveRight;
    c.Pages = c.Navigate = c.AutoFill = open;

    c.InsertObject = P;
    c.Cut = S && e(2);
    // Paste needs no selected object, unlike Cut.
    c.Paste = open && e(3);
    c.Edit = S && e(0);
    c.ContentCopy = C && e(5);
    c.ContentPaste = C && e(6);
    c.Lock = S && e(13);
    c.LockChecked = S && e(11);
    c.AspectRatio = S && e(14);
    c.AspectRatioChecked = S && e(12);
    c.Arrange = S;
    c.ToFront = S && e(10);
    c.ToBack = S && e(7);
    c.Up = S && e(9);
    c.Down = S && e(8);

    c.Order = open;

    c.Extras = open;
    int checked = 0;
    for (bool on : s.ExtrasChecked)
        checked += on ? 1 : 0;
    // None is enabled with the other extras; All needs one left to tick, None one to clear.
    c.ExtrasAll = open && checked < int(s.ExtrasChecked.size());
    c.ExtrasNone = open && checked > 0;
    c.GridAlign = c.Preview = open;

    c.MagnifierChecked = s.MagnifierShown;
    return c;
}

QString UndoCaption(const QString& caption, int undoKind, const QStringList& undoNames)
{
    // Cutting at the first colon lets an already extended caption be passed in again without names
    // piling up: "Undo: Move" becomes "Undo: Delete".
    const qsizetype colon = caption.indexOf(u':');
    const QString head = colon < 0 ? caption : caption.left(colon);
    // Line 0 stands for the unknown kind, so kind k is line k.
    if (undoKind > 0 && undoKind < undoNames.size())
        return head + QStringLiteral(": ") + undoNames[undoKind].trimmed();
    return head;
}

QString CaptionToHint(const QString& caption)
{
    QString hint;
    hint.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A doubled mark is consumed as a pair, so "A&&&B" gives "A&B"; a lone mark at the end is
        // dropped.
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&')
                hint += u'&', ++i;
            continue;
        }
        hint += caption[i];
    }
    return hint;
}

} // namespace albumen
