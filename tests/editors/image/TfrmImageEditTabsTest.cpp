/*
 * Drives the picture editor through its own controls, tab by tab, and then reads its settings,
 * working picture, undo state and counters directly. A test usually places a generated photo on
 * the page, opens the editor at a tab number, clicks or sets values, and compares the outcome.
 * Message boxes are handled through the fixture: a test puts the reply into answers before the
 * click and finds what was asked in messages. The turn table at the start needs no window, since
 * it calls the turning function on plain properties.
 */
#include "controls/JvxSliderSpinEdit.h"
#include "controls/ZTComboBox.h"
#include "controls/ZTSpinEdit.h"
#include "controls/templates/TemplateBox.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

#include <map>

#include "ImageEditFixture.h"

namespace albumen::test {
namespace {

using ImageEditTabs = ImageEditFixture;

// Turns the four edges into a tuple, which compares in one step and can be written as a braced
// list in the tables.
std::tuple<int, int, int, int> edges(const TRect& r)
{
    return {r.Left, r.Top, r.Right, r.Bottom};
}

// The five buttons on 400 x 300 with the frame (10, 20, 110, 100); two left turns are a half
// turn, two horizontal mirrors nothing.
TEST(ImageEditTurns, OrientationAndFrameTable)
{
    // The orientation is a string of four digits, here the unturned order. Turns rotate the
    // string, one place per quarter turn, while each mirror swaps two digits: positions 1 and 3
    // for horizontal, 0 and 2 for vertical.
    TFBImageProperties p;
    p.Orientation = QStringLiteral("0123");
    p.OrientedWidth = 400;
    p.OrientedHeight = 300;
    p.CropRect = TRect{10, 20, 110, 100};
    struct Case {
        TTurn turn;
        const char* orientation;
        std::tuple<int, int, int, int> frame;
        int width, height;
    };
    // A left turn sends x to y and y to 400 - x. The frame's 20 to 100 in height becomes its
    // horizontal range, and 10 to 110 becomes 400 - 110 = 290 to 400 - 10 = 390. The right turn
    // uses 300 - y for the new x, giving 200 to 280.
    for (const Case& c : {Case{TTurn::Left, "1230", {20, 290, 100, 390}, 300, 400},
             Case{TTurn::HalfTurn, "2301", {290, 200, 390, 280}, 400, 300},
             Case{TTurn::Right, "3012", {200, 10, 280, 110}, 300, 400},
             Case{TTurn::MirrorHorizontal, "0321", {290, 20, 390, 100}, 400, 300},
             Case{TTurn::MirrorVertical, "2103", {10, 200, 110, 280}, 400, 300}}) {
        const TFBImageProperties r = TurnOrMirror(p, c.turn, QSize(400, 300));
        EXPECT_EQ(r.Orientation, QLatin1String(c.orientation));
        EXPECT_EQ(edges(r.CropRect), c.frame) << c.orientation;
        EXPECT_EQ(QSize(r.OrientedWidth, r.OrientedHeight), QSize(c.width, c.height));
    }
    const TFBImageProperties left = TurnOrMirror(p, TTurn::Left, QSize(400, 300));
    // The size passed in is that of the picture as it stands before this turn. After the first
    // left turn that is 300 x 400; passing 400 x 300 again would put the frame in the wrong place.
    const TFBImageProperties twice = TurnOrMirror(left, TTurn::Left, QSize(300, 400));
    const TFBImageProperties half = TurnOrMirror(p, TTurn::HalfTurn, QSize(400, 300));
    EXPECT_EQ(twice.Orientation, half.Orientation);
    EXPECT_EQ(edges(twice.CropRect), edges(half.CropRect));
    const TFBImageProperties mirrored
        = TurnOrMirror(TurnOrMirror(p, TTurn::MirrorHorizontal, QSize(400, 300)),
            TTurn::MirrorHorizontal, QSize(400, 300));
    EXPECT_EQ(mirrored.Orientation, p.Orientation);
    EXPECT_EQ(edges(mirrored.CropRect), edges(p.CropRect));
}

// The turn button turns the preview as the page will show it: left is counter-clockwise.
TEST_F(ImageEditTabs, TurnLeftTurnsThePreview)
{
    TFBImageObject* o = photoObject(quadrantPicture(400, 300));
    auto form = openEditor(o, 1);
    form->sbtRotateLeft->click();
    EXPECT_EQ(form->FSettings.Orientation, QStringLiteral("1230"));
    EXPECT_EQ(form->FUndoState, 1);
    const Bitmap32& preview = form->View().Bitmap();
    // Stops here if the preview is not upright, because the pixel taken next would then say
    // nothing about the direction of the turn. A quarter of the way in on both axes lies in the
    // middle of the top-left quadrant.
    ASSERT_LT(preview.width(), preview.height());
    // counter-clockwise: the top-right quadrant (green) comes to the top left
    EXPECT_TRUE(near(preview.pixel(preview.width() / 4, preview.height() / 4), QuadrantColors[1]));
    EXPECT_TRUE(form->StatusText(1).startsWith(QLatin1String("300 x 400 px")));
}

// Crop edits are clamped to the picture; Crop makes the frame the whole working picture and
// Apply stores a picture of that size.
TEST_F(ImageEditTabs, CropEditsAndCropApply)
{
    TFBImageObject* o = photoObject(quadrantPicture(400, 300));
    auto form = openEditor(o, 0);
    // Fills all four edits and then calls the change handler once, so the clamping sees the
    // complete rectangle. Returns the frame that the settings hold afterwards.
    const auto crop = [&](double left, double top, double width, double height) {
        form->seditCropLeft->SetValue(left);
        form->seditCropTop->SetValue(top);
        form->seditCropWidth->SetValue(width);
        form->seditCropHeight->SetValue(height);
        form->SizeClick(form->seditCropHeight);
        return edges(form->FSettings.CropRect);
    };
    EXPECT_EQ(crop(350, 10, 200, 80), std::make_tuple(350, 10, 400, 90)); // width → side − left
    // Left 450 lies outside the 400 pixels, so it returns to 368 and leaves a frame 32 pixels wide
    // at the right edge.
    EXPECT_EQ(crop(450, 10, 100, 80), std::make_tuple(368, 10, 400, 90)); // left ≥ side
    // This last frame fits and stays as entered; it is the one the Crop button cuts out below, 100
    // x 80.
    EXPECT_EQ(crop(10, 10, 100, 80), std::make_tuple(10, 10, 110, 90));
    EXPECT_TRUE(form->sbtCropApply->isEnabled());
    form->sbtCropApply->click();
    EXPECT_EQ(QSize(form->FWorking.width(), form->FWorking.height()), QSize(100, 80));
    EXPECT_EQ(edges(form->FSettings.CropRect), std::make_tuple(0, 0, 100, 80));
    // After cropping, the frame covers the new working picture completely, so there is nothing
    // left to crop and the button goes off again.
    EXPECT_FALSE(form->sbtCropApply->isEnabled());
    EXPECT_TRUE(form->FSettings.SourceChanged);
    // Until this call the crop exists only in the editor's working picture. Applying writes it to
    // the home folder under the object's Id.
    ASSERT_TRUE(form->ApplyToObject());
    const QString file = homeFile(o->KeyStore()->Id + QStringLiteral(".imagex"));
    ASSERT_TRUE(QFileInfo::exists(file));
    // The stored file has its own extension, so an independent program reads the format from the
    // contents. Without that program installed only the file's existence is checked.
    if (!QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty()) {
        QProcess identify;
        identify.start(QStringLiteral("identify"),
            {QStringLiteral("-format"), QStringLiteral("%m %w %h"), file});
        identify.waitForFinished(20000);
        EXPECT_EQ(QString::fromLatin1(identify.readAllStandardOutput()).trimmed(),
            QStringLiteral("JPEG 100 80"));
    }
}

// The resample list of a middle double page in millimetres and inches; the free size
// proposes the picture's own pixels; enlarging asks first.
TEST_F(ImageEditTabs, ResampleListAndApply)
{
    TFBImageObject* o = photoObject(quadrantPicture(400, 300));
    auto form = openEditor(o, 0);
    QStringList texts;
    QList<int> values;
    // Collects texts and data once, so that a failing count can print the whole list. The count is
    // asserted first, because the fixed indexes below would otherwise reach past the end.
    for (int i = 0; i < form->cbResample->count(); ++i) {
        texts << form->cbResample->itemText(i);
        values << form->cbResample->itemData(i).toInt();
    }
    ASSERT_EQ(texts.size(), 11) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("Placed size (mm): 100 x 75"));
    // Each size is packed into one number, height * 65536 + width, in millimetres. Entry 2 is
    // therefore 216 x 303 and entry 3 the double page of 432 x 303. The free size carries 0, and
    // entries reading "-" are separators.
    EXPECT_EQ(values[0], 75 * 65536 + 100);
    EXPECT_EQ(texts[1], QStringLiteral("-"));
    EXPECT_EQ(values[2], 303 * 65536 + 216);
    EXPECT_EQ(values[3], 303 * 65536 + 432);
    EXPECT_EQ(values[5], 100 * 65536 + 150);
    EXPECT_EQ(values[10], 0);
    // placed 100 x 75 mm at 300 ppi = 1181 x 886, covered in the picture's 4:3
    EXPECT_EQ(form->seditResampleWidth->Value(), 1181);
    EXPECT_EQ(form->seditResampleHeight->Value(), 886);
    EXPECT_FALSE(form->seditResampleWidth->isEnabled());
    form->cbResample->setCurrentIndex(10);
    EXPECT_EQ(form->seditResampleWidth->Value(), 400);
    EXPECT_EQ(form->seditResampleHeight->Value(), 300);
    EXPECT_TRUE(form->seditResampleWidth->isEnabled());
    form->seditResampleWidth->SetValue(800);
    // Changing one side carries the other along in the picture's ratio: 800 * 300 / 400 = 600.
    form->SizeClick(form->seditResampleWidth);
    EXPECT_EQ(form->seditResampleHeight->Value(), 600);
    // The reply has to be in place before the click, because the question comes up during it.
    // Cancelling must leave both the picture and the undo state untouched.
    answers[QStringLiteral("MsgResample")] = mrCancel;
    form->sbtResampleApply->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgResample")});
    EXPECT_EQ(form->FWorking.width(), 400);
    EXPECT_EQ(form->FUndoState, 0);
    // The same click with the other reply resamples the picture and records one undo step.
    answers[QStringLiteral("MsgResample")] = mrOk;
    form->sbtResampleApply->click();
    EXPECT_EQ(QSize(form->FWorking.width(), form->FWorking.height()), QSize(800, 600));
    EXPECT_EQ(form->FUndoState, 1);
    // Closes the first editor before the unit and page change, so that the list below comes from a
    // newly opened one.
    form.reset();

    // inches, and the cover: its own size and no double page
    SetGlobalLengthUnit(LengthUnitInches);
    edit.CurrentIndex = 0;
    form = openEditor(o, 0);
    const QString inches = GlobalLengthUnitName();
    SetGlobalLengthUnit(LengthUnitMillimetres);
    EXPECT_EQ(
        form->cbResample->itemText(0), QStringLiteral("Placed size (%1): 3.94 x 2.95").arg(inches));
    // The data stay in millimetres although the text is in inches. The cover is 426 x 303, and a
    // separator follows directly where the inner page had its double size.
    EXPECT_EQ(form->cbResample->itemData(2).toInt(), 303 * 65536 + 426);
    EXPECT_EQ(form->cbResample->itemText(3), QStringLiteral("-"));
}

// A slider drag is one undo step and one render; arrow clicks render without undo.
TEST_F(ImageEditTabs, SliderPhases)
{
    TFBImageObject* o = photoObject(quadrantPicture(400, 300));
    auto form = openEditor(o, 2);
    // Opening the editor has already rendered, so the checks count from this number and not from
    // zero.
    const int renders = form->FRenderCount;
    TJvxSliderSpinEdit* slider = form->seditBrightness;
    // The slide methods are given screen coordinates, so the starting point on the button is
    // converted first and the later points are offsets from it.
    const QPoint at = slider->SlideButton()->mapToGlobal(QPoint(2, 2));
    slider->BeginSlide(at);
    slider->SlideTo(at + QPoint(30, 0));
    slider->SlideTo(at + QPoint(60, 0));
    slider->EndSlide();
    EXPECT_EQ(form->FUndoState, 1);
    EXPECT_EQ(form->FRenderCount, renders + 1);
    // Cleared by hand; otherwise the undo step from the drag would hide whether the arrow clicks
    // add one.
    form->FUndoState = 0;
    slider->Step(1);
    slider->Step(1);
    // One render from the drag plus one for each of the two steps.
    EXPECT_EQ(form->FRenderCount, renders + 3);
    EXPECT_EQ(form->FUndoState, 0);
    // The slider may hold a fraction, while the property is a whole number rounded to the nearest.
    EXPECT_EQ(form->GetProperties().Brightness, int(std::nearbyint(slider->Value())));
}

// The despeckle and noise previews run only for a size not shown yet.
TEST_F(ImageEditTabs, FilterPreviewsRunOncePerSize)
{
    TFBImageObject* o = photoObject(quadrantPicture(400, 300));
    auto form = openEditor(o, 3);
    for (TJvxSliderSpinEdit* slider : {form->seditDespeckleSize, form->seditNoiseSize}) {
        SCOPED_TRACE(slider->objectName().toStdString());
        // Counted anew for each slider, because both filters add to the same counter.
        const int runs = form->FPreviewFilterRuns;
        slider->Step(1);
        EXPECT_TRUE(form->FPending);
        EXPECT_EQ(form->FPreviewFilterRuns, runs + 1);
        // While a preview waits to be applied or cancelled, the tool layer is hidden; the Cancel
        // click below brings it back.
        EXPECT_FALSE(form->FToolLayer->Visible());
        const QPoint at = slider->SlideButton()->mapToGlobal(QPoint(2, 2));
        // A press and release without movement ends at the size already previewed, so the filter
        // must not run again. The step after it changes the size and does run it.
        slider->BeginSlide(at);
        slider->EndSlide(); // back at the size shown
        EXPECT_EQ(form->FPreviewFilterRuns, runs + 1);
        slider->Step(1);
        EXPECT_EQ(form->FPreviewFilterRuns, runs + 2);
        // Cancelling sets the slider back to 0 and ends the pending action, which also gives the
        // second slider a clean start.
        form->ActionClick(form->btActionCancel);
        EXPECT_FALSE(form->FPending);
        EXPECT_EQ(slider->Value(), 0);
        EXPECT_TRUE(form->FToolLayer->Visible());
    }
}

TEST_F(ImageEditTabs, ToningButtonsAndTheFirstMaskEntry)
{
    // Points the library root at the sample edition in the source tree before the editor opens, so
    // that the mask styles have effects to offer.
    RegisterVirtualPath(
        QStringLiteral("libroot"), sourceDir() + QStringLiteral("/data/edition/lib"));
    TFBImageObject* o = photoObject(quadrantPicture(400, 300));
    auto form = openEditor(o, 4);
    // The two buttons exclude each other, and clicking the active one switches toning off: sepia
    // gives 2, gray replaces it with 1, and gray again gives 0.
    form->sbtToningSepia->click();
    EXPECT_EQ(form->FSettings.Toning, 2);
    form->sbtToningGray->click();
    EXPECT_EQ(form->FSettings.Toning, 1);
    EXPECT_FALSE(form->sbtToningSepia->isChecked());
    form->sbtToningGray->click();
    EXPECT_EQ(form->FSettings.Toning, 0);

    form->PageControl->setCurrentIndex(5);
    auto* templates = static_cast<TTemplateBox*>(form->MaskTemplates);
    form->cbMaskFrameStyle->setCurrentIndex(2); // Soft masks
    ASSERT_GT(templates->ThumbCount(), 0);
    // Chooses the thumb directly and then calls the click handler, which takes the effect from the
    // current selection. No mouse position is involved.
    templates->Selection().Current = templates->Thumb(0);
    form->MaskClick(form->MaskTemplates);
    EXPECT_EQ(form->FSettings.MaskFrame.Kind, mfSquareMask);
    EXPECT_EQ(form->FSettings.MaskFrame.EffectName, QStringLiteral("softoval"));
    // The first entry stands for no mask: it clears the kind and the effect name and empties the
    // gallery.
    form->cbMaskFrameStyle->setCurrentIndex(0);
    EXPECT_EQ(form->FSettings.MaskFrame.Kind, mfNone);
    EXPECT_TRUE(form->FSettings.MaskFrame.EffectName.isEmpty());
    EXPECT_EQ(templates->ThumbCount(), 0);
}

// The sample edition's gallery: every style of the list shows its effects with their
// pictures, several masks of each kind and several frames, and each applies as its kind.
TEST_F(ImageEditTabs, SampleGalleryOffersSeveralMasksAndFrames)
{
    RegisterVirtualPath(
        QStringLiteral("libroot"), sourceDir() + QStringLiteral("/data/edition/lib"));
    TFBImageObject* o = photoObject(quadrantPicture(400, 300));
    auto form = openEditor(o, 4);
    // Shown for real, since the check below compares a cell with the visible part of the gallery,
    // which needs a finished layout.
    form->show();
    form->PageControl->setCurrentIndex(5);
    auto* templates = static_cast<TTemplateBox*>(form->MaskTemplates);
    std::map<int, QStringList> offered; // kind -> effect names
    // Starts at 1 because entry 0 offers no effects, and skips the separators inside the loop for
    // the same reason.
    for (int i = 1; i < form->cbMaskFrameStyle->count(); ++i) {
        if (form->cbMaskFrameStyle->itemText(i) == QLatin1String("-"))
            continue;
        // The kind of mask or frame sits in the y part of the point stored with the entry. It is
        // read before the switch and later compared with what clicking a thumb puts into the
        // settings.
        const int kind = form->cbMaskFrameStyle->itemData(i).toPoint().y();
        form->cbMaskFrameStyle->setCurrentIndex(i);
        // Lets pending layout and paint events run after the switch, so the cell and viewport
        // sizes belong to the new style.
        QApplication::processEvents();
        ASSERT_GT(templates->ThumbCount(), 0) << form->cbMaskFrameStyle->itemText(i).toStdString();
        // the row shows whole, captions included
        EXPECT_TRUE(templates->viewport()->rect().contains(templates->CellRect(0)))
            << templates->viewport()->height();
        for (int t = 0; t < templates->ThumbCount(); ++t) {
            TTemplateThumb* thumb = templates->Thumb(t);
            EXPECT_FALSE(thumb->Picture().isNull()) << thumb->Template()->Name.toStdString();
            templates->Selection().Current = thumb;
            form->MaskClick(form->MaskTemplates);
            EXPECT_EQ(form->FSettings.MaskFrame.Kind, kind)
                << thumb->Template()->Name.toStdString();
            offered[kind] << form->FSettings.MaskFrame.EffectName;
        }
    }
    // Looking up a kind that no style offered creates an empty list in the map, so a missing kind
    // fails here with size 0 and not with a crash.
    EXPECT_GE(offered[mfSquareMask].size(), 3) << offered[mfSquareMask].join(u' ').toStdString();
    EXPECT_GE(offered[mfRoundMask].size(), 3) << offered[mfRoundMask].join(u' ').toStdString();
    EXPECT_GE(offered[mfFrame].size(), 4) << offered[mfFrame].join(u' ').toStdString();
    EXPECT_GE(offered[mfDecoration].size(), 1);
}

} // namespace
} // namespace albumen::test

namespace albumen::test {
namespace {

// Red eye lowers the red inside the area only, also on a quarter-turned photo (the area is in
// the turned picture's pixels).
TEST_F(ImageEditTabs, RedEyeLowersRedInTheAreaOnly)
{
    // A skin tone with red 200 and two pupils with red 220, each of radius 10. The second pupil is
    // the control: it must keep its exact colour when only the first is treated.
    QImage face(400, 300, QImage::Format_ARGB32);
    face.fill(qRgb(200, 160, 140));
    QPainter painter(&face);
    painter.setBrush(QColor(220, 20, 30));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(120, 150), 10, 10);
    painter.drawEllipse(QPoint(280, 150), 10, 10);
    // Ends painting before the image is copied into a photo and read.
    painter.end();
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned);
        TFBImageObject* o = photoObject(face);
        if (turned)
            o->Rotate(1); // counter-clockwise: source (x, y) shows at (y, 400 - x)
        auto form = openEditor(o, 3);
        form->sbtRedEye->click();
        ASSERT_TRUE(form->FPending);
        EXPECT_TRUE(form->sbtRedEye->isChecked());
        // The cast checks the layer's type as well: while red eye is active, the tool layer has to
        // be the red-eye one. After applying, the plain view layer must be back.
        auto* area = dynamic_cast<TRedEyeLayer*>(form->FToolLayer);
        ASSERT_NE(area, nullptr);
        // the area over the left pupil, in shown pixels
        const QPoint pupil = turned ? QPoint(150, 400 - 120) : QPoint(120, 150);
        // A 32 x 32 square around the pupil, wide enough for its 20 pixels and far from the other
        // pupil. On the turned photo its centre is (150, 280).
        area->SetLocation(
            FloatRect{pupil.x() - 16.0, pupil.y() - 16.0, pupil.x() + 16.0, pupil.y() + 16.0});
        form->ActionClick(form->btActionApply);
        EXPECT_FALSE(form->sbtRedEye->isChecked());
        EXPECT_NE(dynamic_cast<TViewLayer*>(form->FToolLayer), nullptr);
        // The working picture stays in the source's orientation, so the same pixels are read in
        // both rounds. For the turned photo this proves that the area was mapped back from (150,
        // 280) to (120, 150).
        const QImage result = form->FWorking.toImage();
        EXPECT_LT(qRed(result.pixel(120, 150)), 150) << "the left pupil lost its red";
        EXPECT_EQ(qRed(result.pixel(280, 150)), 220) << "the right pupil is outside the area";
        EXPECT_EQ(result.pixel(20, 20), face.pixel(20, 20));
        EXPECT_TRUE(form->FSettings.SourceChanged);
    }
}

} // namespace
} // namespace albumen::test
