/*
 * Checks that edits to an open book can be undone and redone, by comparing a text picture of the
 * whole book before and after each change. An edit sits in a block of its own with a TFBUndoStep,
 * and calls Record() with what it is about to change before changing it. Leaving the block ends
 * the step, and only then is the undo tried. Page commands are called without such a step and must
 * offer undo by themselves. The last tests cover a command that throws, steps within steps and
 * closing the book.
 */
#include "document/project/FBUndoStep.h"

#include "BookFixture.h"

namespace albumen::test {
namespace {

class Undo : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        openBook(0, QStringLiteral("classic"), 24);
        edit->Navigate(0, false);
        // Each left page is marked with its starting index, so that state() shows where a double
        // page went: after a move the marks stand in another order.
        for (int i = 0; i < edit->DoublePageCount(); ++i)
            edit->DoublePages[std::size_t(i)]->LeftPage->Template = QString::number(i);
    }

    // Each double page's mark, and the objects with their positions, in order.
    QString state() const
    {
        QStringList parts;
        // One part for each double page: mark, kind, then id and position of each object, left
        // page first. Object order counts, but a change to any other value goes unnoticed here.
        for (const auto& d : edit->DoublePages) {
            QString part = d->LeftPage->Template + u'/' + QString::number(d->Kind);
            for (int side = 0; side < 2; ++side)
                for (const auto& object : d->Page(side)->Objects)
                    part += u' ' + object->Id + u'@'
                        + QString::fromLatin1(object->GetValue("position"));
            parts << part;
        }
        return parts.join(u'|');
    }

    // Undo, redo and undo again: before, after, before.
    void roundTrip(const QString& before, const QString& after)
    {
        // The step must have ended before this is called. UndoState is 1 while an undo is offered
        // and 2 while a redo is. The book is left undone, so a caller that wants the change back
        // calls Redo() itself.
        EXPECT_EQ(edit->UndoState, 1);
        edit->Undo();
        EXPECT_EQ(state(), before);
        EXPECT_EQ(edit->UndoState, 2);
        edit->Redo();
        EXPECT_EQ(state(), after);
        EXPECT_EQ(edit->UndoState, 1);
        edit->Undo();
        EXPECT_EQ(state(), before);
        EXPECT_EQ(edit->UndoNesting, 0);
    }
};

TEST_F(Undo, DoublePageRecordsRestoreContentsAndFiles)
{
    const QString before = state();
    TFBObjectIni* image = nullptr;
    {
        TFBUndoStep step(*edit, 15);
        // Form 0 names one double page by its index. It is recorded before the photo is added, so
        // undo returns to the page without it.
        ASSERT_TRUE(step.Record(0, QStringLiteral("3")));
        image = addImage(*edit->DoublePages[3]->LeftPage, "10;10;0;50;50");
    }
    // The id is copied now, so nothing below has to read the object after undo has taken it off
    // the page.
    const QString id = image->Id;
    const QString file = QDir(home()).filePath(id + QStringLiteral(".image"));
    const QString after = state();
    EXPECT_TRUE(edit->Modified);
    roundTrip(before, after);
    EXPECT_FALSE(QFileInfo::exists(file)) << "undoing the photo takes its file";
    edit->Redo();
    EXPECT_TRUE(QFileInfo::exists(file)) << "redo brings the file back";

    // form 1 over a range
    const QString beforeRange = state();
    {
        TFBUndoStep step(*edit, 3);
        // Both ends of "4;6" belong to the range: 4, 5 and 6 each get a photo, and one undo has to
        // remove all three.
        ASSERT_TRUE(step.Record(1, QStringLiteral("4;6")));
        for (int i = 4; i <= 6; ++i)
            addImage(*edit->DoublePages[std::size_t(i)]->RightPage, "1;2;0;3;4", false);
    }
    roundTrip(beforeRange, state());
}

TEST_F(Undo, ObjectRecordsRestoreOneOrSeveralObjects)
{
    TFBObjectIni* a = addImage(*edit->DoublePages[2]->LeftPage, "10;10;0;50;50");
    TFBObjectIni* b = addImage(*edit->DoublePages[5]->RightPage, "20;20;0;50;50");
    const QString before = state();
    {
        TFBUndoStep step(*edit, 10);
        ASSERT_TRUE(step.Record(2, a->Id));
        a->SetValue("position", "99;99;0;50;50");
    }
    roundTrip(
        before, state().replace(QStringLiteral("10;10;0;50;50"), QStringLiteral("99;99;0;50;50")));
    {
        TFBUndoStep step(*edit, 12);
        // Form 7 takes several ids, each followed by a semicolon, where form 2 takes a single one.
        // The pointers a and b are used again after an undo and a redo, so restoring object
        // records must keep these objects alive.
        ASSERT_TRUE(step.Record(7, a->Id + u';' + b->Id + u';'));
        a->SetValue("position", "1;1;0;5;5");
        b->SetValue("position", "2;2;0;5;5");
    }
    const QString after = state();
    roundTrip(before, after);
}

TEST_F(Undo, PageCommandsUndoAndRedoThroughTheirRecords)
{
    const QString before = state();
    edit->Navigate(3, false);
    // No step is opened here: the command has to record, and to close what it opened, or
    // roundTrip() finds the wrong UndoState or UndoNesting.
    edit->AddPages(TFBEdit::Confirm::DontAsk);
    ASSERT_GT(edit->DoublePageCount(), 14);
    const QString added = state();
    roundTrip(before, added);
    EXPECT_EQ(edit->DoublePageCount(), 14);

    edit->DeletePages(TFBEdit::Confirm::DontAsk);
    ASSERT_LT(edit->DoublePageCount(), 14);
    roundTrip(before, state());
    EXPECT_EQ(edit->DoublePageCount(), 14);

    edit->MoveDoublePages(4, 2);
    const QString moved = state();
    ASSERT_NE(moved, before);
    roundTrip(before, moved);
    // The current index is not part of state(), so it is checked apart: undoing the move leaves
    // the first index given to it current.
    EXPECT_EQ(edit->CurrentIndex, 4);
}

TEST_F(Undo, AFailedCommandOffersNoUndoAndExceptionsKeepUndoWorking)
{
    TFBObjectIni* a = addImage(*edit->DoublePages[2]->LeftPage, "10;10;0;50;50");
    {
        TFBUndoStep step(*edit, 10);
        ASSERT_TRUE(step.Record(2, a->Id));
        a->SetValue("position", "5;5;0;50;50");
    }
    ASSERT_EQ(edit->UndoState, 1);
    // the next command fails before it records: the older step must not come back
    try {
        // The step begins but never records. Unwinding destroys it, which must bring the nesting
        // back to 0 and withdraw the earlier step's undo.
        TFBUndoStep step(*edit, 13);
        throw std::runtime_error("command failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_EQ(edit->UndoState, 0);
    // Cleared so that an Undo() that wrongly restored something would show in the flag.
    edit->SetModified(false);
    const QString now = state();
    edit->Undo();
    EXPECT_EQ(state(), now);
    EXPECT_FALSE(edit->Modified) << "nothing restored, nothing changed";

    // a nested step records nothing of its own; the outer one still works
    {
        TFBUndoStep outer(*edit, 10);
        ASSERT_TRUE(outer.Record(2, a->Id));
        {
            TFBUndoStep inner(*edit, 15);
            EXPECT_FALSE(inner.Recording());
            // Refused because the outer step is already open; leaving this block must lower the
            // nesting to 1, not end the outer step.
            EXPECT_FALSE(inner.Record(0, QStringLiteral("2")));
        }
        EXPECT_EQ(edit->UndoNesting, 1);
        a->SetValue("position", "7;7;0;50;50");
    }
    EXPECT_EQ(edit->UndoNesting, 0);
    edit->Undo();
    EXPECT_EQ(QString::fromLatin1(a->GetValue("position")), QStringLiteral("5;5;0;50;50"));

    // an end without a begin is logged, not counted below zero
    edit->EndUndo(0);
    EXPECT_EQ(edit->UndoNesting, 0);

    // a restore that throws leaves undo usable afterwards
    QFile::remove(ExpandToNativePath(QStringLiteral("{wtmp}\\redo\\redo.data")));
    {
        TFBUndoStep step(*edit, 10);
        ASSERT_TRUE(step.Record(2, a->Id));
        a->SetValue("position", "8;8;0;50;50");
    }
    edit->Redo(); // no redo is offered: nothing happens
    EXPECT_EQ(QString::fromLatin1(a->GetValue("position")), QStringLiteral("8;8;0;50;50"));
    edit->Undo();
    EXPECT_EQ(QString::fromLatin1(a->GetValue("position")), QStringLiteral("5;5;0;50;50"));
}

TEST_F(Undo, ClosingForgetsTheRecords)
{
    TFBObjectIni* a = addImage(*edit->DoublePages[2]->LeftPage, "10;10;0;50;50");
    {
        TFBUndoStep step(*edit, 10);
        // The step records without changing anything: Close() has to withdraw even an undo that
        // would alter nothing.
        ASSERT_TRUE(step.Record(2, a->Id));
    }
    edit->Close();
    EXPECT_EQ(edit->UndoState, 0);
    EXPECT_FALSE(QFileInfo::exists(ExpandToNativePath(QStringLiteral("{wtmp}\\undo\\undo.data"))));
}

} // namespace
} // namespace albumen::test
