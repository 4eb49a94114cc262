// The template save dialog on a book of the sample edition: what it offers and previews,
// the files it writes, and the way through the library panel.

#include "../main/ShellFixture.h"

#include "controls/templates/TemplateBox.h"
#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "platform/imageview/ImageViewWidget.h"
#include "shell/panels/FmLibrary.h"
#include "shell/panels/TemplateSaveForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace albumen::test {

namespace {

// Every file name expected below comes from this moment: 2011-03-03 14:05:09 becomes 11 03 03 14
// 05 09 05, that is year, month, day, hour, minute, second and the minutes again.
const QDateTime kClock(QDate(2011, 3, 3), QTime(14, 5, 9));

// The window, made by the base fixture, hands out both the document and the panel; the pointers
// here are borrowed and nothing in this class deletes them.
class TemplateSaveDialog : public ShellWindowTest {
protected:
    void prepareSettings() override
    {
        // Both languages between which the first test switches are listed.
        writeConfiguration("[settings]\r\nlanguages=English;German\r\n[library]\r\ntoolbar=1\r\n");
    }
    void TearDown() override
    {
        // The base class finishes before the configuration is reset, so its closing work still
        // runs on this test's settings.
        ShellWindowTest::TearDown();
        ResetConfiguration();
    }

    // A middle double page of a new book, with the layout group's box.
    void SetUp() override
    {
        ShellWindowTest::SetUp();
        newBook();
        edit = window->Document();
        // The search ends at the first middle double page, because a move to it is all the tests
        // need. Without one the current page stays as it was and the assertion below reports it.
        for (int i = 0; i < edit->DoublePageCount(); ++i)
            if (edit->DoublePages[std::size_t(i)]->Kind == dpMiddle) {
                edit->Navigate(i, false);
                break;
            }
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the page
        // and the panel without checking them again.
        ASSERT_EQ(edit->GetCurrentDoublePage()->Kind, dpMiddle);
        panel = window->findChild<TfmLibrary*>(QStringLiteral("Lib"));
        ASSERT_NE(panel, nullptr);
        panel->UpdateTabs();
    }

    // Only plain files are listed, sorted by name. A folder that does not exist gives an empty
    // list too, so "no files" also covers "no folder".
    QStringList Files(const QString& token) const
    {
        return QDir(ExpandToNativePath(token)).entryList(QDir::Files, QDir::Name);
    }

    TFBEdit* edit = nullptr;
    TfmLibrary* panel = nullptr;
};

TEST_F(TemplateSaveDialog, TheSampleCategoriesShowInEnglishAndInGerman)
{
    // The combo box is read anew on each call, so the same lambda serves before and after the
    // change of language.
    const auto captions = [this](int tab) {
        QStringList items;
        for (int i = 0; i < panel->Tab(tab).Combo->count(); ++i)
            items << panel->Tab(tab).Combo->itemText(i);
        return items;
    };
    EXPECT_TRUE(captions(1).contains(QStringLiteral("Colours")));
    EXPECT_TRUE(captions(2).contains(QStringLiteral("Photos and text")));
    WriteUserIniValue(
        QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("German"));
    // The ini value is written first, as the panel is to pick up the new language in this call.
    panel->LanguageChanged();
    EXPECT_TRUE(captions(1).contains(QStringLiteral("Farben")))
        << captions(1).join(u',').toStdString();
    EXPECT_TRUE(captions(2).contains(QStringLiteral("Fotos und Text")));
    // The English caption must be gone: the list has to be replaced, not extended by the German
    // names.
    EXPECT_FALSE(captions(2).contains(QStringLiteral("Photos and text")));
}

// Follows one save from the choice of source through preview, thumbnail and written files, then
// repeats it at the same clock time and has the first data file read by a foreign ini parser.
TEST_F(TemplateSaveDialog, LayoutOfTheLeftPageIsWrittenUnderTheClockWithItsThumbnail)
{
    TfrmTemplateSave dialog(*edit);
    // The clock is replaced before the save, which makes the file name predictable.
    dialog.Now = [] { return kClock; };
    dialog.Initialize(2, panel->Tab(2).Box);
    // A middle page offers three layout sources: code 6 at index 0, the left page's code 7 at
    // index 1, and one more.
    ASSERT_EQ(dialog.cbSource->count(), 3);
    EXPECT_EQ(dialog.cbSource->itemData(0).toInt(), 6);
    EXPECT_EQ(dialog.cbSource->itemText(1), QStringLiteral("Layout of the left page"));
    // The category the box shows is chosen.
    ASSERT_GE(dialog.cbCategory->currentIndex(), 0);
    EXPECT_EQ(dialog.cbCategory->currentText(), panel->Tab(2).Box->GetCategoryCaption());
    EXPECT_TRUE(dialog.btOK->isEnabled());

    // Code 7 previews only the left page's objects that are no backgrounds.
    dialog.cbSource->setCurrentIndex(1);
    // The handler is called directly, so the checks below don't depend on whether the index change
    // has already reached it.
    dialog.DialogChange(dialog.cbSource);
    const LayerCollection& layers = dialog.Image->View().Layers();
    QList<TFBLayoutObject*> objects;
    // Layers that are no layout objects are passed over. Positions in this list therefore count
    // layout objects only, and that is the numbering PreviewLayers() is compared with below.
    for (int i = 0; i < layers.Count(); ++i)
        if (auto* object = dynamic_cast<TFBLayoutObject*>(layers.Items(i)))
            objects << object;
    const TFBDoublePage* page = edit->GetCurrentDoublePage();
    int leftObjects = 0;
    for (const auto& keys : page->LeftPage->Objects)
        leftObjects += keys->Kind != otBackground ? 1 : 0;
    // With no objects on the left page the comparison below could succeed on an empty preview, so
    // that case stops the test.
    ASSERT_GT(leftObjects, 0) << "the sample layout puts objects on the left page";
    EXPECT_EQ(dialog.PreviewLayers().size(), leftObjects);
    // Checked in both directions: an object in the preview set must be visible and one outside it
    // must be hidden.
    for (int i = 0; i < objects.size(); ++i)
        EXPECT_EQ(objects[i]->Visible(), dialog.PreviewLayers().contains(i)) << i;

    // With ALBUMEN_SCREENSHOT_DIR set the dialog is kept there as template-save.png.
    if (const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR"); !shots.isEmpty()) {
        dialog.show();
        // Lets the event loop run for a moment, so the dialog can be laid out and painted before
        // it is grabbed.
        QTest::qWait(50);
        dialog.grab().save(shots + QStringLiteral("/template-save.png"));
    }
    const Bitmap32 thumb = dialog.MakeTemplateThumb();
    EXPECT_LE(thumb.width(), 64);
    EXPECT_LE(thumb.height(), 64);
    // Half a page is taller than wide where the double page is wider than tall.
    const double pageAspect = page->Width / page->Height;
    ASSERT_GT(pageAspect, 1.2);
    // For a double page of aspect 1.4 the half has 0.7, which a thumbnail of 45 by 64 pixels meets
    // with 0.703. The tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(double(thumb.width()) / thumb.height(), pageAspect / 2, 0.1);
    EXPECT_EQ(thumb.pixel(0, 0), 0xFF808080u);

    dialog.btOK->click();
    EXPECT_EQ(dialog.result(), int(mrOk));
    const QString data = ExpandToNativePath(QStringLiteral("{_layout}\\lt_11030314050905.data"));
    EXPECT_EQ(dialog.WrittenFile(), data);
    ASSERT_TRUE(QFileInfo::exists(data));
    const QString thumbFile
        = ExpandToNativePath(QStringLiteral("{_layout}\\lt_11030314050905.thumb"));
    // The extension names no image format, so the reader has to find "jpeg" from the content.
    QImageReader reader(thumbFile);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_LE(reader.size().width(), 64);
    EXPECT_LE(reader.size().height(), 64);
    QFile file(data);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Kept to prove after the second save that the first file was not touched.
    const QByteArray before = file.readAll();
    file.close();

    // A second save in the same second gets a name of its own and leaves the first alone.
    TfrmTemplateSave again(*edit);
    again.Now = [] { return kClock; };
    again.Initialize(2, panel->Tab(2).Box);
    again.btOK->click();
    // 14:05:10, and the minutes once more
    EXPECT_EQ(again.WrittenFile().toStdString(),
        ExpandToNativePath(QStringLiteral("{_layout}\\lt_11030314051005.data")).toStdString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    // Python's own ini reader sees the category, the group and the type.
    const QString python = QStringLiteral("/usr/bin/python3");
    // All checks of the dialog have run by now; a machine without the interpreter misses only the
    // ini comparison.
    if (!QFileInfo::exists(python))
        GTEST_SKIP() << "python3 is not installed";
    QProcess reading;
    // The raw parser leaves percent signs alone, strict=False tolerates repeated sections and
    // keys, and latin-1 can decode any byte, so only the file's structure can make the reading
    // fail.
    reading.start(python,
        {QStringLiteral("-c"),
            QStringLiteral("import configparser,sys\n"
                           "c=configparser.RawConfigParser(strict=False)\n"
                           "c.read(sys.argv[1],encoding='latin-1')\n"
                           "print(c['common']['category'],c['common']['type'],"
                           "c['common']['subtype'],c['common']['single'])"),
            data});
    ASSERT_TRUE(reading.waitForFinished(10000));
    // The category is expected as the combo item's data, not as the caption the user sees.
    EXPECT_EQ(QString::fromUtf8(reading.readAllStandardOutput()).trimmed(),
        dialog.cbCategory->currentData().toString() + QStringLiteral(" layout custom 1"));
}

TEST_F(TemplateSaveDialog, AFolderThatCannotBeMadeShowsTheErrorAndKeepsTheDialog)
{
    // A file where the group's folder should be: no folder can be made there, whoever runs
    // the test.
    const QString folder = ExpandToNativePath(QStringLiteral("{_layout}"));
    // Only the parent is made, because the blocking file has to take the folder's own name.
    QDir().mkpath(QFileInfo(folder).path());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TfrmTemplateSave dialog(*edit);
    QStringList errors;
    // Collects the message, so its number and wording can be checked.
    dialog.ShowError = [&](const QString& text) { errors << text; };
    dialog.Initialize(2, panel->Tab(2).Box);
    dialog.show();
    dialog.btOK->click();
    EXPECT_EQ(errors.size(), 1);
    // value(0) yields an empty string for an empty list, so a missing message fails the check
    // instead of reading past the end.
    EXPECT_TRUE(errors.value(0).startsWith(QStringLiteral("The template could not be saved")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.WrittenFile().isEmpty());
    EXPECT_EQ(QFileInfo(folder).size(), 0);
    // The dialog must still work after the failed save, and cancelling has to end it with its own
    // result.
    dialog.btCancel->click();
    EXPECT_EQ(dialog.result(), int(mrCancel));
}

TEST_F(TemplateSaveDialog, SavedFromThePanelItShowsInItsCategoryAndDeletesWithItsThreeFiles)
{
    panel->PageControl->setCurrentIndex(2);
    ASSERT_TRUE(panel->tbSave->isVisible());
    panel->UpdateButtons();
    ASSERT_TRUE(panel->tbSave->isEnabled());
    TTemplateBox* box = panel->Tab(2).Box;
    const QString category = box->GetCategoryCaption();
    const int before = box->ThumbCount();
    // Queued before the trigger, since the dialog runs modally inside it: the timer fires in the
    // dialog's event loop, and nothing after the trigger runs until the dialog closes.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmTemplateSave*>(QApplication::activeModalWidget());
        // Inside the lambda a failed assertion leaves only the lambda, not the test.
        ASSERT_NE(dialog, nullptr);
        dialog->cbSource->setCurrentIndex(0); // the whole double page
        dialog->DialogChange(dialog->cbSource);
        dialog->btOK->click();
    });
    panel->tbSave->trigger();
    // The panel must stay on its category, or the count below would be that of another one.
    EXPECT_EQ(box->GetCategoryCaption(), category);
    ASSERT_EQ(box->ThumbCount(), before + 1);
    const QStringList written = Files(QStringLiteral("{_layout}"));
    ASSERT_EQ(written.size(), 2) << written.join(u',').toStdString(); // .data and .thumb
    TTemplateThumb* saved = nullptr;
    // The folder holds the two files of one template, so the box item that is not from the library
    // is the one just saved.
    for (int i = 0; i < box->ThumbCount(); ++i)
        if (!box->Thumb(i)->IsLibraryTemplate())
            saved = box->Thumb(i);
    ASSERT_NE(saved, nullptr);
    saved->Select(Qt::NoModifier);
    // The delete button depends on the selection, so the buttons are updated after the thumbnail
    // is selected.
    panel->UpdateButtons();
    EXPECT_TRUE(panel->tbDelete->isEnabled());
    // "MsgDeleteTemplate" is answered Yes.
    QTimer::singleShot(0, [] {
        if (QWidget* question = QApplication::activeModalWidget())
            for (QPushButton* button : question->findChildren<QPushButton*>())
                if (button->text().remove(u'&') == QLatin1String("Yes"))
                    button->click();
    });
    panel->tbDelete->trigger();
    EXPECT_TRUE(Files(QStringLiteral("{_layout}")).isEmpty());
    EXPECT_EQ(box->ThumbCount(), before);
}

} // namespace
} // namespace albumen::test
