// Real RTF written by other programs (LibreOffice, pandoc, the rich edit dialect): each
// file must read into LibreOffice's reading of its text and formatting, and what we write
// must read back the same.

#include "RichTextTestSupport.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <random>

using namespace albumen;
using namespace albumen::test;

namespace {

struct Expected {
    // In the form plainTextOf gives, since compare tests the two for equality.
    QString text;
    // One object per paragraph in document order, with its formatting keys and a runs array
    // holding the text in formatted pieces.
    QJsonArray paragraphs;
};

// A file that cannot be opened records a failure but does not stop the test; its part of the
// result is then empty, as it is for JSON that does not parse.
Expected loadExpected(const QString& dir, const QString& base)
{
    QFile text(dir + "/" + base + ".txt");
    QFile json(dir + "/" + base + ".format.json");
    EXPECT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(json.open(QIODevice::ReadOnly));
    return {QString::fromUtf8(text.readAll()),
        QJsonDocument::fromJson(json.readAll()).object().value("paragraphs").toArray()};
}

// The attributes LibreOffice reports for one character, in its words.
QString expectedCharacter(const QJsonObject& run, bool forOurs, double complexSize = 0)
{
    // The order and spelling of the words must follow describeFormat, because compare tests these
    // strings for plain equality.
    QStringList parts;
    parts << "font=" + run.value("font").toString();
    double size = run.value("size_pt").toDouble();
    bool bold = run.value("bold").toBool();
    bool italic = run.value("italic").toBool();
    // LibreOffice keeps separate attributes for complex-script and Asian characters and
    // gives them the size and weight written after \rtlch; a run of one font has one of
    // each, so those count where present.
    for (const char* script : {"complex", "asian"}) {
        // Bold and italic add up over the scripts in either mode, but the size is replaced just
        // for forOurs. When both scripts give a size, asian wins, being last.
        const QJsonObject extra = run.value(script).toObject();
        if (extra.isEmpty())
            continue;
        if (forOurs && extra.contains("size_pt"))
            size = extra.value("size_pt").toDouble();
        bold = bold || extra.value("bold").toBool();
        italic = italic || extra.value("italic").toBool();
    }
    // Comes after the loop so that it overrides the sizes of the run itself; 0 means no such size.
    if (forOurs && complexSize > 0)
        size = complexSize;
    parts << "size=" + QString::number(size);
    if (bold)
        parts << "bold";
    if (italic)
        parts << "italic";
    if (run.contains("underline"))
        parts << "underline=" + run.value("underline").toString();
    if (run.value("strike").toBool())
        parts << "strike";
    if (run.contains("color"))
        parts << "color=" + run.value("color").toString();
    if (run.contains("background"))
        parts << "background=" + run.value("background").toString();
    if (run.contains("position"))
        parts << "position=" + run.value("position").toString();
    if (run.value("small_caps").toBool())
        parts << "small_caps";
    if (run.value("all_caps").toBool())
        parts << "all_caps";
    if (run.contains("link"))
        parts << "link=" + run.value("link").toString();
    return parts.join(' ');
}

// Builds the string that describeParagraph should give for the same paragraph, so the words and
// their order must agree. A length present in the JSON is written even if 0, whereas
// describeParagraph leaves zeros out; the reference therefore has to omit them.
QString expectedParagraph(const QJsonObject& p)
{
    QStringList parts;
    parts << "align=" + p.value("align").toString("left");
    if (p.value("rtl").toBool())
        parts << "rtl";
    for (const char* key : {"left_twips", "right_twips", "first_line_twips", "space_before_twips",
             "space_after_twips"})
        if (p.contains(key))
            parts << QString(key) + "=" + QString::number(p.value(key).toInt());
    if (p.contains("line_spacing"))
        parts << "line_spacing=" + p.value("line_spacing").toString();
    if (p.contains("tabs")) {
        QStringList tabs;
        for (const QJsonValue t : p.value("tabs").toArray())
            tabs << t.toObject().value("type").toString() + "@"
                    + QString::number(t.toObject().value("pos_twips").toInt());
        parts << "tabs=" + tabs.join(',');
    }
    if (p.contains("background"))
        parts << "background=" + p.value("background").toString();
    return parts.join(' ');
}

// Compares a read document with the expectations; returns the differences found.
QStringList compare(const QTextDocument& document, const Expected& expected)
{
    QStringList problems;
    const QString text = plainTextOf(document);
    if (text != expected.text) {
        // Finds the first differing character; the message then shows up to 40 characters,
        // starting 20 before it. For a difference at 50 that is 30 to 69.
        int at = 0;
        while (at < text.size() && at < expected.text.size() && text.at(at) == expected.text.at(at))
            ++at;
        problems << QString("text differs at %1: ours «%2» reference «%3»")
                        .arg(at)
                        .arg(text.mid(std::max(0, at - 20), 40),
                            expected.text.mid(std::max(0, at - 20), 40));
        // Formats are matched by character position, so after a difference in the text further
        // messages would be noise.
        return problems;
    }
    if (document.blockCount() != expected.paragraphs.size())
        problems << QString("%1 paragraphs, reference %2")
                        .arg(document.blockCount())
                        .arg(expected.paragraphs.size());
    QTextBlock block = document.firstBlock();
    for (int i = 0; i < expected.paragraphs.size() && block.isValid(); ++i, block = block.next()) {
        const QJsonObject p = expected.paragraphs.at(i).toObject();
        const QString want = expectedParagraph(p);
        const QString have = describeParagraph(block);
        // Lengths may differ by one here, while the character descriptions below must match
        // exactly.
        if (!tolerantEqual(want, have))
            problems << QString("paragraph %1: ours «%2» reference «%3»").arg(i).arg(have, want);
        const QStringList ours = describeCharacters(block);
        // Neutral characters (".", " ") inside right-to-left text are western for
        // LibreOffice; a reader of one size per run gives them the size of the text around.
        double complexSize = 0;
        // With several complex runs the last one's size is kept; 0 stays when the paragraph is not
        // right-to-left or has none.
        if (p.value("rtl").toBool())
            for (const QJsonValue r : p.value("runs").toArray())
                if (r.toObject().contains("complex"))
                    complexSize
                        = r.toObject().value("complex").toObject().value("size_pt").toDouble();
        // Counts through the whole paragraph, across its runs, as the list from describeCharacters
        // does.
        int pos = 0;
        for (const QJsonValue r : p.value("runs").toArray()) {
            const QJsonObject run = r.toObject();
            const QString runText = run.value("text").toString();
            // Three readings are accepted: the run's western size, the size of its own complex or
            // asian part, and the complex size of the paragraph. A run with size_pt 12 and a
            // complex size of 14 passes with either 12 or 14.
            const QString want1 = expectedCharacter(run, false);
            const QString want2 = expectedCharacter(run, true);
            const QString want3 = expectedCharacter(run, true, complexSize);
            for (int k = 0; k < runText.size(); ++k, ++pos) {
                if (pos >= ours.size())
                    break;
                if (ours.at(pos) != want1 && ours.at(pos) != want2 && ours.at(pos) != want3) {
                    problems << QString("paragraph %1 char %2 «%3»: ours «%4» reference «%5»")
                                    .arg(i)
                                    .arg(pos)
                                    .arg(runText.mid(k, 12), ours.at(pos), want1);
                    // One message per run is enough, so the rest of the run is skipped. In a run
                    // of 10 with the difference at k = 3, pos moves on by 7 to the first character
                    // of the next run.
                    pos += int(runText.size()) - k;
                    break;
                }
            }
        }
    }
    return problems;
}

QStringList fixtureBases(const QString& dir)
{
    QStringList bases;
    // Sorted by name, which keeps the order the same from run to run; the test with damaged copies
    // draws from one random sequence across the files.
    for (const QString& f : QDir(dir).entryList({"*.rtf"}, QDir::Files, QDir::Name))
        bases << f.chopped(4);
    return bases;
}

} // namespace

TEST(RtfFixtures, EveryFileReadsIntoTheReferenceTextAndFormatting)
{
    ALBUMEN_REQUIRE_FIXTURES("rtf");
    const QStringList bases = fixtureBases(fixtureDir);
    // Guards against an incomplete fixture directory, with which the loop would pass having
    // checked less. Adding a fixture means raising this number.
    ASSERT_EQ(bases.size(), 22);
    for (const QString& base : bases) {
        SCOPED_TRACE(base.toStdString());
        QTextDocument document;
        RtfReader::read(readFile(fixtureDir + "/" + base + ".rtf"), document);
        const QStringList problems = compare(document, loadExpected(fixtureDir, base));
        EXPECT_TRUE(problems.isEmpty()) << problems.mid(0, 8).join('\n').toStdString();
    }
}

TEST(RtfFixtures, WhatWeWriteReadsBackToTheSameTextAndFormatting)
{
    ALBUMEN_REQUIRE_FIXTURES("rtf");
    const QString out
        = qEnvironmentVariable("ALBUMEN_RTF_ROUNDTRIP_DIR"); // kept for a cross-check by hand
    for (const QString& base : fixtureBases(fixtureDir)) {
        SCOPED_TRACE(base.toStdString());
        QTextDocument first;
        RtfReader::read(readFile(fixtureDir + "/" + base + ".rtf"), first);
        const QByteArray written = RtfWriter::write(first);
        // Characters beyond ASCII have to leave the writer as escapes, so that the bytes mean the
        // same in whatever code page they are read.
        for (const char c : written)
            ASSERT_TRUE(uchar(c) < 0x80) << "the writer writes 7-bit RTF";
        if (!out.isEmpty()) {
            QFile f(out + "/" + base + ".rtf");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(written);
        }
        QTextDocument second;
        RtfReader::read(written, second);
        // Compared with the reference rather than with first, so a loss in either reading or
        // writing shows.
        const QStringList problems = compare(second, loadExpected(fixtureDir, base));
        EXPECT_TRUE(problems.isEmpty()) << problems.mid(0, 8).join('\n').toStdString();
        EXPECT_EQ(RtfWriter::write(second), written) << "writing is stable";
    }
}

// LibreOffice is the independent reader: it must read what we write into the reference
// text. It is installed by hand and takes from ten seconds to minutes on a busy machine,
// so the check runs only when asked for.
TEST(RtfFixtures, LibreOfficeReadsWhatWeWriteToTheReferenceText)
{
    ALBUMEN_REQUIRE_FIXTURES("rtf");
    if (qEnvironmentVariable("ALBUMEN_LIBREOFFICE_CHECK") != QLatin1String("1"))
        GTEST_SKIP() << "set ALBUMEN_LIBREOFFICE_CHECK=1 to run LibreOffice over what we write";
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // A profile of its own in the temporary directory keeps the run apart from the user's settings
    // and from an office already open.
    QStringList arguments
        = {"-env:UserInstallation=" + QUrl::fromLocalFile(work.filePath("profile")).toString(),
            "--headless", "--convert-to", "txt:Text (encoded):UTF8,LF", "--outdir",
            work.filePath("out")};
    const QStringList bases = fixtureBases(fixtureDir);
    // The files are written first and converted by a single process, which saves starting
    // LibreOffice once per file.
    for (const QString& base : bases) {
        QTextDocument document;
        RtfReader::read(readFile(fixtureDir + "/" + base + ".rtf"), document);
        QFile f(work.filePath(base + ".rtf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(RtfWriter::write(document));
        arguments << f.fileName();
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(soffice, arguments);
    ASSERT_TRUE(process.waitForFinished(600000)) << "LibreOffice did not finish";
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    for (const QString& base : bases) {
        SCOPED_TRACE(base.toStdString());
        QString text = QString::fromUtf8(readFile(work.filePath("out/" + base + ".txt")));
        if (text.startsWith(u'\xFEFF'))
            text.remove(0, 1);
        // LibreOffice's text export writes a line break as a line end
        QString reference = loadExpected(fixtureDir, base).text;
        reference.replace(QChar::LineSeparator, u'\n');
        // Line ends at the very end are dropped on both sides, so the comparison does not depend
        // on how the export closes the last paragraph. Trailing empty paragraphs are thereby not
        // compared.
        while (text.endsWith(u'\n'))
            text.chop(1);
        while (reference.endsWith(u'\n'))
            reference.chop(1);
        EXPECT_EQ(text, reference);
    }
}

TEST(RtfFixtures, DamagedCopiesReadWithoutHarmAndWriteBackFaithfully)
{
    ALBUMEN_REQUIRE_FIXTURES("rtf");
    // With a fixed seed mt19937 gives the same numbers on any platform, and the plain remainders
    // below keep it so, which the standard distributions would not. A failing round can thus be
    // repeated.
    std::mt19937 random(20241212);
    // Bytes with a meaning in RTF: group braces, the start of control words and escapes, parts of
    // parameters, the delimiting space, plus a zero byte and a byte beyond ASCII.
    const char specials[] = {'{', '}', '\\', '\'', '-', '9', ' ', '\0', char(0xE4)};
    for (const QString& base : fixtureBases(fixtureDir)) {
        SCOPED_TRACE(base.toStdString());
        const QByteArray original = readFile(fixtureDir + "/" + base + ".rtf");
        for (int round = 0; round < 60; ++round) {
            QByteArray damaged = original;
            const int edits = 1 + int(random() % 8);
            // Removing or truncating can leave nothing, and the remainder by a size of 0 below
            // would be undefined.
            for (int e = 0; e < edits && !damaged.isEmpty(); ++e) {
                const qsizetype at = qsizetype(random() % quint32(damaged.size()));
                switch (random() % 4) {
                case 0:
                    damaged[at] = specials[random() % sizeof specials];
                    break;
                case 1:
                    damaged.insert(at, specials[random() % sizeof specials]);
                    break;
                case 2:
                    damaged.remove(at, 1 + qsizetype(random() % 40));
                    break;
                default:
                    damaged.truncate(at);
                    break;
                }
            }
            QTextDocument first;
            RtfReader::read(damaged, first);
            QTextDocument second;
            RtfReader::read(RtfWriter::write(first), second);
            // No reference exists for damaged text, so the first reading serves as one: what it
            // found must survive writing and reading. Formatting is not compared.
            ASSERT_EQ(plainTextOf(second), plainTextOf(first)) << "round " << round;
        }
    }
}
