// The rules of the command states, the context menu's item states, the mirrored navigation,
// the object template menus' plan and the link formatting, without a window.

#include "shell/commands/CommandStates.h"
#include "controls/PopupMenus.h"
#include "document/objects/FBObjectTypes.h"
#include "shell/commands/CommandDispatch.h"
#include "shell/panels/FmNavigation.h"

#include <gtest/gtest.h>

namespace albumen::test {

namespace {

// Feeds hand-built snapshots and lists to plain functions and compares the values they return, so
// no test here opens a window or a book. openBook() supplies the common starting point, an open
// book in creative mode with all five extras ticked, and a test then changes just the fields its
// rule depends on. The same approach covers command states, undo captions, navigation codes and
// bits, popup item states, the menu plan and link texts. The popup tests read their results
// through popupStates(), which pairs each tag with its state.
CommandSnapshot openBook()
{
    CommandSnapshot s;
    s.Open = true;
    s.CreativePage = true;
    s.ExtrasChecked = {true, true, true, true, true};
    return s;
}

} // namespace

TEST(CommandStates, FollowTheDocumentSnapshot)
{
    // No book: nothing but the always-there commands.
    const CommandStates none = ComputeCommandStates(CommandSnapshot{});
    EXPECT_EQ(none, CommandStates{});

    CommandSnapshot book = openBook();
    CommandStates c = ComputeCommandStates(book);
    // Save waits for a change, while Save as and the other book commands need no more than the
    // open book.
    EXPECT_FALSE(c.Save);
    EXPECT_TRUE(c.SaveAs && c.Backup && c.Order && c.Preview && c.Pages && c.AutoFill);
    EXPECT_TRUE(c.InsertObject);
    EXPECT_FALSE(c.Cut || c.Edit || c.Arrange || c.Paste);
    book.Modified = true;
    EXPECT_TRUE(ComputeCommandStates(book).Save);

    // A selected image whose every object command is allowed.
    CommandSnapshot image = openBook();
    image.ObjectSelected = true;
    image.ContentSelected = true;
    image.ObjectCommand.fill(true);
    c = ComputeCommandStates(image);
    EXPECT_TRUE(c.Cut && c.Paste && c.Edit && c.ContentCopy && c.ContentPaste && c.Lock
        && c.LockChecked && c.AspectRatio && c.Arrange && c.ToFront && c.ToBack && c.Up && c.Down);
    // Each object command follows its own number.
    image.ObjectCommand.fill(false);
    // Numbers 2 and 10 allow Cut and ToFront. Arrange has no permission of its own here: it is on
    // as soon as one of the ordering commands is.
    image.ObjectCommand[2] = image.ObjectCommand[10] = true;
    c = ComputeCommandStates(image);
    EXPECT_TRUE(c.Cut && c.ToFront && c.Arrange);
    EXPECT_FALSE(c.ToBack || c.Up || c.Down || c.Edit || c.Lock || c.ContentCopy);

    // Background and spine: no object commands, but a spine's content can be copied.
    CommandSnapshot spine = openBook();
    spine.ContentSelected = true;
    // Even with each object permission granted, Cut, Lock and Arrange stay off because
    // ObjectSelected is false. Copying and pasting content depends on ContentSelected instead.
    spine.ObjectCommand.fill(true);
    c = ComputeCommandStates(spine);
    EXPECT_FALSE(c.Cut || c.Lock || c.Arrange);
    EXPECT_TRUE(c.ContentCopy && c.ContentPaste && c.Paste);

    // A double page without creative mode: no object may be added.
    CommandSnapshot locked = openBook();
    locked.CreativePage = false;
    EXPECT_FALSE(ComputeCommandStates(locked).InsertObject);
}

TEST(CommandStates, UndoRedoAndTheirCaptions)
{
    // The state is one of three values, so undo and redo are never offered together: 0 offers
    // neither, 1 undo, 2 redo.
    for (const auto& [state, undo, redo] :
        {std::tuple{0, false, false}, std::tuple{1, true, false}, std::tuple{2, false, true}}) {
        CommandSnapshot s = openBook();
        s.UndoState = state;
        const CommandStates c = ComputeCommandStates(s);
        EXPECT_EQ(c.Undo, undo) << state;
        EXPECT_EQ(c.Redo, redo) << state;
    }
    // Splitting at the line feed leaves "\r" as entry 0 and a trailing carriage return on the
    // middle entries. Step 2 is "background\r", and the caption has to come out without that
    // character.
    const QStringList names = QStringLiteral("\r\ncover\r\nbackground\r\nlayout").split(u'\n');
    EXPECT_EQ(UndoCaption(QStringLiteral("&Undo"), 2, names), QStringLiteral("&Undo: background"));
    // An old step name is cut off before a new one is added, so repeated updates do not pile up
    // names. Step 0 adds none.
    EXPECT_EQ(UndoCaption(QStringLiteral("&Undo: layout"), 0, names), QStringLiteral("&Undo"));
    // A step number beyond the list gives the bare caption instead of reading past the end.
    EXPECT_EQ(UndoCaption(QStringLiteral("&Redo: x"), 99, names), QStringLiteral("&Redo"));
    // A single ampersand marks the mnemonic and is dropped, while a doubled one is an escaped
    // character and becomes one.
    EXPECT_EQ(
        CaptionToHint(QStringLiteral("&Undo: cut && paste")), QStringLiteral("Undo: cut & paste"));
}

TEST(CommandStates, AllAndNoneFollowTheTickedExtras)
{
    CommandSnapshot s = openBook();
    CommandStates c = ComputeCommandStates(s);
    // With every extra ticked there is nothing left for All to do, and with none ticked nothing
    // for None. A mixture enables both.
    EXPECT_FALSE(c.ExtrasAll);
    EXPECT_TRUE(c.ExtrasNone);
    s.ExtrasChecked = {false, false, false, false, false};
    c = ComputeCommandStates(s);
    EXPECT_TRUE(c.ExtrasAll);
    EXPECT_FALSE(c.ExtrasNone);
    s.ExtrasChecked = {false, true, false, false, false};
    c = ComputeCommandStates(s);
    EXPECT_TRUE(c.ExtrasAll && c.ExtrasNone);
    s.Open = false;
    c = ComputeCommandStates(s);
    EXPECT_FALSE(c.ExtrasAll || c.ExtrasNone || c.Extras);
}

TEST(CommandStates, NavigationBitsEnableTheEditItems)
{
    CommandSnapshot s = openBook();
    // The snapshot already carries the navigation bits, and each Edit item follows its own. Move,
    // which has no bit here, is on because one of the two directions is.
    s.NavigationButtons = NavigationBit::Next | NavigationBit::Last | NavigationBit::MoveRight;
    const CommandStates c = ComputeCommandStates(s);
    EXPECT_FALSE(c.First || c.Previous || c.MoveLeft || c.PagesInsert || c.PagesDelete);
    EXPECT_TRUE(c.Next && c.Last && c.MoveRight && c.Move);
}

TEST(Navigation, RightToLeftSwapsTheMeaningOfTheButtons)
{
    using namespace NavigationCode;
    // Each pair appears in both directions, so mirroring twice gives the original code. Inserting
    // and deleting pages have no direction and map to themselves.
    const int pairs[][2]
        = {{First, Last}, {Previous, Next}, {Next, Previous}, {Last, First}, {MoveLeft, MoveRight},
            {MoveRight, MoveLeft}, {InsertPages, InsertPages}, {DeletePages, DeletePages}};
    for (const auto& [code, mirrored] : pairs) {
        EXPECT_EQ(MirrorNavigationCode(code, false), code);
        EXPECT_EQ(MirrorNavigationCode(code, true), mirrored) << code;
    }
}

TEST(Navigation, EnableSetOnCoverMiddleAndLastPage)
{
    using namespace NavigationBit;
    struct Case {
        // 0 is the cover, 3 the last double page and 2 one in between, as the permissions passed
        // below show.
        int kind;
        bool rtl;
        int expected;
    };
    const Case cases[] = {
        {0, false, Next | Last | MoveRight},
        {2, false, First | Previous | Next | Last | MoveLeft | MoveRight},
        {3, false, First | Previous | MoveLeft},
        // Right to left the book's start lies under "last" and "next".
        {0, true, Previous | First | MoveLeft},
        {2, true, First | Previous | Next | Last | MoveLeft | MoveRight},
        {3, true, Last | Next | MoveRight},
    };
    for (const Case& c : cases) {
        // Moving is allowed away from the ends: left not from the cover, right not from the end.
        const int set
            = NavigationEnableSet(true, c.kind, c.kind != 0, c.kind != 3, false, false, c.rtl);
        EXPECT_EQ(set, c.expected) << c.kind << " " << c.rtl;
    }
    // Inserting and deleting depend on their own two arguments, so the mask leaves the other bits
    // out of the comparison.
    EXPECT_EQ(NavigationEnableSet(true, 2, false, false, true, true, false) & (Insert | Delete),
        Insert | Delete);
    // False as the first argument clears the whole set, whatever the other permissions say.
    EXPECT_EQ(NavigationEnableSet(false, 2, true, true, true, true, false), 0);
}

TEST(WorkspacePopup, TableHasEighteenRowsWithTheirTags)
{
    const auto& table = WorkspacePopupTable();
    ASSERT_EQ(table.size(), 18u);
    int separators = 0;
    for (const TZTPopupItem& row : table)
        separators += (row.flags & kPopupSeparator) == kPopupSeparator ? 1 : 0;
    // 18 rows less 4 separators leave 14 commands, as many as there are tags from 256 to 269.
    EXPECT_EQ(separators, 4);
}

namespace {

QMap<int, int> popupStates(const PopupSnapshot& s)
{
    // The two lists run in parallel: states[i] belongs to tags[i]. Keyed by tag, the comparison
    // does not depend on their order, and a tag that is absent was not given a state at all.
    QList<int> tags, states;
    WorkspacePopupStates(s, tags, states);
    QMap<int, int> result;
    for (qsizetype i = 0; i < tags.size(); ++i)
        result[tags[i]] = states[i];
    return result;
}

} // namespace

TEST(WorkspacePopup, StatesPerObjectKind)
{
    // The states are bits that can be combined; 0 means visible, enabled and unchecked.
    constexpr int D = kPopupStateDisabled, Hd = kPopupStateHidden, Ck = kPopupStateChecked;
    PopupSnapshot s;
    s.Kind = otBackground;
    s.Empty = true;
    EXPECT_EQ(popupStates(s), (QMap<int, int>{{258, D}, {269, Hd}}));
    s.NoBackgroundEdit = true;
    s.Warning = true;
    // Hiding and disabling are decided separately: the background is still empty, so 258 keeps its
    // disabled bit and gains the hidden one. The warning brings 269 into view.
    EXPECT_EQ(popupStates(s), (QMap<int, int>{{258, Hd | D}, {269, 0}}));

    // Resets every field, so that nothing set for the previous kind leaks into this one.
    s = {};
    s.Kind = otSpine;
    EXPECT_EQ(popupStates(s), (QMap<int, int>{{256, 0}, {258, 0}, {269, Hd}}));

    s = {};
    s.Kind = otCalendarium;
    s.ToFront = s.Up = true;
    EXPECT_EQ(popupStates(s),
        (QMap<int, int>{{256, 0}, {257, Hd}, {264, 0}, {265, 0}, {266, D}, {267, 0}, {268, D}}));
    s.DateEdit = true;
    EXPECT_EQ(popupStates(s)[257], 0);
    s.Hidden = true;
    // Hidden outranks DateEdit: the date item had just become visible and disappears again.
    EXPECT_EQ(popupStates(s)[257], Hd);
    EXPECT_EQ(popupStates(s)[265], Hd);

    s = {};
    s.Kind = otImage;
    s.Cut = s.Copy = s.Lock = s.LockChecked = true;
    s.Warning = true;
    QMap<int, int> image = popupStates(s);
    // 13 of the 14 commands; the calendar item 257 gets no state for an image. The size matters
    // because reading a missing tag with [] would yield 0, the same as an enabled item.
    EXPECT_EQ(image.size(), 13);
    EXPECT_EQ(image[259], 0);
    EXPECT_EQ(image[262], Ck);
    EXPECT_EQ(image[263], D);
    EXPECT_EQ(image[269], 0);
    // Without creative mode every editing item hides; edit, clear and check stay.
    s.Hidden = true;
    image = popupStates(s);
    for (int tag : {259, 260, 261, 262, 263, 264, 265, 266, 267, 268})
        EXPECT_TRUE(image[tag] & Hd) << tag;
    for (int tag : {256, 258, 269})
        EXPECT_FALSE(image[tag] & Hd) << tag;
}

TEST(ObjectMenus, PlanSeparatesLetterGroupsAndSkipsOtherKinds)
{
    // The fourth letter of the file name forms the groups. The kind is matched regardless of case,
    // as "Image" shows, and the clip goes into neither menu but still takes index 0.
    const std::vector<ObjectTemplateInfo> files = {
        {QStringLiteral("clpa-x.data"), QStringLiteral("clip"), 40, 40},
        {QStringLiteral("pica-1.data"), QStringLiteral("image"), 90, 60},
        {QStringLiteral("pica-2.data"), QStringLiteral("Image"), 60, 90},
        {QStringLiteral("pib"), QStringLiteral("image"), 10, 10}, // no fourth letter
        {QStringLiteral("picb-1.data"), QStringLiteral("image"), 80, 80},
        {QStringLiteral("txtb-1.data"), QStringLiteral("text"), 80, 20},
    };
    std::vector<ObjectMenuEntry> images, texts;
    PlanObjectMenus(files, images, texts);
    // image menu: pica-1 (standard), pica-2, pib (keeps "a"), separator, picb-1
    ASSERT_EQ(images.size(), 5u);
    EXPECT_EQ(images[0].Tag, 257);
    EXPECT_TRUE(images[0].Standard);
    EXPECT_EQ(images[1].Tag, 258);
    // Just the first template of a menu is its standard one, even if the next belongs to the same
    // letter group.
    EXPECT_FALSE(images[1].Standard);
    EXPECT_EQ(images[2].Tag, 259);
    EXPECT_TRUE(images[3].Separator);
    EXPECT_EQ(images[4].Tag, 260);
    // The text menu starts with a separator since its first letter is not "a".
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].Separator);
    EXPECT_TRUE(texts[1].Standard);
    // Tags count through the whole file list and not per menu: txtb-1 has index 5, so 256 + 5 =
    // 261.
    EXPECT_EQ(texts[1].Tag, 261);
}

TEST(ObjectMenus, ThreeHundredTemplatesKeepTheirWholeIndex)
{
    std::vector<ObjectTemplateInfo> files;
    for (int i = 0; i < 300; ++i)
        files.push_back({QStringLiteral("obja-%1.data").arg(i, 3, 10, QChar(u'0')),
            QStringLiteral("image"), 10, 10});
    std::vector<ObjectMenuEntry> images, texts;
    PlanObjectMenus(files, images, texts);
    ASSERT_EQ(images.size(), 300u);
    // The last tag is 256 + 299 = 555, which no longer fits in a byte, so the index is recovered
    // by subtracting and not by masking.
    EXPECT_EQ(images[299].Tag - 256, 299); // not 299 & 0xFF = 43
    EXPECT_TRUE(texts.empty());
}

TEST(Links, EachValueIsPercentEncodedAndBadPatternsOpenNothing)
{
    // The values are encoded as UTF-8 bytes, so "ä" becomes %C3%A4, while the pattern's own "&"
    // and "=" stay. A raw "&" in the page text would start a new parameter.
    EXPECT_EQ(FormatLink(QStringLiteral("https://x/?p=%s&pages=%s&lang=%s&f=%d"),
                  {QStringLiteral("0A"), QStringLiteral("24 Seiten & mehr: ä"),
                      QStringLiteral("german"), 3}),
        QStringLiteral(
            "https://x/?p=0A&pages=24%20Seiten%20%26%20mehr%3A%20%C3%A4&lang=german&f=3"));
    // A number where the pattern wants one more text, and one text too few.
    EXPECT_TRUE(
        FormatLink(QStringLiteral("%s&%d"), {QStringLiteral("a"), QStringLiteral("b")}).isEmpty());
    EXPECT_TRUE(FormatLink(QStringLiteral("%s%s%s"), {QStringLiteral("a")}).isEmpty());
}

} // namespace albumen::test
