// Pictures of the text editor for people to look at: the editor on a wide box (a spine
// longer than the window, zoomed) and the format-template list. They are written only
// when ALBUMEN_SCREENSHOTS names a folder; run under Xvfb for the real look.

#include "editors/text/TZTRichEdit.h"
#include "editors/text/TfrmFormatTemplatesEdit.h"
#include "editors/text/TfrmTextEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "TextEditorFixture.h"

namespace albumen::test {
namespace {

class TextEditorScreenshots : public TextEditorFixture {};

TEST_F(TextEditorScreenshots, WideBoxAndTemplateList)
{
    const QString folder = qEnvironmentVariable("ALBUMEN_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set ALBUMEN_SCREENSHOTS to a folder to write the pictures";
    ASSERT_TRUE(QFile::copy(
        sourceDir() + "/data/edition/data/text.zip", temp.filePath("edition/data/text.zip")));
    TfrmTextEditor form;
    TfrmTextEditor::TInitData data;
    data.spine = true;
    data.width = 300;
    data.kind = QStringLiteral("rtf");
    data.text = QStringLiteral(
        "{\\rtf1{\\fonttbl{\\f0 Liberation Serif;}{\\f1 DejaVu Sans;}}\\pard\\qc\\f0\\fs48\\b "
        "Our Summer by the Lake\\b0\\fs28  \\f1 2026 \\endash  photos of the family\\par}");
    form.InitDialog(data);
    form.SizeEditorWindow();
    form.show();
    QApplication::processEvents();
    QTest::qWait(200);
    // on a screen narrower than the box the window stays on it and the view zooms
    EXPECT_LE(form.frameGeometry().width(), form.screen()->availableGeometry().width());
    ASSERT_TRUE(form.grab().save(folder + "/texteditor-wide-box.png"));

    TfrmFormatTemplatesEdit list;
    list.LoadFormatTemplates();
    list.show();
    QApplication::processEvents();
    QTest::qWait(200);
    ASSERT_TRUE(list.grab().save(folder + "/texteditor-format-templates.png"));
}

} // namespace
} // namespace albumen::test
