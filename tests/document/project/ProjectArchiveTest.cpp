#include "document/content/ZTAutoFillData.h"
#include "document/objects/FBTextObject.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/ZipTools.h"
#include "foundation/text/CodePage.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/WriteFailureText.h"
#include "platform/zip/ZipArchiveReader.h"
#include "platform/zip/ZipArchiveWriter.h"
#include "platform/zip/ZipComment.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "BookFixture.h"
#include "CpuTime.h"
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "SaveChildSteps.h"

namespace albumen::test {
namespace {

QMap<QString, QByteArray> archiveFilesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path), f.readAll());
    }
    return files;
}

// The lines where two texts differ, for a readable failure.
QString differingLines(const QString& a, const QString& b)
{
    const QStringList x = a.split(QStringLiteral("\r\n"));
    const QStringList y = b.split(QStringLiteral("\r\n"));
    QString out;
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i)
        if (x.value(i) != y.value(i) && !x.value(i).startsWith(QStringLiteral("warning=")))
            out += x.value(i) + QStringLiteral(" | ") + y.value(i) + u'\n';
    return out;
}

// "<name> Files" beside a project file.
QString filesFolderName(const QString& projectFile)
{
    const QFileInfo info(projectFile);
    return info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(" Files");
}

QByteArray readArchiveTestFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ProjectArchive : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        ASSERT_TRUE(files.isValid());
    }

    TZTNewData classic(int pages = 24) const
    {
        TZTNewData data;
        data.Product = QStringLiteral("00");
        data.Format = 1;
        data.Details = QStringLiteral("Classic 21 × 30 cm");
        data.Options = QStringLiteral("paper=matt|binding=hard");
        data.Style = QStringLiteral("classic");
        data.PageCount = pages;
        data.ProductDetails = QStringLiteral("hard cover");
        return data;
    }

    // A new book with a photo, a text and a clip-art, and a template copy under lib/.
    void makeBook()
    {
        ASSERT_TRUE(edit->New(classic()));
        TFBSinglePage& page = *edit->DoublePages[2]->LeftPage;
        addImage(page, "20.000;30.000;0;80.000;60.000");
        TFBObjectIni* text
            = page.Append(std::make_unique<TFBObjectIni>(edit.get(), QString(), otText, 3, &page));
        text->SetValue("position", "10;150;0;100;20");
        writeFile(QDir(home()).filePath(text->Id + QStringLiteral(".text")),
            QByteArray("\xff\xfe", 2) + QByteArray("H\0i\0", 4));
        text->SetValue("data", "{home}\\" + text->Id.toLatin1());
        TFBSinglePage& right = *edit->DoublePages[3]->RightPage;
        TFBObjectIni* clip = right.Append(
            std::make_unique<TFBObjectIni>(edit.get(), QString(), otClipart, 4, &right));
        clip->SetValue("position", "50;50;45;40;40");
        writeFile(QDir(home()).filePath(clip->Id + QStringLiteral(".clp")), "clip-art drawing");
        clip->SetValue("data", "{home}\\" + clip->Id.toLatin1());
        writeFile(QDir(home()).filePath(QStringLiteral("lib/backgrounds/sky.jpg")),
            QByteArray(4096, '\x55'));
    }

    // makeBook with a file of every kind an object's content needs in the working folder: a
    // photo with its settings and its source's name, a text, a clip-art and a background.
    void makeBookOfEveryContentFile()
    {
        makeBook();
        TFBSinglePage& page = *edit->DoublePages[4]->LeftPage;
        TFBObjectIni* photo = objectOf(otImage);
        photo->SetValueUtf8("source", QStringLiteral("C:\\Fotos\\Strand 1.jpg"));
        photo->SetValueUtf8("cache", photo->Id);
        writeFile(QDir(home()).filePath(photo->Id + QStringLiteral(".flt")), "settings");
        objectOf(otClipart)->SetValueUtf8("source", QStringLiteral("{clipart}\\Stern.clp"));
        TFBObjectIni* background = page.Append(
            std::make_unique<TFBObjectIni>(edit.get(), QString(), otBackground, 1, &page));
        writeFile(QDir(home()).filePath(background->Id + QStringLiteral(".image")),
            readArchiveTestFile(QDir(home()).filePath(photo->Id + QStringLiteral(".image"))));
        background->SetValue("data", "{home}\\" + background->Id.toLatin1());
        background->SetValueUtf8("source", QStringLiteral("/home/anna/Bilder/Wiese.jpg"));
    }

    // The first object of the kind whose content is a file of the working folder.
    TFBObjectIni* objectOf(std::uint8_t kind) const
    {
        for (const auto& page : edit->DoublePages)
            for (int side = 0; side < 2; ++side)
                for (const auto& keys : page->Page(side)->Objects)
                    if (keys->Kind == kind && keys->GetValue("data").startsWith("{home}"))
                        return keys.get();
        return nullptr;
    }

    QString description()
    {
        const QString path = files.filePath(QStringLiteral("description.dat"));
        QFile::remove(path);
        EXPECT_TRUE(edit->WriteProjectDat(path, 1));
        return QString::fromLatin1(readArchiveTestFile(path));
    }

    QString target(const QString& name) const { return files.filePath(name); }

    QTemporaryDir files;
};

TEST_F(ProjectArchive, NewBookSaveCloseLoadGivesTheSameBook)
{
    makeBook();
    EXPECT_TRUE(edit->Modified) << "a new book is modified until it is saved";
    EXPECT_FALSE(edit->NoBook);
    EXPECT_EQ(edit->DoublePageCount(), 14);
    EXPECT_EQ(edit->GetPageCount(), 24);
    const QString archive = target(QStringLiteral("My Book.zfb"));
    ASSERT_TRUE(edit->Save(archive, QStringLiteral("ver2a"), QStringLiteral("first\r\nsave")));
    EXPECT_FALSE(edit->Modified);
    EXPECT_EQ(edit->FileName, archive);
    EXPECT_EQ(edit->Version, 3);
    EXPECT_EQ(edit->SaveMode, QStringLiteral("ver2a"));
    EXPECT_FALSE(QFileInfo::exists(QDir(home()).filePath(QStringLiteral("project.dat"))));
    const auto savedFiles = archiveFilesBelow(home());
    const QString savedDescription = description();
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "the archive and the description only: no temporary archive left behind";

    edit->Close();
    EXPECT_TRUE(edit->NoBook);
    EXPECT_TRUE(archiveFilesBelow(home()).isEmpty());

    ASSERT_TRUE(edit->Load(archive));
    EXPECT_FALSE(edit->NoBook);
    EXPECT_FALSE(edit->Modified);
    EXPECT_EQ(edit->Version, 3);
    EXPECT_EQ(edit->SaveMode, QStringLiteral("ver2a"));
    EXPECT_EQ(edit->Comment, QStringLiteral("first  save")) << "line breaks became blanks";
    EXPECT_EQ(edit->FormatDetails, QStringLiteral("Classic 21 × 30 cm"));
    EXPECT_EQ(edit->Options.GetValue(QStringLiteral("binding")), QStringLiteral("hard"));
    EXPECT_EQ(edit->DoublePageCount(), 14);
    EXPECT_EQ(archiveFilesBelow(home()), savedFiles);
    // warnings are worked out anew when a book opens (the tiny test photo now warns of its
    // resolution); everything else reads back as it was written
    EXPECT_EQ(differingLines(description(), savedDescription).toStdString(), "");
}

// A text edited while the disk is full: the old text file stays whole, the user hears of
// it, the book goes on showing the new text, a save on the still full disk fails, and once
// there is room again the saved book holds the new text.
TEST_F(ProjectArchive, ATextEditedOnAFullDiskReachesTheBookOnceThereIsRoom)
{
    makeBook();
    const QString archive = target(QStringLiteral("Album.zfb"));
    ASSERT_TRUE(edit->Save(archive, QStringLiteral("ver2a"), QString()));
    const QByteArray savedArchive = readFile(archive);
    QStringList heard;
    edit->WriteFailed = [&](const QString& message) { heard << message; };
    edit->Navigate(2, false);
    TFBSinglePage& page = *edit->DoublePages[2]->LeftPage;
    const auto textKeys = [&page]() -> TFBObjectIni* {
        for (const auto& keys : page.Objects)
            if (keys->Kind == otText)
                return keys.get();
        return nullptr;
    };
    ASSERT_NE(textKeys(), nullptr);
    const QString id = textKeys()->Id;
    const QString textFile = QDir(home()).filePath(id + QStringLiteral(".text"));
    const QByteArray oldText = readFile(textFile);
    const QString edited = QString(2500, u'\u00e9'); // 5,002 bytes with its mark

    {
        const ScopedFileSizeLimit full(4096);
        edit->TextCommand(4, QStringLiteral("Arial;12;0;0;#000000;") + edited, textKeys()->Layer);
    }
    EXPECT_EQ(heard, QStringList{QStringLiteral("MsgEditNotWritten")});
    // the limit answers as a FAT stick does for a file over 4 GB
    EXPECT_EQ(edit->LastWriteFailure.Cause, WriteFailureCause::FileTooLarge);
    EXPECT_EQ(QDir::cleanPath(edit->LastWriteFailure.FileName), QDir::cleanPath(textFile));
    EXPECT_EQ(readFile(textFile), oldText);
    auto* shown = dynamic_cast<TFBTextObject*>(textKeys()->Layer);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Text(), edited);
    // shown again from its key store (another page and back), it still has the new text
    edit->Navigate(3, false);
    edit->Navigate(2, false);
    shown = dynamic_cast<TFBTextObject*>(textKeys()->Layer);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Text(), edited);

    {
        const ScopedFileSizeLimit full(4096);
        EXPECT_FALSE(edit->Save(archive, QStringLiteral("ver2a"), QString()));
    }
    EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgSaveError"));
    EXPECT_EQ(readFile(archive), savedArchive);
    EXPECT_TRUE(edit->Modified);

    ASSERT_TRUE(edit->Save(archive, QStringLiteral("ver2a"), QString()));
    edit->Close();
    ASSERT_TRUE(edit->Load(archive));
    QByteArray expected("\xff\xfe", 2);
    expected.append(reinterpret_cast<const char*>(edited.utf16()), edited.size() * 2);
    EXPECT_EQ(readFile(QDir(home()).filePath(id + QStringLiteral(".text"))), expected);
}

// A failed save says why and where, whichever form the book is saved in: a disk with no
// room left, a read-only folder, a file that cannot be written (a folder in its place).
// As root, the full disk and the read-only folder are real file systems in a mount
// namespace of the test's own (root writes into any folder of a writable disk); elsewhere
// the folder is made read-only and the disk full by a file size limit.
TEST_F(ProjectArchive, AFailedSaveSaysWhyAndWhere)
{
    const bool privateMounts = qEnvironmentVariableIsSet("ALBUMEN_PRIVATE_MOUNTS");
    if (::geteuid() == 0 && !privateMounts) {
        QProcess inner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ALBUMEN_PRIVATE_MOUNTS"), QStringLiteral("1"));
        inner.setProcessEnvironment(environment);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        inner.start(QStringLiteral("unshare"),
            {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_filter=ProjectArchive.AFailedSaveSaysWhyAndWhere")});
        if (!inner.waitForStarted(10000) || !inner.waitForFinished(120000))
            GTEST_SKIP() << "no mount namespace of our own (unshare --mount): root writes into "
                            "any folder, so a read-only folder cannot be played";
        const QString output = QString::fromUtf8(inner.readAll());
        if (output.contains(QStringLiteral("cannot mount")))
            GTEST_SKIP() << output.toStdString();
        EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    makeBook();
    const QString full = target(QStringLiteral("full"));
    const QString locked = target(QStringLiteral("locked"));
    const QString blocked = target(QStringLiteral("blocked"));
    for (const QString& folder : {full, locked, blocked})
        ASSERT_TRUE(QDir().mkpath(folder));
    bool realFullDisk = false;
    if (privateMounts) {
        const auto mountTmpfs = [](const QString& folder, const char* options) {
            return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options)
                == 0;
        };
        if (!mountTmpfs(full, "size=64k") || !mountTmpfs(locked, "size=64k")
            || ::mount(nullptr, QFile::encodeName(locked).constData(), nullptr,
                   MS_REMOUNT | MS_RDONLY, "size=64k")
                != 0) {
            std::printf("cannot mount a file system of the test's own: %s\n", std::strerror(errno));
            return;
        }
        realFullDisk = true;
        // what the disk still takes is less than a book
        writeFile(full + QStringLiteral("/other.bin"), QByteArray(60 * 1024, 'x'));
    } else {
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    }
    // a folder where the book's file would go
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/Album.zfb/kept")));
    const struct {
        const char* name;
        QString folder;
        WriteFailureCause cause;
        QString reason; // how the message's second line begins
    } cases[] = {
        // the folder form fails in the book's " Files" folder on that disk
        {"full disk", full, WriteFailureCause::NoRoom,
            QStringLiteral("There is no room left on the disk of %1").arg(ShownLeftToRight(full))},
        {"read-only folder", locked, WriteFailureCause::ReadOnly,
            QStringLiteral("The folder %1 is read-only.").arg(ShownLeftToRight(locked))},
        {"folder in the way", blocked, WriteFailureCause::CannotWrite,
            QStringLiteral("The file %1 cannot be written.")
                .arg(ShownLeftToRight(blocked + QStringLiteral("/Album.zfb")))},
    };
    for (const auto& c : cases) {
        for (const QString& mode : {QStringLiteral("ver2a"), QString()}) {
            SCOPED_TRACE(std::string(c.name) + (mode.isEmpty() ? " folder form" : " archive"));
            bool saved = true;
            {
                std::optional<ScopedFileSizeLimit> limit;
                if (c.cause == WriteFailureCause::NoRoom && !realFullDisk)
                    limit.emplace(4096);
                saved = edit->Save(c.folder + QStringLiteral("/Album.zfb"), mode, QString());
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgSaveError"));
            // without a disk of its own the limit stands in, and answers as a FAT stick does
            const WriteFailureCause expected = c.cause == WriteFailureCause::NoRoom && !realFullDisk
                ? WriteFailureCause::FileTooLarge
                : c.cause;
            EXPECT_EQ(edit->LastWriteFailure.Cause, expected)
                << edit->LastWriteFailure.FileName.toStdString();
            const QString message = WithWriteFailureReason(
                QStringLiteral("The project could not be saved."), edit->LastWriteFailure);
            if (realFullDisk || c.cause != WriteFailureCause::NoRoom) {
                EXPECT_TRUE(message.startsWith(
                    QStringLiteral("The project could not be saved.\n") + c.reason))
                    << message.toStdString();
            }
        }
    }
    EXPECT_TRUE(QFileInfo(blocked + QStringLiteral("/Album.zfb/kept")).isDir());
    // saved where there is room, the book carries no failure
    ASSERT_TRUE(
        edit->Save(target(QStringLiteral("Album.zfb")), QStringLiteral("ver2a"), QString()));
    EXPECT_EQ(edit->LastWriteFailure.Cause, WriteFailureCause::None);
    if (privateMounts) {
        ::umount2(QFile::encodeName(full).constData(), MNT_DETACH);
        ::umount2(QFile::encodeName(locked).constData(), MNT_DETACH);
    } else {
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(ProjectArchive, PeersReadTheArchive)
{
    makeBook();
    const QString archive = target(QStringLiteral("peer.zfb"));
    ASSERT_TRUE(edit->Save(archive, QStringLiteral("ver2a"), QStringLiteral("für Oma")));
    const QString working = home();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromLatin1(R"(
import sys, json, zipfile, subprocess, os, tempfile
arc, work, pw = sys.argv[1], sys.argv[2], bytes.fromhex(sys.argv[3])
z = zipfile.ZipFile(arc)
r = {'names': sorted(z.namelist())}
r['encrypted'] = all(i.flag_bits & 1 for i in z.infolist())
r['stored'] = sorted(i.filename for i in z.infolist() if i.compress_type == 0)
r['same'] = all(z.read(n, pwd=pw) == open(os.path.join(work, n), 'rb').read() for n in z.namelist() if n != 'project.dat')
out = tempfile.mkdtemp()
r['unzip'] = subprocess.run([b'unzip', b'-o', b'-P', pw, arc.encode(), b'-d', out.encode()], capture_output=True).returncode
r['7z'] = subprocess.run([b'7z', b't', b'-p' + pw, arc.encode()], capture_output=True).returncode
r['unzip_same'] = all(open(os.path.join(out, n), 'rb').read() == z.read(n, pwd=pw) for n in z.namelist())
print(json.dumps(r))
)"),
            archive, working, QString::fromLatin1(ArchivePassword().toLatin1().toHex())});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject info = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QStringList names;
    for (const auto& v : info[QStringLiteral("names")].toArray())
        names << v.toString();
    EXPECT_TRUE(names.contains(QStringLiteral("project.dat")));
    EXPECT_TRUE(names.contains(QStringLiteral("lib/backgrounds/sky.jpg")));
    EXPECT_EQ(names.size(), archiveFilesBelow(working).size() + 1);
    EXPECT_TRUE(info[QStringLiteral("encrypted")].toBool());
    EXPECT_EQ(info[QStringLiteral("stored")].toArray().size(), 1);
    EXPECT_EQ(info[QStringLiteral("stored")].toArray()[0].toString(),
        QStringLiteral("lib/backgrounds/sky.jpg"));
    EXPECT_TRUE(info[QStringLiteral("same")].toBool());
    EXPECT_EQ(info[QStringLiteral("unzip")].toInt(), 0);
    EXPECT_TRUE(info[QStringLiteral("unzip_same")].toBool());

    EXPECT_EQ(info[QStringLiteral("7z")].toInt(), 0) << "7z t";

    const QByteArray raw = zip::readArchiveComment(archive).value_or(QByteArray());
    const QStringList lines = PC1DecryptW(raw, ArchiveCommentKey).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("[common]"));
    EXPECT_EQ(lines[1], QStringLiteral("version=3"));
    EXPECT_EQ(lines[3], QStringLiteral("format_details=Classic 21 × 30 cm"));
    EXPECT_EQ(lines[4],
        QStringLiteral("formatstr=")
            + QString::fromLatin1(QStringLiteral("Classic 21 × 30 cm").toUtf8()));
    EXPECT_EQ(lines[5], QStringLiteral("pages=24"));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("changed=4")));
    EXPECT_EQ(lines[7], QStringLiteral("comment=für Oma"));
}

TEST_F(ProjectArchive, ExportKeepsTheProjectsOwnFileAndState)
{
    makeBook();
    const QString own = target(QStringLiteral("own.zfb"));
    ASSERT_TRUE(edit->Save(own, QStringLiteral("ver2a"), QStringLiteral("mine")));
    edit->SetModified(true);
    const QString backup = target(QStringLiteral("backup.zfb"));
    ASSERT_TRUE(edit->Save(backup, QStringLiteral("ver2a;export"), QStringLiteral("backup")));
    EXPECT_EQ(edit->FileName, own);
    EXPECT_EQ(edit->Comment, QStringLiteral("mine"));
    EXPECT_EQ(edit->SaveMode, QStringLiteral("ver2a"));
    EXPECT_EQ(edit->Version, 3);
    EXPECT_TRUE(edit->Modified) << "the project's own file is still stale";
    ASSERT_TRUE(edit->Load(backup));
    EXPECT_EQ(edit->Comment, QStringLiteral("backup"));
    EXPECT_EQ(edit->DoublePageCount(), 14);
}

TEST_F(ProjectArchive, FolderFormSavesAndLoadsAndFindsItsFolderThroughTheComment)
{
    makeBook();
    const auto working = archiveFilesBelow(home());
    const QString file = target(QStringLiteral("Trip.zfb"));
    ASSERT_TRUE(edit->Save(file, QString(), QStringLiteral("folder")));
    EXPECT_EQ(edit->Version, 2);
    EXPECT_EQ(edit->SaveMode, QString());
    const QString folder = target(QStringLiteral("Trip Files"));
    ASSERT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(GetProjectFileVersion(file), 2);
    zip::ZipArchiveReader reader(file);
    for (const zip::ZipEntry& entry : reader.entries())
        EXPECT_TRUE(entry.name == QStringLiteral("project.dat") || entry.name.endsWith(".bmp"))
            << entry.name.toStdString();

    ASSERT_TRUE(edit->Load(file));
    EXPECT_EQ(edit->Version, 2);
    EXPECT_EQ(edit->Comment, QStringLiteral("folder"));
    EXPECT_EQ(edit->DoublePageCount(), 14);
    auto loaded = archiveFilesBelow(home());
    loaded.remove(QStringLiteral("project.dat"));
    auto expected = working;
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
        if (it.key().endsWith(QStringLiteral(".bmp")))
            expected.insert(it.key(), it.value());
    EXPECT_EQ(loaded, expected);

    // the archive moved away from its folder: the comment still finds it, nothing renamed
    QDir().mkpath(target(QStringLiteral("moved")));
    const QString moved = target(QStringLiteral("moved/Other.zfb"));
    ASSERT_TRUE(QFile::copy(file, moved));
    ASSERT_TRUE(edit->Load(moved));
    EXPECT_EQ(edit->DoublePageCount(), 14);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("moved/Other"))));
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("moved/Other Files"))));

    // saving in the archive form removes the project's own folder-form folder
    ASSERT_TRUE(edit->Load(file));
    ASSERT_TRUE(edit->Save(file, QStringLiteral("ver2a"), QString()));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(GetProjectFileVersion(file), 3);
}

TEST_F(ProjectArchive, SavingLeavesTheUsersFoldersAndTheOldFileAlone)
{
    makeBook();
    const QString file = target(QStringLiteral("Album.zfb"));
    const QString usersFolder = target(QStringLiteral("Album Files"));
    writeFile(usersFolder + QStringLiteral("/letter.txt"), "dear all");
    ASSERT_TRUE(edit->Save(file, QStringLiteral("ver2a"), QString()));
    EXPECT_EQ(
        readArchiveTestFile(usersFolder + QStringLiteral("/letter.txt")), QByteArray("dear all"));

    const QString other = target(QStringLiteral("Other.zfb"));
    edit->SetModified(true);
    EXPECT_FALSE(edit->Save(target(QStringLiteral("Album.zfb")), QString(), QString()));
    EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgSaveError"));
    EXPECT_EQ(archiveFilesBelow(usersFolder).size(), 1);
    EXPECT_EQ(GetProjectFileVersion(file), 3) << "the archive stayed as it was";
    EXPECT_TRUE(edit->Modified);
    Q_UNUSED(other);

    // a rename that fails leaves the old archive and no temporary file
    const QByteArray before = readArchiveTestFile(file);
    edit->RenameFile = [](const QString&, const QString&) { return false; };
    EXPECT_FALSE(edit->Save(file, QStringLiteral("ver2a"), QStringLiteral("changed")));
    EXPECT_EQ(readArchiveTestFile(file), before);
    EXPECT_TRUE(edit->Modified);
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Album.zfb"});
    edit->RenameFile = {};
    ASSERT_TRUE(edit->Load(file));
}

// A folder-form save whose book is already in place when a later step fails (a photo's file
// cannot take its name in the book's folder: here a folder holds that name) says that the
// book was saved, and where and why that step stopped; the book opens as saved, and the next
// save finishes the step.
TEST_F(ProjectArchive, AStepThatFailsAfterTheBookIsInPlaceSaysTheBookWasSaved)
{
    makeBook();
    ASSERT_TRUE(edit->Save(target(QStringLiteral("Trip.zfb")), QString(), QStringLiteral("first")));
    addImage(*edit->DoublePages[3]->LeftPage, "10;10;0;40;30");
    // "Save as" a new name, whose folder a photo's file cannot take its name in
    const QString file = target(QStringLiteral("Again.zfb"));
    const QString folder = target(QStringLiteral("Again Files"));
    const QString photo = QDir(folder).filePath(objectOf(otImage)->Id + QStringLiteral(".image"));
    edit->RenameFile = [&](const QString& from, const QString& to) {
        const bool moved
            = ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        QDir().mkdir(photo);
        return moved;
    };
    EXPECT_FALSE(edit->Save(file, QString(), QStringLiteral("second")));
    edit->RenameFile = {};
    EXPECT_EQ(edit->ErrorText.toStdString(), "MsgSaveNotFinished");
    ASSERT_EQ(edit->ErrorArguments.size(), 2);
    EXPECT_TRUE(edit->ErrorArguments[0].contains(QFileInfo(photo).fileName()))
        << edit->ErrorArguments[0].toStdString();
    EXPECT_EQ(edit->ErrorArguments[1], QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_EQ(edit->LastWriteFailure.Cause, WriteFailureCause::None)
        << "no reason of a write the save got past";
    EXPECT_EQ(edit->FileName, file) << "the book at the new name is this one";
    EXPECT_EQ(edit->Comment, QStringLiteral("second"));
    EXPECT_TRUE(edit->Modified) << "the step is still to be done";

    // the folder is gone again: the book opens as the save left it, and the next save
    // finishes the step
    ASSERT_TRUE(QDir().rmdir(photo));
    ASSERT_TRUE(edit->Load(file));
    EXPECT_EQ(edit->Comment, QStringLiteral("second"));
    int photos = 0;
    for (const auto& page : edit->DoublePages)
        for (int side = 0; side < 2; ++side)
            for (const auto& keys : page->Page(side)->Objects)
                if (keys->Kind == otImage)
                    photos += QFileInfo(QDir(home()).filePath(keys->Id + QStringLiteral(".image")))
                                  .isFile();
    EXPECT_EQ(photos, 2);
    edit->SetModified(true);
    ASSERT_TRUE(edit->Save(file, QString(), QStringLiteral("third")));
    EXPECT_TRUE(QFileInfo(photo).isFile());
    EXPECT_EQ(
        QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList());
}

// A folder-form project moved, copied or renamed together with its folder is saved again
// in its new place (its comment still names the old folder).
TEST_F(ProjectArchive, AFolderFormProjectMovedWithItsFolderSavesAgain)
{
    makeBook();
    const QString original = target(QStringLiteral("a/Trip.zfb"));
    QDir().mkpath(target(QStringLiteral("a")));
    ASSERT_TRUE(edit->Save(original, QString(), QStringLiteral("first")));
    const std::size_t objects = edit->DoublePages[4]->LeftPage->Objects.size();
    const auto copyBook = [&](const QString& to) {
        QDir().mkpath(QFileInfo(to).absolutePath());
        QProcess cp;
        cp.start(QStringLiteral("cp"),
            {QStringLiteral("-a"), filesFolderName(original), filesFolderName(to)});
        return QFile::copy(original, to) && cp.waitForFinished() && cp.exitCode() == 0;
    };
    // (where the book goes, whether the original stays)
    const QList<QPair<QString, bool>> cases{{QStringLiteral("b/Trip.zfb"), true},
        {QStringLiteral("c/Holiday.zfb"), true}, {QStringLiteral("a/Renamed.zfb"), false}};
    for (const auto& [name, keepOriginal] : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString moved = target(name);
        ASSERT_TRUE(copyBook(moved));
        if (!keepOriginal) {
            ASSERT_TRUE(QFile::remove(original));
            ASSERT_TRUE(QDir(filesFolderName(original)).removeRecursively());
        }
        ASSERT_TRUE(edit->Load(moved));
        TFBSinglePage& page = *edit->DoublePages[4]->LeftPage;
        addImage(page, "30.000;40.000;0;60.000;40.000");
        edit->SetModified(true);
        ASSERT_TRUE(edit->Save(moved, QString(), QStringLiteral("again"))) << "MsgSaveError";
        ASSERT_TRUE(edit->Load(moved));
        EXPECT_EQ(edit->Comment, QStringLiteral("again"));
        EXPECT_EQ(edit->DoublePages[4]->LeftPage->Objects.size(), objects + 1);
        if (keepOriginal) {
            ASSERT_TRUE(edit->Load(original));
            EXPECT_EQ(edit->Comment, QStringLiteral("first")) << "the original is untouched";
            EXPECT_EQ(edit->DoublePages[4]->LeftPage->Objects.size(), objects);
        }
    }
}

// Comments and folders with letters beyond ASCII read back as they were written, in both
// forms and over repeated saves; a folder-form archive moved away from its folder still
// finds it through the comment.
TEST_F(ProjectArchive, NonAsciiCommentsAndFoldersRoundTrip)
{
    makeBook();
    const QString folder = target(QStringLiteral("Fotos für Oma — 写真"));
    QDir().mkpath(folder);
    const QString comment = QStringLiteral("Kommentar ä — Ελλάδα 写真");
    for (const QString& mode : {QStringLiteral("ver2a"), QString()}) {
        SCOPED_TRACE(mode.toStdString());
        const QString file = folder + QStringLiteral("/Reise ö") + mode + QStringLiteral(".zfb");
        ASSERT_TRUE(edit->Save(file, mode, comment));
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(edit->Load(file));
            EXPECT_EQ(edit->Comment, comment);
            edit->SetModified(true);
            ASSERT_TRUE(edit->Save(file, mode, edit->Comment));
        }
    }
    QDir().mkpath(target(QStringLiteral("elsewhere")));
    const QString moved = target(QStringLiteral("elsewhere/Reise.zfb"));
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/Reise ö.zfb"), moved));
    ASSERT_TRUE(edit->Load(moved)) << "the folder named by the comment";
    EXPECT_EQ(edit->Comment, comment);
    EXPECT_EQ(edit->DoublePageCount(), 14);
}

// The interface language decides the ANSI code page; English and German share 1252.
struct InterfaceLanguage {
    const char* name;
    int codePage;
};
constexpr InterfaceLanguage interfaceLanguages[]
    = {{"English", 1252}, {"German", 1252}, {"Hebrew", 1255}};

// project.dat of an archive as python reads it: its form, the photo sources and the format
// texts, each decoded as its key says (UTF-8 values, ANSI format_details).
QJsonObject peerReadsDescription(const QString& archive, int codePage)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromLatin1(R"(
import sys, json, zipfile
arc, pw, cp = sys.argv[1], bytes.fromhex(sys.argv[2]), 'cp' + sys.argv[3]
data = zipfile.ZipFile(arc).read('project.dat', pwd=pw)
utf16 = data.startswith(b'\xff\xfe')
lines = data[2:].decode('utf-16-le').split('\r\n') if utf16 else data.split(b'\r\n')
def text(value, utf8):
    return value if utf16 else value.decode('utf-8' if utf8 else cp)
r = {'utf16': utf16, 'sources': []}
for line in lines:
    key, _, value = line.partition('=' if utf16 else b'=')
    key = key if utf16 else key.decode('ascii')
    if key == 'source' and value:
        r['sources'].append(text(value, True))
    elif key in ('formatstr', 'format_details'):
        r[key] = text(value, key == 'formatstr')
print(json.dumps(r))
)"),
            archive, QString::fromLatin1(ArchivePassword().toLatin1().toHex()),
            QString::number(codePage)});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Every key store line of the book except the warnings, which a load works out anew.
QStringList bookLines(TFBEdit& edit)
{
    QStringList lines;
    for (const auto& doublePage : edit.DoublePages)
        for (TFBSinglePage* page : {doublePage->LeftPage.get(), doublePage->RightPage.get()})
            for (const auto& keys : page->Objects)
                for (const QByteArray& line : keys->Lines)
                    if (!line.startsWith("warning="))
                        lines << keys->Id + u' ' + QString::fromUtf8(line);
    return lines;
}

TEST_F(ProjectArchive, PhotoNamesAndFormatsReadBackUnderEveryInterfaceLanguage)
{
    // Names whose characters pair up into UTF-8 when taken as bytes of a code page come
    // back as they are too: a book of this version says it holds its names so.
    const QStringList photos{QStringLiteral("/home/anna/Bilder/Blume ö.jpg"),
        QStringLiteral("/home/anna/Εικόνες/Λουλούδι.jpg"),
        QStringLiteral("/home/anna/תמונות/פרח בגינה.jpg"), QStringLiteral("/home/anna/plain.jpg"),
        QStringLiteral("/home/anna/Bilder/CafÃ©.jpg"), QStringLiteral("/home/anna/Fuß·ball.jpg"),
        QStringLiteral("/home/anna/Â©2020.jpg"), QStringLiteral("/home/anna/Viel Spaß….jpg"),
        QStringLiteral("/home/anna/Grüße Â» Rom.jpg")};
    const QString hebrewFormat = QStringLiteral("ספר קלאסי 21 × 30 ס״מ");
    struct RestoreCodePage {
        int codePage = AnsiCodePage();
        ~RestoreCodePage() { SetAnsiCodePage(codePage); }
    } restore;
    for (const InterfaceLanguage& saved : interfaceLanguages) {
        for (const InterfaceLanguage& opened : interfaceLanguages) {
            SCOPED_TRACE(std::string("saved in ") + saved.name + ", opened in " + opened.name);
            SetAnsiCodePage(saved.codePage);
            TZTNewData data = classic();
            data.Details = hebrewFormat;
            ASSERT_TRUE(edit->New(data));
            TFBSinglePage& page = *edit->DoublePages[2]->LeftPage;
            for (const QString& photo : photos)
                addImage(page, "20.000;30.000;0;80.000;60.000")->SetValueUtf8("source", photo);
            const QStringList before = bookLines(*edit);
            const QString archive = target(QStringLiteral("Names.zfb"));
            ASSERT_TRUE(edit->Save(archive, QStringLiteral("ver2a"), QString()));

            // Under the Hebrew code page the format fits the ANSI form; elsewhere the file
            // is Unicode. Either way a peer reads the names themselves.
            const QJsonObject peer = peerReadsDescription(archive, saved.codePage);
            EXPECT_EQ(peer[QStringLiteral("utf16")].toBool(), saved.codePage != 1255);
            QStringList stored;
            for (const auto& v : peer[QStringLiteral("sources")].toArray())
                stored << v.toString();
            EXPECT_EQ(stored.join(u'|').toStdString(), photos.join(u'|').toStdString());
            EXPECT_EQ(peer[QStringLiteral("formatstr")].toString().toStdString(),
                hebrewFormat.toStdString());
            EXPECT_EQ(peer[QStringLiteral("format_details")].toString().toStdString(),
                hebrewFormat.toStdString());

            edit->Close();
            SetAnsiCodePage(opened.codePage);
            ASSERT_TRUE(edit->Load(archive));
            EXPECT_EQ(edit->FormatDetails.toStdString(), hebrewFormat.toStdString());
            const QStringList after = bookLines(*edit);
            QStringList changed;
            for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i)
                if (before.value(i) != after.value(i))
                    changed << before.value(i) + QStringLiteral(" | ") + after.value(i);
            EXPECT_EQ(changed.join(u'\n').toStdString(), "");
            edit->Close();
        }
    }
}

// Names a Linux photo may have (line breaks, other control characters, a name crafted to
// read as an object of its own): placed at a free spot (a drop there or a double-click in
// the photo list), dropped on a frame and put in by auto-fill, each comes back whole
// after a save and a reopen in either form, and no name adds an object or a key.
TEST_F(ProjectArchive, PhotoNamesWithLineBreaksComeBackWholeThroughSaveAndReopen)
{
    const QStringList names{QStringLiteral("line\nbreak.jpg"), QStringLiteral("cr\rhere.jpg"),
        QStringLiteral("tab\tand bell\x07.jpg"), QStringLiteral("del\x7F.jpg"),
        QStringLiteral("a.jpg\r\n[4;img;0123456789abcdef]\r\nposition=1;1;0;9;9\r\ncache=x"),
        QStringLiteral("%%0A.jpg"), QStringLiteral(" blank\n ends.jpg ")};
    QStringList files;
    {
        Bitmap32 pixels(60, 40);
        pixels.clear(0xFF806040u);
        const QByteArray jpeg = encodeJpeg(pixels, 70);
        QDir().mkpath(temp.filePath(QStringLiteral("photos")));
        for (const QString& name : names) {
            files << temp.filePath(QStringLiteral("photos/") + name);
            writeFile(files.last(), jpeg);
        }
    }
    const auto sources = [&] {
        QStringList list;
        for (const auto& page : edit->DoublePages)
            for (int side = 0; side < 2; ++side)
                for (const auto& keys : page->Page(side)->Objects)
                    if (keys->Kind == otImage && !keys->GetValue("source").isEmpty())
                        list << keys->GetValueUtf8("source");
        list.sort();
        return list;
    };
    for (const bool folderForm : {false, true}) {
        SCOPED_TRACE(folderForm ? "folder form" : "archive");
        ASSERT_TRUE(edit->New(classic()));
        // placed at a free spot of double page 4, then dropped onto the frame so made
        edit->Navigate(4, false);
        for (const QString& file : files)
            edit->ImageCommand(1, file + QStringLiteral("|20|30|60|40"), nullptr);
        TFBLayoutObject* frame = edit->Selected;
        ASSERT_TRUE(frame);
        edit->ImageCommand(0, files.first(), frame);
        // auto-filled from page 1 on
        TZTAutoFillData request;
        request.Photos = files;
        request.Layouts = {QStringLiteral("{layout}\\two_photos")};
        request.FirstPage = 1;
        request.LastPage = 10;
        ASSERT_TRUE(edit->AutoFill(request));
        const QStringList placed = sources();
        // each way took every name whole
        EXPECT_GE(placed.size(), 2 * files.size());
        for (const QString& file : files)
            EXPECT_GE(placed.count(file), file == files.last() ? 1 : 2) << file.toStdString();

        const QStringList before = bookLines(*edit);
        const QString book
            = target(folderForm ? QStringLiteral("Names.zfb") : QStringLiteral("Names.bri"));
        ASSERT_TRUE(edit->Save(book, folderForm ? QString() : QStringLiteral("ver2a"), QString()))
            << edit->ErrorText.toStdString();
        edit->Close();
        ASSERT_TRUE(edit->Load(book));
        EXPECT_EQ(sources().join(u'|').toStdString(), placed.join(u'|').toStdString());
        const QStringList after = bookLines(*edit);
        EXPECT_EQ(after.size(), before.size()) << "no object or key more or less";
        QStringList changed;
        for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i)
            if (before.value(i) != after.value(i))
                changed << before.value(i) + QStringLiteral(" | ") + after.value(i);
        EXPECT_EQ(changed.join(u'\n').toStdString(), "");
        edit->Close();
    }
}

// A Unicode description's mark of how it holds names comes after the keys [common] has
// always had, in their old order, so that older readers find them where they did.
TEST_F(ProjectArchive, TheNamesMarkFollowsTheKeysTheDescriptionAlwaysHad)
{
    TZTNewData data = classic();
    data.Details = QStringLiteral("Ωmega ספר 21 × 30");
    ASSERT_TRUE(edit->New(data));
    const QString path = target(QStringLiteral("description.dat"));
    ASSERT_TRUE(edit->WriteProjectDat(path, 1));
    ini::IniFile read;
    ASSERT_EQ(read.load(path), ini::IniLoadResult::Loaded);
    ASSERT_EQ(read.encoding(), ini::IniEncoding::Utf16LittleEndian);
    EXPECT_EQ(read.keyNames(QStringLiteral("common")).join(u' ').toStdString(),
        "version createdwith product product_details format formatsub format_details formatstr "
        "style pages projectlayout cover printer utf8asstored");
}

// A project file that is a symbolic link: the save goes to the link's target, and the link
// stays a link.
TEST_F(ProjectArchive, SavingThroughASymbolicLinkSavesToItsTarget)
{
    makeBook();
    QDir().mkpath(target(QStringLiteral("real")));
    QDir().mkpath(target(QStringLiteral("links")));
    for (const QString& mode : {QStringLiteral("ver2a"), QString()}) {
        SCOPED_TRACE(mode.toStdString());
        const QString real = target(QStringLiteral("real/Book%1.zfb").arg(mode));
        const QString link = target(QStringLiteral("links/Link%1.zfb").arg(mode));
        ASSERT_TRUE(edit->Save(real, mode, QStringLiteral("before")));
        ASSERT_EQ(::symlink(QFile::encodeName(QStringLiteral("../real/Book%1.zfb").arg(mode)),
                      QFile::encodeName(link)),
            0);
        ASSERT_TRUE(edit->Load(link));
        edit->SetModified(true);
        ASSERT_TRUE(edit->Save(link, mode, QStringLiteral("after")));
        EXPECT_EQ(edit->FileName, link);
        const QFileInfo info(link);
        EXPECT_TRUE(info.isSymLink()) << "the link stays a link";
        EXPECT_EQ(info.symLinkTarget(), real);
        EXPECT_FALSE(QFileInfo::exists(filesFolderName(link))) << "no folder beside the link";
        ASSERT_TRUE(edit->Load(real));
        EXPECT_EQ(edit->Comment, QStringLiteral("after"));
        ASSERT_TRUE(edit->Load(link));
        EXPECT_EQ(edit->Comment, QStringLiteral("after"));
    }
}

TEST_F(ProjectArchive, CommentsThatCannotBeStoredFailTheSaveCleanly)
{
    makeBook();
    const QString file = target(QStringLiteral("Long.zfb"));
    EXPECT_FALSE(edit->Save(file, QStringLiteral("ver2a"), QString(30000, u'x')));
    EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgCommentTooLong"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    // a line break in a comment must not add keys to the comment
    ASSERT_TRUE(edit->Save(file, QStringLiteral("ver2a"), QStringLiteral("a\r\nversion=5\tb")));
    EXPECT_EQ(GetProjectFileVersion(file), 3);
    ASSERT_TRUE(edit->Load(file));
    EXPECT_EQ(edit->Comment, QStringLiteral("a  version=5 b"));
}

TEST_F(ProjectArchive, ChosenDoublePagesReadBackAsThatManyDoublePages)
{
    for (int layout : {0, 1, 2, 3})
        for (int count : {2, 3, 5, 9}) {
            const int pages = TFBEdit::PagesForDoublePages(layout, count);
            const bool cover = layout == 0 || layout == 2;
            EXPECT_EQ(TFBEdit::LastDoublePageIndex(layout, pages) + (cover ? 1 : 0), count)
                << layout << " " << count;
        }
    EXPECT_EQ(TFBEdit::LastDoublePageIndex(0, 24), 13);
    EXPECT_EQ(TFBEdit::LastDoublePageIndex(1, 24), 13);

    makeBook();
    const std::vector<int> chosen{0, 1, 2, 5, 13};
    const QString path = target(QStringLiteral("chosen.dat"));
    ASSERT_TRUE(edit->WriteProjectDat(path, 1, &chosen));
    ini::IniFile description;
    description.load(path);
    EXPECT_EQ(description.text(QStringLiteral("common"), QStringLiteral("pages")), "6");
}

// Archives that must not open: each leaves no book, an empty working folder, and nothing
// written outside it.
TEST_F(ProjectArchive, RefusedArchivesLeaveNoBookAndNoFiles)
{
    makeBook();
    const QString good = target(QStringLiteral("good.zfb"));
    ASSERT_TRUE(edit->Save(good, QStringLiteral("ver2a"), QString()));
    QByteArray project;
    {
        zip::ZipArchiveReader reader(good);
        reader.setPassword(ArchivePassword());
        project
            = reader.readEntry(reader.indexOf(QStringLiteral("project.dat"), Qt::CaseSensitive));
    }
    const auto comment = [](int version) {
        return PC1EncryptW(
            QStringLiteral("[common]\r\nversion=%1\r\ncomment=x").arg(version), ArchiveCommentKey);
    };
    // (name, entries, comment, password)
    const auto makeZip = [&](const QString& name, QList<QPair<QString, QByteArray>> entries,
                             const QByteArray& rawComment, const QString& password) {
        const QString path = target(name);
        zip::ZipArchiveWriter writer(path);
        writer.setPassword(password);
        for (const auto& [stored, data] : entries)
            writer.addData(data, stored, zip::EntryCompression::Deflate);
        if (!rawComment.isEmpty())
            writer.setComment(rawComment);
        writer.close();
        return path;
    };
    const QString pw = ArchivePassword();
    const QList<QPair<QString, QByteArray>> plain{{QStringLiteral("project.dat"), project}};
    auto python = [&](const QString& name, const QString& code) {
        const QString path = target(name);
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), code, path, QString::fromLatin1(comment(3).toHex()),
                QString::fromLatin1(project.toHex())});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    };
    QStringList cases;
    writeFile(target(QStringLiteral("text.zfb")), "not a zip archive at all");
    cases << target(QStringLiteral("text.zfb"));
    cases << makeZip(QStringLiteral("v0.zfb"), {{QStringLiteral("a.txt"), "a"}}, {}, pw);
    for (int version : {4, 5})
        cases << makeZip(QStringLiteral("v%1.zfb").arg(version), plain, comment(version), pw);
    cases << makeZip(QStringLiteral("v102.zfb"), plain,
        PC1EncryptW(QStringLiteral("[order]\r\nversion=3"), ArchiveCommentKey), pw);
    cases << makeZip(QStringLiteral("traversal.zfb"),
        {{QStringLiteral("project.dat"), project}, {QStringLiteral("..\\evil.txt"), "evil"}},
        comment(3), pw);
    cases << makeZip(
        QStringLiteral("nodesc.zfb"), {{QStringLiteral("a.image"), "a"}}, comment(3), pw);
    cases << makeZip(QStringLiteral("password.zfb"), plain, comment(3), QStringLiteral("other"));
    cases << python(QStringLiteral("link.zfb"), QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('project.dat', bytes.fromhex(sys.argv[3]))
    i = zipfile.ZipInfo('evil.image'); i.create_system = 3; i.external_attr = 0o120777 << 16
    z.writestr(i, '../../evil')
    z.comment = bytes.fromhex(sys.argv[2])
)"));
    cases << python(QStringLiteral("device.zfb"), QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('project.dat', bytes.fromhex(sys.argv[3]))
    i = zipfile.ZipInfo('null.image'); i.create_system = 3; i.external_attr = 0o020666 << 16
    z.writestr(i, '')
    z.comment = bytes.fromhex(sys.argv[2])
)"));
    // 300 entries that claim almost 4 GiB each: more than any disk here has free
    cases << python(QStringLiteral("huge.zfb"), QStringLiteral(R"(
import sys, zipfile, io, struct
b = io.BytesIO()
with zipfile.ZipFile(b, 'w') as z:
    z.writestr('project.dat', bytes.fromhex(sys.argv[3]))
    for n in range(300):
        z.writestr('f%d.image' % n, b'x')
    z.comment = bytes.fromhex(sys.argv[2])
d = bytearray(b.getvalue())
p = d.find(b'PK\x01\x02')
while p >= 0:
    if d[p + 46:p + 47] == b'f':
        d[p + 24:p + 28] = struct.pack('<I', 0xFFFFFFF0)
    p = d.find(b'PK\x01\x02', p + 4)
open(sys.argv[1], 'wb').write(d)
)"));

    const auto outside = [&] {
        QStringList names = archiveFilesBelow(temp.path()).keys();
        names.removeIf(
            [](const QString& name) { return name.startsWith(QStringLiteral("work/")); });
        return names;
    };
    const QStringList outsideBefore = outside();
    for (const QString& file : cases) {
        SCOPED_TRACE(file.toStdString());
        edit->SetModified(false);
        EXPECT_FALSE(edit->Load(file));
        EXPECT_TRUE(edit->NoBook);
        EXPECT_EQ(edit->DoublePageCount(), 0);
        EXPECT_TRUE(edit->FileName.isEmpty());
        EXPECT_TRUE(archiveFilesBelow(home()).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("evil.txt"))));
        EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("evil"))));
    }
    EXPECT_EQ(outside(), outsideBefore) << "nothing new anywhere";
    // the good archive still opens after all that
    ASSERT_TRUE(edit->Load(good));
    EXPECT_EQ(edit->DoublePageCount(), 14);
}

TEST_F(ProjectArchive, PageCountsFromAFileAreBounded)
{
    makeBook();
    const QString file = target(QStringLiteral("pages.zfb"));
    ASSERT_TRUE(edit->Save(file, QStringLiteral("ver2a"), QString()));
    QByteArray project;
    {
        zip::ZipArchiveReader reader(file);
        reader.setPassword(ArchivePassword());
        project
            = reader.readEntry(reader.indexOf(QStringLiteral("project.dat"), Qt::CaseSensitive));
    }
    project.replace("pages=24", "pages=1000000");
    const QString bad = target(QStringLiteral("many.zfb"));
    {
        zip::ZipArchiveWriter writer(bad);
        writer.setPassword(ArchivePassword());
        writer.addData(project, QStringLiteral("project.dat"), zip::EntryCompression::Deflate);
        writer.setComment(zip::readArchiveComment(file).value());
        writer.close();
    }
    EXPECT_FALSE(edit->Load(bad));
    EXPECT_EQ(edit->DoublePageCount(), 0);
}

// An archive of many empty entries, just under the most a book may have, opens in the time
// its entries take to write: each entry costs what its bytes cost, not a walk over the others.
// (It took 70 s to open.)
TEST_F(ProjectArchive, ManyEmptyEntriesOpenInTheTimeTheirFilesTake)
{
    makeBook();
    const QString file = target(QStringLiteral("crowded.zfb"));
    ASSERT_TRUE(edit->Save(file, QStringLiteral("ver2a"), QString()));
    edit->Close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'a') as z:
    for n in range(65000 - len(z.namelist())):
        z.writestr('e%05d.bin' % n, b'')
)"),
            file});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    {
        zip::ZipArchiveReader reader(file);
        ASSERT_EQ(reader.entries().size(), 65000);
    }
    const CpuStopwatch cpu;
    ASSERT_TRUE(edit->Load(file));
    const qint64 elapsed = cpu.elapsed();
    EXPECT_EQ(edit->DoublePageCount(), 14);
    EXPECT_TRUE(QFileInfo(QDir(home()).filePath(QStringLiteral("e64000.bin"))).isFile());
    RecordProperty("OpenCpuMilliseconds", int(elapsed));
    EXPECT_LT(elapsed, 20000 * kCpuSlowness);
}

TEST_F(ProjectArchive, SaveModeComesFromTheOpenedFileOnly)
{
    makeBook();
    const QString file = target(QStringLiteral("a.zfb"));
    ASSERT_TRUE(edit->Save(file, QStringLiteral("ver2a"), QString()));
    ASSERT_TRUE(edit->New(classic(20)));
    EXPECT_EQ(edit->SaveMode, QString());
    EXPECT_EQ(edit->DoublePageCount(), 12);
    const QString folderForm = target(QStringLiteral("b.zfb"));
    ASSERT_TRUE(edit->Save(folderForm, QString(), QString()));
    ASSERT_TRUE(edit->Load(file));
    EXPECT_EQ(edit->SaveMode, QStringLiteral("ver2a"));
    ASSERT_TRUE(edit->Load(folderForm));
    EXPECT_EQ(edit->SaveMode, QString());
}

} // namespace
} // namespace albumen::test

namespace albumen::test {
namespace {

// A save killed at any moment leaves either the old or the new archive, and it opens.
TEST_F(ProjectArchive, AKilledSaveLeavesTheOldOrTheNewArchive)
{
    const QString target = files.filePath(QStringLiteral("Killed.zfb"));
    const auto run = [&](const QString& comment, const QString& mode) {
        auto child = std::make_unique<QProcess>();
        child->setProgram(QStringLiteral(DOCUMENT_SAVE_CHILD));
        child->setArguments({sourceDir() + QStringLiteral("/data/edition/lib"),
            files.filePath(QStringLiteral("child-work")),
            files.filePath(QStringLiteral("child-wtmp")), target, comment, mode});
        child->start();
        return child;
    };
    SaveChildSteps steps; // of one save
    {
        auto first = run(QStringLiteral("old"), QStringLiteral("once"));
        ASSERT_TRUE(steps.measure(*first)) << first->readAllStandardError().toStdString();
        ASSERT_GT(steps.steps(), 3) << "the child's save shows no progress";
    }
    const auto commentOf = [&] {
        const QByteArray raw = zip::readArchiveComment(target).value_or(QByteArray());
        const QString text = PC1DecryptW(raw, ArchiveCommentKey);
        return text.mid(text.indexOf(QStringLiteral("comment=")) + 8).section(u'\r', 0, 0);
    };
    QStringList seen;
    constexpr int Runs = 20;
    for (int round = 0; round < Runs; ++round) {
        auto child = run(QStringLiteral("new %1").arg(round), QStringLiteral("loop"));
        // spread over the steps of the first two saves
        ASSERT_TRUE(SaveChildSteps::waitFor(*child, steps.momentOf(round, Runs, 2)));
        child->kill(); // SIGKILL
        // Its end is waited for, not a time: a killed child in a sync under heavy I/O ends
        // only when the disk lets it.
        // (false also where it had ended before the kill: its state says it is gone)
        child->waitForFinished(-1);
        ASSERT_EQ(child->state(), QProcess::NotRunning);
        SCOPED_TRACE(round);
        ASSERT_TRUE(TestZip(target, ArchivePassword()));
        const QString comment = commentOf();
        EXPECT_TRUE(comment == QStringLiteral("old") || comment.startsWith(QStringLiteral("new ")))
            << comment.toStdString();
        seen << comment;
        if (round % 5 == 4) {
            ASSERT_TRUE(edit->Load(target));
            EXPECT_EQ(edit->DoublePageCount(), 14);
        }
    }
    EXPECT_GT(seen.filter(QStringLiteral("new")).size(), 0) << "some saves got through";
    auto last = run(QStringLiteral("last"), QStringLiteral("once"));
    ASSERT_TRUE(last->waitForFinished(60000));
    EXPECT_EQ(commentOf(), QStringLiteral("last"));
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden).filter(".saving").size(), 0)
        << "the next save clears what a killed save left behind";
}

// The working files of makeBookOfEveryContentFile that a save must not lose, and the name
// the failed save shows for each.
struct LostFile {
    const char* what;
    std::uint8_t kind;
    const char* extension;
    const char* shown; // empty: the lost file's own name
};
const LostFile kLostFiles[] = {
    {"photo", otImage, ".image", "Strand 1.jpg"},
    {"photo settings", otImage, ".flt", "Strand 1.jpg"},
    {"text", otText, ".text", ""},
    {"clip-art", otClipart, ".clp", "Stern.clp"},
    {"background picture", otBackground, ".image", "Wiese.jpg"},
};

// A working file of an object gone between opening and saving (a cleaner of temporary
// folders, another program): the save fails naming the object as the user knows it, and
// the book on disk stays as it was, in both forms. A book that already lacked the file
// when it was opened still saves: the book on disk had nothing more to lose.
TEST_F(ProjectArchive, AWorkingFileGoneSinceOpeningFailsTheSaveAndKeepsTheBook)
{
    for (const bool folderForm : {false, true}) {
        const QString mode = folderForm ? QString() : QStringLiteral("ver2a");
        const QString book
            = target(folderForm ? QStringLiteral("Lost.zfb") : QStringLiteral("Lost.bri"));
        for (const LostFile& c : kLostFiles) {
            SCOPED_TRACE(std::string(c.what) + (folderForm ? ", folder form" : ", archive"));
            makeBookOfEveryContentFile();
            ASSERT_TRUE(edit->Save(book, mode, QStringLiteral("kept")));
            const auto before = archiveFilesBelow(files.path());

            ASSERT_TRUE(edit->Load(book));
            TFBObjectIni* keys = objectOf(c.kind);
            ASSERT_TRUE(keys);
            const QString lost = QDir(home()).filePath(keys->Id + QLatin1String(c.extension));
            ASSERT_TRUE(QFile::remove(lost));
            EXPECT_FALSE(edit->Save(book, mode, QStringLiteral("changed")));
            EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgSaveFileMissing"));
            EXPECT_EQ(edit->ErrorArguments,
                QStringList{*c.shown ? QString::fromUtf8(c.shown) : QFileInfo(lost).fileName()});
            EXPECT_TRUE(edit->Modified);
            EXPECT_EQ(archiveFilesBelow(files.path()), before) << "the book on disk changed";
            edit->Close();
            QFile::remove(book);
            QDir(filesFolderName(book)).removeRecursively();
        }
    }

    // a folder-form book whose photo file went from its folder opens without it and saves
    makeBook();
    const QString book = target(QStringLiteral("Lacking.zfb"));
    ASSERT_TRUE(edit->Save(book, QString(), QStringLiteral("first")));
    ASSERT_TRUE(QFile::remove(
        filesFolderName(book) + u'/' + objectOf(otImage)->Id + QStringLiteral(".image")));
    ASSERT_TRUE(edit->Load(book));
    EXPECT_TRUE(edit->Save(book, QString(), QStringLiteral("second")))
        << edit->ErrorText.toStdString();
}

// A working file lost during the session stays lost through every step that makes its
// object anew from a copy taken after the loss: a whole-page undo (a photo added and
// undone, the object cut and the cut undone), its redo, and the cut object pasted back.
// Each later save fails naming it, and the book on disk keeps it, in both forms.
TEST_F(ProjectArchive, AWorkingFileLostDuringTheSessionStaysLostThroughUndoRedoAndPaste)
{
    const QString dropped = temp.filePath(QStringLiteral("dropped.jpg"));
    {
        Bitmap32 pixels(60, 40);
        pixels.clear(0xFF406080u);
        writeFile(dropped, encodeJpeg(pixels, 70));
    }
    const auto addPhoto
        = [&] { edit->ImageCommand(1, dropped + QStringLiteral("|20|30|60|40"), nullptr); };
    const auto cut = [&](std::uint8_t kind) {
        TFBObjectIni* keys = objectOf(kind);
        ASSERT_TRUE(keys && keys->Layer);
        edit->CutObject(keys->Layer);
        ASSERT_EQ(objectOf(kind), nullptr) << "the cut took the object";
    };
    struct Step {
        const char* what;
        std::function<void(std::uint8_t kind)> run;
    };
    const Step steps[] = {
        {"a photo added and undone",
            [&](std::uint8_t) {
                addPhoto();
                edit->Undo();
            }},
        {"a photo added, undone and redone",
            [&](std::uint8_t) {
                addPhoto();
                edit->Undo();
                edit->Redo();
            }},
        {"cut and undone",
            [&](std::uint8_t kind) {
                cut(kind);
                edit->Undo();
            }},
        {"cut and pasted",
            [&](std::uint8_t kind) {
                cut(kind);
                edit->PasteObjects(true);
            }},
    };
    // the files of the book on disk by name and checksum, for a readable difference
    const auto bookOnDisk = [&] {
        QStringList list;
        const auto all = archiveFilesBelow(files.path());
        for (auto it = all.begin(); it != all.end(); ++it)
            list << it.key() + u' '
                    + QString::fromLatin1(
                        QCryptographicHash::hash(it.value(), QCryptographicHash::Md5).toHex());
        return list.join(u'\n');
    };
    for (const bool folderForm : {false, true}) {
        const QString mode = folderForm ? QString() : QStringLiteral("ver2a");
        const QString book
            = target(folderForm ? QStringLiteral("Lost.zfb") : QStringLiteral("Lost.bri"));
        for (const LostFile& k : kLostFiles)
            for (const Step& step : steps) {
                SCOPED_TRACE(std::string(k.what) + ", " + step.what
                    + (folderForm ? ", folder form" : ", archive"));
                makeBookOfEveryContentFile();
                ASSERT_TRUE(edit->Save(book, mode, QStringLiteral("kept")));
                const QString before = bookOnDisk();
                ASSERT_TRUE(edit->Load(book));
                TFBObjectIni* keys = objectOf(k.kind);
                ASSERT_TRUE(keys);
                edit->Navigate(edit->IndexOfDoublePage(keys->Page->DoublePage), false);
                ASSERT_TRUE(
                    QFile::remove(QDir(home()).filePath(keys->Id + QLatin1String(k.extension))));

                step.run(k.kind);
                ASSERT_EQ(edit->UndoNesting, 0);
                TFBObjectIni* after = objectOf(k.kind);
                ASSERT_TRUE(after) << "the step brought the object back";
                const QString shown = *k.shown ? QString::fromUtf8(k.shown)
                                               : after->Id + QLatin1String(k.extension);
                for (int save = 1; save <= 2; ++save) {
                    SCOPED_TRACE(save);
                    EXPECT_FALSE(edit->Save(book, mode, QStringLiteral("changed")));
                    EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgSaveFileMissing"));
                    EXPECT_EQ(edit->ErrorArguments, QStringList{shown});
                }
                EXPECT_EQ(bookOnDisk(), before) << "the book on disk changed";
                edit->Close();
                QFile::remove(book);
                QDir(filesFolderName(book)).removeRecursively();
            }
    }
}

// A copied object is pasted with exactly the files it has, byte for byte: a clip-art keeps
// its drawing (the clipboard's own record took its name), and no object takes a file more.
TEST_F(ProjectArchive, APastedObjectHasExactlyTheFilesOfTheCopiedOne)
{
    makeBookOfEveryContentFile();
    const auto filesOf = [&](const QString& id) {
        QMap<QString, QByteArray> found;
        for (const QString& name : QDir(home()).entryList({id + QStringLiteral(".*")}, QDir::Files))
            found.insert(name.mid(id.size()), readArchiveTestFile(QDir(home()).filePath(name)));
        return found;
    };
    for (const std::uint8_t kind : {otImage, otText, otClipart, otBackground}) {
        SCOPED_TRACE(int(kind));
        TFBObjectIni* keys = objectOf(kind);
        ASSERT_TRUE(keys);
        edit->Navigate(edit->IndexOfDoublePage(keys->Page->DoublePage), false);
        ASSERT_TRUE(keys->Layer);
        const auto copied = filesOf(keys->Id);
        ASSERT_FALSE(copied.isEmpty());
        edit->CopyObject(keys->Layer);
        edit->PasteObjects(true);
        ASSERT_TRUE(edit->Selected && edit->Selected->KeyStore());
        const QString pasted = edit->Selected->KeyStore()->Id;
        ASSERT_NE(pasted, keys->Id);
        const auto pastedFiles = filesOf(pasted);
        EXPECT_EQ(pastedFiles.keys(), copied.keys());
        // the content itself (settings and cached pictures may be written anew when shown)
        for (const char* extension : {".image", ".text", ".clp"})
            EXPECT_EQ(
                pastedFiles.value(QLatin1String(extension)), copied.value(QLatin1String(extension)))
                << extension;
    }
}

// Layers of a display mode other than the workspace's are not their key stores': once the
// book is closed (as a new one starts) none may still read one, on the editor's own view
// (where a change of the page size redraws them all) or on another.
TEST_F(ProjectArchive, NoLayerOutlivesTheClosedBooksObjects)
{
    edit->PreviewKind = dmThumbnail;
    ASSERT_TRUE(edit->New(classic()));
    ImageView elsewhere;
    ASSERT_FALSE(edit->DoublePages[0]->LeftPage->Objects.empty());
    TFBLayoutObject* other
        = edit->DoublePages[0]->LeftPage->Objects.front()->CreateLayer(elsewhere, dmPreview);
    ASSERT_NE(other, nullptr);
    const auto pageLayers = [this] {
        int count = 0;
        for (int i = 0; i < view.Layers().Count(); ++i)
            count += dynamic_cast<TFBLayoutObject*>(view.Layers().Items(i)) ? 1 : 0;
        return count;
    };
    ASSERT_GT(pageLayers(), 0);
    edit->Close();
    EXPECT_EQ(pageLayers(), 0);
    ASSERT_EQ(elsewhere.Layers().Count(), 1);
    EXPECT_EQ(other->KeyStore(), nullptr);
}

} // namespace
} // namespace albumen::test
