#include "shell/panels/FmTools.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBTextObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "editors/image/TfrmImageEdit.h"
#include "editors/text/TZTRichEdit.h"
#include "editors/text/TfrmTextEditor.h"
#include "platform/scan/SaneScanner.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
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
        TFBEdit* edit = window->Document();
        TFBSinglePage* page = edit->GetCurrentDoublePage()->LeftPage.get();
        TFBObjectIni* keys
            = page->Append(std::make_unique<TFBObjectIni>(edit, QString(), kind, -1, page));
        keys->SetValue("position", "100;80;120;60;0");
        TFBLayoutObject* object = keys->CreateLayer(*edit->View(), dmWorkspace);
        edit->Selected = object;
        return object;
    }
    // Answers the first visible dialog of type T with `result`; true when one was seen.
    template <class T>
    void answerDialog(bool& seen, int result, const std::function<void(T*)>& act = {})
    {
        QTimer::singleShot(0, [&seen, result, act] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<T*>(w); form && form->isVisible()) {
                    seen = true;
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
    answerDialog<TfrmTextEditor>(opened, 1, [](TfrmTextEditor* form) {
        form->Editor()->selectAll();
        QTest::keyClicks(form->Editor(), "Double-clicked");
    });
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
        window->Document()->Modified = false;
        bool textEditor = false, imageEditor = false;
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
    QApplication::processEvents();
    EXPECT_FALSE(textEditor);
    EXPECT_FALSE(imageEditor);
}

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
    edit->ImageCommand(0, sourceDir() + QStringLiteral("/data/edition/data/order.jpg"), photo);
    ASSERT_FALSE(photo->IsEmpty());
    edit->Selected = photo;
    TfmTools* tools = window->Tools;
    struct Case {
        int brightness, sharpness;
        bool lighten, darken, sharpen, soften;
    };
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
    tools->ImageClick(7);
    EXPECT_EQ(photo->Settings().Brightness, 100);
    photo->Settings().Sharpness = 3;
    tools->ImageClick(10);
    EXPECT_EQ(photo->Settings().Sharpness, 2);
    const bool fit = photo->Settings().FitWhole;
    tools->sbtImageFit->click();
    EXPECT_EQ(photo->Settings().FitWhole, !fit);
    tools->UpdateFromSelection();
    EXPECT_EQ(tools->sbtImageFit->isChecked(), !fit);
    // Backspace empties the frame
    EXPECT_TRUE(tools->HandleKey(Qt::Key_Backspace));
    EXPECT_TRUE(photo->IsEmpty());
    EXPECT_FALSE(tools->HandleKey(Qt::Key_A));
}

TEST_F(ToolsPanel, AClickForAnotherKindDoesNothing)
{
    newBook();
    auto* text = dynamic_cast<TFBTextObject*>(placeObject(otText));
    ASSERT_NE(text, nullptr);
    window->Document()->Modified = false;
    for (int tag : {1, 4, 6, 7, 9, 11, 14})
        window->Tools->ImageClick(tag);
    for (int tag : {1, 2, 4})
        window->Tools->BackgroundClick(tag);
    EXPECT_FALSE(window->Document()->Modified);
}

} // namespace
} // namespace albumen::test
