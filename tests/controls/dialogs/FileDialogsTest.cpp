#include "controls/dialogs/FileDialogHelpers.h"
#include "controls/dialogs/ImageInfo.h"
#include "controls/dialogs/ProjectInfo.h"
#include "controls/dialogs/ZTFileDialog.h"
#include "controls/dialogs/ZTImageOpenDialog.h"
#include "controls/dialogs/ZTOpenDialog.h"
#include "controls/dialogs/ZTSaveDialog.h"

#include "foundation/crypto/PC1.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "platform/zip/ZipArchiveWriter.h"

#include "HostilePictures.h"
#include "StateWait.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace albumen;

namespace {

QByteArray bmpOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

QColor pageColour(int page)
{
    return QColor::fromHsv(page * 50, 200, 200);
}

const char kComment[] = "[common]\r\nversion=2\r\nproduct=photobook_a4\r\npages=24\r\n"
                        "changed=40000.5\r\ncomment=a=b\r\nwhere=first line\r\nsecond\tline\r\n";

// A project archive as the program writes it: encrypted entries, enciphered comment.
void writeProject(const QString& path, const QByteArray& comment, int pages)
{
    zip::ZipArchiveWriter writer(path);
    writer.setPassword(ArchivePassword());
    writer.addData(
        "[common]\r\nversion=2\r\n", QStringLiteral("project.dat"), zip::EntryCompression::Deflate);
    for (int page = 0; page < pages; ++page)
        writer.addData(bmpOf(QSize(60 + page * 10, 40), pageColour(page)),
            QStringLiteral("%1.bmp").arg(page), zip::EntryCompression::Deflate);
    if (!comment.isEmpty())
        writer.setComment(PC1EncryptW(QString::fromLatin1(comment), ArchiveCommentKey));
    writer.close();
}

// Lets the dialog lay its pane out again and its file list fill before a screenshot.
QImage settledGrab(QWidget& widget)
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return widget.grab().toImage();
}

class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    TProjectInfoTexts texts(const QLocale& locale = QLocale::c()) const
    {
        TProjectInfoTexts result;
        result.ValueTemplate
            = QStringLiteral("{product}|{Pages}/{pages}|{changed}|{comment}|{where}|{none}|{");
        result.CustomText = [](const QString& key) {
            return key == QLatin1String("photobook_a4") ? QStringLiteral("Photo book A4")
                                                        : QStringLiteral("$ERROR:") + key + u'$';
        };
        result.Locale = locale;
        return result;
    }

    QTemporaryDir dir;
};

TEST_F(FileDialogsTest, ProjectInfoFromTheArchiveComment)
{
    const QString project = dir.filePath(QStringLiteral("book.bri"));
    writeProject(project, kComment, 2);
    const QLocale locale(QLocale::German, QLocale::Germany);
    QString description = QStringLiteral("unchanged");
    ASSERT_TRUE(ReadProjectInfo(project, QStringLiteral("bri"), texts(locale), description));
    const QString date = locale.toString(QDate(2009, 7, 6), QLocale::ShortFormat) + u' '
        + locale.toString(QTime(12, 0), QLocale::ShortFormat);
    EXPECT_EQ(description,
        QStringLiteral("Photo book A4|24/24|") + date
            + QStringLiteral("|a=b|first line second line|-|{"));
    EXPECT_TRUE(date.startsWith(QLatin1String("06.07.")));

    // An unknown product shows its id; a broken date shows "-".
    writeProject(project,
        QByteArray(kComment).replace("photobook_a4", "calendar_x").replace("40000.5", "soon"), 1);
    ASSERT_TRUE(ReadProjectInfo(project, QStringLiteral("bri"), texts(), description));
    EXPECT_TRUE(description.startsWith(QLatin1String("calendar_x|24/24|-|")))
        << description.toStdString();

    struct Refused {
        const char* what;
        QString file;
    };
    const QString order = dir.filePath(QStringLiteral("order.bri"));
    writeProject(order, "[order]\r\nversion=3\r\nproduct=x\r\n", 1);
    const QString wrongExtension = dir.filePath(QStringLiteral("book.zip"));
    QFile::copy(project, wrongExtension);
    const QString notZip = dir.filePath(QStringLiteral("text.bri"));
    QFile text(notZip);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no archive");
    text.close();
    for (const Refused& refused :
        {Refused{"order archive", order}, Refused{"other extension", wrongExtension},
            Refused{"no archive", notZip}, Refused{"a folder", dir.path()}}) {
        description = QStringLiteral("unchanged");
        EXPECT_FALSE(ReadProjectInfo(refused.file, QStringLiteral("bri"), texts(), description))
            << refused.what;
        EXPECT_EQ(description, QStringLiteral("unchanged")) << refused.what;
    }
    EXPECT_EQ(
        EmptyProjectInfo(QStringLiteral("{a} and {b} and {c")), QStringLiteral("- and - and {c"));
}

TEST_F(FileDialogsTest, PageWalkOverArchivesOfOurWriterAndOfZip)
{
    const QString ours = dir.filePath(QStringLiteral("ours.bri"));
    writeProject(ours, kComment, 6);
    const QString folder = dir.filePath(QStringLiteral("preview"));
    QDir().mkpath(folder);
    ASSERT_TRUE(ExtractPreviews(ours, folder));
    TPreviewPage state;
    ASSERT_TRUE(ShowPreviewPage(folder, 0, QSize(169, 121), Qt::white, state));
    EXPECT_FALSE(state.PreviousEnabled);
    EXPECT_TRUE(state.NextEnabled);
    EXPECT_EQ(state.Picture.size(), QSize(168, 120));
    for (int page = 1; page <= 5; ++page) {
        ASSERT_TRUE(ShowPreviewPage(folder, state.Page + 1, QSize(169, 121), Qt::white, state));
        EXPECT_EQ(state.Page, page);
        EXPECT_TRUE(state.PreviousEnabled);
        EXPECT_EQ(state.NextEnabled, page < 5);
        // The page sits in the middle, the window colour round it.
        EXPECT_EQ(QColor(state.Picture.pixel(84, 60)).name(), pageColour(page).name());
        EXPECT_EQ(QColor(state.Picture.pixel(0, 0)).name(), QColor(Qt::white).name());
    }
    // A page that is not there keeps the picture.
    const QImage before = state.Picture;
    EXPECT_FALSE(ShowPreviewPage(folder, 9, QSize(169, 121), Qt::white, state));
    EXPECT_EQ(state.Picture, before);

    // An archive made by zip -P, without comment: "-" everywhere, yet page 0 shows.
    const QString zipTool = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zipTool.isEmpty())
        GTEST_SKIP() << "zip is not installed";
    const QString source = dir.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    for (int page = 0; page < 2; ++page) {
        QFile file(source + QStringLiteral("/%1.bmp").arg(page));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bmpOf(QSize(30, 20), pageColour(page)));
    }
    QFile dat(source + QStringLiteral("/project.dat"));
    ASSERT_TRUE(dat.open(QIODevice::WriteOnly));
    dat.write("[common]\r\n");
    dat.close();
    const QString theirs = dir.filePath(QStringLiteral("theirs.bri"));
    // zip takes the password as bytes: the archive password is Latin-1, which only a
    // byte argument carries unchanged.
    QProcess process;
    process.setWorkingDirectory(source);
    process.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral(
                "import subprocess, sys\n"
                "sys.exit(subprocess.call([sys.argv[1], '-q', '-P', bytes.fromhex(sys.argv[2]), "
                "sys.argv[3], 'project.dat', '0.bmp', '1.bmp']))\n"),
            zipTool, QString::fromLatin1(ArchivePassword().toLatin1().toHex()), theirs});
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QString description;
    ASSERT_TRUE(ReadProjectInfo(theirs, QStringLiteral("bri"), texts(), description));
    EXPECT_EQ(description, QStringLiteral("-|-/-|-|-|-|-|{"));
    ASSERT_TRUE(ExtractPreviews(theirs, folder));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/5.bmp"))); // emptied first
    ASSERT_TRUE(ShowPreviewPage(folder, 0, QSize(169, 121), Qt::white, state));
    EXPECT_EQ(QColor(state.Picture.pixel(84, 60)).name(), pageColour(0).name());
    EXPECT_FALSE(state.PreviousEnabled);
    EXPECT_TRUE(state.NextEnabled);
}

TEST_F(FileDialogsTest, HostileArchivesWriteNothingOutsideThePreviewFolder)
{
    bool ok = false;
    const QString hostile = dir.filePath(QStringLiteral("deep/er/hostile.bri"));
    QDir().mkpath(dir.filePath(QStringLiteral("deep/er")));
    // Python's zipfile keeps names as given; the second entry then claims a gigabyte.
    const QString script
        = QStringLiteral("import sys, zipfile, struct\n"
                         "p = sys.argv[1]\n"
                         "with zipfile.ZipFile(p, 'w') as z:\n"
                         "    z.writestr('../../x.bmp', sys.argv[2].encode('latin-1'))\n"
                         "    z.writestr('big.bmp', b'BM' + b'0' * 64)\n"
                         "    z.writestr('/abs/y.bmp', b'BM1')\n"
                         "    z.writestr('..', b'BM2')\n"
                         "    z.writestr('sub/', b'')\n"
                         "data = bytearray(open(p, 'rb').read())\n"
                         "for sig, name_at, size_at, head in ((b'PK\\x01\\x02', 28, 24, 46), "
                         "(b'PK\\x03\\x04', 26, 22, 30)):\n"
                         "    at = 0\n"
                         "    while True:\n"
                         "        at = data.find(sig, at)\n"
                         "        if at < 0: break\n"
                         "        n = struct.unpack_from('<H', data, at + name_at)[0]\n"
                         "        if data[at + head:at + head + n] == b'big.bmp':\n"
                         "            struct.pack_into('<I', data, at + size_at, 1 << 30)\n"
                         "        at += head\n"
                         "open(p, 'wb').write(data)\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), script, hostile, QString::fromLatin1(bmpOf(QSize(4, 4), Qt::red))});
    ok = python.waitForFinished(10000) && python.exitCode() == 0;
    if (!ok)
        GTEST_SKIP() << "python3 could not make the archive: "
                     << python.readAllStandardError().toStdString();

    const QString folder = dir.filePath(QStringLiteral("deep/er/preview"));
    QDir().mkpath(folder);
    ExtractPreviews(hostile, folder);
    QStringList written;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(dir.path()).relativeFilePath(it.next());
    written.sort();
    EXPECT_EQ(written,
        (QStringList{"deep/er/hostile.bri", "deep/er/preview/x.bmp", "deep/er/preview/y.bmp"}));
}

TEST_F(FileDialogsTest, ImageInfoAndPreview)
{
    const QString picture = dir.filePath(QStringLiteral("small.png"));
    QImage image(10, 5, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255, 128));
    ASSERT_TRUE(image.save(picture));
    const qint64 size = QFileInfo(picture).size();
    struct Case {
        QString file;
        bool result;
        QString info;
    };
    const Case cases[] = {
        {picture, true, QStringLiteral("10 x 5, %1 bytes, {width}").arg(size)},
        {dir.filePath(QStringLiteral("sm*ll.png")), false, QString()},
        {dir.filePath(QStringLiteral("missing.png")), false, QString()},
    };
    for (const Case& c : cases) {
        QString info = QStringLiteral("{width} x {height}, {filesize} bytes, {width}");
        EXPECT_EQ(ReadImageInfo(c.file, info), c.result) << c.file.toStdString();
        EXPECT_EQ(info, c.info) << c.file.toStdString();
    }

    const QImage preview = DrawImagePreview(picture, QSize(102, 102));
    ASSERT_EQ(preview.size(), QSize(100, 50));
    EXPECT_EQ(ImagePreviewPosition(QSize(102, 102), preview.size()), QPoint(2, 27));
    // Half-transparent blue over the checkerboard: the grey square first, then white.
    const QColor overGrey(preview.pixel(0, 0));
    const QColor overWhite(preview.pixel(5, 0));
    EXPECT_NEAR(overGrey.red(), 102, 2);
    EXPECT_NEAR(overWhite.red(), 127, 2);
    EXPECT_GT(overGrey.blue(), 200);
}

TEST(FileDialogFilter, ConvertsTheDesignsFilterTexts)
{
    EXPECT_EQ(ConvertFilter(QStringLiteral("Projects (*.bri)|*.bri|Pictures|*.jpg;*.png|All|")),
        (QStringList{"Projects (*.bri)", "Pictures (*.jpg *.png)"}));
    // Patterns the description names already are not named twice, whatever their order,
    // case and separators; other words in parentheses are no patterns.
    EXPECT_EQ(ConvertFilter(QStringLiteral("Bilder (*.PNG; *.jpg)|*.jpg;*.png|"
                                           "Fotos (JPEG)|*.jpg|Alle (*.*)|*.*|Mehr (*.a)|*.a;*.b")),
        (QStringList{
            "Bilder (*.jpg *.png)", "Fotos (JPEG) (*.jpg)", "Alle (*.*)", "Mehr (*.a) (*.a *.b)"}));
    EXPECT_EQ(ConvertFilter(QStringLiteral("*.txt")), (QStringList{"(*.txt)"}));
    EXPECT_TRUE(ConvertFilter(QString()).isEmpty());
}

TEST_F(FileDialogsTest, DialogsDriveTheirPanes)
{
    const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
    const QString project = dir.filePath(QStringLiteral("book.bri"));
    writeProject(project, kComment, 6);

    TZTOpenDialog open;
    open.setDirectory(dir.path());
    open.PrepareRun();
    open.resize(900, 480);
    open.show();
    open.SelectionChange(project);
    open.PreviewTimer();
    const QString previewFolder = open.PreviewFolder();
    ASSERT_FALSE(previewFolder.isEmpty());
    EXPECT_EQ(open.CurrentPage(), 0);
    EXPECT_FALSE(open.PreviousEnabled());
    EXPECT_TRUE(open.NextEnabled());
    EXPECT_TRUE(open.Description().contains(QLatin1String("24")));
    if (!shots.isEmpty())
        settledGrab(open).save(shots + QStringLiteral("/open-dialog.png"));
    for (int i = 0; i < 5; ++i)
        open.ShowPreviewPage(open.CurrentPage() + 1);
    EXPECT_EQ(open.CurrentPage(), 5);
    EXPECT_FALSE(open.NextEnabled());
    // Another file: the values go back to "-" and the buttons off.
    open.SelectionChange(dir.filePath(QStringLiteral("nothing.bri")));
    EXPECT_FALSE(open.NextEnabled());
    EXPECT_FALSE(open.Description().contains(QLatin1String("24")));
    open.hide();
    open.FinishRun();
    EXPECT_FALSE(QFileInfo::exists(previewFolder));

    TZTSaveDialog save;
    save.setDirectory(dir.path());
    save.HideArchive = true;
    save.AsArchive = true;
    save.Comment = QStringLiteral("Holiday 2026");
    save.resize(900, 480);
    save.show();
    EXPECT_EQ(save.CommentEdit()->toPlainText(), QStringLiteral("Holiday 2026"));
    EXPECT_FALSE(save.ArchiveBox()->isVisible());
    save.CommentEdit()->setPlainText(QStringLiteral("Summer"));
    if (!shots.isEmpty()) {
        save.HideArchive = false;
        save.hide();
        save.show();
        settledGrab(save).save(shots + QStringLiteral("/save-dialog.png"));
        save.CommentEdit()->setPlainText(QStringLiteral("Summer"));
    }
    save.done(QDialog::Rejected);
    EXPECT_TRUE(save.AsArchive); // hidden, still reported
    EXPECT_EQ(save.Comment, QStringLiteral("Summer"));

    const QString picture = dir.filePath(QStringLiteral("photo.png"));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    ASSERT_TRUE(image.save(picture));
    TZTImageOpenDialog imageDialog;
    imageDialog.setDirectory(dir.path());
    imageDialog.resize(900, 480);
    imageDialog.show();
    imageDialog.SelectionChange(picture);
    EXPECT_TRUE(imageDialog.Info().contains(QLatin1String("300")));
    EXPECT_TRUE(imageDialog.PreviewPicture().isNull());
    imageDialog.PreviewBox()->setChecked(true);
    EXPECT_EQ(imageDialog.PreviewPicture().width(), TZTImageOpenDialog::PreviewArea().width() - 2);
    if (!shots.isEmpty())
        settledGrab(imageDialog).save(shots + QStringLiteral("/image-dialog.png"));
    imageDialog.PreviewBox()->setChecked(false);
    EXPECT_TRUE(imageDialog.PreviewPicture().isNull());
    imageDialog.SelectionChange(dir.filePath(QStringLiteral("ph*to.png")));
    EXPECT_TRUE(imageDialog.Info().isEmpty());
}

// A ticked preview of a picture that is refused says why in its frame, in the words the photo
// browser's card uses, where it showed an empty frame; a photo still shows as a picture and
// the information line stays as it was.
TEST_F(FileDialogsTest, PreviewOfARefusedPictureSaysWhyInItsFrame)
{
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    ASSERT_TRUE(image.save(photo));
    struct Refused {
        const char* name;
        QByteArray bytes;
        const char* words; // part of the reason, with the numbers it names
    };
    const Refused refused[] = {
        {"screen.gif", test::hostile::gifScreenAroundOnePixel(16384, 16383), "16384 \u00D7 16383"},
        // A card reader's leftover: a JPEG's start and nothing of a picture after it.
        {"stray.jpg", QByteArray("\xFF\xD8\xFF", 3) + QByteArray(4096, '\0'), "no picture header"},
    };
    TZTImageOpenDialog dialog;
    dialog.setDirectory(dir.path());
    dialog.resize(900, 480);
    dialog.show();
    dialog.PreviewBox()->setChecked(true);
    auto* frame = dialog.findChild<QLabel*>(QStringLiteral("pnlPreview"));
    ASSERT_NE(frame, nullptr);

    const auto inkIn = [&] {
        const QImage shown = frame->grab().toImage();
        const QRgb ground = frame->palette().color(frame->backgroundRole()).rgb();
        int ink = 0;
        for (int y = 4; y < shown.height() - 4; ++y)
            for (int x = 4; x < shown.width() - 4; ++x)
                ink += qGray(shown.pixel(x, y)) < qGray(ground) - 80;
        return ink;
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const QString file = dir.filePath(QString::fromLatin1(r.name));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(r.bytes);
        out.close();
        dialog.SelectionChange(file);
        EXPECT_TRUE(dialog.PreviewPicture().isNull());
        EXPECT_TRUE(frame->text().contains(QString::fromUtf8(r.words)))
            << frame->text().toStdString();
        EXPECT_TRUE(frame->wordWrap());
        // The words are drawn inside the frame, wrapped onto lines that fit it.
        EXPECT_GT(inkIn(), 100);
        EXPECT_LE(frame->heightForWidth(frame->width()), frame->height());
        EXPECT_TRUE(dialog.Info().contains(QString::number(QFileInfo(file).size())));
    }

    dialog.SelectionChange(photo);
    EXPECT_FALSE(dialog.PreviewPicture().isNull());
    EXPECT_TRUE(frame->text().isEmpty());
    const QImage shown = frame->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(200, 120, 40));
    EXPECT_TRUE(dialog.Info().contains(QLatin1String("300")));

    // A flat picture that claims much and holds little is read at the preview's size: it shows.
    const QString flat = dir.filePath(QStringLiteral("flat.png"));
    {
        QFile out(flat);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(test::hostile::pngZeroRows(14000, 14000, 1, 0));
    }
    dialog.SelectionChange(flat);
    EXPECT_FALSE(dialog.PreviewPicture().isNull());
    EXPECT_TRUE(frame->text().isEmpty());
    EXPECT_GT(inkIn(), 100);

    // Unticked, the frame is empty again, picture and all; and so it is for words.
    dialog.PreviewBox()->setChecked(false);
    EXPECT_TRUE(frame->text().isEmpty());
    EXPECT_EQ(inkIn(), 0);
    dialog.PreviewBox()->setChecked(true);
    dialog.SelectionChange(dir.filePath(QStringLiteral("stray.jpg")));
    EXPECT_FALSE(frame->text().isEmpty());
    dialog.PreviewBox()->setChecked(false);
    EXPECT_TRUE(frame->text().isEmpty());
    EXPECT_EQ(inkIn(), 0);
}

} // namespace

namespace {

// The save dialog opens big enough for its content: the whole folder path, the whole type
// filter, the options below the file list over the whole width, the XDG places in the side
// list; and it opens again at the size the person left it at.
TEST_F(FileDialogsTest, SaveDialogIsSizedForItsContentAndRemembersItsSize)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QDir(dir.path()).mkpath(QStringLiteral("home/.config"));
    const QString homeDir = dir.filePath(QStringLiteral("home"));
    for (const char* folder : {"Desktop", "Documents", "Pictures"})
        QDir(homeDir).mkpath(QLatin1String(folder));
    qputenv("HOME", homeDir.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (homeDir + QStringLiteral("/.config")).toLocal8Bit());
    RegisterVirtualPath(QStringLiteral("_ini"), dir.filePath(QStringLiteral("user.ini")));
    const QString folder = dir.filePath(QStringLiteral("Albumen Photo Book/Projects"));
    QDir().mkpath(folder);

    QSize firstSize;
    {
        TZTSaveDialog save;
        save.InitialDir = folder;
        save.SetFilter(QStringLiteral("Photo books (*.bri)|*.bri|All files|*.*"));
        QTimer::singleShot(0, &save, [&] {
            settledGrab(save);
            firstSize = save.size();
            EXPECT_EQ(firstSize, save.ContentSize());
            const auto* types = save.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            const auto* lookIn = save.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
            // the side list and the file view (list or details, whichever shows)
            const auto* files = save.findChild<QWidget*>(QStringLiteral("splitter"));
            const auto* pane = save.findChild<QGroupBox*>(QStringLiteral("grpOptions"));
            ASSERT_TRUE(types && lookIn && files && pane);
            EXPECT_GT(
                types->width(), types->fontMetrics().horizontalAdvance(types->currentText()) + 20)
                << types->currentText().toStdString();
            EXPECT_GT(lookIn->width(), lookIn->fontMetrics().horizontalAdvance(folder) + 20);
            EXPECT_GE(pane->mapTo(&save, QPoint()).y(),
                files->mapTo(&save, QPoint(0, files->height())).y());
            EXPECT_GT(pane->width(), save.width() * 8 / 10);
            const auto* side = save.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
            ASSERT_TRUE(side);
            for (int row = 0; row < side->model()->rowCount(); ++row) {
                const QModelIndex place = side->model()->index(row, 0);
                EXPECT_LT(std::max(side->visualRect(place).right(),
                              side->sizeHintForIndex(place).width() - 1),
                    side->viewport()->width())
                    << place.data().toString().toStdString();
            }
            const QList<QUrl> places = save.sidebarUrls();
            for (const char* place : {"Desktop", "Documents", "Pictures"})
                EXPECT_TRUE(
                    places.contains(QUrl::fromLocalFile(homeDir + u'/' + QLatin1String(place))))
                    << place;
            save.resize(firstSize + QSize(60, 40));
            save.reject();
        });
        EXPECT_FALSE(save.Execute());
    }
    {
        TZTSaveDialog again;
        again.InitialDir = folder;
        QSize reopened;
        QTimer::singleShot(0, &again, [&] {
            reopened = again.size();
            again.reject();
        });
        again.Execute();
        EXPECT_EQ(reopened, firstSize + QSize(60, 40));
    }
    ClearVirtualPaths();
    qputenv("HOME", home);
    if (config.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

} // namespace

TEST_F(FileDialogsTest, SizesAndDatesAreWrittenInTheInterfaceLanguage)
{
    const QString path = dir.filePath(QStringLiteral("Ausflug.jpg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1500, 'x'));
        ASSERT_TRUE(file.flush()); // else closing writes and stamps the file again
        const QDateTime when(QDate(2024, 3, 5), QTime(10, 7));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct RestoreLocale {
        QLocale locale;
        ~RestoreLocale() { QLocale::setDefault(locale); }
    } restore{before};

    TZTFileDialog dialog(nullptr, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, QString());
    dialog.setDirectory(dir.path());
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    const QAbstractItemModel* model = details->model();
    QModelIndex name;
    QElapsedTimer waiting;
    waiting.start();
    while (!name.isValid() && waiting.elapsed() < test::kStateWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QModelIndex root = details->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            if (model->index(row, 0, root).data().toString() == QLatin1String("Ausflug.jpg"))
                name = model->index(row, 0, root);
        if (!name.isValid())
            QThread::msleep(10);
    }
    ASSERT_TRUE(name.isValid()) << "the file list never showed the file";
    const QLocale german;
    const QString size = name.siblingAtColumn(1).data().toString();
    const QString date = name.siblingAtColumn(3).data().toString();
    EXPECT_EQ(size, german.formattedDataSize(1500));
    EXPECT_TRUE(size.contains(u',')) << size.toStdString();
    EXPECT_EQ(
        date, german.toString(QDateTime(QDate(2024, 3, 5), QTime(10, 7)), QLocale::ShortFormat));
    EXPECT_FALSE(date.contains(QLatin1String("Mar"))) << date.toStdString();
}
