/*
 * Tests moving through a book and adding, deleting and moving its double pages. The fixture
 * replaces the editor's undo hooks with ones that write each call into a list of strings, so a
 * test can compare the whole undo step with a few words. mark() numbers the double pages before a
 * command; marks() and kinds() then show which ones ended up where and what kind each place has.
 */
#include <QCryptographicHash>

#include "BookFixture.h"

namespace albumen::test {
namespace {

class Navigation : public BookFixture {
protected:
    // The hooks belong to the editor made by the base SetUp, which therefore runs first. A test
    // that puts a new editor in its place gets no more undo entries.
    void SetUp() override
    {
        BookFixture::SetUp();
        edit->UndoHooks.Begin = [this](int type) {
            undo << QStringLiteral("begin %1").arg(type);
            return true;
        };
        edit->UndoHooks.Record = [this](int subtype, const QString& data) {
            undo << QStringLiteral("record %1 %2").arg(subtype).arg(data);
        };
        edit->UndoHooks.End = [this](int) { undo << QStringLiteral("end"); };
    }
    // Marks each double page with its original index (a key store id), to follow moves.
    void mark()
    {
        for (int i = 0; i < edit->DoublePageCount(); ++i)
            edit->DoublePages[std::size_t(i)]->LeftPage->Template = QString::number(i);
    }
    // Double pages added after mark() have an empty template and show up as "n", which tells new
    // ones from old.
    QStringList marks() const
    {
        QStringList list;
        for (const auto& d : edit->DoublePages)
            list << (d->LeftPage->Template.isEmpty() ? QStringLiteral("n") : d->LeftPage->Template);
        return list;
    }
    // One digit for each double page: 0 cover, 1 first, 2 middle, 3 last.
    QString kinds() const
    {
        QString text;
        for (const auto& d : edit->DoublePages)
            text += QString::number(d->Kind);
        return text;
    }
    QStringList undo;
};

TEST_F(Navigation, StepsStayInsideTheBook)
{
    openBook(0, QStringLiteral("classic"), 24);
    int navigated = 0;
    edit->OnNavigate = [&](TFBEdit*) { ++navigated; };
    edit->FirstDoublePage();
    EXPECT_EQ(edit->CurrentIndex, 0);
    edit->PriorDoublePage();
    EXPECT_EQ(edit->CurrentIndex, 0);
    EXPECT_EQ(navigated, 1) << "no event for a step out of the book";
    edit->LastDoublePage();
    // 24 pages make 14 double pages, so 13 is the last index and this step goes nowhere and raises
    // no event.
    edit->NextDoublePage();
    EXPECT_EQ(edit->CurrentIndex, 13);
    EXPECT_EQ(navigated, 2);
    EXPECT_EQ(view.BitmapSize(),
        QSize(edit->DoublePages[13]->GetWidthPixels(), edit->DoublePages[13]->GetHeightPixels()));
}

TEST_F(Navigation, AddAndDeletePagesInTwoPageLayouts)
{
    openBook(0, QStringLiteral("classic"), 20);
    ASSERT_EQ(edit->DoublePageCount(), 12);
    mark();
    edit->CurrentIndex = 4;
    QStringList asked;
    edit->ConfirmPages = [&](const QString& text, bool) {
        asked << text;
        return true;
    };
    // One step adds four double pages, which takes the count from 20 to 28 pages. They go in front
    // of the last one, at 11 to 14, and not at the current index, which is 4.
    edit->AddPages(TFBEdit::Confirm::Ask);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(edit->DoublePageCount(), 16);
    EXPECT_EQ(marks().mid(10), QStringList({"10", "n", "n", "n", "n", "11"}));
    EXPECT_EQ(undo, QStringList({"begin 35", "record 3 11;14", "end"}));
    EXPECT_EQ(kinds(), QStringLiteral("0122222222222223"));
    EXPECT_EQ(edit->GetPageCount(), 28);
    undo.clear();
    edit->DeletePages(TFBEdit::Confirm::DontAsk);
    EXPECT_EQ(undo, QStringList({"begin 36", "record 4 11;14", "end"}));
    EXPECT_EQ(marks().mid(10), QStringList({"10", "11"}));
    // a refused question changes nothing and records nothing
    undo.clear();
    edit->ConfirmPages = [](const QString&, bool) { return false; };
    edit->AddPages(TFBEdit::Confirm::Ask);
    EXPECT_EQ(edit->DoublePageCount(), 12);
    EXPECT_TRUE(undo.isEmpty());
    // never more than the middle double pages there are
    edit = std::make_unique<TFBEdit>(&view);
    openBook(0, QStringLiteral("classic"), 4); // cover, first, 1 middle, last
    edit->DeletePages(TFBEdit::Confirm::DontAsk);
    EXPECT_EQ(edit->DoublePageCount(), 4);
}

TEST_F(Navigation, SinglePageLayoutsAddAtTheCurrentPageAndKeepTheLast)
{
    openBook(1, QStringLiteral("cards"), 10);
    mark();
    edit->CurrentIndex = 3;
    // The two new ones take the places 3 and 4 and push the old 3 to 5. The current index stays 3
    // and so now shows a new one.
    edit->AddPages(TFBEdit::Confirm::DontAsk); // step 2
    EXPECT_EQ(marks().mid(2, 5), QStringList({"2", "n", "n", "3", "4"}));
    EXPECT_EQ(edit->CurrentIndex, 3);
    EXPECT_EQ(undo.at(1), QStringLiteral("record 3 3;4"));
    EXPECT_EQ(kinds(), QStringLiteral("122222222223"));
    undo.clear();
    // Of the 12 double pages, index 11 is the last and has to stay, so the step of two is cut down
    // to index 10 alone.
    edit->CurrentIndex = 10; // one before the last: only one may go
    edit->DeletePages(TFBEdit::Confirm::DontAsk);
    EXPECT_EQ(undo.at(1), QStringLiteral("record 4 10;10"));
    EXPECT_EQ(edit->DoublePageCount(), 11);
    EXPECT_EQ(marks().last(), QStringLiteral("9"));
    EXPECT_EQ(edit->DoublePages.back()->Kind, dpLast);
    edit->CurrentIndex = 10; // the last double page itself is never deleted
    undo.clear();
    edit->DeletePages(TFBEdit::Confirm::DontAsk);
    EXPECT_EQ(edit->DoublePageCount(), 11);
    EXPECT_TRUE(undo.isEmpty());
}

TEST_F(Navigation, MovingKeepsKindsAndGeometryWithThePositions)
{
    openBook(1, QStringLiteral("calendar")); // layout 2: cover, first, 10 middles, last
    mark();
    // A moved double page takes on the kind of the place it lands in: the one from 1 becomes a
    // middle at 5, while the old 2, now at 1, becomes the first and has Spans 1. Moving it back
    // must restore both the order and the kinds.
    edit->MoveDoublePages(1, 5);
    EXPECT_EQ(undo, QStringList({"begin 37", "record 6 1;5", "end"}));
    EXPECT_EQ(edit->CurrentIndex, 5);
    EXPECT_EQ(edit->DoublePages[1]->Kind, dpFirst);
    EXPECT_EQ(edit->DoublePages[5]->Kind, dpMiddle);
    EXPECT_EQ(edit->DoublePages[1]->LeftPage->Spans, 1);
    edit->MoveDoublePages(5, 1);
    EXPECT_EQ(
        marks(), QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    EXPECT_EQ(kinds(), QStringLiteral("0122222222223"));
}

TEST_F(Navigation, DeletingTheCurrentLastDoublePageClampsTheIndex)
{
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(13, false);
    // With 13 removed the highest index is 12; a current index left at 13 would point past the end
    // of the list.
    edit->DeleteDoublePage(13);
    EXPECT_EQ(edit->CurrentIndex, 12);
    EXPECT_NE(edit->GetCurrentDoublePage(), nullptr);
}

TEST_F(Navigation, SetPageCountIsOneStepAndRefusesWhatCannotBe)
{
    openBook(0, QStringLiteral("classic"), 24);
    mark();
    // Eight more pages are four double pages, put in at 13 to 16, which moves the last one from 13
    // to 17.
    edit->SetPageCount(32);
    EXPECT_EQ(edit->DoublePageCount(), 18);
    EXPECT_EQ(undo.first(), QStringLiteral("begin 35"));
    EXPECT_EQ(undo.at(1), QStringLiteral("record 3 13;16"));
    EXPECT_EQ(undo.count(QStringLiteral("end")), 1) << "one undo step";
    EXPECT_EQ(marks().last(), QStringLiteral("13"));
    struct Case {
        int pages, expected;
    };
    // odd differences are refused; shrinking stops at the style's smallest count (24)
    const Case cases[] = {{31, 32}, {30, 30}, {8, 24}, {0, 24}, {-10, 24}};
    // The cases build on one another: 31 is refused and leaves 32, 30 takes away one double page,
    // 8 stops at 24, and the last two leave it there.
    for (const Case& c : cases) {
        edit->SetPageCount(c.pages);
        EXPECT_EQ(edit->GetPageCount(), c.expected) << c.pages;
    }
    EXPECT_EQ(edit->DoublePages[0]->Kind, dpCover);
    EXPECT_EQ(edit->DoublePages[1]->Kind, dpFirst);
    EXPECT_EQ(edit->DoublePages.back()->Kind, dpLast);
    EXPECT_EQ(marks().first(2), QStringList({"0", "1"}));
    EXPECT_EQ(marks().last(), QStringLiteral("13"));
}

TEST_F(Navigation, PageCommandsPerLayout)
{
    struct Case {
        int product;
        const char* style;
        int pages, index;
        bool front, back, remove, add;
    };
    // The four flags are the answers for commands 0 to 3: move toward the front, move toward the
    // back, delete, add. Command 4 does not exist and is answered with false.
    const Case cases[] = {
        {0, "classic", 32, 0, false, false, true, true}, // the cover
        {0, "classic", 32, 2, false, true, true, true}, // first middle: not toward the front
        {0, "classic", 32, 3, true, true, true, true},
        {0, "classic", 32, 16, true, false, true, true}, // last middle: not toward the back
        {0, "classic", 32, 17, false, false, false, false}, // the last
        {0, "classic", 24, 5, true, true, false, true}, // smallest count
        {0, "classic", 64, 5, true, true, true, false}, // largest count
        {0, "layflat", 20, 1, false, true, false, true}, // smallest count
        {0, "layflat", 20, 2, true, true, false, true},
        {1, "calendar", 12, 0, false, false, false, false},
        {1, "calendar", 12, 1, false, true, false, false},
        {1, "calendar", 12, 12, true, false, false, false},
        {1, "cards", 10, 0, true, true, true, true},
    };
    for (const Case& c : cases) {
        edit = std::make_unique<TFBEdit>(&view);
        openBook(c.product, QString::fromLatin1(c.style), c.pages);
        edit->CurrentIndex = c.index;
        SCOPED_TRACE(std::string(c.style) + " " + std::to_string(c.index));
        EXPECT_EQ(edit->PageCommandEnabled(0), c.front);
        EXPECT_EQ(edit->PageCommandEnabled(1), c.back);
        EXPECT_EQ(edit->PageCommandEnabled(2), c.remove);
        EXPECT_EQ(edit->PageCommandEnabled(3), c.add);
        EXPECT_FALSE(edit->PageCommandEnabled(4));
    }
}

TEST_F(Navigation, ImageUseIgnoresCase)
{
    openBook(0, QStringLiteral("classic"), 24);
    TFBObjectIni* k = addImage(*edit->DoublePages[5]->LeftPage, "10;10;10;10;0", false);
    k->SetValue("source", QByteArray("/Photos/Holiday/IMG_0001.JPG"));
    edit->CurrentIndex = 5;
    EXPECT_FALSE(edit->FindNextImageUse(QStringLiteral("/photos/holiday/img_0001.jpg")))
        << "only the current double page uses it";
    // The search passes over the current double page. From 9 it finds the use at 5, so it does not
    // look forward alone.
    edit->CurrentIndex = 9;
    EXPECT_TRUE(edit->FindNextImageUse(QStringLiteral("/photos/holiday/img_0001.jpg")));
    EXPECT_EQ(edit->CurrentIndex, 5);
    edit->ImageUse << QStringLiteral("5d8b0b1c8f2b5c3b0e7b5b9d4ca1c4a7");
    const QByteArray lower = QByteArray("/photos/holiday/img_0001.jpg");
    // Used images are listed as the hex MD5 of the lower-case path, so the path asked for below
    // has to be lowered before it is hashed.
    edit->ImageUse << QString::fromLatin1(
        QCryptographicHash::hash(lower, QCryptographicHash::Md5).toHex());
    EXPECT_TRUE(edit->IsImageUsed(QStringLiteral("/Photos/Holiday/IMG_0001.JPG")));
    EXPECT_FALSE(edit->IsImageUsed(QStringLiteral("/Photos/Holiday/IMG_0002.JPG")));
    // The index counts the page counts the style offers: 24 is the smallest, at 0, and 32 follows
    // at 1. A count that is not offered gives -1.
    EXPECT_EQ(edit->IndexOfPageCount(32), 1);
    EXPECT_EQ(edit->IndexOfPageCount(33), -1);
    // The argument holds the warnings to pass over: with 0x7FF the empty photo goes unreported,
    // with 0 it is found.
    EXPECT_FALSE(edit->HasWarnings(0x7FF));
    EXPECT_TRUE(edit->HasWarnings(0)) << "the photo without data is empty";
}

} // namespace
} // namespace albumen::test
