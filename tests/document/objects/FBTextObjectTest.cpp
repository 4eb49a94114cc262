/*
 * Follows a text object from its keys to its file, its warnings, its pixels and the clipboard.
 * textKeys makes the key store and textLayer the layer on top of it; keys that should count at
 * load are appended between the two. AssignText is the usual way in: it writes or removes the
 * object's .text file, updates the data key and refreshes the warnings, which the tests then read
 * from the key store. The drawing tests paint the whole view, so layers of an earlier object would
 * show up in the result.
 */
#include "document/objects/FBTextObject.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include "ImageObjectFixture.h"

namespace albumen::test {
namespace {

QByteArray textFileBytes(const QString& name)
{
    QFile file(name);
    // A file that cannot be opened reads as empty, which the size check of the caller then
    // reports.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TextObject : public ImageObjectFixture {
protected:
    TFBObjectIni* textKeys(const QByteArray& position = "100;80;120;60;0")
    {
        return addObject(left(), otText, position);
    }
    TFBTextObject* textLayer(TFBObjectIni* keys, std::uint8_t mode = dmWorkspace)
    {
        auto* layer = static_cast<TFBTextObject*>(
            CreateLayoutObject<TFBTextObject>(&edit, mode, &view.Layers(), keys));
        // Only linked display modes let the key store point back to its layer; in other modes the
        // layer stands beside it unlinked.
        if (IsLinkedDisplayMode(mode))
            keys->Layer = layer;
        return layer;
    }
    static TZTSimpleText dejaVu(double size = 20)
    {
        TZTSimpleText style;
        // A named font makes the results predictable: which glyphs exist and how high a line is
        // depend on it.
        style.fontName = QStringLiteral("DejaVu Sans");
        style.size = size;
        style.color = QColor(Qt::black);
        return style;
    }
    // The bounding box of the pixels darker than the background.
    static QRect inkBox(const Bitmap32& b)
    {
        QRect box;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const Color32 c = b.pixel(x, y);
                // All three channels must be dark, so coloured pixels do not count as ink. The box
                // stays null when nothing is found.
                if (((c >> 8) & 0xFF) < 110 && (c & 0xFF) < 110 && ((c >> 16) & 0xFF) < 110)
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    }
};

TEST_F(TextObject, OlderKeysAreUpgradedOnLoadAndWrittenBackInTheCurrentForm)
{
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        QString kind;
        int alignment;
        QString text;
        QByteArray savedEditor;
        bool simpletextAfterSave;
    };
    // "multiline=1" is an older way to say "rtf", and a missing type means "simple". For "rtf" the
    // simpletext key is dropped on saving; in the last case the alignment of 0 wins over the 2
    // inside simpletext.
    const Case cases[] = {
        {"multiline", {"multiline=1", "data=Hello"}, "rtf", 1, "Hello", ";0", false},
        {"no type", {"data=Plain"}, "simple", 1, "Plain", ";0", true},
        {"rtf ignores simpletext",
            {"type=rtf", "alignment=2", "simpletext=Arial;12;1;0;#FF0000", "editor=1031;1"}, "rtf",
            2, "", "1031;1", false},
        {"simple", {"type=simple", "alignment=0", "simpletext=DejaVu Sans;12;1;2;#FF8000"},
            "simple", 0, "", ";0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFBObjectIni* keys = textKeys();
        // The upgrade happens while the layer is made, so the old lines must be there before
        // textLayer is called. That is also why "multiline" is already gone ahead of SaveToIni.
        keys->Lines.append(c.lines);
        TFBTextObject* text = textLayer(keys);
        EXPECT_EQ(text->TextKind(), c.kind);
        EXPECT_EQ(text->Alignment(), c.alignment);
        EXPECT_EQ(text->Text(), c.text);
        EXPECT_FALSE(keys->HasKey("multiline"));
        text->SaveToIni();
        EXPECT_EQ(keys->GetValue("editor"), c.savedEditor);
        EXPECT_EQ(keys->HasKey("simpletext"), c.simpletextAfterSave);
    }
    // the style of a "simple" text is read and written with its colour red first
    TFBObjectIni* keys = textKeys();
    // The fields are font, size, style, alignment and colour, and saving has to give back the
    // identical string.
    keys->Lines.append({"type=simple", "simpletext=DejaVu Sans;12;1;2;#FF8000"});
    TFBTextObject* text = textLayer(keys);
    EXPECT_EQ(text->SimpleStyle().fontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(text->SimpleStyle().size, 12);
    EXPECT_EQ(text->SimpleStyle().style, 1);
    EXPECT_EQ(text->SimpleStyle().alignment, 2);
    EXPECT_EQ(text->SimpleStyle().color, QColor(255, 128, 0));
    text->SaveToIni();
    EXPECT_EQ(keys->GetValue("simpletext"), "DejaVu Sans;12;1;2;#FF8000");
}

TEST_F(TextObject, TextFileIsUtf16WithItsMarkAndEmptyingRemovesIt)
{
    TFBObjectIni* keys = textKeys();
    TFBTextObject* text = textLayer(keys);
    EXPECT_TRUE(keys->Warnings.Contains(wlEmpty) || text->IsEmpty());
    // Umlauts, a semicolon and Hebrew letters: the first and last need more than ASCII, and the
    // semicolon is a separator in other values.
    const QString content = QStringLiteral("Grüße; שלום");
    text->SetSimpleStyle(dejaVu());
    text->AssignText(content, QStringLiteral("simple"));
    const QString file = homeFile(keys->Id + QStringLiteral(".text"));
    const QByteArray bytes = textFileBytes(file);
    ASSERT_GE(bytes.size(), 2);
    // FF FE marks little-endian UTF-16. The length is passed so that exactly two bytes are
    // compared.
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    // The key names the file without its extension.
    EXPECT_EQ(keys->GetValue("data"), "{home}\\" + keys->Id.toUtf8());
    EXPECT_FALSE(text->IsEmpty());
    EXPECT_EQ(text->Text(), content); // read back after the reload

    const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
    if (!iconv.isEmpty()) {
        QProcess process;
        // An independent reader for the file, used only where it is installed. Given plain UTF-16
        // it takes the byte order from the mark and drops the mark, so the output must equal the
        // text alone.
        process.start(iconv,
            {QStringLiteral("-f"), QStringLiteral("UTF-16"), QStringLiteral("-t"),
                QStringLiteral("UTF-8"), file});
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), content);
    }

    // Emptying works the same for either kind; the text before was "simple".
    text->AssignText(QString(), QStringLiteral("rtf"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(keys->GetValue("data").isEmpty());
    EXPECT_TRUE(text->IsEmpty());
    EXPECT_TRUE(keys->Warnings.Contains(wlEmpty));
}

TEST_F(TextObject, ScriptResultsGiveTheirTextEvenWithSemicolons)
{
    struct Case {
        QByteArray result;
        bool found;
        QByteArray text;
    };
    // A semicolon ends the text only when a known key follows. In "a;b=c;font=Arial" the piece
    // "b=c" still belongs to the text, while "font=" closes it.
    const Case cases[] = {
        {"text=Hello", true, "Hello"},
        {"size=12;text=Hello", true, "Hello"},
        {"text=Tom; Anna; Ben", true, "Tom; Anna; Ben"},
        {"text=a;b=c;font=Arial", true, "a;b=c"},
        {"font=Arial;size=12", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.constData());
        QByteArray text;
        EXPECT_EQ(ScriptResultText(c.result, text), c.found);
        // The output is looked at only when a text was found; nothing is promised about it
        // otherwise.
        if (c.found) {
            EXPECT_EQ(text, c.text);
        }
    }

    TFBObjectIni* keys = textKeys();
    TFBTextObject* text = textLayer(keys);
    // A result without a text must not store the raw string as the object's content.
    text->SetText("font=Arial;size=12");
    EXPECT_TRUE(keys->GetValue("data").isEmpty());
    text->SetText(QStringLiteral("text=Tom; Anna; Zoë").toUtf8());
    text->Reload();
    EXPECT_EQ(text->Text(), QStringLiteral("Tom; Anna; Zoë"));
}

TEST_F(TextObject, WarningsForCutTextAndMissingGlyphs)
{
    // The box is 12 mm high. One line of 14 points needs about 5 mm and fits, while four need at
    // least 4 x 4.9 = 19.8 mm and are cut.
    TFBObjectIni* keys = textKeys("100;80;60;12;0");
    TFBTextObject* text = textLayer(keys);
    text->SetSimpleStyle(dejaVu(14));
    text->AssignText(QStringLiteral("One line"), QStringLiteral("simple"));
    EXPECT_FALSE(keys->Warnings.Contains(wlTextCut));
    EXPECT_FALSE(keys->Warnings.Contains(wlInvalidCharacter));

    text->AssignText(QStringLiteral("One\nTwo\nThree\nFour"), QStringLiteral("simple"));
    EXPECT_TRUE(keys->Warnings.Contains(wlTextCut));

    // Tibetan has no glyphs in DejaVu Sans
    text->AssignText(QStringLiteral("ab \u0F40\u0F41"), QStringLiteral("simple"));
    EXPECT_TRUE(keys->Warnings.Contains(wlInvalidCharacter));
    // Each assignment judges both warnings afresh, so the cut from the previous text must be gone.
    EXPECT_FALSE(keys->Warnings.Contains(wlTextCut));
}

TEST_F(TextObject, TurnedTextIsDrawnInsideItsBoxAndCutAtItsEdge)
{
    // a tall narrow column of text, turned a quarter: its ink lies across
    TFBObjectIni* keys = textKeys("100;120;30;150;90");
    TFBTextObject* text = textLayer(keys);
    text->SetSimpleStyle(dejaVu(24));
    text->AssignText(QStringLiteral("AAAA\nBBBB\nCCCC"), QStringLiteral("simple"));
    text->SetAlignment(0);
    const QRect ink = inkBox(paint());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.width(), ink.height());
    const QRect bounds = text->GetBoundingRect();
    // One pixel of slack allows for rounding and smoothed edges.
    EXPECT_TRUE(bounds.adjusted(-1, -1, 1, 1).contains(ink));

    // too much text for the box: nothing is drawn below its edge
    TFBObjectIni* cutKeys = textKeys("100;60;60;10;0");
    // Removes the first text, whose ink would otherwise be measured too. The pointer to its layer
    // must not be used after this.
    dropLayers();
    TFBTextObject* cut = textLayer(cutKeys);
    cut->SetSimpleStyle(dejaVu(18));
    // Six lines of 18 points need at least 6 x 6.35 = 38 mm, and the box has 10.
    cut->AssignText(QStringLiteral("1\n2\n3\n4\n5\n6"), QStringLiteral("simple"));
    const QRect cutInk = inkBox(paint());
    ASSERT_FALSE(cutInk.isEmpty());
    EXPECT_LE(cutInk.bottom(), cut->GetScreenRect().bottom() + 1);
    EXPECT_TRUE(cutKeys->Warnings.Contains(wlTextCut));
}

TEST_F(TextObject, ClipboardCarriesRtfAndPlainTextPastesAsRtf)
{
    TFBObjectIni* keys = textKeys();
    TFBTextObject* text = textLayer(keys);
    text->SetSimpleStyle(dejaVu());
    text->AssignText(QStringLiteral("Copied words"), QStringLiteral("simple"));
    // Starts from an empty clipboard, so the RTF found below can only come from CopyContent.
    QGuiApplication::clipboard()->clear();
    text->CopyContent();
    ASSERT_TRUE(ClipboardHasRtf());
    EXPECT_TRUE(PasteRtfFromClipboard().startsWith("{\\rtf"));

    TFBObjectIni* otherKeys = textKeys("100;200;120;60;0");
    TFBTextObject* other = textLayer(otherKeys);
    // Pasting changes the kind as well as the text: the source was "simple", the target ends up as
    // "rtf".
    other->PasteContent();
    EXPECT_EQ(other->TextKind(), QStringLiteral("rtf"));
    EXPECT_TRUE(other->Text().startsWith(QLatin1String("{\\rtf")));
    EXPECT_TRUE(other->Text().contains(QLatin1String("Copied words")));

    // plain text becomes RTF in the object's style
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("Plain words"));
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    other->SetSimpleStyle(dejaVu(30));
    other->PasteContent();
    EXPECT_EQ(other->TextKind(), QStringLiteral("rtf"));
    EXPECT_TRUE(other->Text().contains(QLatin1String("Plain words")));
    EXPECT_TRUE(other->Text().contains(QLatin1String("DejaVu Sans")));
    // RTF counts font sizes in half points, so 30 points are written as 60.
    EXPECT_TRUE(other->Text().contains(QLatin1String("\\fs60")));

    // neither RTF nor text: nothing changes
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    const QString before = other->Text();
    other->PasteContent();
    EXPECT_EQ(other->Text(), before);
}

} // namespace
} // namespace albumen::test
