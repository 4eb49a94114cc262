// The drop and double-click rules, the new image's command text and the photo checks on
// real files.

#include "shell/photos/PhotoDrops.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTCommonTypes.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "FileContents.h"
#include "HostilePictures.h"
#include "TestSupport.h"

#include <clocale>
#include <sys/stat.h>
#include <unistd.h>

namespace albumen::test {
namespace {

// Checks how dropped and double-clicked items are turned into actions, and which photo files may
// enter a book. The first three tests call functions that decide from the passed values alone, so
// they need no files and no book. The next one reads message texts through the default hooks, from
// a language file copied to a temporary folder. The PhotoImport tests send real files through
// ImportImages with hooks that read and write fixture members: a test sets the free space or the
// answer, then looks at the collected messages. ImportImages takes the file name by reference and
// replaces it when a scaled copy is to be used.
TEST(PhotoDrops, DropRulesFirstMatchWins)
{
    using S = DragSource;
    using T = DropTarget;
    // Each row is one drop and the number of the rule it must meet, 0 meaning that nothing
    // happens. Kind 7 gives rule 2 even with no target and no photo flag, while kind 6 on a page
    // without the photo flag gives 0.
    const struct {
        S source;
        int kind;
        T target;
        bool photo, tpl;
        int rule;
    } cases[] = {
        {S::PhotoList, 6, T::ImageObject, true, false, 1},
        {S::Preview, 6, T::ImageObject, true, false, 1},
        {S::PhotoList, 7, T::ImageObject, false, false, 2}, // several photos: inserted
        {S::PhotoList, 7, T::None, false, false, 2}, // whatever the target
        {S::PhotoList, 6, T::FreeSpot, true, false, 3},
        {S::PhotoList, 6, T::Page, true, false, 4},
        {S::Preview, 6, T::BackgroundObject, true, false, 4},
        {S::PhotoList, 6, T::OtherObject, true, false, 0},
        {S::PhotoList, 6, T::Page, false, false, 0},
        {S::Covers, 1, T::BackgroundObject, false, true, 5},
        {S::Covers, 1, T::Page, false, true, 0}, // a cover on the page itself does nothing
        {S::Covers, 1, T::BackgroundObject, false, false, 0},
        {S::Backgrounds, 2, T::Page, false, true, 6},
        {S::Backgrounds, 3, T::BackgroundObject, false, true, 6},
        {S::Backgrounds, 3, T::ImageObject, false, true, 0},
        {S::Layouts, 4, T::Page, false, true, 7},
        {S::Layouts, 5, T::BackgroundObject, false, true, 7},
        {S::Layouts, 5, T::FreeSpot, false, true, 0},
    };
    for (const auto& c : cases) {
        // The snapshot is filled by position, so the order of its fields must match this list:
        // source, kind, target, photo, template.
        TDropSnapshot drop{c.source, c.kind, c.target, c.photo, c.tpl};
        EXPECT_EQ(DropRule(drop), c.rule)
            << int(c.source) << " kind " << c.kind << " target " << int(c.target);
    }
    // These are the kinds the table above takes as input. One photo from the list gives 6 and
    // three give 7, while the preview gives 6 even with a count of 0. For layouts the first flag
    // decides whether there is a drag at all: without it the kind is 0.
    EXPECT_EQ(StartDragKind(S::PhotoList, 1, false, false), 6);
    EXPECT_EQ(StartDragKind(S::PhotoList, 3, false, false), 7);
    EXPECT_EQ(StartDragKind(S::Preview, 0, false, false), 6);
    EXPECT_EQ(StartDragKind(S::Backgrounds, 0, true, true), 2);
    EXPECT_EQ(StartDragKind(S::Layouts, 0, true, false), 5);
    EXPECT_EQ(StartDragKind(S::Layouts, 0, false, false), 0);
}

TEST(PhotoDrops, DoubleClickRules)
{
    using S = DragSource;
    using Sel = Selection;
    // The starting point is an open book and a photo from the photo list, with nothing selected.
    // Each case names only what differs from this.
    TDoubleClickSnapshot base;
    base.BookOpen = true;
    base.HasPhoto = true;
    base.Source = S::PhotoList;
    // Changes a fresh copy of the base, so no case can affect the next one.
    auto with = [&](auto change) {
        TDoubleClickSnapshot c = base;
        change(c);
        return DoubleClickRule(c);
    };
    // A closed book wins over the selected image object, which would otherwise give rule 1.
    EXPECT_EQ(with([](auto& c) {
        c.BookOpen = false;
        c.Selected = Sel::ImageObject;
    }),
        0);
    EXPECT_EQ(with([](auto& c) { c.Selected = Sel::ImageObject; }), 1);
    EXPECT_EQ(with([](auto& c) { c.CreativeMode = true; }), 2);
    // NoCreativeMode cancels rule 2 although CreativeMode itself is on.
    EXPECT_EQ(with([](auto& c) {
        c.CreativeMode = true;
        c.NoCreativeMode = true;
    }),
        0);
    EXPECT_EQ(with([](auto&) {}), 0); // nothing selected, creative mode off
    EXPECT_EQ(with([](auto& c) { c.Selected = Sel::BackgroundObject; }), 3);
    // A selected double page with background editing barred gives nothing, and the photo does not
    // fall through to another rule.
    EXPECT_EQ(with([](auto& c) {
        c.Selected = Sel::DoublePage;
        c.NoBackgroundEdit = true;
    }),
        0);
    EXPECT_EQ(with([](auto& c) {
        c.Source = S::Covers;
        c.HasTemplate = true;
    }),
        4);
    // A double-page background while the cover is current does nothing.
    EXPECT_EQ(with([](auto& c) {
        c.Source = S::Backgrounds;
        c.HasTemplate = true;
    }),
        0);
    // Differs from the case before only in MiddleDoublePage, which is what turns 0 into rule 5.
    EXPECT_EQ(with([](auto& c) {
        c.Source = S::Backgrounds, c.HasTemplate = true, c.MiddleDoublePage = true;
    }),
        5);
    EXPECT_EQ(with([](auto& c) {
        c.Source = S::Backgrounds, c.HasTemplate = true, c.SingleTemplate = true;
        c.Selected = Sel::BackgroundObject, c.NoCreativeMode = true;
    }),
        0);
    // The same flags and selection as the case before, with only the source changed: what gives
    // nothing for a background gives rule 6 for a layout.
    EXPECT_EQ(with([](auto& c) {
        c.Source = S::Layouts, c.HasTemplate = true, c.SingleTemplate = true;
        c.Selected = Sel::BackgroundObject, c.NoCreativeMode = true; // no page options here
    }),
        6);
}

TEST(PhotoDrops, NewImageCommandTextIsLocaleFree)
{
    // 3000 x 2000 pixels at 300 ppi: 254 x 169 mm, fitted into 100 x 100 in whole
    // millimetres as the fitting helper does everywhere.
    const QString expected = QStringLiteral("/p/ä.jpg|12.500|30.250|100.000|67.000");
    // The longer side, 254 mm, shrinks to 100, and 169 * 100 / 254 = 66.5 is rounded to 67. The
    // position is written as passed, with three decimals.
    EXPECT_EQ(PlaceImageCommandText(QStringLiteral("/p/ä.jpg"), QSizeF(254, 169), 12.5, 30.25)
                  .toStdString(),
        expected.toStdString());
    // A default-constructed QLocale is the current default, kept here so it can be put back at the
    // end.
    const QLocale before;
    // German writes a decimal comma. Qt's default locale and the C library's numeric locale are
    // separate settings, and number formatting through either could turn 12.500 into 12,500, so
    // both are switched.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The result is null when the system lacks this locale. The C library's setting then stays as
    // it was, and only the Qt half is tried.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(PlaceImageCommandText(QStringLiteral("/p/ä.jpg"), QSizeF(254, 169), 12.5, 30.25)
                  .toStdString(),
        expected.toStdString());
    // Both locales belong to the whole process, so a change left in place would reach the tests
    // that run later.
    if (old)
        std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

// The texts the running program shows: the default hooks read them from the language file
// in the user's interface language, never the "$ERROR:" of a text looked up in no language.
TEST(PhotoImportTexts, DefaultHooksReadTheUserLanguage)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
        temp.filePath(QStringLiteral("albumen.lng"))));
    // The language file and the ini are found beside the program file under its base name, so
    // naming a program in the temporary folder redirects both. The program itself need not exist.
    SetProgramFile(temp.filePath(QStringLiteral("albumen")));
    // Rewrites the whole ini. The file closes when the lambda returns, so the new language is on
    // disk before the next text is looked up.
    const auto useLanguage = [&](const char* language) {
        QFile ini(temp.filePath(QStringLiteral("albumen.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[common]\r\nlanguage=") + language + "\r\n");
    };
    // The English texts are collected in this order, so entry 0 is the low disk message and the
    // German loop can pair both lists by index.
    const char* keys[] = {"MsgLowDiskSpace2", "MsgImageReadError", "MsgImageInvalid",
        "MsgImageCMYKError", "MsgResampleError", "MsgImageTooBig", "TxtDontShowAgain",
        "MsgResample1", "MsgResample2"};
    QStringList english;
    useLanguage("English");
    // Made once and used for both languages, which shows that the language is looked up for each
    // text and not fixed when the hooks are made.
    const TImportHooks hooks = TImportHooks::Defaults();
    for (const char* key : keys) {
        const QString text = hooks.Text(QLatin1String(key));
        EXPECT_FALSE(text.isEmpty()) << key;
        EXPECT_FALSE(text.startsWith(u'$')) << key << ": " << text.toStdString();
        english << text;
    }
    EXPECT_EQ(english[0],
        QStringLiteral("There is less than 1 GB of free space on the drive of your documents "
                       "folder. The photo cannot be added."));
    // The same hooks follow a change of language made afterwards in the settings.
    useLanguage("German");
    EXPECT_TRUE(
        hooks.Text(QStringLiteral("MsgLowDiskSpace2")).startsWith(QStringLiteral("Auf dem")));
    for (qsizetype i = 0; i < english.size(); ++i) {
        const QString german = hooks.Text(QLatin1String(keys[i]));
        EXPECT_FALSE(german.startsWith(u'$')) << keys[i];
    }
    // The program file is a setting of the process, and its folder disappears with this test, so
    // it is cleared for the tests that follow.
    SetProgramFile(QString());
}

// Gives ImportImages a temporary folder and hooks that answer from the members below. The lambdas
// hold the fixture's address, so a value changed in the middle of a test counts from the next call
// on, and the hooks must not outlive the fixture.
class PhotoImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // Scaled copies are written to this folder, which is why the tests look here for new files
        // and for leftovers.
        RegisterVirtualPath(
            QStringLiteral("wtmp"), temp.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("personal"), temp.path());
        SetAcceptedImageFormats(QStringLiteral(".jpg.jpeg.jpe.png"));
        hooks.FreeDiskSpace = [this](const QString&) { return free; };
        hooks.Message = [this](const QString& text, int, int) {
            messages << text;
            return int(mrOk);
        };
        // Texts come back as their own keys, which keeps the expected messages free of any
        // language. Only the size question has a placeholder, so that a test can see which limit
        // was filled in.
        hooks.Text = [](const QString& key) {
            return key == QLatin1String("MsgImageTooBig") ? QStringLiteral("Larger than %d") : key;
        };
        // Goes into the same list as the plain messages, so a test sees questions and refusals in
        // the order they came up.
        hooks.TooBigQuestion = [this](const QString& text) {
            messages << text;
            return tooBigAnswer;
        };
    }
    // The format argument decides how the picture is encoded; the name only says where it is
    // stored.
    QString make(const QString& name, int width, int height, const char* format)
    {
        const QString file = temp.filePath(name);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(200, 100, 50));
        EXPECT_TRUE(image.save(file, format));
        return file;
    }
    // A fingerprint of the content, taken before and after an import to show that the source file
    // was not touched. A file that cannot be opened gives the hash of no bytes.
    static QByteArray sum(const QString& file)
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }
    QTemporaryDir temp;
    TImportHooks hooks;
    // The cast has to come before the shift: 10 * 2^30 is 10737418240, too large for an int.
    qint64 free = qint64(10) << 30;
    int tooBigAnswer = mrOk;
    QStringList messages;
};

TEST_F(PhotoImport, ChecksInOrderWithTheirMessages)
{
    const QString good = make(QStringLiteral("good.jpg"), 64, 48, "JPG");
    // A copy of the name, because the import may change the variable it is given. Here it must
    // not.
    QString file = good;
    EXPECT_TRUE(ImportImages(file, nullptr, hooks));
    EXPECT_EQ(file, good);
    EXPECT_TRUE(messages.isEmpty());

    // One byte less than 2^30, so this is the largest amount of free space that must still be
    // refused.
    free = 1073741823; // low disk refuses before anything else, even a missing file
    file = temp.filePath(QStringLiteral("missing.jpg"));
    EXPECT_FALSE(ImportImages(file, nullptr, hooks));
    free = qint64(10) << 30;
    // The same missing file again, now with enough space: the refusal changes from the disk
    // message to the read error.
    EXPECT_FALSE(ImportImages(file, nullptr, hooks));
    file = temp.path(); // a folder
    EXPECT_FALSE(ImportImages(file, nullptr, hooks));
    QString text = temp.filePath(QStringLiteral("photo.jpg"));
    QFile(text).open(QIODevice::WriteOnly);
    {
        // The scope closes the file, so its text is on disk before the import reads it. The name
        // ends in .jpg, so only the content can give it away.
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("this is a text file");
    }
    file = text;
    EXPECT_FALSE(ImportImages(file, nullptr, hooks));
    // One message for each refusal so far, in order: low disk, missing file, folder, text file.
    // The good photo added none.
    QStringList expected{QStringLiteral("MsgLowDiskSpace2"), QStringLiteral("MsgImageReadError"),
        QStringLiteral("MsgImageReadError"), QStringLiteral("MsgImageInvalid")};
    // Root can read a file whatever its mode bits say, so the locked file would not be refused
    // there.
    if (::geteuid() != 0) {
        const QString locked = make(QStringLiteral("locked.jpg"), 8, 8, "JPG");
        ::chmod(QFile::encodeName(locked).constData(), 0);
        file = locked;
        EXPECT_FALSE(ImportImages(file, nullptr, hooks));
        expected << QStringLiteral("MsgImageReadError");
    }
    EXPECT_EQ(messages, expected);
}

TEST_F(PhotoImport, CmykRefusedAndBigPngScaledToANewJpeg)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString rgb = make(QStringLiteral("rgb.jpg"), 32, 32, "JPG");
    const QString cmyk = temp.filePath(QStringLiteral("cmyk.jpg"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                  {rgb, QStringLiteral("-colorspace"), QStringLiteral("CMYK"), cmyk}),
        0);
    // The extension is an accepted one and the file is a complete JPEG, so the refusal comes from
    // its colour space.
    QString file = cmyk;
    EXPECT_FALSE(ImportImages(file, nullptr, hooks));
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgImageCMYKError")});

    messages.clear();
    const QString png = make(QStringLiteral("wide.png"), 12000, 800, "PNG");
    const QByteArray before = sum(png);
    hooks.ImageResample = 8000;
    // Cancelling the size question refuses the photo as a whole; it does not go in at full size.
    // The later call uses the same variable, so it relies on the name still being the PNG's.
    tooBigAnswer = mrCancel;
    file = png;
    EXPECT_FALSE(ImportImages(file, nullptr, hooks));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Larger than 8000")});
    tooBigAnswer = mrOk; // also what a box turned off earlier answers
    ASSERT_TRUE(ImportImages(file, nullptr, hooks));
    EXPECT_TRUE(file.endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(file.startsWith(temp.filePath(QStringLiteral("wtmp"))));
    QProcess identify;
    identify.start(
        QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), file});
    ASSERT_TRUE(identify.waitForFinished(20000));
    // The width drops from 12000 to the limit of 8000, and the height follows: 800 * 8000 / 12000
    // = 533.3, written as 533.
    EXPECT_EQ(identify.readAllStandardOutput().trimmed(), QByteArray("JPEG 8000 533"));
    QString second = png;
    ASSERT_TRUE(ImportImages(second, nullptr, hooks));
    EXPECT_NE(second, file); // each import its own copy
    EXPECT_EQ(sum(png), before); // the source is never changed
    // Within 5 % of the limit the photo goes in unchanged.
    hooks.ImageResample = 11500;
    // 12000 is about 4.3 % above 11500, which is inside the tolerance: no question is asked and
    // the name stays that of the PNG.
    file = png;
    messages.clear();
    EXPECT_TRUE(ImportImages(file, nullptr, hooks));
    EXPECT_EQ(file, png);
    EXPECT_TRUE(messages.isEmpty());
}

// A picture the photo browser refuses for its thumbnail is refused on the drop too, with the
// thumbnail's reason and before the question about making it smaller: a JPEG cut short is not
// placed as its top strip and grey. (A flat PNG of 14000 x 14000 pixels gets its thumbnail.)
TEST_F(PhotoImport, WhatTheThumbnailRefusesTheDropRefusesWithItsReason)
{
    // The 640 pixel photo is far below this limit, so the size question does not add a message of
    // its own.
    hooks.ImageResample = 8000;
    const auto writeFile = [](const QString& name, const QByteArray& bytes) {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    };
    const QString good = make(QStringLiteral("good.jpg"), 640, 480, "JPG");
    const QByteArray whole = albumen::test::readFile(good);
    const QString cut = temp.filePath(QStringLiteral("cut.jpg"));
    // Half of the bytes keep the header with the picture's size, but the image data stops midway.
    // That is why the reason can still name 640 by 480 pixels.
    writeFile(cut, whole.left(whole.size() / 2));
    const struct {
        QString file;
        const char* reason;
    } cases[] = {
        {cut, "640 \u00D7 480 pixels is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        messages.clear();
        QString file = c.file;
        EXPECT_FALSE(ImportImages(file, nullptr, hooks));
        // A refused photo leaves the caller's file name as it was.
        EXPECT_EQ(file, c.file);
        // Fatal because the checks below read the first entry, which an empty list does not have.
        ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
        // The message is the text of the key, a line break, and then the reason.
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("MsgImageInvalid\n")))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.reason))) << messages[0].toStdString();
    }
    // A refusal must not leave a half-made copy behind in the folder for scaled photos.
    EXPECT_TRUE(QDir(temp.filePath(QStringLiteral("wtmp"))).isEmpty());
}

// Stray bytes between two segments of a JPEG are passed over by libjpeg, python's PIL and
// ImageMagick alike: such a photo goes into the book, also through the scaled copy.
TEST_F(PhotoImport, AJpegWithStrayBytesBetweenSegmentsIsAccepted)
{
    const QString clean = make(QStringLiteral("clean.jpg"), 640, 480, "JPG");
    QFile in(clean);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray photo = in.readAll();
    // The offsets below count on the first segment following the two-byte start marker directly,
    // so this is checked before the bytes are changed.
    ASSERT_EQ(photo.mid(2, 2), QByteArray("\xFF\xE0", 2));
    // Bytes 4 and 5 hold the segment's length, high byte first, and the length counts these two
    // bytes too. A length of 16 therefore puts the next segment at 4 + 16 = 20.
    const int afterJfif = 4 + (uchar(photo[4]) << 8 | uchar(photo[5]));
    // The length 3 is given because the first stray byte is zero, which would otherwise end the
    // string at once.
    photo.insert(afterJfif, QByteArray("\x00\x12\x34", 3));
    const QString stray = temp.filePath(QStringLiteral("stray.jpg"));
    {
        QFile out(stray);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(photo);
    }
    QProcess python;
    // An independent reader confirms that the altered file is still a readable picture. Image.open
    // reads little more than the header, so load is what decodes the pixels.
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                           "im.load()\nprint(im.size[0], im.size[1])"),
            stray});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("640 480")) << "PIL reads it";

    QString file = stray;
    EXPECT_TRUE(ImportImages(file, nullptr, hooks));
    EXPECT_EQ(file, stray);
    // Half the photo's width, so this second import has to decode the stray bytes and write a
    // copy: 640 x 480 becomes 320 x 240.
    hooks.ImageResample = 320;
    EXPECT_TRUE(ImportImages(file, nullptr, hooks));
    EXPECT_NE(file, stray);
    EXPECT_EQ(QImageReader(file).size(), QSize(320, 240));
    // Just one entry, from the second import; the first one, at full size, went through without a
    // message.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Larger than 320")});
}

} // namespace
} // namespace albumen::test
