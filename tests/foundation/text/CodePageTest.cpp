/*
 * Checks conversion between UTF-16 text and the bytes of legacy code pages, through calls that
 * name the code page and through a process-wide setting. The sample table pairs text with known
 * bytes, so encoding and decoding are each compared with fixed data before the round trips, which
 * would miss an error made equally in both directions. The last test changes shared state and has
 * to put it back for whatever runs later in the same process.
 */
#include "foundation/text/CodePage.h"

#include "TestSupport.h"

#include <stdexcept>

using namespace albumen;

namespace {

// A text in the script of each code page, and the bytes the code page gives it
// (taken from the code pages' published tables).
struct Sample {
    int codePage;
    const char16_t* text;
    QByteArray bytes;
};

// The 1252 literal is split in two because a hex escape takes in every hex digit that follows:
// written together, \xDF and the letter e would be read as one escape.
const Sample kSamples[] = {
    {1250, u"Żółć", QByteArray("\xAF\xF3\xB3\xE6")},
    {1251, u"Привет", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")},
    {1252, u"Grüße €",
        QByteArray("Gr\xFC\xDF"
                   "e \x80")},
    {1253, u"Αθήνα", QByteArray("\xC1\xE8\xDE\xED\xE1")},
    {1254, u"İstanbul ğ", QByteArray("\xDDstanbul \xF0")},
    {1255, u"שלום", QByteArray("\xF9\xEC\xE5\xED")},
    {1256, u"سلام", QByteArray("\xD3\xE1\xC7\xE3")},
    {1257, u"Ąžuolas", QByteArray("\xC0\xFEuolas")},
    {1258, u"Đà", QByteArray("\xD0\xE0")},
    {874, u"ไทย", QByteArray("\xE4\xB7\xC2")},
    {932, u"日本語", QByteArray("\x93\xFA\x96\x7B\x8C\xEA")},
    {936, u"中文", QByteArray("\xD6\xD0\xCE\xC4")},
    {949, u"한국어", QByteArray("\xC7\xD1\xB1\xB9\xBE\xEE")},
    {950, u"中文", QByteArray("\xA4\xA4\xA4\xE5")},
};

} // namespace

TEST(CodePage, EveryCodePageConvertsBothWays)
{
    for (const Sample& s : kSamples) {
        const QString text = QString::fromUtf16(s.text);
        // A fatal check, since the conversions below throw for an unsupported code page.
        ASSERT_TRUE(IsCodePageSupported(s.codePage)) << s.codePage;
        EXPECT_EQ(EncodeCodePage(text, s.codePage), s.bytes) << s.codePage;
        EXPECT_EQ(DecodeCodePage(s.bytes, s.codePage), text) << s.codePage;
        // ASCII passes unchanged through every one of them.
        EXPECT_EQ(EncodeCodePage(QStringLiteral("abc;{home}\\x.image"), s.codePage),
            QByteArray("abc;{home}\\x.image"))
            << s.codePage;
    }
}

TEST(CodePage, SingleByteCodePagesRoundTripEveryByte)
{
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = static_cast<char>(b);
    for (int cp : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874}) {
        const QString text = DecodeCodePage(all, cp);
        // One UTF-16 unit per byte is required even for bytes the code page leaves undefined;
        // otherwise the way back could not restore 256 bytes.
        ASSERT_EQ(text.size(), 256) << cp;
        EXPECT_EQ(EncodeCodePage(text, cp), all) << cp;
    }
    // 0x81 is undefined in 1252: it survives as U+0081.
    EXPECT_EQ(DecodeCodePage(QByteArray("\x81"), 1252), QString(QChar(0x81)));
}

TEST(CodePage, UnmappableAndInvalidInput)
{
    EXPECT_EQ(EncodeCodePage(QStringLiteral("a日b"), 1252), QByteArray("a?b"));
    // The emoji is a surrogate pair, two QChars, yet it must become one question mark rather than
    // two.
    EXPECT_EQ(EncodeCodePage(QStringLiteral("a\U0001F600b"), 1252), QByteArray("a?b"));
    EXPECT_EQ(EncodeCodePage(QStringLiteral("a\U0001F600b"), 932), QByteArray("a?b"));
    // Six letters at two bytes each give 12; question marks would give 6.
    EXPECT_EQ(EncodeCodePage(QStringLiteral("Привет"), 932).size(), 12) << "Cyrillic exists in 932";
    // A lead byte without its trail byte.
    const QString truncated = DecodeCodePage(QByteArray("a\x93"), 932);
    EXPECT_EQ(truncated, QString(QStringLiteral("a") + QChar(0xFFFD)));
    EXPECT_THROW(DecodeCodePage("x", 12345), std::invalid_argument);
    EXPECT_THROW(EncodeCodePage(QStringLiteral("x"), 437), std::invalid_argument);
    EXPECT_FALSE(IsCodePageSupported(437));
    // Long inputs run through the converter's buffer more than once.
    const QString longText = QString(QStringLiteral("日本")).repeated(5000);
    EXPECT_EQ(DecodeCodePage(EncodeCodePage(longText, 932), 932), longText);
}

TEST(CodePage, ProcessWideAnsiCodePage)
{
    const int previous = AnsiCodePage();
    // Runs before the switch, so it relies on a starting code page that has é at 0xE9.
    EXPECT_EQ(ToAnsi(QStringLiteral("é")), QByteArray("\xE9"));
    SetAnsiCodePage(1251);
    EXPECT_EQ(AnsiCodePage(), 1251);
    EXPECT_EQ(FromAnsi(QByteArray("\xC0")), QStringLiteral("А"));
    EXPECT_THROW(SetAnsiCodePage(1), std::invalid_argument);
    // The rejected call above must leave the earlier setting in force.
    EXPECT_EQ(AnsiCodePage(), 1251);
    SetAnsiCodePage(previous);
}
