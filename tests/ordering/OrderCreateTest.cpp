/*
 * Builds order archives from a fake book and checks the finished zip with outside programs instead
 * of the code that wrote it. The fixture lays out a working folder in a temporary directory and
 * registers it as {home}; each test adjusts the book's project description or the settings, runs
 * TOrderArchiveBuilder or CreateOrderArchive, then looks at the target. Tests that look inside
 * call inspect(), which also unpacks the archive to the "extracted" folder, so reads from that
 * folder have to come after it. The failure tests compare the target's bytes before and after,
 * since a failed build must not alter an existing order.
 */
#include "TestSupport.h"

#include "TransferFixture.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/MessageDialogs.h"
#include "imaging/text/RtfLayout.h"
#include "ordering/OrderCreate.h"
#include "ordering/ZTOClassBase.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/ini/IniFile.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace albumen {
namespace {

// A book as the order sees it: a project description, the files of its working folder and
// double pages that render to plain coloured pictures.
class FakeBook : public TOrderBook {
public:
    // Handed out byte for byte by WriteProjectDat, so a test changes the order by editing this
    // text before it builds.
    QByteArray ProjectDat;
    QString Working;
    // Rendered pages go here, apart from the working folder, so they cannot be mistaken for the
    // book's own files.
    QString Scratch;
    int DoublePages = 2;
    // Grows with each render and is never cleared here, so a test that builds twice has to check
    // it between the builds.
    QList<QPair<int, int>> SnapshotRequests; // width, quality
    QList<TOrderSimpleTextStyle> SimpleStyles;
    // Mutable because the const getters count too, through Called().
    mutable int OffGuiThreadCalls = 0; // the book is only ever asked on the GUI thread

    // Each override calls this first. It counts instead of failing on the spot, so a test can
    // assert zero once the build has returned.
    void Called() const
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++OffGuiThreadCalls;
    }

    bool WriteProjectDat(const QString& targetFile) override
    {
        Called();
        return test::WriteFileBytes(targetFile, ProjectDat);
    }
    QString WorkingFolder() const override
    {
        Called();
        return Working;
    }
    int PrintResolution() const override
    {
        Called();
        return 300;
    }
    int DoublePageCount() const override
    {
        Called();
        return DoublePages;
    }
    // Gives a page half as high as it is wide, in a hue that moves 30 degrees per index: page 1
    // has hue 30, page 12 is back at 0. An empty result tells the caller that the page could not
    // be saved.
    QString RenderDoublePageToJpeg(int index, int pixelWidth, int quality) override
    {
        Called();
        SnapshotRequests.append({pixelWidth, quality});
        QImage page(pixelWidth, pixelWidth / 2, QImage::Format_RGB32);
        page.fill(QColor::fromHsv(index * 30 % 360, 200, 200));
        const QString file = Scratch + QStringLiteral("/page%1.tmp").arg(index);
        // The format is named because Qt would otherwise choose it by the suffix, and .tmp says
        // nothing about JPEG.
        return page.save(file, "JPG", quality) ? file : QString();
    }
    // Records the style exactly as the builder parsed it, then produces real RTF, so both the
    // parsing and the resulting text can be checked.
    QByteArray SimpleTextToRtf(const QString& text, const TOrderSimpleTextStyle& style) override
    {
        Called();
        SimpleStyles.append(style);
        QByteArray rtf;
        // The colour carries red in its lowest byte: 0x0000FF splits into red 255, green 0, blue
        // 0.
        PlainTextToRtf(text, style.FontName, style.Size, rtf, false, style.Alignment,
            QColor(int(style.Color & 0xFF), int((style.Color >> 8) & 0xFF),
                int((style.Color >> 16) & 0xFF)),
            style.Style);
        return rtf;
    }
};

// Draws a two-coloured picture, yellow on the left and dark cyan on the right. The ASSERT leaves
// this helper alone; the calling test carries on with a failure recorded.
void writeJpeg(const QString& file, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved.
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::yellow);
    ASSERT_TRUE(image.save(file, "JPG", 90));
}

// One object for each case the builder treats differently: a clipped background, extralib and lib
// references, a placed photo, a mask, an empty image frame, simple and RTF text, clip-art and a
// calendar. The mask's file and the empty frame have no counterpart in the working folder, yet the
// build has to succeed with them.
const QByteArray sampleProject
    = "[common]\r\nversion=5\r\nstyle=sample\r\n"
      "[0;bgd;bgd1]\r\ntype=image\r\ndata={home}\\bgd1\r\nclip=10;20;110;\r\n"
      "[1;bgd;bgd2]\r\ntype=extralib\r\ndata={home}\\bgd2\r\nsource={_tbackground}\\Sea\r\n"
      "[2;bgd;bgd3]\r\ntype=lib\r\ndata={_TCover}\\red|{_tbackground}\\x\r\n"
      "[1;img;img1]\r\ndata={home}\\img1\r\nsource=C:\\Photos\\Beach.jpg\r\nposition=1;1;50.8;25."
      "4\r\n"
      "[1;img;img2]\r\ndata={home}\\img2\r\nsource=C:\\lib\\###MASK###square.png\r\nposition=1;1;"
      "20;20\r\n"
      "[1;img;img3]\r\ndata=\r\nposition=1;1;20;20\r\n"
      "[2;txt;txt1]\r\ntype=simple\r\ndata={home}\\txt1\r\nsimpletext=Arial;14;1;2;#FF0000\r\n"
      "[0;spi;spi1]\r\ntype=rtf\r\ndata={home}\\spi1\r\n"
      "[3;clp;clp1]\r\ndata={home}\\clp1\r\n"
      "[3;cal;cal1]\r\ndata={home}\\cal1\r\n";

// Gives each test a fresh directory, sandbox and book, since gtest constructs the fixture anew for
// every TEST_F. The files written here match sampleProject, so a build with the untouched
// description is expected to succeed.
class OrderArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        sandbox = std::make_unique<test::TransferSandbox>();
        working = dir.path() + QStringLiteral("/work");
        outside = dir.path() + QStringLiteral("/outside");
        for (const QString& folder : {working, outside, dir.path() + QStringLiteral("/wtmp"),
                 dir.path() + QStringLiteral("/scratch")})
            QDir().mkpath(folder);
        // The project's {home} paths resolve through this registration, so it must point at the
        // same folder that the book reports as its working folder.
        RegisterVirtualPath(QStringLiteral("home"), working);
        RegisterVirtualPath(QStringLiteral("wtmp"), dir.path() + QStringLiteral("/wtmp"));
        RegisterVirtualPath(QStringLiteral("_orders"), dir.path() + QStringLiteral("/orders"));
        book.Working = working;
        book.Scratch = dir.path() + QStringLiteral("/scratch");
        book.ProjectDat = sampleProject;
        // Objects name their files without a suffix: {home}\img1 stands for img1.image, texts use
        // .text, and clip-art and calendars use .clp.
        writeJpeg(working + QStringLiteral("/img1.image"), 800, 400);
        writeJpeg(working + QStringLiteral("/bgd1.image"), 200, 100);
        // Plain text, because txt1 is of type simple and is turned into RTF during the build; spi1
        // below is RTF already.
        WideStringToFile(working + QStringLiteral("/txt1.text"), QStringLiteral("Hello order"));
        WideStringToFile(working + QStringLiteral("/spi1.text"), QStringLiteral("{\\rtf1 Spine}"));
        ASSERT_TRUE(test::WriteFileBytes(working + QStringLiteral("/clp1.clp"), "CLP clip-art"));
        ASSERT_TRUE(test::WriteFileBytes(working + QStringLiteral("/cal1.clp"), "CLP calendar"));
        // No object refers to the two table files, yet they are expected in the order. The second
        // has an upper-case suffix, so the match must ignore case.
        ASSERT_TRUE(test::WriteFileBytes(working + QStringLiteral("/dates.dbf"), "table"));
        ASSERT_TRUE(test::WriteFileBytes(working + QStringLiteral("/Dates.DBT"), "memo"));
        // Neither named by an object nor a table file, so it must stay out of the archive.
        ASSERT_TRUE(test::WriteFileBytes(working + QStringLiteral("/notes.txt"), "not ordered"));
        // These exist and are readable, so when a build refuses them the reason has to be their
        // place outside the working folder, not a missing file.
        ASSERT_TRUE(test::WriteFileBytes(outside + QStringLiteral("/secret.text"), "private"));
        ASSERT_TRUE(test::WriteFileBytes(outside + QStringLiteral("/secret.clp"), "private"));
        target = dir.path() + QStringLiteral("/orders/My Book.zto");
        QDir().mkpath(dir.path() + QStringLiteral("/orders"));
    }

    void TearDown() override { sandbox.reset(); }

    // What independent tools see in the archive: names, encryption, storage, the project
    // description read by Python, the unzip test and the rendered photo's size.
    QJsonObject inspect(const QString& archive)
    {
        // The script unpacks to this folder, and tests open the extracted files there afterwards.
        const QString out = dir.path() + QStringLiteral("/extracted");
        QProcess python;
        // The password travels as hex so that no character of it is changed on the command line.
        // In the script, bit 0 of a zip entry's flags means encrypted and compression type 0 means
        // stored. Interpolation is off so that a percent sign in a value stays literal.
        python.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(R"(
import sys, json, zipfile, subprocess, configparser, re
arc, out, pw = sys.argv[1], sys.argv[2], bytes.fromhex(sys.argv[3])
z = zipfile.ZipFile(arc)
r = {'names': sorted(z.namelist())}
r['encrypted'] = all(i.flag_bits & 1 for i in z.infolist())
r['stored'] = sorted(i.filename for i in z.infolist() if i.compress_type == 0)
z.extractall(out, pwd=pw)
cp = configparser.ConfigParser(strict=False, interpolation=None)
cp.read_string(open(out + '/project.dat', encoding='latin-1').read())
r['sections'] = {s: dict(cp[s]) for s in cp.sections()}
r['unzip'] = subprocess.run([b'unzip', b'-t', b'-P', pw, arc.encode()], capture_output=True).returncode
zi = subprocess.run(['zipinfo', '-v', arc], capture_output=True).stdout.decode('latin-1')
r['zipinfo_encrypted'] = len(re.findall(r'file security status:\s+encrypted', zi))
r['zipinfo_stored'] = len(re.findall(r'compression method:\s+none \(stored\)', zi))
r['identify'] = subprocess.run(['identify', '-format', '%w %h', out + '/img1.image'], capture_output=True).stdout.decode()
print(json.dumps(r))
)"),
                archive, out, QString::fromLatin1(ArchivePassword().toLatin1().toHex())});
        // Running past 30 seconds and a non-zero exit both record a failure, with Python's error
        // output as the message.
        if (!python.waitForFinished(30000) || python.exitCode() != 0) {
            ADD_FAILURE() << python.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    QStringList names(const QJsonObject& info) const
    {
        QStringList list;
        for (const auto& v : info[QStringLiteral("names")].toArray())
            list << v.toString();
        return list;
    }

    // Declared first and therefore destroyed last, after the members that work with paths below
    // it.
    QTemporaryDir dir;
    std::unique_ptr<test::TransferSandbox> sandbox;
    QString working, outside, target;
    FakeBook book;
    // Becomes the archive's zip comment, which the first test reads back unchanged.
    const QByteArray description = "abcdefghijklmnop";
};

TEST_F(OrderArchive, HoldsTheRenderedBookEncryptedUnderItsComment)
{
    // The builder is used directly here, without the progress window, so its callbacks, error text
    // and temporary paths can be examined.
    TOrderArchiveBuilder builder(book, target, description);
    QList<int> positions;
    QStringList statuses;
    // Two of the four callbacks stay empty, so the build has to manage without them.
    builder.SetProgress({[&](const QString& key) { statuses << key; },
        [&](int position) { positions << position; }, {}, {}});
    ASSERT_TRUE(builder.BuildOrderArchive()) << builder.ErrorText().toStdString();
    EXPECT_EQ(statuses, (QStringList{"TxtCreateOrder2", "TxtCreateOrder3", "TxtCreateOrder4"}));
    // Fatal, because calling last() on an empty list is not allowed.
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.last(), 100);
    // Success must clean up as thoroughly as failure: neither the temporary folder nor the
    // temporary archive may remain.
    EXPECT_FALSE(QFileInfo::exists(builder.TemporaryFolder()));
    EXPECT_FALSE(QFileInfo::exists(builder.TemporaryArchive()));
    EXPECT_EQ(GetZipComment(target), QString::fromLatin1(description));

    const QJsonObject info = inspect(target);
    // Python sorts by code point, so the capital D of Dates.DBT comes ahead of the lower-case
    // names.
    EXPECT_EQ(names(info),
        (QStringList{"Dates.DBT", "bgd1.image", "cal1.clp", "clp1.clp", "dates.dbf", "img1.image",
            "project.dat", "spi1.text", "txt1.text"}));
    EXPECT_TRUE(info[QStringLiteral("encrypted")].toBool());
    EXPECT_EQ(info[QStringLiteral("unzip")].toInt(), 0);
    // Nine is the number of names listed above, so every entry is encrypted, project.dat included.
    EXPECT_EQ(info[QStringLiteral("zipinfo_encrypted")].toInt(), 9);
    EXPECT_EQ(info[QStringLiteral("identify")].toString(),
        QStringLiteral("600 300")); // 50.8 x 25.4 mm at 300 dpi

    const QJsonObject sections = info[QStringLiteral("sections")].toObject();
    // Looks up one value in the description as Python read it. A missing section or key comes back
    // as undefined, which isUndefined() tells apart from an empty string.
    const auto key = [&](const char* section, const char* name) -> QJsonValue {
        return sections.value(QLatin1String(section)).toObject().value(QLatin1String(name));
    };
    // An extralib background becomes a plain lib one: its source moves into data and the source
    // key disappears.
    EXPECT_EQ(key("1;bgd;bgd2", "type").toString(), QStringLiteral("lib"));
    EXPECT_EQ(key("1;bgd;bgd2", "data").toString(), QStringLiteral("{_tbackground}\\Sea"));
    EXPECT_TRUE(key("1;bgd;bgd2", "source").isUndefined());
    // For a lib background the folder names are rewritten in each part of the list: {_TCover}
    // becomes {cover} and {_tbackground} becomes {background}.
    EXPECT_EQ(key("2;bgd;bgd3", "data").toString(), QStringLiteral("{cover}\\red|{background}\\x"));
    // The mask's data and source both read as empty. toString() also gives an empty string for a
    // missing key, so either form passes.
    EXPECT_EQ(key("1;img;img2", "data").toString(), QString());
    EXPECT_EQ(key("1;img;img2", "source").toString(), QString());
    EXPECT_EQ(key("1;img;img1", "data").toString(), QStringLiteral("{home}\\img1"));
    // Once converted, the text is marked rtf and its simpletext style is dropped, as the style now
    // lives in the RTF itself.
    EXPECT_EQ(key("2;txt;txt1", "type").toString(), QStringLiteral("rtf"));
    EXPECT_TRUE(key("2;txt;txt1", "simpletext").isUndefined());
    EXPECT_EQ(key("0;spi;spi1", "type").toString(), QStringLiteral("rtf"));

    const QString out = dir.path() + QStringLiteral("/extracted");
    QImage background(out + QStringLiteral("/bgd1.image"), "JPG");
    // The clip 10;20;110; is left, top, right and an absent bottom. On the 200 x 100 picture the
    // bottom falls back to 100, giving 110 - 10 = 100 wide and 100 - 20 = 80 high.
    EXPECT_EQ(background.size(), QSize(100, 80)); // the missing bottom is the picture's
    const QString rtf = FileToWideString(out + QStringLiteral("/txt1.text"));
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf"))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QStringLiteral("Hello order")));
    // One request, since txt1 is the sole simple text; spi1 must not be converted. The fields
    // checked below come from Arial;14;1;2;#FF0000 in the order font, size, style, alignment,
    // colour.
    ASSERT_EQ(book.SimpleStyles.size(), 1);
    EXPECT_EQ(book.SimpleStyles[0].FontName, QStringLiteral("Arial"));
    EXPECT_EQ(book.SimpleStyles[0].Size, 14);
    EXPECT_EQ(book.SimpleStyles[0].Style, 1);
    EXPECT_EQ(book.SimpleStyles[0].Alignment, 2);
    EXPECT_EQ(book.SimpleStyles[0].Color, 0x0000FFu); // red in the low byte
    EXPECT_EQ(
        FileToWideString(out + QStringLiteral("/spi1.text")), QStringLiteral("{\\rtf1 Spine}"));
    // The working folder's own files are untouched.
    EXPECT_EQ(
        FileToWideString(working + QStringLiteral("/txt1.text")), QStringLiteral("Hello order"));
}

// A photo name holding line breaks, crafted to read as an object of its own, reaches the
// order whole: the service's reader sees the book's objects and no other, and the name
// reads back as it was.
TEST_F(OrderArchive, APhotoNameWithLineBreaksReachesTheOrderWhole)
{
    const QString name = QStringLiteral(
        "C:\\Photos\\a.jpg\r\n[1;img;img9]\r\ndata={home}\\img1\r\nposition=1;1;0;9;9\nb.jpg");
    ini::IniFile project(ini::IniCodePage::latin1());
    project.parse(sampleProject);
    project.setUtf8Value(QStringLiteral("1;img;img1"), QStringLiteral("source"), name.toUtf8());
    // Taken before serializing, as the list of objects the order must contain. Had the name broken
    // out of its value, 1;img;img9 would show up as an additional section.
    const QStringList sections = project.sectionNames();
    book.ProjectDat = project.serialize();
    TOrderArchiveBuilder builder(book, target, description);
    ASSERT_TRUE(builder.BuildOrderArchive()) << builder.ErrorText().toStdString();
    const QJsonObject info = inspect(target);
    QStringList seen = info[QStringLiteral("sections")].toObject().keys();
    seen.sort();
    QStringList objects = sections;
    objects.sort();
    EXPECT_EQ(seen.join(u' ').toStdString(), objects.join(u' ').toStdString());
    ini::IniFile ordered(ini::IniCodePage::latin1());
    // Needs the inspect() call above, which unpacked this file.
    ASSERT_EQ(ordered.load(dir.path() + QStringLiteral("/extracted/project.dat")),
        ini::IniLoadResult::Loaded);
    EXPECT_EQ(
        QString::fromUtf8(ordered.utf8Value(QStringLiteral("1;img;img1"), QStringLiteral("source")))
            .toStdString(),
        name.toStdString());
}

TEST_F(OrderArchive, SnapshotsOfEveryDoublePageWhenTheEditionAsks)
{
    // Snapshots are switched on by the engine settings, which must be in place before the build
    // starts.
    sandbox->SetConfig(QStringLiteral("engine"), QStringLiteral("snapshots"), QStringLiteral("1"));
    sandbox->SetConfig(
        QStringLiteral("engine"), QStringLiteral("snapshot_width"), QStringLiteral("120"));
    // More than ten pages, so that two-digit numbers in the snapshot names are covered as well.
    book.DoublePages = 12;
    book.ProjectDat = "[common]\r\nversion=5\r\n";
    TOrderArchiveBuilder builder(book, target, description);
    ASSERT_TRUE(builder.BuildOrderArchive()) << builder.ErrorText().toStdString();
    EXPECT_EQ(book.SnapshotRequests.size(), 12);
    // The width is the configured 120; the quality of 90 is what the build uses when the test sets
    // none.
    EXPECT_EQ(book.SnapshotRequests.first(), qMakePair(120, 90));
    const QJsonObject info = inspect(target);
    QStringList expected{"Dates.DBT", "dates.dbf", "project.dat"};
    for (int n = 0; n < 12; ++n)
        expected << QStringLiteral("snapshot%1.jpg").arg(n);
    // Sorted as text to match Python's order, in which snapshot10.jpg comes before snapshot2.jpg.
    expected.sort();
    EXPECT_EQ(names(info), expected);
    // Twelve stored entries out of fifteen: the two tables and project.dat are not among them.
    EXPECT_EQ(info[QStringLiteral("stored")].toArray().size(), 12); // the JPEGs, not deflated
    EXPECT_EQ(info[QStringLiteral("zipinfo_stored")].toInt(), 12);
}

// Adds one bad object at a time to a description that otherwise builds, so the failure can be put
// down to that object. Each build must fail with an error text, leave the older file intact and
// remove its temporary files.
TEST_F(OrderArchive, FailuresLeaveNothingBehindAndTheOlderOrderAsItWas)
{
    // The link itself lies inside the working folder while its target does not, so checking the
    // written path alone would let it through.
    ASSERT_TRUE(QFile::link(
        outside + QStringLiteral("/secret.text"), working + QStringLiteral("/link.text")));
    struct Case {
        const char* name;
        QByteArray section;
    } cases[] = {
        {"clip-art without data", "[4;clp;clp9]\r\ndata=\r\n"},
        {"a missing photo", "[4;img;img9]\r\ndata={home}\\img9\r\nposition=0;0;10;10\r\n"},
        {"a missing text", "[4;txt;txt9]\r\ndata={home}\\txt9\r\n"},
        {"a text beside the working folder",
            "[4;txt;txt9]\r\ndata={home}\\..\\outside\\secret\r\n"},
        {"a clip-art anywhere on disk", "[4;clp;clp9]\r\ndata=" + outside.toUtf8() + "/secret\r\n"},
        {"a link that leads out", "[4;spi;spi9]\r\ndata={home}\\link\r\n"},
        {"an unreadable background", "[4;bgd;bgd9]\r\ntype=customimage\r\ndata={home}\\notes\r\n"},
    };
    const QByteArray older = "an older order file";
    ASSERT_TRUE(test::WriteFileBytes(target, older));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the sample each time, so the cases do not pile up.
        book.ProjectDat = sampleProject + c.section;
        TOrderArchiveBuilder builder(book, target, description);
        EXPECT_FALSE(builder.BuildOrderArchive());
        EXPECT_FALSE(builder.ErrorText().isEmpty());
        EXPECT_EQ(test::FileBytes(target), older);
        EXPECT_FALSE(QFileInfo::exists(builder.TemporaryFolder()));
        EXPECT_FALSE(QFileInfo::exists(builder.TemporaryArchive()));
    }
    // A project description that cannot be written stops the build as well.
    book.Working = dir.path() + QStringLiteral("/absent");
    TOrderArchiveBuilder builder(book, target, description);
    EXPECT_FALSE(builder.BuildOrderArchive());
    EXPECT_EQ(test::FileBytes(target), older);
}

// Goes through CreateOrderArchive, first with a good book and then with a broken one, and expects
// a message for the second run alone.
TEST_F(OrderArchive, TheProgressWindowRunsTheBuildAndReportsFailure)
{
    // The error message is answered as soon as it shows.
    ASSERT_TRUE(QFile::copy(test::sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
        QFileInfo(ProgramFile()).path() + QStringLiteral("/albumen.lng")));
    // Without a set-up environment the language comes from the program's own settings file.
    ASSERT_TRUE(
        test::WriteFileBytes(QFileInfo(ProgramFile()).path() + QStringLiteral("/albumen.ini"),
            "[common]\r\nlanguage=German\r\n"));
    QTimer closer;
    int messages = 0;
    QString shown;
    // A modal message runs its own event loop and would hold the test up for good. The timer keeps
    // firing inside that loop, reads the text and closes the form. The cast passes over other
    // modal windows, so they are neither counted nor closed.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
            ++messages;
            for (const QLabel* label : form->findChildren<QLabel*>())
                shown += label->text();
            form->close();
        }
    });
    closer.start(20);

    sandbox->SetConfig(QStringLiteral("engine"), QStringLiteral("snapshots"), QStringLiteral("1"));
    // An encrypted order description serves as the comment here, because IsOrderFile and
    // OrderFileVersion are checked on the result; the version of 2 expected below comes from this
    // text.
    const QByteArray stored
        = PC1EncryptW(QStringLiteral("[order]\r\nversion=2\r\nlastname=A\r\n"), ArchiveCommentKey);
    ASSERT_TRUE(CreateOrderArchive(book, target, stored, false));
    EXPECT_EQ(messages, 0);
    EXPECT_TRUE(IsOrderFile(target));
    EXPECT_EQ(OrderFileVersion(target), 2);
    // The fake book has two double pages unless a test changes that. This count and the next are
    // taken before the second build, which would add to them.
    EXPECT_EQ(book.SnapshotRequests.size(), 2);
    EXPECT_EQ(book.SimpleStyles.size(), 1);
    // Whatever thread the build runs on, its calls into the book have to arrive on the GUI thread.
    EXPECT_EQ(book.OffGuiThreadCalls, 0);

    const QByteArray before = test::FileBytes(target);
    // This clip-art has no data key at all, where the earlier failure case had an empty one.
    book.ProjectDat = sampleProject + "[4;clp;clp9]\r\n";
    EXPECT_FALSE(CreateOrderArchive(book, target, stored, false));
    EXPECT_EQ(messages, 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("Die Bestelldatei konnte nicht erstellt werden.")))
        << shown.toStdString();
    EXPECT_EQ(test::FileBytes(target), before);
}

// An order that stops at a photo or a background picture names it (as it was placed) and says
// why, in the interface language, where it said only that the order file could not be made.
TEST_F(OrderArchive, AnOrderStoppedByAPictureNamesItAndWhy)
{
    ASSERT_TRUE(QFile::copy(test::sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
        QFileInfo(ProgramFile()).path() + QStringLiteral("/albumen.lng")));
    ASSERT_TRUE(
        test::WriteFileBytes(QFileInfo(ProgramFile()).path() + QStringLiteral("/albumen.ini"),
            "[common]\r\nlanguage=German\r\n"));
    QTimer closer;
    QString shown;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
            for (const QLabel* label : form->findChildren<QLabel*>())
                shown += label->text();
            form->close();
        }
    });
    closer.start(20);
    // Gives the background a source, since the message names a picture by the last part of that
    // path: C:\Photos\Sky.jpg is reported as Sky.jpg.
    book.ProjectDat.replace("[0;bgd;bgd1]\r\n", "[0;bgd;bgd1]\r\nsource=C:\\Photos\\Sky.jpg\r\n");
    // Keeps the first half of the file, so the picture still begins as a proper JPEG but its data
    // ends early.
    const auto cutShort = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadWrite) && f.resize(f.size() / 2);
    };
    struct Case {
        const char* what;
        QString file; // cut to half its size
        const char* name;
        std::int64_t budget; // the decode budget, 0 as it is
        const char* why;
    };
    // The budget of 1 << 20 is 1,048,576. At four bytes a pixel the 800 x 400 photo takes
    // 1,280,000 and exceeds it, while the 200 x 100 background takes 80,000 and fits, so Beach.jpg
    // is the one to be named.
    const Case cases[] = {
        {"a damaged photo", working + QStringLiteral("/img1.image"), "Beach.jpg", 0,
            "besch\u00e4digt"},
        {"a damaged background", working + QStringLiteral("/bgd1.image"), "Sky.jpg", 0,
            "besch\u00e4digt"},
        {"a photo beyond the decode budget", QString(), "Beach.jpg", 1 << 20, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both pictures are written anew because the previous case may have cut one of them short.
        writeJpeg(working + QStringLiteral("/img1.image"), 800, 400);
        writeJpeg(working + QStringLiteral("/bgd1.image"), 200, 100);
        if (!c.file.isEmpty())
            ASSERT_TRUE(cutShort(c.file));
        // The capacity outlives this test, so it is saved here and put back right after the build.
        // No fatal assertion stands between the change and the restore, as it would return with
        // the small budget still in force.
        const std::int64_t budget = DecodeMemory::capacity();
        if (c.budget)
            DecodeMemory::setCapacity(c.budget);
        // Emptied for each case, or text from an earlier message could satisfy the checks below.
        shown.clear();
        const bool ok = CreateOrderArchive(book, target, description, false);
        DecodeMemory::setCapacity(budget);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(
            shown.contains(QStringLiteral("Die Bestelldatei konnte nicht erstellt werden.")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String(c.name))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.why))) << shown.toStdString();
    }
    // memory that could not be had is said as such
    EXPECT_EQ(OrderPictureFailureText(QStringLiteral("%s: %s"), QStringLiteral("a.jpg"),
                  std::make_exception_ptr(std::bad_alloc()), QStringLiteral("no memory")),
        QStringLiteral("a.jpg: no memory"));
}

} // namespace
} // namespace albumen
