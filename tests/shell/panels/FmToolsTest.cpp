/*
 * Tests the tools panel for photos, texts, spines and mask frames in a real main window. A test
 * opens a book, places an object on the left page and selects it, lets the panel read the
 * selection with UpdateFromSelection, and then works the panel through its controls or through
 * click methods that take a command tag. The result is read from the object or the document, often
 * with Modified or Undo. Modal dialogs are answered by a call queued beforehand, while pickers,
 * questions and the long fill are replaced through the panel's function members.
 */
#include "shell/panels/FmTools.h"
#include "controls/JvxSliderSpinEdit.h"
#include "controls/ZTDropDownButtonEx.h"
#include "controls/ZTFontComboBox.h"
#include "controls/colour/ZTColorButton2.h"
#include "document/content/ZTAutoFillData.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "editors/image/TfrmImageEdit.h"
#include "editors/text/TZTRichEdit.h"
#include "editors/text/TfrmTextEditor.h"
#include "platform/ini/IniFile.h"
#include "platform/scan/SaneScanner.h"
#include "shell/panels/ZTLibBrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorSpace>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "../main/ShellFixture.h"

namespace albumen::test {
namespace {

class ToolsPanel : public ShellWindowTest {
protected:
    // A fresh object of the kind on the shown left page, selected.
    TFBLayoutObject* placeObject(TFBObjectType kind)
    {
        // Adds a record to the page, gives it a place, builds the visible object from it and
        // selects that. The page owns the record and the caller gets a borrowed pointer.
        TFBEdit* edit = window->Document();
        TFBSinglePage* page = edit->GetCurrentDoublePage()->LeftPage.get();
        TFBObjectIni* keys
            = page->Append(std::make_unique<TFBObjectIni>(edit, QString(), kind, -1, page));
        // The position is written before CreateLayer, so that the object is built with it.
        keys->SetValue("position", "100;80;120;60;0");
        TFBLayoutObject* object = keys->CreateLayer(*edit->View(), dmWorkspace);
        edit->Selected = object;
        return object;
    }
    // Answers the first visible dialog of type T with `result`; true when one was seen.
    template <class T>
    void answerDialog(bool& seen, int result, const std::function<void(T*)>& act = {})
    {
        // Must be called before the dialog opens: the queued call then runs inside the dialog's
        // own event loop. It looks once, so seen stays false if no such dialog is visible by then.
        // The flag is held by reference and has to live until the call has run.
        QTimer::singleShot(0, [&seen, result, act] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<T*>(w); form && form->isVisible()) {
                    seen = true;
                    // The action works on the form while it is still open; closing it comes after.
                    if (act)
                        act(form);
                    static_cast<QDialog*>(form)->done(result);
                }
        });
    }
};

TEST_F(ToolsPanel, DoubleClickOnATextBoxEditsItAndOkPutsTheTextOntoThePage)
{
    newBook();
    auto* text = dynamic_cast<TFBTextObject*>(placeObject(otText));
    ASSERT_NE(text, nullptr);
    bool opened = false;
    // Result 1 is Accepted. Selecting all first lets the typed words replace whatever the editor
    // shows.
    answerDialog<TfrmTextEditor>(opened, 1, [](TfrmTextEditor* form) {
        form->Editor()->selectAll();
        QTest::keyClicks(form->Editor(), "Double-clicked");
    });
    // This goes through the window's double-click handler, so the way from the window to the panel
    // is tested as well.
    window->ObjectDblClick(text, 0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(text->Text().contains(QStringLiteral("Double-clicked")));
    EXPECT_TRUE(window->Document()->Modified);
}

TEST_F(ToolsPanel, DoubleClickOpensTheEditorOfTheKindAndCancelChangesNothing)
{
    newBook();
    for (TFBObjectType kind : {otText, otImage}) {
        SCOPED_TRACE(int(kind));
        TFBLayoutObject* object = placeObject(kind);
        ASSERT_NE(object, nullptr);
        // Placing the object may already count as a change, so the flag is cleared just before the
        // editor opens.
        window->Document()->Modified = false;
        bool textEditor = false, imageEditor = false;
        // An answer is queued for both editors, each with 0, Rejected. The one that finds its
        // dialog tells which editor opened.
        answerDialog<TfrmTextEditor>(textEditor, 0);
        answerDialog<TfrmImageEdit>(imageEditor, 0);
        window->Tools->EditSelectedObject(0);
        // The answer for the editor that did not open is still queued: let it run while the
        // flags it writes to exist.
        QApplication::processEvents();
        EXPECT_EQ(textEditor, kind == otText);
        EXPECT_EQ(imageEditor, kind == otImage);
        EXPECT_FALSE(window->Document()->Modified);
    }
    // The editor looks for scanners on a thread of its own; the test program must not end
    // while that thread is still inside the scanner library.
    SaneScanner::WaitForDevices(30000);
}

TEST_F(ToolsPanel, DoubleClickWithoutABookOpensNothing)
{
    bool textEditor = false, imageEditor = false;
    answerDialog<TfrmTextEditor>(textEditor, 0);
    answerDialog<TfrmImageEdit>(imageEditor, 0);
    window->Tools->EditSelectedObject(0);
    // No dialog ran an event loop here, so the queued answers are let run now, while their flags
    // still exist.
    QApplication::processEvents();
    EXPECT_FALSE(textEditor);
    EXPECT_FALSE(imageEditor);
}

// Goes through three states in turn: no book, a book with nothing selected, and an empty photo
// frame.
TEST_F(ToolsPanel, ThePanelShowsTheSelectedKindsTabOrTheNoToolsHint)
{
    TfmTools* tools = window->Tools;
    tools->UpdateFromSelection();
    EXPECT_FALSE(tools->NoTools->isHidden()) << "no book";
    newBook();
    window->Document()->Selected = nullptr;
    tools->UpdateFromSelection();
    EXPECT_FALSE(tools->NoTools->isHidden()) << "nothing selected";
    EXPECT_TRUE(tools->PageControl->isHidden());

    placeObject(otImage); // an empty photo frame
    tools->UpdateFromSelection();
    EXPECT_TRUE(tools->NoTools->isHidden());
    EXPECT_EQ(tools->PageControl->currentWidget(), tools->tsImage);
    // Of all the tabs, the selected kind's own must be the one that is visible.
    for (int i = 0; i < tools->PageControl->count(); ++i)
        EXPECT_EQ(
            tools->PageControl->isTabVisible(i), tools->PageControl->widget(i) == tools->tsImage);
    // an empty frame can only be edited
    for (QAbstractButton* button : tools->tsImage->findChildren<QAbstractButton*>())
        EXPECT_EQ(button->isEnabled(), button == tools->btImageEdit)
            << button->objectName().toStdString();
}

TEST_F(ToolsPanel, PhotoButtonsSendTheirSettingsAndStopAtTheRangesEnds)
{
    newBook();
    auto* photo = dynamic_cast<TFBImageObject*>(placeObject(otImage));
    ASSERT_NE(photo, nullptr);
    TFBEdit* edit = window->Document();
    // Command 0 loads a picture into the frame; the panel's photo buttons need a filled one.
    edit->ImageCommand(0, sourceDir() + QStringLiteral("/data/edition/data/order.jpg"), photo);
    ASSERT_FALSE(photo->IsEmpty());
    edit->Selected = photo;
    TfmTools* tools = window->Tools;
    // The settings to start from, and which of the four buttons may then be used.
    struct Case {
        int brightness, sharpness;
        bool lighten, darken, sharpen, soften;
    };
    // Brightness runs from -100 to 100 and sharpness from 0 to 10. At 100 there is no lightening
    // and at -100 no darkening, at 10 no sharpening and at 0 no softening; -99 and 9, one step
    // inside, leave all four enabled.
    for (const Case& c : {Case{100, 10, false, true, false, true},
             Case{-100, 0, true, false, true, false}, Case{-99, 9, true, true, true, true}}) {
        SCOPED_TRACE(c.brightness);
        photo->Settings().Brightness = c.brightness;
        photo->Settings().Sharpness = c.sharpness;
        tools->UpdateFromSelection();
        EXPECT_EQ(tools->sbtImageLighten->isEnabled(), c.lighten);
        EXPECT_EQ(tools->sbtImageDarken->isEnabled(), c.darken);
        EXPECT_EQ(tools->sbtImageSharpenP->isEnabled(), c.sharpen);
        EXPECT_EQ(tools->sbtImageSharpenM->isEnabled(), c.soften);
    }
    // a step from 98 stops at the top of the range instead of going to 103
    photo->Settings().Brightness = 98;
    // Tag 7 lightens by 5.
    tools->ImageClick(7);
    EXPECT_EQ(photo->Settings().Brightness, 100);
    photo->Settings().Sharpness = 3;
    // Tag 10 softens by 1, so 3 becomes 2.
    tools->ImageClick(10);
    EXPECT_EQ(photo->Settings().Sharpness, 2);
    const bool fit = photo->Settings().FitWhole;
    // The button is really clicked, so its connection to the command is tested along with the
    // switch.
    tools->sbtImageFit->click();
    EXPECT_EQ(photo->Settings().FitWhole, !fit);
    tools->UpdateFromSelection();
    EXPECT_EQ(tools->sbtImageFit->isChecked(), !fit);
    // Backspace empties the frame
    EXPECT_TRUE(tools->HandleKey(Qt::Key_Backspace));
    EXPECT_TRUE(photo->IsEmpty());
    // The return value tells whether the panel used the key; a plain letter is no command of its
    // own.
    EXPECT_FALSE(tools->HandleKey(Qt::Key_A));
}

TEST_F(ToolsPanel, AClickForAnotherKindDoesNothing)
{
    newBook();
    auto* text = dynamic_cast<TFBTextObject*>(placeObject(otText));
    ASSERT_NE(text, nullptr);
    window->Document()->Modified = false;
    // A text is selected, so the photo and background commands have to notice the wrong kind and
    // leave the document as it is.
    for (int tag : {1, 4, 6, 7, 9, 11, 14})
        window->Tools->ImageClick(tag);
    for (int tag : {1, 2, 4})
        window->Tools->BackgroundClick(tag);
    EXPECT_FALSE(window->Document()->Modified);
}

// A photo frame with the sample photo on the shown left page, selected.
TFBImageObject* placePhoto(ToolsPanel&, TFBEdit* edit, TFBLayoutObject* object)
{
    auto* photo = dynamic_cast<TFBImageObject*>(object);
    // An object of another kind is left alone and comes back as null, which the tests check before
    // using it.
    if (photo) {
        edit->ImageCommand(0, sourceDir() + QStringLiteral("/data/edition/data/order.jpg"), photo);
        edit->Selected = photo;
    }
    return photo;
}

TEST_F(ToolsPanel, TheMaskFramePickerOffersTheStylesEffectsAndSendsTheChosenKind)
{
    newBook();
    TFBEdit* edit = window->Document();
    TFBImageObject* photo = placePhoto(*this, edit, placeObject(otImage));
    ASSERT_NE(photo, nullptr);
    // a name that would reach outside the effects folder adds no item
    edit->StyleFile->setText(QStringLiteral("maskframe"), QStringLiteral("count"), "12");
    // The style lists eleven effects, numbered 0 to 10. The count is raised to 12 and number 11
    // gets the bad name, so the list below must still end with "garland".
    edit->StyleFile->setText(QStringLiteral("maskframe"), QStringLiteral("11"), "../x");
    TfmTools* tools = window->Tools;
    tools->UpdateFromSelection();
    EXPECT_TRUE(tools->MaskFramePicture().isNull()) << "no mask yet: the crossed box";
    QStringList offered;
    QString pick;
    QPoint opened;
    // Stands in for the popup: it notes what is offered, chooses the entry whose file name equals
    // pick, and returns whether something was chosen.
    tools->RunPicker
        = [&](TZTLibBrowser& picker, QWidget*, const QPoint& at, int columns, int rows) {
              EXPECT_EQ(columns, 2);
              EXPECT_EQ(rows, 4);
              opened = at;
              picker.Fill(columns, rows);
              // The function runs once for each opening, so the names from the last one are
              // dropped.
              offered.clear();
              for (const auto& item : picker.ItemList())
                  offered << QFileInfo(ToNativePath(item->Text)).completeBaseName();
              // offered and the item list run in step, so an index in one is good for the other.
              // An empty pick matches the first entry, the one without a file, which means no
              // mask.
              for (int i = 0; i < int(picker.ItemList().size()); ++i)
                  if (offered[i] == pick)
                      picker.Choose(i);
              return picker.Chosen;
          };
    struct Case {
        const char* name;
        int kind;
    };
    // The kind follows from the chosen effect: round gives 2, classic 3, softsquare 1. The empty
    // name comes last, when there is a mask to take off.
    for (const Case& c :
        {Case{"round", 2}, Case{"classic", 3}, Case{"softsquare", 1}, Case{"", 0}}) {
        SCOPED_TRACE(c.name);
        pick = QLatin1String(c.name);
        tools->ImageClick(12);
        EXPECT_EQ(offered,
            QStringList({"", "softsquare", "softoval", "vignette", "round", "heart", "star",
                "classic", "simple", "rounded", "wave", "garland"}));
        EXPECT_EQ(photo->Settings().MaskFrame.Kind, c.kind);
        if (c.kind != 0) {
            EXPECT_EQ(photo->Settings().MaskFrame.EffectName, pick);
            QImageReader thumb(sourceDir() + QStringLiteral("/data/edition/lib/effects/") + pick
                + QStringLiteral(".thumb"));
            // a 16-bit thumbnail reads as 64-bit colour here and as 32-bit in the panel
            // the pixels, not the colour space Qt's reader takes from the file's chunks
            QImage shown = tools->MaskFramePicture().convertToFormat(QImage::Format_ARGB32);
            QImage file = thumb.read().convertToFormat(QImage::Format_ARGB32);
            shown.setColorSpace(QColorSpace());
            file.setColorSpace(QColorSpace());
            EXPECT_EQ(shown, file) << "the button shows the .thumb";
        } else {
            EXPECT_TRUE(tools->MaskFramePicture().isNull());
        }
    }
    // The picker opens 70 pixels left of the middle of the button's picture part and 2 above its
    // lower edge; a part 160 wide gives x = 10.
    EXPECT_EQ(opened,
        QPoint(tools->sbtImageMaskFrame->PicturePart()->width() / 2 - 70,
            tools->sbtImageMaskFrame->PicturePart()->height() - 2));
    // Ctrl+Backspace takes the mask off again
    pick = QStringLiteral("wave");
    tools->ImageClick(12);
    ASSERT_EQ(photo->Settings().MaskFrame.Kind, 3);
    EXPECT_TRUE(tools->HandleKey(Qt::Key_Backspace, Qt::ControlModifier));
    EXPECT_EQ(photo->Settings().MaskFrame.Kind, 0);
    EXPECT_FALSE(tools->HandleKey(Qt::Key_Backspace, Qt::ControlModifier)) << "nothing to remove";
    // popup item 256 makes it the default of photos added later, without an undo step
    pick = QStringLiteral("round");
    tools->ImageClick(12);
    // Read after the mask has been set, so that only the next command could change it.
    const int undo = edit->UndoState;
    tools->ImageClick(256);
    EXPECT_EQ(DefaultImageProperties().MaskFrame.EffectName, QStringLiteral("round"));
    EXPECT_EQ(DefaultImageProperties().MaskFrame.Kind, 2);
    EXPECT_EQ(edit->UndoState, undo);
    // The defaults are shared by the whole process; left as they are, photos in later tests would
    // start with the round mask.
    DefaultImageProperties().MaskFrame = TMaskFrameData();
}

TEST_F(ToolsPanel, MaskFrameForManyPhotosAsksRunsAndAlwaysRemovesTheProgressHook)
{
    newBook();
    TFBEdit* edit = window->Document();
    // Double page 2 lies inside the book and has both of its pages, which the page range below
    // counts on.
    edit->Navigate(2, false);
    TFBImageObject* photo = placePhoto(*this, edit, placeObject(otImage));
    ASSERT_NE(photo, nullptr);
    TMaskFrameData round;
    round.Kind = 2;
    round.EffectName = QStringLiteral("round");
    // The selected photo's mask is the pattern that the request copies.
    edit->ImageCommand(12, round, photo);
    TfmTools* tools = window->Tools;

    TZTAutoFillData request;
    // Tag 257 means the shown double page: two page numbers, but a single double page, 2 to 2, for
    // Undo.
    ASSERT_TRUE(tools->BuildMaskFrameRequest(257, request));
    EXPECT_TRUE(request.FrameOnly);
    EXPECT_FALSE(request.DoublePageSteps);
    EXPECT_EQ(request.ProgressBy, 2);
    EXPECT_TRUE(request.Undo);
    EXPECT_EQ(request.MaskFrame.EffectName, QStringLiteral("round"));
    EXPECT_EQ(request.FirstPage, edit->GetCurrentPageNumber(false));
    EXPECT_EQ(request.LastPage, request.FirstPage + 1) << "a middle double page has two pages";
    EXPECT_EQ(request.UndoFirst, 2);
    EXPECT_EQ(request.UndoLast, 2);
    // Tag 258 means the whole book. Page numbers run up to the page count itself, while Undo
    // counts double pages from 0 and so ends at their number less 1.
    ASSERT_TRUE(tools->BuildMaskFrameRequest(258, request));
    EXPECT_EQ(request.FirstPage, 0);
    EXPECT_EQ(request.LastPage, edit->GetPageCount());
    EXPECT_EQ(request.UndoFirst, 0);
    EXPECT_EQ(request.UndoLast, edit->DoublePageCount() - 1);

    QStringList told;
    QList<int> replies;
    // Replies are used up in order, and Cancel is given once none are left.
    tools->AskUser = [&](const QString& text, int, TMsgDlgButtons) {
        told << text;
        return replies.isEmpty() ? int(mrCancel) : replies.takeFirst();
    };
    int runs = 0;
    bool hooked = false;
    // Stands in for the fill: it counts the runs, notes whether the progress hook was set during
    // the run, and returns false as a failed fill would.
    tools->RunMaskFrameFill = [&](TFBEdit& document, TZTAutoFillData&) {
        ++runs;
        hooked = bool(document.OnProgress);
        return false;
    };
    // No reply is prepared, so the question gets Cancel and the fill must not start.
    tools->ImageClick(258);
    EXPECT_EQ(told, QStringList({tools->Text(QStringLiteral("MsgAutoFill"))}));
    EXPECT_EQ(runs, 0) << "Cancel runs nothing";
    told.clear();
    // The first reply starts the fill and the second closes the error message, which is therefore
    // the second text told.
    replies = {int(mrOk), int(mrOk)};
    tools->ImageClick(257);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(hooked);
    EXPECT_EQ(told.value(1), tools->Text(QStringLiteral("MsgAutoFillError")));
    EXPECT_FALSE(bool(edit->OnProgress));
    // An exception has to end like a returned false: the same message, and the hook removed. The
    // function just throws, so its bool result has to be spelled out.
    tools->RunMaskFrameFill
        = [&](TFBEdit&, TZTAutoFillData&) -> bool { throw std::runtime_error("fill failed"); };
    told.clear();
    replies = {int(mrOk), int(mrOk)};
    tools->ImageClick(257);
    EXPECT_EQ(told.value(1), tools->Text(QStringLiteral("MsgAutoFillError")));
    EXPECT_FALSE(bool(edit->OnProgress));
}

TEST_F(ToolsPanel, MaskFrameOfTheDoublePageReachesItsOtherPhotosUnderTheProgressWindow)
{
    newBook();
    TFBEdit* edit = window->Document();
    edit->Navigate(2, false);
    // Two photos on one page; the one placed last stays selected and passes its mask on to the
    // other.
    TFBImageObject* other = placePhoto(*this, edit, placeObject(otImage));
    TFBImageObject* photo = placePhoto(*this, edit, placeObject(otImage));
    ASSERT_TRUE(photo && other);
    TMaskFrameData round;
    round.Kind = 2;
    round.EffectName = QStringLiteral("round");
    edit->ImageCommand(12, round, photo);
    // Without this check a mask that was there from the start would make the test pass.
    ASSERT_EQ(other->Settings().MaskFrame.Kind, 0);
    TfmTools* tools = window->Tools;
    // OK to each question, so the real fill runs this time.
    tools->AskUser = [](const QString&, int, TMsgDlgButtons) { return int(mrOk); };
    // The pointer will not outlast the fill, but the id does.
    const QString otherId = other->KeyStore()->Id;
    tools->ImageClick(257);
    // the fill makes the page's objects anew
    TFBObjectIni* keys = edit->FindObjectById(otherId);
    ASSERT_TRUE(keys && keys->Layer);
    other = dynamic_cast<TFBImageObject*>(keys->Layer);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Settings().MaskFrame.Kind, 2);
    EXPECT_EQ(other->Settings().MaskFrame.EffectName, QStringLiteral("round"));
    EXPECT_FALSE(bool(edit->OnProgress));
}

TEST_F(ToolsPanel, TheSimpleTextRecordKeepsItsFieldsAndTheSizeOfTheText)
{
    // A size as typed and the record it must lead to. The fields are font, size, style, alignment,
    // colour and text, in that order.
    struct Case {
        const char* size;
        const char* record;
    };
    // A size of "0" or an empty one falls back to the last argument, 24, and "007" is read as the
    // number 7. The opaque colour 0xFFFF0000 is written as #FF0000.
    for (const Case& c :
        {Case{"12", "Arial;12;1;0;#FF0000;Hello"}, Case{"0", "Arial;24;1;0;#FF0000;Hello"},
            Case{"", "Arial;24;1;0;#FF0000;Hello"}, Case{"007", "Arial;7;1;0;#FF0000;Hello"}})
        EXPECT_EQ(SimpleTextRecord(QStringLiteral("Arial"), QLatin1String(c.size), 1, 0,
                      0xFFFF0000u, QStringLiteral("Hello"), 24),
            QLatin1String(c.record));
}

// Takes one text box from empty through rich to simple text and back to empty, and checks at each
// stage which controls can be used.
TEST_F(ToolsPanel, TheTextTabSendsTheSimpleTextAndFollowsTheKindOfText)
{
    newBook();
    TFBEdit* edit = window->Document();
    auto* text = dynamic_cast<TFBTextObject*>(placeObject(otText));
    ASSERT_NE(text, nullptr);
    TfmTools* tools = window->Tools;
    // Lists the names of the enabled buttons and combo boxes. Children without a name are left
    // out, and sorting makes the result independent of the order in which Qt finds them.
    auto enabledSet = [tools] {
        QStringList names;
        for (QWidget* w : tools->tsText->findChildren<QWidget*>())
            if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) && w->isEnabled()
                && !w->objectName().isEmpty())
                names << w->objectName();
        names.sort();
        return names;
    };
    // Written in sorted order, because it is compared with the sorted result as it stands.
    const QStringList filledOnly = {
        "btTextClear", "btTextEdit", "sbtTextAlignBottom", "sbtTextAlignMiddle", "sbtTextAlignTop"};
    tools->UpdateFromSelection();
    EXPECT_EQ(tools->PageControl->currentWidget(), tools->tsText);
    EXPECT_EQ(enabledSet(), QStringList({"btTextEdit"})) << "an empty text";
    // typing into it offers the simple-text settings
    tools->editTextQuick->setText(QStringLiteral("typed"));
    EXPECT_TRUE(tools->sbtTextBold->isEnabled());
    EXPECT_TRUE(tools->cbTextSize->isEnabled());

    // Command 5 puts in RTF, which turns the box into a rich text.
    edit->TextCommand(5, QStringLiteral("{\\rtf1\\ansi Rich}"), text);
    tools->UpdateFromSelection();
    EXPECT_EQ(enabledSet(), filledOnly) << "a rich text";
    EXPECT_TRUE(tools->editTextQuick->text().isEmpty());
    // leaving the quick field of a rich text untouched keeps the rich text
    QFocusEvent leave(QEvent::FocusOut);
    // The event is handled before sendEvent returns. The quick field is empty for a rich text, so
    // sending its content on leaving would wipe the text.
    QApplication::sendEvent(tools->editTextQuick, &leave);
    EXPECT_EQ(text->TextKind(), QStringLiteral("rtf"));

    // a simple text with a ";" of its own goes through the document and back
    tools->editTextQuick->setText(QStringLiteral("a;b"));
    tools->cbTextSize->setEditText(QStringLiteral("14"));
    // One click sends everything at once: the typed text, the size 14 and the alignment.
    tools->sbtTextRight->click();
    ASSERT_EQ(text->TextKind(), QStringLiteral("simple"));
    // The text is the last field of a record divided by ";", and its own ";" must not cut it
    // short.
    EXPECT_EQ(text->Text(), QStringLiteral("a;b"));
    EXPECT_EQ(int(text->SimpleStyle().size), 14);
    // Alignment 2 is right.
    EXPECT_EQ(text->SimpleStyle().alignment, 2);
    tools->sbtTextBold->click();
    tools->sbtTextUnderline->click();
    // The style is a sum of bits: bold 1 and underline 4 make 5, so italic stays unchecked further
    // down.
    EXPECT_EQ(text->SimpleStyle().style, 5);
    tools->UpdateFromSelection();
    EXPECT_EQ(tools->editTextQuick->text(), QStringLiteral("a;b"));
    EXPECT_TRUE(tools->sbtTextBold->isChecked());
    EXPECT_FALSE(tools->sbtTextItalic->isChecked());
    EXPECT_TRUE(tools->sbtTextRight->isChecked());
    EXPECT_EQ(tools->cbTextSize->currentText(), QStringLiteral("14"));
    QStringList all = filledOnly;
    all << "cbTextFont"
        << "cbTextSize"
        << "sbtTextBold"
        << "sbtTextCenter"
        << "sbtTextColor"
        << "sbtTextItalic"
        << "sbtTextLeft"
        << "sbtTextRight"
        << "sbtTextUnderline";
    all.sort();
    EXPECT_EQ(enabledSet(), all) << "a simple text";

    // a size of 0 keeps the text's size
    tools->cbTextSize->setEditText(QStringLiteral("0"));
    // Tag 6 sends the size.
    tools->TextClick(6);
    EXPECT_EQ(int(text->SimpleStyle().size), 14);

    // the size box takes digits and Backspace only; Enter on an empty box is passed on
    tools->cbTextSize->setEditText(QString());
    // The "x" is swallowed on the way, which leaves 16.
    QTest::keyClicks(tools->cbTextSize->lineEdit(), "1x6");
    EXPECT_EQ(tools->cbTextSize->currentText(), QStringLiteral("16"));
    EXPECT_TRUE(tools->cbTextSizeKeyPress(Qt::Key_Return, QStringLiteral("\r")));
    EXPECT_EQ(int(text->SimpleStyle().size), 16) << "Enter sends the size";
    tools->cbTextSize->setEditText(QString());
    // There is no size to send, so false lets the key go on.
    EXPECT_FALSE(tools->cbTextSizeKeyPress(Qt::Key_Return, QStringLiteral("\r")));
    // True means that the key is used up: the letter does not reach the box, while Backspace below
    // returns false and goes on to edit it.
    EXPECT_TRUE(tools->cbTextSizeKeyPress(Qt::Key_A, QStringLiteral("a")));
    EXPECT_FALSE(tools->cbTextSizeKeyPress(Qt::Key_Backspace, QString()));

    // vertical alignment and clear
    for (int tag : {3, 1, 2}) {
        // Tags 1 to 3 set the alignments 0 to 2. Starting with 3 makes each of the later clicks a
        // real change.
        tools->TextClick(tag);
        EXPECT_EQ(text->Alignment(), tag - 1);
    }
    EXPECT_TRUE(tools->HandleKey(Qt::Key_Backspace));
    EXPECT_TRUE(text->IsEmpty());
}

TEST_F(ToolsPanel, TheSpineOpacityIsShownInPercentAndEverySpinIsOneUndoStep)
{
    // 0x80 is 128 of 255, or 50.2 percent, shown as 50.
    EXPECT_EQ(SpineAlphaPercent(0x80FF0000u), 50);
    // The way back is not exact: 50 percent of 255 is 127.5 and gives 0x7F, so a colour with 0x80
    // changes slightly if the shown percentage is sent.
    EXPECT_EQ(SpineAlphaByte(50), 0x7F);
    EXPECT_EQ(SpineAlphaPercent(0xFF000000u), 100);
    EXPECT_EQ(SpineAlphaByte(100), 0xFF);
    EXPECT_EQ(SpineAlphaByte(0), 0);

    newBook();
    TFBEdit* edit = window->Document();
    auto* spine = dynamic_cast<TFBSpineObject*>(placeObject(otSpine));
    ASSERT_NE(spine, nullptr);
    // The first two digits after "#" are the opacity, the rest is the colour: half transparent
    // red.
    edit->SpineCommand(2, QStringLiteral("color;#80FF0000"), spine);
    TfmTools* tools = window->Tools;
    tools->UpdateFromSelection();
    EXPECT_EQ(tools->PageControl->currentWidget(), tools->tsSpine);
    EXPECT_TRUE(tools->chkbSpineColor->isChecked());
    EXPECT_EQ(int(tools->seditSpineAlpha->Value()), 50);
    EXPECT_TRUE(tools->seditSpineAlpha->isEnabled());

    // Undo shows the page anew and may make its layers again: the spine is looked up
    // after every step rather than held across it
    auto currentSpine = [edit]() -> TFBSpineObject* {
        QString ids;
        // Takes the first spine in the list of ids. Null when there is none or when it has no
        // layer at the moment.
        edit->ListObjectsOfKind(otSpine, ids);
        TFBObjectIni* ini = edit->FindObjectById(ids.section(u';', 0, 0));
        return ini ? dynamic_cast<TFBSpineObject*>(ini->Layer) : nullptr;
    };

    // a typed value changes the page at once and becomes one undo step on leaving the field
    const std::uint32_t before = spine->Color();
    // Cleared so that the check below proves that this edit marks the book as modified.
    edit->Modified = false;
    // The text is set with its percent sign, as the field shows it, and is read as 30.
    tools->seditSpineAlpha->setText(QStringLiteral("30 %"));
    // The top byte is the opacity. The page follows the typing before the value is sent.
    EXPECT_EQ(spine->Color() >> 24, std::uint32_t(SpineAlphaByte(30))) << "live";
    tools->SpineClick(2, -1);
    spine = currentSpine();
    ASSERT_NE(spine, nullptr);
    // Only the opacity changes; the red below it stays as it was.
    EXPECT_EQ(spine->Color(), (std::uint32_t(SpineAlphaByte(30)) << 24) | 0xFF0000u);
    EXPECT_TRUE(edit->Modified);
    edit->Undo();
    spine = currentSpine();
    ASSERT_NE(spine, nullptr);
    EXPECT_EQ(spine->Color(), before) << "one Undo takes the typed value back";

    // ten steps of a spin are one undo step
    edit->Selected = spine;
    // Undo changed the colour behind the panel's back, so the field is read again before the spin
    // starts from it.
    tools->UpdateFromSelection();
    const std::uint32_t start = spine->Color();
    TJvxSliderSpinEdit* alpha = tools->seditSpineAlpha;
    // A point inside the slide button, in screen coordinates, from which the moves are measured.
    const QPoint button = alpha->SlideButton()->mapToGlobal(QPoint(2, 2));
    // The slide is driven by direct calls instead of mouse events: ten moves of 8 pixels to the
    // left, and EndSlide closes them as one step.
    alpha->BeginSlide(button);
    for (int i = 1; i <= 10; ++i)
        alpha->SlideTo(button - QPoint(8 * i, 0));
    alpha->EndSlide();
    spine = currentSpine();
    ASSERT_NE(spine, nullptr);
    EXPECT_NE(spine->Color(), start);
    // The opacity on the page has to agree with the percentage left in the field.
    EXPECT_EQ(spine->Color() >> 24, std::uint32_t(SpineAlphaByte(int(alpha->Value()))));
    edit->Undo();
    spine = currentSpine();
    ASSERT_NE(spine, nullptr);
    // A single Undo reaches the colour from before the slide, so the moves in between left no
    // steps of their own.
    EXPECT_EQ(spine->Color(), start);

    // the check box switches the colour off and the colour controls with it
    tools->UpdateFromSelection();
    tools->chkbSpineColor->click();
    EXPECT_FALSE(tools->sbtSpineColor->isEnabled());
    EXPECT_FALSE(tools->seditSpineAlpha->isEnabled());
    // The selected object is asked for anew, since sending the change may have replaced the spine.
    auto* current = dynamic_cast<TFBSpineObject*>(edit->Selected);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Type(), QStringLiteral("none"));
}

TEST_F(ToolsPanel, ButtonsCarryTheirGlyphsAndARightToLeftLayoutMirrorsTheRowsOnce)
{
    TfmTools* tools = window->Tools;
    for (QToolButton* button :
        {tools->sbtImageRotateLeft, tools->sbtImageMirrorV, tools->sbtImageSharpenM,
            tools->sbtTextBold, tools->sbtTextAlignBottom, tools->sbtBackgroundMirrorH})
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    EXPECT_EQ(tools->PageControl->tabText(tools->PageControl->indexOf(tools->tsSpine)),
        QStringLiteral("Spine"));
    // The "&" marks the letter that works as the button's shortcut.
    EXPECT_EQ(tools->btImageClear->text(), QStringLiteral("Re&move"));
    newBook();
    EXPECT_TRUE(tools->btCalDate->isHidden()) << "the photo book's style offers no dates";
    // Lays the photo tab out at a fixed size and returns the left edges of the two rotate buttons.
    auto positions = [tools] {
        tools->resize(240, 300);
        tools->PageControl->show();
        tools->PageControl->setCurrentWidget(tools->tsImage);
        tools->tsImage->resize(230, 260);
        // Forces the layout to be worked out now; otherwise it would wait for the event loop and
        // the positions would be old.
        tools->tsImage->layout()->activate();
        return std::pair{tools->sbtImageRotateLeft->x(), tools->sbtImageRotateRight->x()};
    };
    const auto [left, right] = positions();
    EXPECT_LT(left, right);
    // Qt mirrors a layout by itself when the direction changes. A panel that also swapped its rows
    // would turn them twice and end up in the old order.
    tools->setLayoutDirection(Qt::RightToLeft);
    const auto [leftRtl, rightRtl] = positions();
    EXPECT_GT(leftRtl, rightRtl) << "rotate left stands right of rotate right";
    // The direction is put back, so the panel ends the test as it began.
    tools->setLayoutDirection(Qt::LeftToRight);
}

} // namespace
} // namespace albumen::test
