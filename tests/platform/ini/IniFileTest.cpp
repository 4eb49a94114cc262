/*
 * Pins down how an IniFile reads, edits and writes ini text: lookups, the layout kept on writes,
 * encodings, escaping, and saving to disk. Many tests write with one IniFile, serialize, and parse
 * the bytes in a second one, often under another code page. An entry can be reached as characters
 * (text), as bytes of the code page (value) or as UTF-8 (utf8Value), and the encoding tests check
 * how these agree. The code page is a pair of functions given to the constructor, so a test can
 * pass one that makes a wrong conversion visible or counts the calls. The tests that need python3
 * or iconv as a program skip themselves when it is not installed.
 */
#include "platform/ini/IniFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include "FileSizeLimit.h"

using albumen::ini::IniCodePage;
using albumen::ini::IniEncoding;
using albumen::ini::IniFile;
using albumen::ini::IniLoadResult;

namespace {

// Latin-1 gives each byte the character of the same number, so no byte of the contents is lost on
// the way to text and back.
IniFile parsed(const QByteArray& contents)
{
    IniFile ini(IniCodePage::latin1());
    ini.parse(contents);
    return ini;
}

// A file that cannot be opened reads as empty, so a comparison with expected contents fails
// instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure here
// ends only this helper; the calling test is marked failed but goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A stand-in for a real code page: bytes 0x80.. shift into Greek so that a
// decode through Latin-1 by mistake shows.
IniCodePage greekish()
{
    // Decoding: 0x80 becomes U+0370 and 0xFF becomes U+03EF, where Latin-1 would give U+0080 and
    // U+00FF.
    return {[](const QByteArray& bytes) {
                QString out;
                for (char c : bytes) {
                    const uchar b = uchar(c);
                    out += b < 0x80 ? QChar(b) : QChar(0x0370 + (b - 0x80));
                }
                return out;
            },
        [](const QString& text) {
            // The reverse, which holds for the characters that decoding can give: those below 0x80
            // and U+0370 to U+03EF.
            QByteArray out;
            for (QChar c : text)
                out += c.unicode() < 0x80 ? char(c.unicode()) : char(0x80 + (c.unicode() - 0x0370));
            return out;
        }};
}

// One file with the awkward cases of reading: a key before the first section, blanks around names
// and values, quotes that pair and quotes that do not, a key and a section that come twice,
// comments, and text after a section's bracket. The first test looks the entries up, the second
// expects the same bytes back.
const QByteArray sample = "; leading comment\r\n"
                          "orphan=ignored\r\n"
                          "[Common]\r\n"
                          "Version=4\r\n"
                          "  Spaced Key  =  padded value  \r\n"
                          "quoted=\"  kept inside  \"\r\n"
                          "single='x'\r\n"
                          "twice=\"\"a\"\"\r\n"
                          "unbalanced=\"open\r\n"
                          "lonequote=\"\r\n"
                          "empty=\r\n"
                          "eq=a=b\r\n"
                          "dup=first\r\n"
                          "DUP=second\r\n"
                          ";commented=1\r\n"
                          "no equals sign\r\n"
                          "\r\n"
                          "  [ Other ] trailing text\r\n"
                          "k=v\r\n"
                          "[common]\r\n"
                          "late=hidden by the first section\r\n";

} // namespace

// Names match whatever their case, and the first of two equal keys or sections wins. Blanks around
// a value go first, then at most one pair of matching quotes, so blanks inside quotes stay and
// ""a"" keeps its inner pair.
TEST(IniFile, ReadsLikeTheProfileFunctions)
{
    const IniFile ini = parsed(sample);
    struct Case {
        const char *section, *key, *expected;
        // Tells an empty value from a missing one: "empty" is present and gives "", not the
        // default, while a missing key gives the default.
        bool present;
    } cases[] = {
        {"common", "version", "4", true},
        {"COMMON", "VERSION", "4", true},
        {"common", "spaced key", "padded value", true},
        {"common", "quoted", "  kept inside  ", true},
        {"common", "single", "x", true},
        {"common", "twice", "\"a\"", true},
        {"common", "unbalanced", "\"open", true},
        {"common", "lonequote", "\"", true},
        {"common", "empty", "", true},
        {"common", "eq", "a=b", true},
        {"common", "dup", "first", true},
        {"common", ";commented", "", false},
        {"common", "no equals sign", "", false},
        {"common", "orphan", "", false},
        {"common", "late", "", false},
        {"other", "k", "v", true},
        {"missing", "k", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.hasKey(c.section, c.key), c.present);
        EXPECT_EQ(
            ini.text(c.section, c.key, "default"), c.present ? QString(c.expected) : "default");
    }
    // Names are listed in the file's own spelling and order. The second [common] is not listed
    // again, nor is the second "dup" below, and a line without an equals sign is no key.
    EXPECT_EQ(ini.sectionNames(), QStringList({"Common", "Other"}));
    EXPECT_EQ(ini.keyNames("common"),
        QStringList({"Version", "Spaced Key", "quoted", "single", "twice", "unbalanced",
            "lonequote", "empty", "eq", "dup"}));
    const auto values = ini.sectionValues("other");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], std::make_pair(QString("k"), QString("v")));
}

TEST(IniFile, UntouchedFilesWriteBackByteForByte)
{
    // Bare line feeds, an empty file, UTF-16 and a missing final break must all survive. The
    // UTF-16 text is given with its length, 22, because it holds zero bytes, at which a plain
    // literal would end.
    for (const QByteArray& contents : {sample, QByteArray("[a]\nx=1\n\n[b]\ny = 2 \n"),
             QByteArray(), QByteArray("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\xAC\x20\r\0\n\0", 22),
             QByteArray("[s]\r\nno final break")}) {
        const IniFile ini = parsed(contents);
        EXPECT_EQ(ini.serialize(), contents);
    }
}

TEST(IniFile, WritesKeepOrderCaseAndNeighbours)
{
    IniFile ini = parsed("[Common]\r\nVersion=4\r\nLanguage=de\r\n\r\n[Other]\r\nk=v\r\n");
    ini.setText("COMMON", "LANGUAGE", "fr"); // in place, under its own spelling
    ini.setText("common", "NewKey", "1"); // after the last entry, before the blank line
    ini.setText("Third", "a", "b"); // a new section at the end
    ini.setText("other", "k", "  spaced  "); // read back trimmed, as Windows does
    EXPECT_TRUE(ini.isModified());
    // The value is stored with its blanks, which only reading takes off. The new section is set
    // off from the one before by a blank line.
    EXPECT_EQ(ini.serialize(),
        QByteArray("[Common]\r\nVersion=4\r\nLanguage=fr\r\nNewKey=1\r\n\r\n"
                   "[Other]\r\nk=  spaced  \r\n\r\n[Third]\r\na=b\r\n"));
    EXPECT_EQ(ini.text("other", "k"), "spaced");

    ini.removeKey("common", "version");
    // One blank line goes with the section, so a single one is left between its neighbours.
    ini.removeSection("OTHER");
    // Removing from a section that is not there changes nothing and adds nothing.
    ini.removeKey("nowhere", "x");
    EXPECT_EQ(ini.serialize(),
        QByteArray("[Common]\r\nLanguage=fr\r\nNewKey=1\r\n\r\n[Third]\r\na=b\r\n"));
    EXPECT_FALSE(ini.hasSection("other"));
    EXPECT_TRUE(ini.hasSection("third"));

    // With no file to copy the style from, lines end in CR LF, and the first section has no blank
    // line above it.
    IniFile fresh(IniCodePage::latin1());
    fresh.setText("s", "k", "v");
    fresh.setText("s", "k2", "v2");
    EXPECT_EQ(fresh.serialize(), QByteArray("[s]\r\nk=v\r\nk2=v2\r\n"));

    // The last line has no break of its own, so one must be added before the new key; otherwise
    // the two would run together as "k=vn=1".
    IniFile unterminated = parsed("[s]\r\nk=v");
    unterminated.setText("s", "n", "1");
    EXPECT_EQ(unterminated.serialize(), QByteArray("[s]\r\nk=v\r\nn=1\r\n"));

    // New lines take over the line break the file already uses.
    IniFile unix = parsed("[s]\nk=v\n");
    unix.setText("s", "n", "1");
    EXPECT_EQ(unix.serialize(), QByteArray("[s]\nk=v\nn=1\n"));
}

TEST(IniFile, AnsiBytesStayBytesAndTextGoesThroughTheCodePage)
{
    IniFile ini(greekish());
    // Bytes above 0x7F stand in the value, the section name and the key name, so each of the three
    // has to go through the code page.
    ini.parse("[s]\r\nk=\x80\xFF\r\n[\xC1]\r\n\xC2=1\r\n");
    EXPECT_EQ(ini.encoding(), IniEncoding::Ansi);
    EXPECT_EQ(ini.value("s", "k"), QByteArray("\x80\xFF"));
    EXPECT_EQ(ini.text("s", "k"), QString(QChar(0x370)) + QChar(0x3EF));
    // The names are found by their decoded characters: 0xC1 is 0x370 + 0x41 = U+03B1, and 0xC2 is
    // U+03B2.
    EXPECT_EQ(ini.text(QString(QChar(0x3B1)), QString(QChar(0x3B2))), "1");
    ini.setText("s", "new", QString(QChar(0x371)));
    ini.setValue("s", "raw", QByteArray("\x90"));
    // The text U+0371 is written as the byte 0x81, while the raw 0x90 and the old bytes go out
    // unconverted. Both new keys land in [s], before the next section.
    EXPECT_EQ(ini.serialize(),
        QByteArray("[s]\r\nk=\x80\xFF\r\nnew=\x81\r\nraw=\x90\r\n[\xC1]\r\n\xC2=1\r\n"));
}

TEST(IniFile, UnicodeFilesKeepTheirFormAndAnswerBytesThroughTheCodePage)
{
    IniFile ini(greekish());
    QString text = QStringLiteral("[s]\r\nk=") + QChar(0x371) + QStringLiteral("\r\n");
    // The byte-order mark for little-endian UTF-16, followed by each character with its low byte
    // first.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : text) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    ini.parse(utf16);
    EXPECT_EQ(ini.encoding(), IniEncoding::Utf16LittleEndian);
    EXPECT_EQ(ini.text("s", "k"), QString(QChar(0x371)));
    // In a Unicode file the bytes have to be made: U+0371 is encoded to 0x81. Setting a value by
    // bytes goes the other way, from 0x82 to U+0372.
    EXPECT_EQ(ini.value("s", "k"), QByteArray("\x81"));
    ini.setValue("s", "b", QByteArray("\x82"));
    EXPECT_EQ(ini.text("s", "b"), QString(QChar(0x372)));
    EXPECT_TRUE(ini.serialize().startsWith(QByteArray("\xFF\xFE", 2)));

    // Two bytes of mark, seven characters of two bytes each and one more byte make 17. The half
    // character at the end is dropped, and the value before it still reads.
    IniFile odd = parsed(QByteArray("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0X", 17)); // a stray last byte
    EXPECT_EQ(odd.text("s", "k"), "v");

    // Changing the encoding of a parsed file converts what it already holds: the Latin-1 byte 0xE9
    // is written as the pair E9 00.
    IniFile converted = parsed("[s]\r\nk=\xE9\r\n");
    converted.setEncoding(IniEncoding::Utf16LittleEndian);
    EXPECT_EQ(converted.text("s", "k"), QString(QChar(0xE9)));
    EXPECT_EQ(converted.serialize(),
        utf16.left(2) + QByteArray("[\0s\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0", 20));
}

// UTF-8 values (photo names) must not depend on the code page: a Unicode file holds the
// name itself, which a reader under another code page gives back as the same bytes.
TEST(IniFile, Utf8ValuesReadBackUnderAnyCodePage)
{
    // Latin, Greek and Hebrew letters together, which no single one of the Windows code pages can
    // hold, so a name sent through one would lose characters.
    const QByteArray name = QStringLiteral("Blume ö Λουλούδι פרח.jpg").toUtf8();
    const QByteArray latin = "Blume \xF6.jpg"; // not UTF-8: an old ANSI name
    for (IniEncoding encoding : {IniEncoding::Ansi, IniEncoding::Utf16LittleEndian}) {
        const bool unicode = encoding == IniEncoding::Utf16LittleEndian;
        SCOPED_TRACE(unicode ? "utf-16" : "ansi");
        IniFile written(greekish());
        written.setEncoding(encoding);
        written.setUtf8Value("s", "source", name);
        written.setUtf8Value("s", "old", latin);
        written.setUtf8Value("s", "plain", "a.jpg");
        // The reader has another code page than the writer, so a value that went through either
        // one would come back changed.
        IniFile read(IniCodePage::latin1());
        read.parse(written.serialize());
        EXPECT_EQ(read.utf8Value("s", "source"), name);
        EXPECT_EQ(read.utf8Value("s", "plain"), "a.jpg");
        EXPECT_EQ(read.utf8Value("s", "none", "x"), "x");
        if (unicode) {
            EXPECT_EQ(read.text("s", "source"), QString::fromUtf8(name)) << "the name itself";
            // An old name went through the writer's code page, as any ANSI value does.
            EXPECT_EQ(written.utf8Value("s", "old"), written.text("s", "old").toUtf8());
        } else {
            EXPECT_EQ(read.value("s", "source"), name) << "the bytes as they are";
            // Bytes that are no UTF-8 also come back unchanged from an ANSI file, so old names
            // there are not lost.
            EXPECT_EQ(read.utf8Value("s", "old"), latin);
        }
    }
    // Our earlier versions stored UTF-8 bytes taken for ANSI text in Unicode files.
    IniFile earlier(IniCodePage::latin1());
    earlier.setEncoding(IniEncoding::Utf16LittleEndian);
    // Makes such an old entry: setValue decodes the UTF-8 bytes as Latin-1, so the file holds one
    // character per byte. The text below shows those characters, while utf8Value finds the name in
    // them.
    earlier.setValue("s", "source", name);
    EXPECT_EQ(earlier.text("s", "source"), QString::fromLatin1(name));
    EXPECT_EQ(earlier.utf8Value("s", "source"), name);
    // As Latin-1 bytes this starts with C3 A0, which alone would be UTF-8 for "à". The later F4 is
    // followed by "t", which UTF-8 does not allow, so the value as a whole is taken as it stands.
    earlier.setText("s", "accents", QStringLiteral("Ã\u00A0 côté"));
    EXPECT_EQ(earlier.utf8Value("s", "accents"), QStringLiteral("Ã\u00A0 côté").toUtf8())
        << "a real name that is no UTF-8 when taken as bytes stays as it is";
}

// A Windows code page through glibc's iconv, as the program's own code pages are.
static IniCodePage windowsCodePage(const char* name)
{
    // Converts in one buffer of four bytes for each input byte, which covers the growth from a
    // single-byte code page to UTF-8.
    const auto convert = [](const char* to, const char* from, const QByteArray& in) {
        iconv_t cd = iconv_open(to, from);
        QByteArray out(in.size() * 4 + 4, '\0');
        // iconv wants a pointer to non-const source bytes but only reads them.
        char* source = const_cast<char*>(in.constData());
        std::size_t sourceLeft = std::size_t(in.size());
        char* target = out.data();
        std::size_t targetLeft = std::size_t(out.size());
        // iconv moves the pointers and counts on as it goes and returns -1 where it has to stop.
        // The loop then steps over one source byte, writes "?" and carries on from the next.
        while (sourceLeft > 0
            && iconv(cd, &source, &sourceLeft, &target, &targetLeft) == std::size_t(-1)) {
            // a byte or character the code page lacks becomes "?", as the program's codec does
            ++source;
            --sourceLeft;
            *target++ = '?';
            --targetLeft;
        }
        iconv_close(cd);
        // What is left of the target room was never written, so it is cut off.
        out.truncate(out.size() - qsizetype(targetLeft));
        return out;
    };
    // An owned copy of the name. Both functions below capture it, and convert, by value, so they
    // stay valid after this call returns.
    const QByteArray codePage(name);
    return {[=](const QByteArray& bytes) {
                return QString::fromUtf8(convert("UTF-8", codePage.constData(), bytes));
            },
        [=](const QString& text) { return convert(codePage.constData(), "UTF-8", text.toUtf8()); }};
}

// Names whose characters pair up into UTF-8 when taken as bytes of a code page, and plain
// German, Greek and Hebrew ones: a file that says it holds names as they are gives each back
// exactly, whichever interface language wrote it and whichever reads it.
TEST(IniFile, Utf8ValuesOfAMarkedFileComeBackExactlyUnderEveryCodePage)
{
    // In "CafÃ©" the last two letters are the bytes C3 A9 in CP1252, which are UTF-8 for "é". A
    // reader that guessed from the bytes would give "Café"; the mark in the file is what rules
    // that out.
    const QStringList names{QStringLiteral("CafÃ©.jpg"), QStringLiteral("Fuß·ball.jpg"),
        QStringLiteral("Â©2020.jpg"), QStringLiteral("Viel Spaß….jpg"),
        QStringLiteral("Grüße Â» Rom.jpg"), QStringLiteral("Blumenwiese Größe.jpg"),
        QStringLiteral("Λουλούδι στον κήπο.jpg"), QStringLiteral("פרח בגינה.jpg")};
    const char* codePages[] = {"CP1252", "CP1253", "CP1255", "ISO-8859-1"};
    // Each code page writes for each one, itself included: sixteen pairs.
    for (const char* writer : codePages) {
        for (const char* reader : codePages) {
            SCOPED_TRACE(std::string(writer) + " -> " + reader);
            IniFile written(windowsCodePage(writer));
            written.setEncoding(IniEncoding::Utf16LittleEndian);
            // The mark is stored in the file itself, so the reader learns of it by parsing alone.
            written.markUtf8ValuesAsStored();
            for (qsizetype i = 0; i < names.size(); ++i)
                written.setUtf8Value("s", QStringLiteral("source%1").arg(i), names[i].toUtf8());
            IniFile read(windowsCodePage(reader));
            read.parse(written.serialize());
            EXPECT_TRUE(read.utf8ValuesMarkedAsStored());
            for (qsizetype i = 0; i < names.size(); ++i)
                EXPECT_EQ(QString::fromUtf8(read.utf8Value("s", QStringLiteral("source%1").arg(i)))
                              .toStdString(),
                    names[i].toStdString());
        }
    }
    // A file of an earlier version carries no mark: its UTF-8 taken for text of the code
    // page it was written under still reads back as the name.
    for (const char* codePage : {"CP1252", "ISO-8859-1"}) {
        SCOPED_TRACE(codePage);
        IniFile earlier(windowsCodePage(codePage));
        earlier.setEncoding(IniEncoding::Utf16LittleEndian);
        // The German and the Hebrew name. The Greek one would not survive here: its "ύ" is CF 8D
        // in UTF-8, and CP1252 has no character for 8D.
        const QStringList plain{names[5], names[7]};
        for (const QString& name : plain)
            earlier.setValue("s", name.toUtf8().toHex(), name.toUtf8());
        IniFile read(windowsCodePage(codePage));
        read.parse(earlier.serialize());
        EXPECT_FALSE(read.utf8ValuesMarkedAsStored());
        for (const QString& name : plain)
            EXPECT_EQ(QString::fromUtf8(read.utf8Value("s", name.toUtf8().toHex())).toStdString(),
                name.toStdString());
    }
}

// Names a Linux file may have, and keys and sections made of them: nothing written can
// end its line, start a section or add a key, in any form of the file, and everything
// reads back exactly. Names without such characters are written as they always were.
TEST(IniFile, NoValueKeyOrSectionCanWriteIntoTheFile)
{
    // Written raw, the third name would end its line and open a section with two keys of its own.
    // Names that begin with "%%" are here too: "%%0A" must come back as those four characters, not
    // as a line break.
    const QStringList hostile{QStringLiteral("line\nbreak.jpg"), QStringLiteral("cr\rhere.jpg"),
        QStringLiteral("x.jpg\r\n[0;img;1234]\r\nposition=1;1;0;9;9\r\ncache=mine"),
        QStringLiteral("tab\tinside.jpg"), QStringLiteral("\tleading tab.jpg"),
        QStringLiteral("bell\x07.jpg"), QStringLiteral("del\x7F.jpg"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral(".jpg"),
        QStringLiteral(" blanks and a break\n "), QStringLiteral("\"quoted\nname\""),
        QStringLiteral("%%looks escaped.jpg"), QStringLiteral("%%"), QStringLiteral("%%0A"),
        QStringLiteral("Ωmega\nnext")};
    // A single percent sign, an equals sign or a bracket inside a value means nothing to a reader,
    // so these must appear in the file unchanged, which the end of the loop checks.
    const QStringList ordinary{QStringLiteral("100% sure.jpg"), QStringLiteral("a%0Ab.jpg"),
        QStringLiteral("x=y.jpg"), QStringLiteral("[not a section].jpg"),
        QStringLiteral("%percent first.jpg")};
    // Each of these would be misread at the start of a line: the equals sign would split the key
    // early, the semicolon would make a comment and the bracket a section. The last is plain.
    const QStringList keys{QStringLiteral("key\nbreak"), QStringLiteral("a=b"),
        QStringLiteral(";like a comment"), QStringLiteral("[like a section"),
        QStringLiteral("%%mark"), QStringLiteral("plain name.jpg")};
    // A closing bracket would end the section name too early, and a break would cut the header in
    // two.
    const QStringList sections{QStringLiteral("sec\ntion"), QStringLiteral("a]b"),
        QStringLiteral("%%mark"), QStringLiteral("0;img;plain")};
    for (const IniEncoding encoding :
        {IniEncoding::Ansi, IniEncoding::Utf16LittleEndian, IniEncoding::Utf8WithBom}) {
        SCOPED_TRACE(int(encoding));
        const bool ansi = encoding == IniEncoding::Ansi;
        IniFile written(IniCodePage::latin1());
        written.setEncoding(encoding);
        int n = 0;
        for (const QString& name : hostile + ordinary) {
            // Latin-1 has no capital omega, so an ANSI file under it cannot hold this name as
            // text.
            if (ansi && name.contains(QChar(0x03A9)))
                continue;
            const QString key = QStringLiteral("k%1").arg(n++);
            // The same name goes in through each of the three interfaces, as each could let a
            // break through by itself.
            written.setText("text", key, name);
            written.setUtf8Value("utf8", key, name.toUtf8());
            // In the Unicode forms these UTF-8 bytes pass through Latin-1, one character for each
            // byte, and so come back the same.
            written.setValue("bytes", key, ansi ? name.toLatin1() : name.toUtf8());
        }
        for (const QString& key : keys)
            written.setText("keys", key, key);
        for (const QString& section : sections)
            written.setText(section, "k", section);
        const QByteArray bytes = written.serialize();

        IniFile read(IniCodePage::latin1());
        read.parse(bytes);
        // Comparing the whole list shows a section too many as well as one missing or out of
        // order.
        EXPECT_EQ(read.sectionNames(), QStringList({"text", "utf8", "bytes", "keys"}) + sections);
        // Counts up over the same skips as the writing loop, so each key meets its own name.
        // Afterwards n is the number of keys written.
        n = 0;
        for (const QString& name : hostile + ordinary) {
            if (ansi && name.contains(QChar(0x03A9)))
                continue;
            const QString key = QStringLiteral("k%1").arg(n++);
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(read.text("text", key), name);
            EXPECT_EQ(QString::fromUtf8(read.utf8Value("utf8", key)), name);
            EXPECT_EQ(read.value("bytes", key), ansi ? name.toLatin1() : name.toUtf8());
        }
        EXPECT_EQ(read.keyNames("text").size(), n) << "no key more than written";
        EXPECT_EQ(read.keyNames("keys"), keys);
        for (const QString& key : keys)
            EXPECT_EQ(read.text("keys", key), key);
        for (const QString& section : sections) {
            EXPECT_EQ(read.keyNames(section), QStringList{"k"});
            EXPECT_EQ(read.text(section, "k"), section);
        }
        // a rewrite of the same key keeps the line where it is
        read.setText("keys", keys[0], QStringLiteral("again\n"));
        // The list being unchanged shows that the escaped key was found again; otherwise the
        // rewrite would have added a second line.
        EXPECT_EQ(read.keyNames("keys"), keys);
        EXPECT_EQ(read.text("keys", keys[0]), QStringLiteral("again\n"));
        // Removal takes the plain name as well and must find the escaped line by it.
        read.removeKey("keys", keys[1]);
        read.removeSection(sections[0]);
        EXPECT_FALSE(read.hasKey("keys", keys[1]));
        EXPECT_FALSE(read.hasSection(sections[0]));

        // every line is a header, a key=value line or the blank between sections
        const QString text = ansi ? QString::fromLatin1(bytes)
            : encoding == IniEncoding::Utf8WithBom
            ? QString::fromUtf8(bytes.mid(3))
            : QString::fromUtf16(
                reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        // The bytes were taken before the edits above. After the split at CR LF, a single CR or LF
        // would still show inside a line, so this finds those along with tabs and other control
        // characters.
        for (const QString& line : text.split(QStringLiteral("\r\n"))) {
            for (const QChar c : line)
                EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x7F) << line.toStdString();
        }
        // ordinary names are stored as they are
        for (const QString& name : ordinary)
            EXPECT_TRUE(text.contains(u'=' + name + QStringLiteral("\r\n"))) << name.toStdString();
    }
}

// The mark of a Unicode file's UTF-8 values follows the keys older readers know, in
// whatever order a writer sets them.
TEST(IniFile, TheUtf8MarkStaysTheLastKeyOfItsSection)
{
    IniFile ini;
    ini.setEncoding(IniEncoding::Utf16LittleEndian);
    ini.setText("common", "version", "3");
    // Set in the middle on purpose: "createdwith" and "printer" come later but must land before
    // the mark, while "version", set again, keeps its first place.
    ini.markUtf8ValuesAsStored();
    ini.setText("common", "createdwith", "x");
    ini.setText("other", "a", "1");
    ini.setText("common", "printer", "300;");
    ini.setText("common", "version", "4");
    EXPECT_EQ(
        ini.keyNames("common"), QStringList({"version", "createdwith", "printer", "utf8asstored"}));
    IniFile read;
    read.parse(ini.serialize());
    EXPECT_TRUE(read.utf8ValuesMarkedAsStored());
    EXPECT_EQ(read.text("common", "version"), "4");
}

TEST(IniFile, LoadAndSaveAreAtomic)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    IniFile ini;
    // A missing file is an answer of its own, not an error, and the path is remembered: the save
    // without a path below writes to it.
    EXPECT_EQ(ini.load(path), IniLoadResult::Missing);
    ini.setText("s", "k", "v");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readAll(path), QByteArray("[s]\r\nk=v\r\n"));
    EXPECT_FALSE(ini.isModified());

    EXPECT_EQ(ini.load(dir.path()), IniLoadResult::Unreadable); // a folder is no ini file
    // Missing folders are not created, so the save fails and leaves a message in errorString.
    EXPECT_FALSE(ini.save(dir.filePath("no/such/folder/a.ini")));
    EXPECT_FALSE(ini.errorString().isEmpty());

    // Root may write regardless of permissions, so the refusal below would not happen.
    if (geteuid() != 0) {
        const QString locked = dir.filePath("locked");
        ASSERT_TRUE(QDir().mkdir(locked));
        writeAll(locked + "/b.ini", "[s]\r\nk=old\r\n");
        // Only the folder is locked; b.ini itself may still be written. The save fails because it
        // needs a new file beside the old one, which shows that it does not overwrite in place.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        IniFile other;
        ASSERT_EQ(other.load(locked + "/b.ini"), IniLoadResult::Loaded);
        other.setText("s", "k", "new");
        EXPECT_FALSE(other.save());
        EXPECT_EQ(readAll(locked + "/b.ini"), QByteArray("[s]\r\nk=old\r\n"));
        // The folder must be writable again before QTemporaryDir can delete what is in it.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.ini"})); // no temporary left
}

// A full disk cuts the write short: the save fails and the old file stays whole, with no
// temporary file left beside it.
TEST(IniFile, AWriteCutShortByAFullDiskKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    writeAll(path, "[s]\r\nk=old\r\n");
    IniFile ini;
    ASSERT_EQ(ini.load(path), IniLoadResult::Loaded);
    ini.setText("s", "k", "a value longer than the room the disk has left");
    {
        // The new contents are far longer than the limit of 8, so the write cannot finish. The
        // block ends the limit before the checks and the second save.
        const albumen::test::ScopedFileSizeLimit full(8);
        EXPECT_FALSE(ini.save());
    }
    EXPECT_EQ(readAll(path), QByteArray("[s]\r\nk=old\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.ini"}));
    // A failed save keeps the edit and the path in memory, so once there is room the same call
    // succeeds.
    ASSERT_TRUE(ini.save());
    EXPECT_TRUE(readAll(path).contains("longer"));
}

namespace {

// Reads an ini file with python's configparser and gives {section: {key: value}}.
QJsonObject readWithConfigParser(const QString& path, const char* encoding)
{
    // Without interpolation a percent sign is an ordinary character, and without strict mode a
    // repeated key or section does not raise an error.
    const QString script
        = QStringLiteral("import configparser, json, sys\n"
                         "p = configparser.ConfigParser(interpolation=None, strict=False)\n"
                         "p.read(sys.argv[1], encoding=sys.argv[2])\n"
                         "print(json.dumps({s: dict(p[s]) for s in p.sections()}))\n");
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, path, encoding});
    // A run over 30 seconds or an error exit gives an empty object, so the callers' comparisons
    // fail on missing values.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

TEST(IniFile, PythonConfigParserReadsWhatWeWrite)
{
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "/usr/bin/python3 not installed";
    QTemporaryDir dir;
    for (IniEncoding encoding : {IniEncoding::Ansi, IniEncoding::Utf16LittleEndian}) {
        const bool unicode = encoding == IniEncoding::Utf16LittleEndian;
        SCOPED_TRACE(unicode ? "utf-16" : "ansi");
        const QString path = dir.filePath(unicode ? "u.ini" : "a.ini");
        IniFile ini;
        ini.setEncoding(encoding);
        ini.setText("common", "version", "4");
        // Omega is not in Latin-1, so only the UTF-16 file gets it. The ANSI title stays within
        // Latin-1, the encoding Python is told to read.
        ini.setText("common", "title",
            unicode ? QStringLiteral("Fotobuch Ωmega") : QStringLiteral("Fotobuch Ä"));
        ini.setText("messages", "systemconfig", "1");
        ini.setText("common", "version", "5");
        ASSERT_TRUE(ini.save(path));
        const QJsonObject read = readWithConfigParser(path, unicode ? "utf-16" : "latin-1");
        EXPECT_EQ(read.value("common").toObject().value("version").toString(), "5");
        EXPECT_EQ(
            read.value("common").toObject().value("title").toString(), ini.text("common", "title"));
        EXPECT_EQ(read.value("messages").toObject().value("systemconfig").toString(), "1");
    }
}

// Python's reader as a peer: what we write escaped stays one key on one line for it too.
TEST(IniFile, APeerReadsEscapedNamesAsOneKeyEach)
{
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "/usr/bin/python3 not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("names.ini");
    IniFile ini;
    // Written raw, this value would close the section and open [0;img;2] with a "cache" key of its
    // own.
    ini.setText("0;img;1", "source", QStringLiteral("a.jpg\r\n[0;img;2]\r\ncache=b"));
    ini.setText("0;img;1", "cache", QStringLiteral("own"));
    ASSERT_TRUE(ini.save(path));
    const QJsonObject read = readWithConfigParser(path, "latin-1");
    EXPECT_EQ(read.keys(), QStringList{"0;img;1"});
    const QJsonObject section = read.value("0;img;1").toObject();
    // QJsonObject lists its keys sorted, so "cache" comes first although it was written second.
    // The text of "source" is not compared, since Python knows nothing of the escaping.
    EXPECT_EQ(section.keys(), QStringList({"cache", "source"}));
    EXPECT_EQ(section.value("cache").toString(), "own");
}

TEST(IniFile, ReadsAUtf16FileMadeByIconv)
{
    if (QProcess::execute("sh", {"-c", "command -v iconv >/dev/null"}) != 0)
        GTEST_SKIP() << "iconv not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("lang.ini");
    // Only the second printf goes through iconv. The first writes the mark FF FE itself, in octal,
    // because iconv adds none when the target names its byte order.
    const QString command
        = QStringLiteral("{ printf '\\377\\376'; printf '[Sprache]\\r\\nName=Deutsch – "
                         "Grüße\\r\\nΚλειδί=τιμή\\r\\n' "
                         "| iconv -f UTF-8 -t UTF-16LE; } > '%1'")
              .arg(path);
    ASSERT_EQ(QProcess::execute("sh", {"-c", command}), 0);
    IniFile ini;
    ASSERT_EQ(ini.load(path), IniLoadResult::Loaded);
    EXPECT_EQ(ini.encoding(), IniEncoding::Utf16LittleEndian);
    EXPECT_EQ(ini.text("sprache", "name"), QStringLiteral("Deutsch – Grüße"));
    // Upper and lower case match beyond ASCII too, here for Greek letters, one of them accented.
    EXPECT_EQ(ini.text("SPRACHE", QStringLiteral("ΚΛΕΙΔΊ")), QStringLiteral("τιμή"));
}

TEST(IniFile, AReadCostsTheSameInAThousandKeys)
{
    // The work of a read, counted as code-page conversions: a lookup that walked the
    // section's lines converting names would grow with the file.
    int conversions = 0;
    // Both functions hold the counter by reference, so it has to outlive every IniFile made with
    // them.
    const IniCodePage counting{[&](const QByteArray& bytes) {
                                   ++conversions;
                                   return QString::fromLatin1(bytes);
                               },
        [&](const QString& text) {
            ++conversions;
            return text.toLatin1();
        }};
    // Names and values outside ASCII, so that each read has something to convert.
    const auto conversionsPerRead = [&](int keys) {
        QByteArray contents = "[common]\r\n";
        for (int i = 0; i < keys; ++i)
            contents += "schl\xfcssel" + QByteArray::number(i) + "=wert \xe4"
                + QByteArray::number(i) + "\r\n";
        IniFile ini(counting);
        ini.parse(contents);
        // Reset after parsing, so that only the reads are counted.
        conversions = 0;
        // Asks in other letter case than the file has, "Ü" included, so a plain comparison of
        // bytes would not find the key.
        for (int i = 0; i < keys; ++i)
            EXPECT_EQ(ini.text("Common", QStringLiteral("SCHLÜSSEL") + QString::number(i)),
                QStringLiteral("wert ä") + QString::number(i));
        return double(conversions) / keys;
    };
    const double few = conversionsPerRead(3);
    // Without this, a count of zero on both sides would pass the comparison below and prove
    // nothing.
    EXPECT_GT(few, 0);
    // A search that converted each name it passed would need about 2 conversions per read with 3
    // keys and about 500 with 1000. Equal figures mean the cost does not depend on the number of
    // keys.
    EXPECT_EQ(conversionsPerRead(1000), few);
}
