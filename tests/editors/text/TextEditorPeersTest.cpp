// The editor's RTF against independent readers and writers: LibreOffice reads what the
// editor hands to the page and saves, and the editor opens RTF that LibreOffice wrote.

#include "editors/text/TZTRichEdit.h"
#include "editors/text/TfrmTextEditor.h"

#include <QAction>
#include <QComboBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTextCursor>
#include <QUrl>

#include "TextEditorFixture.h"

namespace albumen::test {
namespace {

// Umlauts, Greek and Japanese together do not fit a single-byte code page, so the RTF must carry
// characters beyond one.
const QString sample = QStringLiteral("Grüße – Ελληνικά – 日本");

class TextEditorPeers : public TextEditorFixture {};

// Takes the same formatted text by two routes, the result handed to the page and the saved file,
// and expects the same formatting from both after conversion to XHTML.
TEST_F(TextEditorPeers, LibreOfficeReadsTheEditorsRtf)
{
    // LibreOffice takes from seconds to minutes on a busy machine: the check runs when asked
    if (qEnvironmentVariable("ALBUMEN_LIBREOFFICE_CHECK") != QLatin1String("1"))
        GTEST_SKIP() << "set ALBUMEN_LIBREOFFICE_CHECK=1 to run LibreOffice over the editor's RTF";
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice, libreoffice-writer-nogui) is not installed";
    TfrmTextEditor form;
    // Answers at once, so that no question waits for a user.
    form.AskUser = [](const QString&, int, int) { return 1; };
    form.InitDialog({});
    form.Editor()->setPlainText(sample);
    // The selection comes before the style calls so that they act on the whole text and not just
    // on the caret.
    form.Editor()->selectAll();
    for (const char* name : {"tbBold", "tbItalic", "tbUnderline", "tbAlignCenter"})
        form.StyleClick(form.Action(QString::fromLatin1(name)));
    form.SizeBox()->setEditText(QStringLiteral("24"));
    form.StyleClick(form.SizeBox());
    form.ChooseColor = [](TColor& color) {
        // TColor keeps red in the lowest byte: 0x0000FF is pure red and has to come out as #ff0000
        // in the HTML.
        color = 0x0000FF;
        return true;
    };
    form.ColorClick();
    writeFile(temp.filePath("command.rtf"), form.ResultRtf()); // what TextCommand gets
    ASSERT_TRUE(form.SaveTextFile(temp.filePath("saved.rtf")));

    // one batched run with a private profile
    QProcess process;
    // Puts error output into the same stream, so the message for a bad exit code shows it too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With the user's own profile, a LibreOffice that is already open could take over the request.
    // Passing both files at once pays for the slow start only once.
    process.start(soffice,
        {"-env:UserInstallation=" + QUrl::fromLocalFile(temp.filePath("profile")).toString(),
            "--headless", "--convert-to", "html:XHTML Writer File:UTF8", "--outdir",
            temp.filePath("out"), temp.filePath("command.rtf"), temp.filePath("saved.rtf")});
    // The limit is 600000 ms, ten minutes; the default of 30 seconds could be too short on a busy
    // machine.
    ASSERT_TRUE(process.waitForFinished(600000)) << "LibreOffice did not finish";
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    for (const char* base : {"command", "saved"}) {
        SCOPED_TRACE(base);
        // The converter keeps the base name, so command.rtf becomes out/command.html.
        const QString html = QString::fromUtf8(readFile(temp.filePath("out/") + base + ".html"));
        // The sample must stand in one piece: a tag in the middle of it would fail this check.
        EXPECT_TRUE(html.contains(sample)) << html.toStdString();
        // Tags and colour digits may come in either case. The checks below also accept a style
        // property or an element for bold, italic and underline.
        const QString lower = html.toLower();
        EXPECT_TRUE(lower.contains(QStringLiteral("font-weight:bold")) || lower.contains("<b>")
            || lower.contains(QStringLiteral("<strong")));
        EXPECT_TRUE(lower.contains(QStringLiteral("italic")) || lower.contains("<i>")
            || lower.contains(QStringLiteral("<em")));
        EXPECT_TRUE(lower.contains(QStringLiteral("underline")) || lower.contains("<u>"));
        EXPECT_TRUE(lower.contains(QStringLiteral("24pt")));
        EXPECT_TRUE(lower.contains(QStringLiteral("#ff0000")));
        EXPECT_TRUE(lower.contains(QStringLiteral("center")));
    }
}

TEST_F(TextEditorPeers, RtfWrittenByLibreOfficeOpensWithItsFormatting)
{
    ALBUMEN_REQUIRE_FIXTURES("rtf");
    TfrmTextEditor form;
    QStringList messages;
    form.AskUser = [&](const QString& text, int, int) {
        messages << text;
        return 6;
    };
    form.InitDialog({});
    ASSERT_TRUE(form.LoadTextFile(fixtureDir + "/lo02_character_formatting.rtf"));
    // The text file also supplies positions: a paragraph break counts as one character in it and
    // in the document, so an index found here can serve as a cursor position.
    const QString expected
        = QString::fromUtf8(readFile(fixtureDir + "/lo02_character_formatting.txt"));
    EXPECT_EQ(form.Editor()->toPlainText().left(30), expected.left(30));
    // "bold text" in the first paragraph is bold, "Basic: " is not
    QTextCursor cursor(form.Editor()->document());
    // charFormat() describes the character before the cursor, so the added 1 puts the cursor
    // behind the "b" of "bold".
    cursor.setPosition(int(expected.indexOf(QStringLiteral("bold text"))) + 1);
    EXPECT_GE(cursor.charFormat().fontWeight(), QFont::Bold);
    // By the same rule, position 2 reads the second character, the "a" of "Basic".
    cursor.setPosition(2);
    EXPECT_LT(cursor.charFormat().fontWeight(), QFont::Bold);
}

} // namespace
} // namespace albumen::test
