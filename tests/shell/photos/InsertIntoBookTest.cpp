// The photo browser and the workspace drops against a real book of the sample edition:
// inserting photos through auto-fill (with and without the progress window, refused on a
// low disk), the double-page range the undo step keeps, and placing a photo where the
// drop was aimed even when a dialog moved the mouse meanwhile.

#include "foundation/settings/ZTCommonTypes.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "shell/panels/FmImageView.h"
#include "shell/photos/PhotoDrops.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>

#include "../../document/BookFixture.h"
#include "StateWait.h"

namespace albumen::test {
namespace {

class InsertIntoBook : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        RegisterVirtualPath(QStringLiteral("personal"), temp.path());
        SetAcceptedImageFormats(QStringLiteral(".jpg.jpeg.jpe.png"));
    }

    QString photo(const QString& name, int width = 90, int height = 60)
    {
        QDir().mkpath(temp.filePath(QStringLiteral("photos")));
        const QString file = temp.filePath(QStringLiteral("photos/") + name);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        EXPECT_TRUE(image.save(file, "JPG"));
        return file;
    }

    // The photos of all image objects of the book in page order ("-": an empty frame).
    QStringList placed() const
    {
        QStringList list;
        for (const auto& d : edit->DoublePages)
            for (int side = 0; side < 2; ++side)
                for (const auto& o : d->Page(side)->Objects)
                    if (o->Kind == otImage) {
                        const QString source = o->GetValueUtf8("source");
                        if (!source.isEmpty())
                            list << QFileInfo(source).fileName();
                    }
        return list;
    }

    // The browser over the folder, its seams recording what it asks.
    std::unique_ptr<TfmImageView> browser(int expectedRows)
    {
        auto frame = std::make_unique<TfmImageView>();
        frame->Initialize(QStringLiteral(".jpg.jpeg.jpe.png"), false);
        frame->SetDocument(edit.get());
        frame->FreeDiskSpace = [this](const QString&) { return freeSpace; };
        frame->Message = [this](const QString& text, int, int) {
            messages << text;
            return int(mrOk);
        };
        frame->RunProgress
            = [this](const QString&, const QString&, const std::function<bool()>& step) {
                  ++progressWindows;
                  return step();
              };
        frame->SetFolder(temp.filePath(QStringLiteral("photos")));
        QElapsedTimer timer;
        timer.start();
        while (frame->Model()->rowCount() < expectedRows && timer.elapsed() < kStateWaitMs) {
            frame->Model()->WaitForWork();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(frame->Model()->rowCount(), expectedRows);
        return frame;
    }

    void select(TfmImageView& frame, const QStringList& names)
    {
        for (const QString& name : names) {
            const int row
                = frame.Model()->RowOfFile(temp.filePath(QStringLiteral("photos/") + name));
            ASSERT_GE(row, 0) << name.toStdString();
            frame.LV->selectionModel()->select(
                frame.Model()->index(row, 0), QItemSelectionModel::Select);
        }
    }

    qint64 freeSpace = qint64(20) << 30;
    QStringList messages;
    int progressWindows = 0;
};

TEST_F(InsertIntoBook, UndoRangeWalksDoublePagesByTheirImageObjects)
{
    openBook(0, QStringLiteral("classic"), 24); // empty pages: 14 double pages
    ASSERT_EQ(edit->DoublePageCount(), 14);
    // Image objects per double page: 0, 1, 3, 0, 1, then none.
    addImage(*edit->DoublePages[1]->RightPage, "10;10;50;50");
    for (const char* position : {"10;10;50;50", "60;10;50;50"})
        addImage(*edit->DoublePages[2]->LeftPage, position);
    addImage(*edit->DoublePages[2]->RightPage, "10;10;50;50");
    addImage(*edit->DoublePages[4]->LeftPage, "10;10;50;50");
    struct Case {
        int current, photos, first, last;
    };
    const Case cases[] = {
        {1, 0, 1, 1}, {1, 1, 1, 1}, {1, 2, 1, 2}, // one on 1, the next on 2
        {1, 4, 1, 2}, // 1 + 3 exactly
        {1, 5, 1, 4}, // the empty double page 3 is passed over
        {1, 9, 1, 13}, // more photos than frames: up to the last double page
        {3, 1, 3, 4}, {13, 3, 13, 13}, {-1, 1, 0, 1}, // no current double page counts as the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << ", photos " << c.photos);
        edit->CurrentIndex = c.current;
        int first = -5, last = -5;
        InsertUndoRange(*edit, c.photos, first, last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST_F(InsertIntoBook, TwoPhotosWithoutProgressThreeWithItInSelectionOrder)
{
    withTemplates = true;
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(1, false);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        photo(QString::fromLatin1(name));
    auto frame = browser(4);

    select(*frame, {QStringLiteral("c.jpg"), QStringLiteral("a.jpg")});
    frame->InsertImages(true, false);
    EXPECT_EQ(progressWindows, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(placed(), QStringList({QStringLiteral("c.jpg"), QStringLiteral("a.jpg")}));
    // The list ticks what the book now holds.
    const auto state = [&](const char* name) {
        return frame->Model()
            ->Item(frame->Model()->RowOfFile(
                temp.filePath(QStringLiteral("photos/") + QString::fromLatin1(name))))
            .State;
    };
    EXPECT_EQ(state("c.jpg"), QStringLiteral("1"));
    EXPECT_EQ(state("b.jpg"), QString());
    EXPECT_EQ(edit->Busy, 0);
    EXPECT_EQ(edit->UndoNesting, 0);

    // The undo step covers every double page the insertion changed.
    edit->Undo();
    EXPECT_TRUE(placed().isEmpty()) << placed().join(u' ').toStdString();

    frame->LV->clearSelection();
    select(*frame, {QStringLiteral("d.jpg"), QStringLiteral("b.jpg"), QStringLiteral("a.jpg")});
    frame->InsertImages(true, false);
    EXPECT_EQ(progressWindows, 1);
    EXPECT_EQ(placed(),
        QStringList({QStringLiteral("d.jpg"), QStringLiteral("b.jpg"), QStringLiteral("a.jpg")}));
    EXPECT_EQ(edit->OnProgress, nullptr); // the progress hook is not left behind
}

TEST_F(InsertIntoBook, LowDiskAndCancelledConfirmationChangeNothing)
{
    withTemplates = true;
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(1, false);
    photo(QStringLiteral("a.jpg"));
    photo(QStringLiteral("b.jpg"));
    auto frame = browser(2);
    edit->Modified = false;

    freeSpace = (qint64(1) << 30) - 1;
    frame->InsertImages(false, true); // refused before even asking
    EXPECT_EQ(messages, QStringList{QStringLiteral("There is not enough free disk space.")});
    EXPECT_TRUE(placed().isEmpty());
    EXPECT_FALSE(edit->Modified);

    freeSpace = qint64(20) << 30;
    messages.clear();
    frame->Message = [this](const QString& text, int, int) {
        messages << text;
        return int(mrCancel);
    };
    frame->InsertImages(false, true);
    EXPECT_EQ(
        messages, QStringList{QStringLiteral("Insert all photos of the folder into the book?")});
    EXPECT_TRUE(placed().isEmpty());
    EXPECT_FALSE(edit->Modified);
    EXPECT_EQ(progressWindows, 0);
}

class PlaceIntoBook : public InsertIntoBook {
protected:
    void SetUp() override
    {
        InsertIntoBook::SetUp();
        withTemplates = true;
        openBook(0, QStringLiteral("classic"), 24);
        edit->Navigate(2, false);
        // Two empty frames of the style's layouts on the shown double page.
        for (int side = 0; side < 2; ++side)
            for (const auto& o : edit->DoublePages[2]->Page(side)->Objects)
                if (o->Kind == otImage && o->Layer) {
                    if (!aimed)
                        aimed = o.get();
                    else if (!other)
                        other = o.get();
                }
        ASSERT_TRUE(aimed && other);
        hooks.FreeDiskSpace = [this](const QString&) { return freeSpace; };
        hooks.Message = [this](const QString& text, int, int) {
            messages << text;
            return int(mrOk);
        };
        hooks.Text = [](const QString& key) { return key; };
        // The question's dialog lies over the workspace: the mouse passes the other frame.
        hooks.TooBigQuestion = [this](const QString& text) {
            messages << text;
            edit->HoverObject = other->Layer;
            edit->HoverSpecial = 0;
            return int(mrOk);
        };
    }
    TFBObjectIni* aimed = nullptr;
    TFBObjectIni* other = nullptr;
    TImportHooks hooks;
};

TEST_F(PlaceIntoBook, PhotoGoesWhereTheDropWasAimedAfterTheChecks)
{
    const QString big = photo(QStringLiteral("big.jpg"), 1200, 300);
    hooks.ImageResample = 600;
    edit->HoverObject = aimed->Layer;
    edit->HoverSpecial = 0;
    PlaceImage(*edit, big, nullptr, kNoPosition, kNoPosition, hooks);
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgImageTooBig")});
    const QString source = aimed->GetValueUtf8("source");
    EXPECT_TRUE(
        source.endsWith(QStringLiteral(".jpg")) && source.contains(QStringLiteral("resample-")))
        << source.toStdString();
    EXPECT_TRUE(other->GetValueUtf8("source").isEmpty());
    EXPECT_EQ(edit->HoverObject, aimed->Layer);

    // A free spot stays a free spot, also when the question moved the hover elsewhere.
    edit->HoverObject = nullptr;
    edit->HoverSpecial = 2;
    QString file = big;
    ASSERT_TRUE(ImportImages(file, edit.get(), hooks));
    EXPECT_EQ(edit->HoverObject, nullptr);
    EXPECT_EQ(edit->HoverSpecial, 2);
}

TEST_F(PlaceIntoBook, NewObjectAtAFreeSpotFittedIntoAHundredMillimetres)
{
    const QString wide = photo(QStringLiteral("wide.jpg"), 3000, 2000);
    const int before = int(edit->DoublePages[2]->LeftPage->Objects.size()
        + edit->DoublePages[2]->RightPage->Objects.size());
    PlaceImage(*edit, wide, nullptr, 20, 30, hooks);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    const int after = int(edit->DoublePages[2]->LeftPage->Objects.size()
        + edit->DoublePages[2]->RightPage->Objects.size());
    ASSERT_EQ(after, before + 1);
    ASSERT_NE(edit->Selected, nullptr);
    EXPECT_EQ(placed(), QStringList{QStringLiteral("wide.jpg")});

    // Refused checks leave the book alone.
    freeSpace = 1000;
    PlaceImage(*edit, wide, nullptr, 20, 30, hooks);
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgLowDiskSpace2")});
    EXPECT_EQ(int(edit->DoublePages[2]->LeftPage->Objects.size()
                  + edit->DoublePages[2]->RightPage->Objects.size()),
        after);
}

} // namespace
} // namespace albumen::test
