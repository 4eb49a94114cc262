// The reasons a refused picture is shown with, in each language of the sample edition.

#include "foundation/ui/PictureRefusalText.h"
#include "HebrewEdition.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"

namespace albumen::test {
namespace {

// The base fixture supplies the folder in `dir`. What this class adds is switching the language
// again in the middle of a test, so that one table can cover all three languages.
class PictureRefusalWords : public HebrewEdition {
protected:
    // Takes effect for the next text asked for: it replaces the settings file and then drops what
    // was cached for the language before it.
    void UseLanguage(const char* language)
    {
        QFile ini(dir.filePath(QStringLiteral("albumen.ini")));
        // Truncate drops the previous language's settings, so the file names just one. A failed
        // open leaves this helper but not the test that called it, which is then marked as failed.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QByteArray("[common]\r\nlanguage=") + language + "\r\n");
        // Closing writes out the buffered bytes. They must be on disk before the cache is cleared,
        // or the next reader could find an empty file.
        ini.close();
        TLanguageFileIndex::ClearCache();
    }
};

// The last argument of a refusal changes its meaning with the reason: a byte count, a limit or a
// kind of file. The table checks that each sentence uses it in the right sense.
TEST_F(PictureRefusalWords, EachReasonInEachLanguageWithItsNumbers)
{
    // Width and height differ by one, so a sentence that swapped them would not match "16384 ×
    // 16383".
    const PictureRefused unbacked(PictureRefusalReason::Unbacked, "gif file", 16384, 16383, 35);
    const PictureRefused preview(
        PictureRefusalReason::TooLargeForPreview, "png file", 16384, 16384, 33852);
    // Here 256 is the limit on scans that was passed, not the size of the file.
    const PictureRefused scans(PictureRefusalReason::TooManyScans, "JPEG file", 2048, 2048, 256);
    // Here 3 is the time limit in seconds.
    const PictureRefused slow(PictureRefusalReason::TookTooLong, "ico file", 2048, 2048, 3);
    const PictureRefused damaged(PictureRefusalReason::Damaged, "JPEG file", 3264, 2448, 60000);
    // a file cut short before its header tells its size
    const PictureRefused cutEarly(PictureRefusalReason::Damaged, "tiff file", 0, 0, 380832);
    // a file with no picture header: it names no size
    const PictureRefused none(PictureRefusalReason::NoPicture, "picture", 0, 0, 19);
    // a name that leads to no regular file: it says what it leads to, and no number
    const PictureRefused pipe(
        PictureRefusalReason::NotAFile, "picture file", 0, 0, int(NotAFileKind::Pipe));
    // The kind travels as an int in the place where other reasons carry their number.
    const PictureRefused device(
        PictureRefusalReason::NotAFile, "picture file", 0, 0, int(NotAFileKind::Device));
    const PictureRefused socket(
        PictureRefusalReason::NotAFile, "picture file", 0, 0, int(NotAFileKind::Socket));
    // `words` must be in every sentence. `numbers` is a second fragment to look for, and is null
    // where `words` already holds the numbers or the reason has none to show.
    const struct {
        const char* language;
        const PictureRefused* refusal;
        const char16_t* words;
        const char16_t* numbers;
    } cases[] = {
        {"english", &unbacked,
            u"The picture claims 16384 \u00D7 16383 pixels that its 35 bytes cannot hold.",
            nullptr},
        {"german", &unbacked, u"nicht enthalten", u"16384 \u00D7 16383"},
        {"hebrew", &unbacked, u"\u05dc\u05d4\u05db\u05d9\u05dc", u"16384 \u00D7 16383"},
        {"english", &preview, u"for a preview", u"33852 bytes"},
        {"german", &preview, u"Vorschau", u"33852 Bytes"},
        {"hebrew", &preview, u"\u05ea\u05e6\u05d5\u05d2\u05d4", u"33852"},
        {"english", &scans, u"more than 256 scans", u"2048 \u00D7 2048"},
        {"german", &scans, u"mehr als 256", u"2048 \u00D7 2048"},
        {"hebrew", &scans, u"\u05e1\u05e8\u05d9\u05e7\u05d5\u05ea", u"256"},
        {"english", &slow, u"took longer to decode than the 3 seconds", u"2048 \u00D7 2048"},
        {"german", &slow, u"als die 3 Sekunden", u"2048 \u00D7 2048"},
        {"hebrew", &slow, u"\u05d4\u05e9\u05e0\u05d9\u05d5\u05ea", u"2048 \u00D7 2048"},
        {"english", &damaged, u"is damaged", u"3264 \u00D7 2448 pixels is damaged: its 60000"},
        {"german", &damaged, u"besch\u00e4digt", u"3264 \u00D7 2448"},
        {"hebrew", &damaged, u"\u05e4\u05d2\u05d5\u05de\u05d4", u"60000"},
        {"english", &cutEarly, u"is damaged: its 380832 bytes end before it says how large",
            nullptr},
        {"german", &cutEarly, u"bevor es seine Gr\u00f6\u00dfe angibt", u"380832 Bytes"},
        {"hebrew", &cutEarly, u"\u05d2\u05d5\u05d3\u05dc\u05d4", u"380832"},
        {"english", &none, u"no picture header begins its 19 bytes", nullptr},
        {"german", &none, u"Bildkopf", u"19 Bytes"},
        {"hebrew", &none, u"\u05db\u05d5\u05ea\u05e8\u05ea", u"19"},
        {"english", &pipe, u"The name leads to a pipe (FIFO), not to a file", nullptr},
        {"german", &pipe, u"zu einer Pipe (FIFO)", nullptr},
        {"hebrew", &pipe, u"\u05dc\u05e6\u05d9\u05e0\u05d5\u05e8 (FIFO)", nullptr},
        {"english", &device, u"The name leads to a device", nullptr},
        {"german", &device, u"zu einem Ger\u00e4t", nullptr},
        {"hebrew", &device, u"\u05dc\u05d4\u05ea\u05e7\u05df", nullptr},
        {"english", &socket, u"a socket", nullptr},
        {"german", &socket, u"zu einem Socket", nullptr},
        {"hebrew", &socket, u"\u05dc\u05e9\u05e7\u05e2", nullptr},
    };
    // The language must be set before the text is made, since each row may follow one in another
    // language.
    for (const auto& c : cases) {
        UseLanguage(c.language);
        const QString text = PictureRefusalText(*c.refusal);
        SCOPED_TRACE(std::string(c.language) + ": " + text.toStdString());
        EXPECT_TRUE(text.contains(QString::fromUtf16(c.words)));
        if (c.numbers) {
            EXPECT_TRUE(text.contains(QString::fromUtf16(c.numbers)));
        }
        // A percent sign left in the sentence would be a placeholder that no value was filled
        // into, for example when a translation numbers its places wrongly.
        EXPECT_FALSE(text.contains(u'%'));
    }
    // Other failures keep the decoder's words.
    EXPECT_EQ(PictureRefusalText(ImageFileError("PCX file: unknown encoding")),
        QStringLiteral("PCX file: unknown encoding"));
}

} // namespace
} // namespace albumen::test
