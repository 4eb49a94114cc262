#include "document/objects/FBObjectKinds.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/RetouchFilters.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>

#include "controls/ZTComboBox.h"
#include <QToolButton>

#include "controls/JvxSliderSpinEdit.h"

#include "ExifJpeg.h"
#include "FullDecodeBudget.h"
#include "HostilePictures.h"
#include "ImageEditFixture.h"

namespace albumen::test {
namespace {

using ImageEdit = ImageEditFixture;

QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / width, y * 255 / height, (x * 7 + y * 13) % 256);
    }
    return image;
}

// ExecuteImageEdit opens the tab it is given, or with -1 the one stored.
TEST_F(ImageEdit, ExecuteOpensTheGivenOrTheStoredTab)
{
    writeUserIni("[imageeditor]\r\nactivetab=1\r\n");
    TFBImageObject* o = photoObject(gradient(400, 300));
    for (const auto& [tab, expected] : {std::pair{3, 3}, {-1, 1}}) {
        int shown = -2;
        // the editor decodes its photo with the event loop running: it is looked at once it
        // is the modal window, however long that takes
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TfrmImageEdit*>(QApplication::activeModalWidget());
            if (!form)
                return;
            poll.stop();
            shown = form->PageControl->currentIndex();
            form->reject();
        });
        poll.start();
        EXPECT_FALSE(ExecuteImageEdit(o, tab));
        EXPECT_EQ(shown, expected) << "tab " << tab;
    }
}

// The person's Cancel, clicked once a decode waits for room in a decode budget held full:
// `person` asks every 10 ms; `cancelled` says whether it clicked.
void cancelOnceADecodeWaits(QTimer& person, bool& cancelled)
{
    person.setInterval(10);
    QObject::connect(&person, &QTimer::timeout, [&cancelled] {
        TProgressWindow* progress = ProgressWindow();
        if (!progress || cancelled || DecodeMemory::waiting() == 0)
            return;
        ASSERT_TRUE(progress->btCancel->isVisible()) << "no Cancel offered";
        cancelled = true;
        progress->btCancel->click();
    });
}

// An empty photo frame opens on the assistant page; the scan and clipboard buttons are
// plain pictures without a scanner and a clipboard picture.
TEST_F(ImageEdit, EmptyFrameShowsTheAssistantPage)
{
    TFBImageObject* o = imageObject(left(), "20;30;100;75;0");
    ASSERT_TRUE(o->IsEmpty());
    auto form = openEditor(o);
    EXPECT_FALSE(form->Image->isVisible());
    const QString html = form->AssistantHtml();
    ASSERT_FALSE(html.isEmpty()) << "sample page ie_assistant.html missing";
    EXPECT_TRUE(html.contains(QLatin1String("ie_btn_scan0.gif")));
    EXPECT_TRUE(html.contains(QLatin1String("ie_btn_clipboard0.gif")));
    EXPECT_TRUE(html.contains(QLatin1String("button:open")));
    EXPECT_FALSE(form->PageControl->isEnabled());
    EXPECT_FALSE(form->mnuFileSave->isEnabled());
    EXPECT_TRUE(form->mnuFileOpen->isEnabled());
    // a picture on the clipboard turns its button into a link
    QGuiApplication::clipboard()->setImage(gradient(40, 30));
    form->ShowAssistantPage(QStringLiteral("ie_assistant"));
    EXPECT_TRUE(form->AssistantHtml().contains(QLatin1String("button:clipboard")));
    EXPECT_TRUE(form->mnuFileClipboard->isEnabled());
    // and its link pastes the picture
    QMetaObject::invokeMethod(
        form->Viewer, "anchorClicked", Q_ARG(QUrl, QUrl(QStringLiteral("button:clipboard"))));
    EXPECT_EQ(form->FWorking.width(), 40);
    EXPECT_TRUE(form->Image->isVisible());
}

// A photo turned a quarter shows its sides swapped in the status bar; Select all on
// 400 x 300 gives the whole picture and leaves Crop apply off.
TEST_F(ImageEdit, StatusBarAndSelectAll)
{
    TFBImageObject* o = photoObject(gradient(400, 300));
    auto form = openEditor(o);
    form->SelectAll();
    EXPECT_EQ(form->StatusText(0), QStringLiteral("(0, 0) - (399, 299) = (400, 300)"));
    EXPECT_EQ(form->FSettings.CropRect.Right, 400);
    EXPECT_FALSE(form->sbtCropApply->isEnabled());
    EXPECT_TRUE(form->StatusText(1).startsWith(QLatin1String("400 x 300 px")));
    form.reset();

    o->Rotate(1);
    form = openEditor(o);
    EXPECT_TRUE(form->StatusText(1).startsWith(QLatin1String("300 x 400 px")))
        << form->StatusText(1).toStdString();
    EXPECT_LT(form->View().Bitmap().width(), form->View().Bitmap().height())
        << "the preview shows the turned picture";
    // the zoom refers to the width on screen
    const double zoom = form->PictureRect().width() * 100.0 / 300;
    EXPECT_EQ(form->StatusText(2), QLocale().toString(zoom, 'f', 1) + QStringLiteral(" %"));
}

// The editor's Apply and Cancel are the pair at the right end of the tool bar; the filter's
// own pair shows only while a filter waits. The sliders keep their width on a wide window,
// the toning buttons show the photo in their tones, and no status panel cuts its text.
TEST_F(ImageEdit, OneApplyPairNarrowSlidersTonePicturesWholeStatus)
{
    TFBImageObject* o = photoObject(gradient(4000, 3000));
    auto form = openEditor(o);
    form->resize(1600, 900);
    QApplication::processEvents();
    const auto shown = [&](QWidget* w) { return w->isVisibleTo(form.get()); };
    EXPECT_TRUE(shown(form->btApply));
    EXPECT_TRUE(shown(form->btCancel));
    EXPECT_FALSE(shown(form->btActionApply));
    EXPECT_FALSE(shown(form->btActionCancel));
    form->StartModalAction(true, 3, [](TfrmImageEdit*, bool) {});
    EXPECT_TRUE(shown(form->btActionApply));
    EXPECT_FALSE(form->btApply->isEnabled());
    form->StartModalAction(false, 0, {});
    EXPECT_FALSE(shown(form->btActionApply));

    form->PageControl->setCurrentWidget(form->tsColor);
    QApplication::processEvents();
    for (TJvxSliderSpinEdit* slider :
        {form->seditBrightness, form->seditContrast, form->seditR, form->seditS})
        EXPECT_LE(slider->width(), 200) << slider->objectName().toStdString();

    QToolButton* toning[]
        = {form->sbtToningGray, form->sbtToningSepia, form->sbtToningBrown, form->sbtToningCold};
    QList<QImage> pictures;
    for (QToolButton* b : toning) {
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoRaise());
        pictures << b->icon().pixmap(64, 48).toImage();
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[3]);

    // in a right-to-left window too the coordinates read from left to right
    QWidget* first = form->StatusPanels[0];
    const auto painted = [first] {
        QImage image(first->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setLayoutDirection(first->layoutDirection());
        first->render(&painter);
        return image;
    };
    const QImage leftToRight = painted();
    first->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(painted(), leftToRight);
    first->setLayoutDirection(Qt::LeftToRight);

    for (int i = 0; i < 3; ++i) {
        const QWidget* panel = form->StatusPanels[i];
        EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(form->StatusText(i)) + 22)
            << form->StatusText(i).toStdString();
    }
}

// The tool bar's captioned buttons take their menu items' texts whenever the language gives
// them (German showed "Scan...", "From clipboard" and "Magnifier"), and Apply and Cancel
// are as wide as their captions ("Übernehmen" was cut).
TEST_F(ImageEdit, ToolBarCaptionsFollowTheLanguageAndFitTheirButtons)
{
    auto form = openEditor(photoObject(gradient(400, 300)));
    form->mnuFileScan->setText(QStringLiteral("&Scannen..."));
    form->mnuFileClipboard->setText(QStringLiteral("Aus der &Zwischenablage"));
    form->mnuWindowMagnifier->setText(QStringLiteral("&Lupe"));
    EXPECT_EQ(form->tbScan->text(), QStringLiteral("&Scannen..."));
    EXPECT_EQ(form->tbClipboard->text(), QStringLiteral("Aus der &Zwischenablage"));
    EXPECT_EQ(form->tbMagnifier->text(), QStringLiteral("&Lupe"));
    form->btApply->setText(QStringLiteral("\u00dcbernehmen und schlie\u00dfen"));
    QApplication::processEvents();
    EXPECT_GE(form->btApply->width(), form->btApply->sizeHint().width());
    EXPECT_GE(form->btCancel->width(), 75 * ScreenPixelsPerInch() / 96);
}

TEST_F(ImageEdit, NoMaskFrameHidesTheTab)
{
    TFBImageObject* o = photoObject(gradient(200, 150));
    auto form = openEditor(o);
    EXPECT_TRUE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->tsMaskBorder)));
    form.reset();
    configure("[engine]\r\nnomaskframe=1\r\n");
    form = openEditor(o);
    EXPECT_FALSE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->tsMaskBorder)));
}

// Dragged past the right edge the frame stops there with its width; Apply hands the
// object the crop.
TEST_F(ImageEdit, CropFrameDragAndApply)
{
    TFBImageObject* o = photoObject(gradient(400, 300));
    auto form = openEditor(o);
    auto* frame = dynamic_cast<TViewLayer*>(form->FToolLayer);
    ASSERT_NE(frame, nullptr);
    frame->SetLocation(FloatRect{100, 50, 250, 200});
    const QRect screen = RoundedRect(frame->GetAdjustedLocation());
    const QPoint inside = screen.center();
    drag(*form, inside, inside + QPoint(form->PictureRect().width(), 0));
    EXPECT_EQ(form->FSettings.CropRect.Right, 400);
    EXPECT_EQ(form->FSettings.CropRect.Width(), 150);
    EXPECT_EQ(form->FSettings.CropRect.Top, 50);
    EXPECT_TRUE(form->sbtCropApply->isEnabled());
    ASSERT_TRUE(form->ApplyToObject());
    EXPECT_EQ(o->Settings().CropRect.Left, 250);
    EXPECT_EQ(o->Settings().CropRect.Right, 400);
    EXPECT_EQ(o->Settings().CropRect.Bottom, 200);
    EXPECT_TRUE(form->isVisible()) << "File > Apply leaves the window open";
}

// Undo and redo swap one saved state: undo twice returns to where the first undo began.
TEST_F(ImageEdit, UndoTwiceRestoresThePreUndoState)
{
    TFBImageObject* o = photoObject(gradient(300, 200));
    auto form = openEditor(o);
    EXPECT_FALSE(form->mnuEditUndo->isEnabled());
    form->PushUndo();
    form->seditBrightness->SetValue(30);
    form->FWorking.fillRect(QRect(0, 0, 10, 10), 0xFF00FF00u);
    form->RenderPreview(0);
    EXPECT_TRUE(form->mnuEditUndo->isEnabled());
    form->UndoRedo();
    EXPECT_EQ(form->seditBrightness->Value(), 0);
    EXPECT_NE(form->FWorking.pixel(0, 0), 0xFF00FF00u);
    EXPECT_TRUE(form->mnuEditRedo->isEnabled());
    form->UndoRedo();
    EXPECT_EQ(form->seditBrightness->Value(), 30);
    EXPECT_EQ(form->FWorking.pixel(0, 0), 0xFF00FF00u);
    EXPECT_TRUE(form->mnuEditUndo->isEnabled());
}

// Reset keeps a pasted picture and drops everything else; after the object's own picture
// it returns to that.
TEST_F(ImageEdit, ResetAfterPasteAndAfterTheObject)
{
    TFBImageObject* o = photoObject(gradient(300, 200));
    auto form = openEditor(o);
    form->seditContrast->SetValue(20);
    form->Reset();
    EXPECT_EQ(form->FWorking.width(), 300);
    EXPECT_EQ(form->seditContrast->Value(), 0);
    EXPECT_FALSE(form->FSettings.SourceChanged);

    QGuiApplication::clipboard()->setImage(gradient(120, 90));
    form->Paste();
    EXPECT_EQ(messages.value(1), QStringLiteral("MsgNewImage"));
    ASSERT_EQ(form->FWorking.width(), 120);
    EXPECT_EQ(form->FUndoState, 0);
    form->seditContrast->SetValue(20);
    form->Reset();
    EXPECT_EQ(form->FWorking.width(), 120);
    EXPECT_TRUE(form->FSettings.SourceChanged);
    EXPECT_EQ(form->seditContrast->Value(), 0);
    // declining the warning changes nothing
    answers[QStringLiteral("MsgReset")] = mrCancel;
    form->seditContrast->SetValue(20);
    form->Reset();
    EXPECT_EQ(form->seditContrast->Value(), 20);
}

// Apply refuses a picture above the configured limit on the Size tab and stays open.
TEST_F(ImageEdit, OversizedPictureOnApply)
{
    configure("[settings]\r\nimageresample=300\r\n");
    TFBImageObject* o = photoObject(gradient(400, 300));
    auto form = openEditor(o, 2);
    const TFBImageProperties before = o->Settings();
    form->btApply->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgImageTooBig")});
    EXPECT_TRUE(messageTexts.value(0).contains(QLatin1String("300")));
    EXPECT_EQ(form->PageControl->currentIndex(), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), 0);
}

// The despeckle action applied with slider 4 on a 2000-pixel-wide picture runs radius 20
// (limited to 15 by the filter) on the working picture.
TEST_F(ImageEdit, DespeckleAppliesAtTheWorkingWidth)
{
    QImage picture = gradient(2000, 40);
    for (int i = 0; i < 400; ++i)
        picture.setPixel((i * 37) % 2000, (i * 11) % 40, qRgb(255, 255, 255));
    TFBImageObject* o = photoObject(picture, "20;30;100;2;0");
    auto form = openEditor(o, 3);
    const Bitmap32 before = form->FWorking;
    Bitmap32 expected = before;
    Despeckle(expected, 20, -1, 256);
    form->seditDespeckleSize->SetValue(4);
    form->StartModalAction(true, 3, TfrmImageEdit::ModalActionDespeckle);
    EXPECT_TRUE(form->btActionApply->isVisibleTo(form.get()));
    EXPECT_TRUE(form->seditDespeckleSize->isEnabled());
    EXPECT_FALSE(form->seditSharpness->isEnabled());
    EXPECT_FALSE(form->btApply->isEnabled());
    form->ActionClick(form->btActionApply);
    EXPECT_FALSE(form->FPending);
    ASSERT_EQ(form->FWorking.width(), 2000);
    EXPECT_EQ(form->FWorking.image(), expected.image());
    EXPECT_NE(form->FWorking.image(), before.image());
    EXPECT_TRUE(form->FSettings.SourceChanged);
    EXPECT_EQ(form->seditDespeckleSize->Value(), 0);
    EXPECT_EQ(form->FUndoState, 1);
    EXPECT_TRUE(form->seditSharpness->isEnabled());
}

// Changing tabs during a preview: Ignore restores the picture shown before it, Cancel keeps
// the preview and the tab; closing is refused meanwhile.
TEST_F(ImageEdit, TabChangeDuringAPreview)
{
    TFBImageObject* o = photoObject(gradient(300, 200));
    auto form = openEditor(o, 3);
    const QImage shown = form->View().Bitmap().image();
    const auto startPreview = [&] {
        form->StartModalAction(true, 3, TfrmImageEdit::ModalActionDespeckle);
        form->FPreviewBase = form->View().Bitmap();
        form->View().Bitmap().fillRect(QRect(0, 0, 20, 20), 0xFFFF0000u);
    };
    startPreview();
    answers[QStringLiteral("MsgFilterApply")] = mrCancel;
    form->PageControl->setCurrentIndex(0);
    EXPECT_EQ(form->PageControl->currentIndex(), 3);
    EXPECT_TRUE(form->FPending);
    EXPECT_EQ(form->View().Bitmap().pixel(0, 0), 0xFFFF0000u);
    form->reject();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(messages.contains(QStringLiteral("MsgFilterActive")));
    answers[QStringLiteral("MsgFilterApply")] = mrIgnore;
    form->PageControl->setCurrentIndex(0);
    EXPECT_EQ(form->PageControl->currentIndex(), 0);
    EXPECT_FALSE(form->FPending);
    EXPECT_EQ(form->View().Bitmap().image(), shown);
    EXPECT_EQ(form->FUndoState, 0);
}

// A damaged file chosen in Open changes nothing; a good one replaces the picture.
TEST_F(ImageEdit, OpenKeepsThePictureOnADamagedFile)
{
    TFBImageObject* o = photoObject(gradient(300, 200));
    auto form = openEditor(o);
    const QString damaged = QDir(photos).filePath(QStringLiteral("damaged.jpg"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8\xFF\xE0 not really a picture");
    }
    form->OnChooseOpenFile = [&] { return damaged; };
    form->Open();
    EXPECT_EQ(form->FWorking.width(), 300);
    EXPECT_FALSE(form->FNewSource);
    // and the person is told that the file cannot be opened, naming it (after the question
    // whether to replace the picture)
    ASSERT_EQ(messages,
        (QStringList{QStringLiteral("MsgNewImage"), QStringLiteral("MsgPictureRefused")}));
    EXPECT_TRUE(messageTexts.last().contains(QStringLiteral("damaged.jpg")))
        << messageTexts.last().toStdString();
    const QString good = writePhoto(QStringLiteral("other.png"), gradient(160, 100));
    form->OnChooseOpenFile = [&] { return good; };
    form->Open();
    EXPECT_EQ(form->FWorking.width(), 160);
    EXPECT_TRUE(form->FNewSource);
    ASSERT_TRUE(form->ApplyToObject());
    EXPECT_EQ(o->KeyStore()->GetValueUtf8("source"), good);
}

// A picture refused for what it claims is refused with its reason, whether it is opened in
// the editor or is the photo of the object the editor was opened on (whose editor would
// otherwise stay empty).
TEST_F(ImageEdit, ARefusedPictureSaysWhy)
{
    // A JPEG of 16 x 16 whose frame header claims 16384 x 16383 pixels.
    QImage grey(16, 16, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    QByteArray claiming;
    {
        QBuffer buffer(&claiming);
        buffer.open(QIODevice::WriteOnly);
        grey.save(&buffer, "JPG");
    }
    const qsizetype frame = claiming.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    claiming[frame + 5] = char(0x3F);
    claiming[frame + 6] = char(0xFF);
    claiming[frame + 7] = char(0x40);
    claiming[frame + 8] = char(0x00);
    const QString card = QDir(photos).filePath(QStringLiteral("card.jpg"));
    {
        QFile file(card);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(claiming);
    }

    TFBImageObject* o = photoObject(gradient(300, 200));
    auto form = openEditor(o);
    form->OnChooseOpenFile = [&] { return card; };
    form->Open();
    EXPECT_EQ(form->FWorking.width(), 300);
    ASSERT_EQ(messages,
        (QStringList{QStringLiteral("MsgNewImage"), QStringLiteral("MsgPictureRefused")}));
    EXPECT_TRUE(messageTexts.last().contains(QStringLiteral("card.jpg")));
    EXPECT_TRUE(messageTexts.last().contains(QStringLiteral("16384")))
        << messageTexts.last().toStdString();

    // The placed photo's own copy turned out to be such a file.
    messages.clear();
    for (const char* extension : {".imagex", ".image"})
        QFile::remove(homeFile(o->KeyStore()->Id + QLatin1String(extension)));
    {
        QFile file(homeFile(o->KeyStore()->Id + QStringLiteral(".image")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(claiming);
    }
    o->ReleaseFiles();
    auto again = openEditor(o);
    EXPECT_TRUE(again->FWorking.empty());
    ASSERT_EQ(messages, QStringList{QStringLiteral("MsgPictureRefused")});
    EXPECT_TRUE(messageTexts.last().contains(QStringLiteral("16384")))
        << messageTexts.last().toStdString();
}

// Double-clicking a frame that says its photo cannot be shown opens the editor saying why,
// where its assistant said the frame had no photo yet.
TEST_F(ImageEdit, TheEditorOfAFrameWhosePhotoCannotBeShownSaysWhy)
{
    TFBImageObject* placed = photoObject(gradient(300, 200));
    TFBObjectIni* keys = placed->KeyStore();
    QFile::remove(homeFile(keys->Id + QStringLiteral(".imagex")));
    {
        QFile copy(homeFile(keys->Id + QStringLiteral(".image")));
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(copy.resize(copy.size() / 3));
    }
    // the book opened again: its screen pictures are made from the damaged copy
    keys->SetValue("cache", "0123456789abcdef0123456789abcdef");
    dropLayers();
    TFBImageObject* o = layerOf(keys);
    ASSERT_TRUE(o->IsEmpty());
    ASSERT_EQ(o->PlaceholderCaption(), ImageNotShownCaption());
    messages.clear();
    auto form = openEditor(o);
    EXPECT_TRUE(form->FWorking.empty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgPictureRefused")});
    const QString assistant = form->AssistantHtml();
    EXPECT_FALSE(assistant.contains(QStringLiteral("no photo yet"))) << assistant.toStdString();
    EXPECT_TRUE(assistant.contains(QStringLiteral("photo1.png"))) << assistant.toStdString();
    EXPECT_TRUE(assistant.contains(QStringLiteral("damaged"))) << assistant.toStdString();
    // the ways to another picture are still offered
    EXPECT_TRUE(assistant.contains(QStringLiteral("button:open"))) << assistant.toStdString();
}

// "From clipboard" takes the bytes the clipboard's owner offers and decodes them as a file's:
// another program's PNG is pasted, and a GIF of 35 bytes claiming 16384 x 16383 pixels is
// refused with its reason instead of being decoded by Qt into gigabytes.
TEST_F(ImageEdit, FromClipboardDecodesTheOwnersBytesWithTheRules)
{
    TFBImageObject* o = photoObject(gradient(300, 200));
    auto form = openEditor(o);
    const auto offer = [](const char* type, const QByteArray& bytes) {
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(type), bytes);
        QGuiApplication::clipboard()->setMimeData(mime);
    };
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(gradient(120, 90).save(&buffer, "PNG"));
    }
    offer("image/png", png);
    EXPECT_TRUE(form->InitImageFromClipboard());
    EXPECT_EQ(form->FWorking.width(), 120);
    EXPECT_TRUE(form->FSourceFile.isEmpty());

    messages.clear();
    offer("image/gif", hostile::gifScreenAroundOnePixel(16384, 16383));
    EXPECT_FALSE(form->InitImageFromClipboard());
    EXPECT_EQ(form->FWorking.width(), 120);
    ASSERT_EQ(messages, QStringList{QStringLiteral("MsgPictureRefused")});
    EXPECT_TRUE(messageTexts.last().contains(QStringLiteral("16384")))
        << messageTexts.last().toStdString();
    QGuiApplication::clipboard()->clear();
}

// "From clipboard" decodes off the GUI thread behind the progress window, and Cancel ends the
// decode where it is, as opening a file does: a large pasted picture held the windows for
// seconds with no way out. The decode is caught waiting for room in a decode budget held full.
TEST_F(ImageEdit, PastingAPictureCanBeCancelled)
{
    TFBImageObject* o = photoObject(gradient(300, 200));
    auto form = openEditor(o);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(gradient(1800, 1800).save(&buffer, "PNG"));
    }
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(mime);
    messages.clear();
    const FullDecodeBudget full;
    bool cancelled = false;
    QTimer person;
    cancelOnceADecodeWaits(person, cancelled);
    person.start();
    EXPECT_FALSE(form->InitImageFromClipboard());
    person.stop();
    EXPECT_TRUE(cancelled) << "no progress window while the picture was being decoded";
    EXPECT_FALSE(full.gaveWay()) << "Cancel did not end the decode";
    EXPECT_EQ(form->FWorking.width(), 300);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u' ').toStdString();
    QGuiApplication::clipboard()->clear();
}

// A picture is decoded off the GUI thread: the windows go on being drawn (the timers of the
// GUI thread keep firing) while a large one is decoded.
TEST_F(ImageEdit, OpenDecodesOffTheGuiThread)
{
    TFBImageObject* o = photoObject(gradient(300, 200));
    auto form = openEditor(o);
    // about a second of decoding on a busy machine, a few tenths on an idle one
    const QString large = writePhoto(QStringLiteral("large.png"), gradient(5000, 4000));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    form->OnChooseOpenFile = [&] { return large; };
    form->Open();
    timer.stop();
    EXPECT_EQ(form->FWorking.width(), 5000);
    EXPECT_GT(ticks, 0) << "the GUI thread was held for the whole decode";
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgNewImage")});
}

// Opening a picture can be cancelled: Cancel ends its decode where it is, the picture shown
// stays, and nothing is said (the person asked for it). The decode is caught mid-way,
// waiting for room in a decode budget held full; a Cancel that only hid the window would
// leave it waiting there until the budget gave way.
TEST_F(ImageEdit, OpeningAPictureCanBeCancelled)
{
    TFBImageObject* o = photoObject(gradient(300, 200));
    auto form = openEditor(o);
    const QString slow = QDir(photos).filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(gradient(1800, 1800).save(slow, "PNG"));
    const FullDecodeBudget full;
    bool cancelled = false;
    QTimer person;
    cancelOnceADecodeWaits(person, cancelled);
    form->OnChooseOpenFile = [&] { return slow; };
    person.start();
    form->Open();
    person.stop();
    ASSERT_TRUE(cancelled) << "no progress window while the picture was being decoded";
    EXPECT_FALSE(full.gaveWay()) << "Cancel did not end the decode";
    EXPECT_EQ(form->FWorking.width(), 300);
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgNewImage")});
}

// A camera photo opened in the editor gets its first record with the camera's turn: the
// oriented size and the crop frame are those of the upright photo; the object takes them.
// Phones may write a large colour profile or XMP block before the EXIF block.
TEST_F(ImageEdit, OpenedCameraPhotoStandsUpright)
{
    for (LeadingBlock block :
        {LeadingBlock::None, LeadingBlock::ColourProfile, LeadingBlock::Xmp}) {
        SCOPED_TRACE(int(block));
        TFBImageObject* o = photoObject(gradient(300, 200));
        auto form = openEditor(o);
        const QString turned = QDir(photos).filePath(QStringLiteral("camera.jpg"));
        writeFile(turned,
            JpegWithLeadingBlock(
                JpegWithExifOrientation(gradient(160, 100), 8), block, 200 * 1024));
        form->OnChooseOpenFile = [&] { return turned; };
        form->Open();
        ASSERT_TRUE(form->FNewSource);
        EXPECT_EQ(form->FSettings.Orientation, QStringLiteral("1230"));
        EXPECT_EQ(form->FSettings.SourceWidth, 160);
        EXPECT_EQ(form->FSettings.OrientedWidth, 100);
        EXPECT_EQ(form->FSettings.OrientedHeight, 160);
        EXPECT_EQ(form->FSettings.CropRect, (TRect{0, 0, 100, 160}));
        ASSERT_TRUE(form->ApplyToObject());
        EXPECT_EQ(o->Settings().Orientation, QStringLiteral("1230"));
        EXPECT_EQ(o->Settings().OrientedHeight, 160);
    }
}

QString identify(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("identify"),
        {QStringLiteral("-format"), QStringLiteral("%m %w %h %Q"), file});
    p.waitForFinished(20000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// Save writes the cropped, turned picture in the format its name gives; a name without
// extension gets the filter's; an unknown one writes nothing and says so.
TEST_F(ImageEdit, SaveWritesTheCroppedOrientedPicture)
{
    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    TFBImageObject* o = photoObject(gradient(400, 300));
    o->Rotate(1);
    auto form = openEditor(o);
    auto* frame = dynamic_cast<TViewLayer*>(form->FToolLayer);
    ASSERT_NE(frame, nullptr);
    frame->SetLocation(FloatRect{10, 20, 210, 170});
    const QString folder = temp.filePath(QStringLiteral("saved"));
    QDir().mkpath(folder);
    struct Case {
        const char* name;
        const char* expected;
    };
    for (const Case& c : {Case{"a.jpg", "JPEG 200 150 90"}, Case{"b.png", "PNG 200 150"},
             Case{"c.tif", "TIFF 200 150"}, Case{"d.bmp", "BMP3 200 150"}}) {
        const QString file = QDir(folder).filePath(QLatin1String(c.name));
        ASSERT_TRUE(form->SaveToFile(file));
        EXPECT_TRUE(identify(file).startsWith(QLatin1String(c.expected)))
            << identify(file).toStdString();
    }
    EXPECT_EQ(form->FSaveFolder, folder);
    ASSERT_TRUE(
        form->SaveToFile(QDir(folder).filePath(QStringLiteral("e")), QStringLiteral(".png")));
    EXPECT_TRUE(identify(QDir(folder).filePath(QStringLiteral("e.png")))
                    .startsWith(QLatin1String("PNG 200 150")));
    messages.clear();
    EXPECT_FALSE(form->SaveToFile(QDir(folder).filePath(QStringLiteral("f.gif"))));
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgSaveError")});
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("f.gif"))));
    // the saved picture is the turned one: the top-left of the crop of a picture turned
    // counter-clockwise comes from the source's right side
    QImage saved(QDir(folder).filePath(QStringLiteral("b.png")));
    QImage expected
        = gradient(400, 300).transformed(QTransform().rotate(-90)).copy(10, 20, 200, 150);
    EXPECT_EQ(saved.pixel(5, 5), expected.pixel(5, 5));
}

TEST_F(ImageEdit, CopyPutsTheFullResultOnTheClipboard)
{
    TFBImageObject* o = photoObject(gradient(400, 300));
    auto form = openEditor(o);
    dynamic_cast<TViewLayer*>(form->FToolLayer)->SetLocation(FloatRect{0, 0, 320, 240});
    form->CopyToClipboard();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(320, 240));
}

// The window's settings are written only with a picture and `savedialogs`.
TEST_F(ImageEdit, SettingsAreWrittenWithSaveDialogs)
{
    TFBImageObject* o = photoObject(gradient(300, 200));
    const QString ini = QDir(install).filePath(QStringLiteral("user.ini"));
    auto form = openEditor(o, 4);
    form.reset();
    EXPECT_FALSE(QFile(ini).open(QIODevice::ReadOnly)
        && QString::fromLatin1(QFile(ini).readAll()).contains(QLatin1String("imageeditor")));
    writeUserIni("[settings]\r\nsavedialogs=1\r\n");
    form = openEditor(o, 4);
    form->FSaveFolder = QStringLiteral("/tmp/pictures");
    form.reset();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral(
                "import configparser,sys\nc=configparser.ConfigParser()\nc.read(sys.argv[1])\n"
                "s=c['imageeditor']\nprint(s['activetab'],s['directory'],s['splitter_bottom']."
                "split(';')[0],s['splitter_right'].split(';')[0])"),
            ini});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(QString::fromLatin1(python.readAllStandardOutput()).trimmed(),
        QStringLiteral("4 /tmp/pictures 1 1"))
        << python.readAllStandardError().toStdString();
}

} // namespace
} // namespace albumen::test

namespace albumen::test {
namespace {

// The mask list names what it shows: each entry carries its category and mask type, found
// from the kind of the sample library's effects (the library's own order does not matter).
TEST_F(ImageEdit, MaskEntriesCarryTheirCategoryAndType)
{
    RegisterVirtualPath(
        QStringLiteral("libroot"), sourceDir() + QStringLiteral("/data/edition/lib"));
    TFBImageObject* o = photoObject(gradient(200, 150));
    auto form = openEditor(o);
    QStringList entries;
    for (int i = 0; i < form->cbMaskFrameStyle->count(); ++i) {
        const QPoint data = form->cbMaskFrameStyle->itemData(i).toPoint();
        entries << (form->cbMaskFrameStyle->itemText(i) == QLatin1String("-")
                ? QStringLiteral("-")
                : QStringLiteral("%1:%2").arg(form->cbMaskFrameStyle->itemText(i)).arg(data.y()));
    }
    EXPECT_EQ(entries,
        QStringList({QStringLiteral("No mask or frame:0"), QStringLiteral("-"),
            QStringLiteral("Soft masks:1"), QStringLiteral("Shapes:2"), QStringLiteral("-"),
            QStringLiteral("Frames:3"), QStringLiteral("Decorations:4")}));
}

// The red-eye square starts in the middle of the picture as it is shown, also when turned.
TEST_F(ImageEdit, RedEyeSquareStartsOnTheShownPicture)
{
    TFBImageObject* o = photoObject(gradient(400, 300));
    o->Rotate(1);
    auto form = openEditor(o);
    form->SetToolLayer(TToolKind::RedEye);
    auto* area = dynamic_cast<TRedEyeLayer*>(form->FToolLayer);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Location(), (FloatRect{150 - 32, 200 - 32, 150 + 32, 200 + 32}));
    EXPECT_EQ(form->StatusText(0), QStringLiteral("(118, 168)  -  (181, 231)  =  (64, 64)"));
}

} // namespace
} // namespace albumen::test
