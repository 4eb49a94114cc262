/*
 * Turns the open book into one archive for the print service. The project description is written
 * into a fresh temporary folder, then each section's files are cropped, rendered or copied beside
 * it while the section's keys are adjusted to match. The folder is zipped, the archive is tested,
 * and as the last step it moves to the target. A required step that fails ends the build and
 * leaves its reason for the error message. The build normally runs on a worker thread: its calls
 * into the book are answered by the GUI thread, and its progress reaches the window through queued
 * calls.
 */
#include "ordering/OrderCreate.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Format.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/PictureRefusalText.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/WriteFailureText.h"
#include "imaging/photo/ImageFileFormats.h"
#include "imaging/photo/OrderRender.h"
#include "ordering/OffGuiThread.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/ini/IniFile.h"
#include "platform/zip/ZipArchiveWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace albumen {

namespace {

const QString dataKey = QStringLiteral("data");
const QString typeKey = QStringLiteral("type");
const QString sourceKey = QStringLiteral("source");

// The stored path with its extension replaced (or added): only the file-name part counts,
// whichever separator the path uses.
QString withExtension(const QString& path, const QString& extension)
{
    // A dot in front of the last separator belongs to a folder: "a.b\photo" has its dot at 1 and
    // its separator at 3, so the extension is added, not swapped. With neither present both are -1
    // and it is added as well.
    const qsizetype slash = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot > slash ? path.left(dot) : path) + extension;
}

QString fileNamePart(const QString& path)
{
    // Without a separator the index is -1, and the added 1 makes it 0: the whole text is the name.
    return path.mid(std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1);
}

// Values are read and written in the file's own stored form: the bytes of an ANSI
// description stay the bytes they were (a photo source is UTF-8 inside an ANSI file), a
// Unicode description keeps its text.
QString storedValue(const ini::IniFile& project, const QString& section, const QString& key)
{
    // Latin-1 gives each byte one character of the same number, so the text can be changed and
    // turned back without loss. It is not readable text for bytes above 127.
    return project.encoding() == ini::IniEncoding::Ansi
        ? QString::fromLatin1(project.value(section, key))
        : project.text(section, key);
}

void setStoredValue(
    ini::IniFile& project, const QString& section, const QString& key, const QString& value)
{
    // Undoes the Latin-1 reading of storedValue. Pass text that came from there, or plain ASCII: a
    // character beyond Latin-1 has no byte to go to.
    if (project.encoding() == ini::IniEncoding::Ansi)
        project.setValue(section, key, value.toLatin1());
    else
        project.setText(section, key, value);
}

QString expandedData(const ini::IniFile& project, const QString& section)
{
    return ExpandVirtualPath(project.text(section, dataKey));
}

// The clip rectangle of a background. A missing or negative field (older files wrote -1
// for one) stands for the picture's whole extent on that side.
TRect clipRectangle(const QString& clip, const QString& pictureFile)
{
    // For "10;-1;200;-1" and a picture of 800 by 600 the fields are 10, -1, 200, -1 and the
    // rectangle becomes 10, 0, 200, 600: left and top fall back to 0, right and bottom to the
    // picture's size.
    int fields[4];
    bool complete = true;
    for (int i = 0; i < 4; ++i) {
        fields[i] = IniTextToInteger(GetToken(i + 1, clip, u';'), -1);
        complete = complete && fields[i] >= 0;
    }
    QSize size(0, 0);
    // The picture file is opened for its size just when a field is missing.
    if (!complete) {
        size = ImageSizeOfFile(pictureFile);
    }
    return Rect(fields[0] >= 0 ? fields[0] : 0, fields[1] >= 0 ? fields[1] : 0,
        fields[2] >= 0 ? fields[2] : size.width(), fields[3] >= 0 ? fields[3] : size.height());
}

QString temporaryArchiveName()
{
    // The {wtmp} folder is preferred, the user's temporary root is the fallback. The file name is
    // fixed, so an archive left by an earlier run sits at the same path; zipFolder removes it
    // before writing.
    const QString folder = VirtualPathFolder(QStringLiteral("wtmp"));
    // without a private temporary folder, no name: the build then fails before it writes
    if (folder.isEmpty() && UserTempRoot().isEmpty())
        return {};
    return folder.isEmpty() ? UserTempRoot() + QStringLiteral("/_$tmp$_")
                            : ExpandToNativePath(QStringLiteral("{wtmp}\\_$tmp$_"));
}

} // namespace

TOrderArchiveBuilder::TOrderArchiveBuilder(
    TOrderBook& book, const QString& targetFile, const QByteArray& description)
    : m_book(book),
      m_target(targetFile),
      m_temporaryArchive(temporaryArchiveName()),
      m_description(description)
{
    // The configuration is read here, on the caller's thread; the build may run on another.
    const QString engine = QStringLiteral("engine");
    m_snapshots = ReadConfigValue(QStringLiteral("snapshots"), engine) == QLatin1String("1");
    m_snapshotWidth
        = IniTextToInteger(ReadConfigValue(QStringLiteral("snapshot_width"), engine), 600);
    m_snapshotQuality
        = IniTextToInteger(ReadConfigValue(QStringLiteral("snapshot_compression"), engine), 90);
}

// Call this before fail(): it does nothing once m_error is set, so that the picture shown to the
// user belongs to the first failure and not to a later one. A null reason means no decoder or
// renderer was reached, and no picture is recorded.
void TOrderArchiveBuilder::pictureFailed(const ini::IniFile& project, const QString& section,
    const QString& file, const std::exception_ptr& reason)
{
    if (!m_error.isEmpty() || !reason)
        return;
    // Named as the person placed it; the book's own copy has a made-up name.
    QString name = storedValue(project, section, sourceKey);
    if (name.isEmpty())
        name = file;
    m_failedPicture = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    m_failedPictureReason = reason;
}

// Keeps the first reason, since later ones tend to follow from it, but logs each. The constant
// false lets a caller fail and return in one statement.
bool TOrderArchiveBuilder::fail(const QString& reason)
{
    if (m_error.isEmpty())
        m_error = reason;
    DebugLog(QStringLiteral("Order archive: %1").arg(reason));
    return false;
}

// The key names a language text; translating it is left to the callback. Each callback may be
// unset, so it is tested before the call.
void TOrderArchiveBuilder::status(const char* key)
{
    if (m_progress.SetStatus)
        m_progress.SetStatus(QLatin1String(key));
}

void TOrderArchiveBuilder::position(int value)
{
    if (m_progress.SetProgress)
        m_progress.SetProgress(std::clamp(value, 0, 100));
}

// Lets no exception of the steps out: each becomes false with a reason in m_error. The results of
// an earlier run are cleared first, because fail() and pictureFailed() keep the first failure they
// see.
bool TOrderArchiveBuilder::BuildOrderArchive()
{
    m_error.clear();
    m_failedPicture.clear();
    m_failedPictureReason = nullptr;
    bool ok = false;
    try {
        ok = buildSteps();
    } catch (const std::exception& e) {
        ok = fail(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ok = fail(QStringLiteral("unknown exception"));
    }
    // Nothing of the build outlives it, whatever happened.
    QFile::remove(m_temporaryArchive);
    if (!m_folder.isEmpty())
        DeleteFolderTree(m_folder);
    return ok;
}

// The order matters: the description must exist before its sections are read, the folder must be
// complete before it is zipped, and the target is touched after the archive has been checked.
bool TOrderArchiveBuilder::buildSteps()
{
    m_folder = CreateUniqueTempFolder(QStringLiteral("Brisolo"));
    if (m_folder.isEmpty())
        return fail(QStringLiteral("no temporary folder"));
    // Links are resolved here because workingFile compares this folder with resolved file paths.
    // Qt returns an empty path for a folder that does not exist.
    m_workingFolder = QFileInfo(m_book.WorkingFolder()).canonicalFilePath();
    if (m_workingFolder.isEmpty())
        return fail(QStringLiteral("the working folder does not exist"));
    status("TxtCreateOrder2");

    if (!m_book.WriteProjectDat(m_folder + QStringLiteral("/project.dat")))
        return fail(QStringLiteral("the project description could not be written"));
    // Both have already recorded their reason through fail(), so false is passed on as it is.
    if (!collectSections() || !copyDatesTable())
        return false;
    // Snapshots are extras: a page that cannot be rendered or moved does not stop the order.
    addSnapshots();
    if (!zipFolder())
        return false;

    status("TxtCreateOrder4");
    if (m_progress.Pause)
        m_progress.Pause(200);
    // The archive is read back from the temporary path with the password it was written with, so a
    // damaged one stops here and does not reach the target.
    if (!TestZip(m_temporaryArchive, ArchivePassword()))
        return fail(QStringLiteral("the archive does not pass its test"));

    // The length field of a zip comment has 16 bits, so a description beyond 65535 bytes cannot be
    // stored whole. Comparing what was stored with what was meant catches a shortened or altered
    // one.
    if (GetZipComment(m_temporaryArchive) != QString::fromLatin1(m_description))
        return fail(QStringLiteral("the order description could not be stored as the comment"));

    // An archive already at the target stays as it is up to this line, so a build that failed
    // earlier does not cost the user the previous order file.
    if (!MoveFileOverwrite(m_temporaryArchive, m_target))
        return fail(QStringLiteral("the archive could not be moved to %1").arg(m_target));
    return true;
}

// Walks the sections of project.dat in the temporary folder and applies their key changes to that
// copy. One aborted section ends the walk before anything is saved.
bool TOrderArchiveBuilder::collectSections()
{
    const QString descriptionFile = m_folder + QStringLiteral("/project.dat");
    ini::IniFile project(AnsiIniCodePage());
    if (project.load(descriptionFile) != ini::IniLoadResult::Loaded)
        return fail(QStringLiteral("the project description cannot be read"));
    const QStringList sections = project.sectionNames();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (collectSection(project, sections[i]) == Outcome::Abort)
            return false;
        // With three sections the bar shows 33, 67 and 100. Halves go to the even number: the
        // first of eight sections is 12.5 and shows as 12.
        position(RoundHalfEvenToInt(double(i + 1) / double(sections.size()) * 100));
        if (i % 2 == 0 && m_progress.ProcessEvents)
            m_progress.ProcessEvents();
    }
    // Saved when a section changed a key; otherwise the file stays byte for byte as the book wrote
    // it.
    if (project.isModified() && !project.save(descriptionFile))
        return fail(QStringLiteral("the project description cannot be written back: %1")
                        .arg(project.errorString()));
    return true;
}

TOrderArchiveBuilder::Outcome TOrderArchiveBuilder::collectSection(
    ini::IniFile& project, const QString& section)
{
    // The second field of the section name decides, in either case: "7;IMG" is handled as "img".
    // Kinds not listed count as done, so they stay in the description and bring no file of their
    // own.
    const QString kind = GetToken(2, section, u';').toLower();
    if (kind == QLatin1String("bgd"))
        return CollectBackgroundSection(project, section);
    if (kind == QLatin1String("img"))
        return CollectImageSection(project, section);
    if (kind == QLatin1String("txt") || kind == QLatin1String("spi"))
        return CollectTextSection(project, section);
    if (kind == QLatin1String("cal") || kind == QLatin1String("clp"))
        return CollectClipartSection(project, section);
    return Outcome::Done;
}

// Gives the path of an object file with the extension replaced, or an empty string when it is
// missing, is not a regular file or lies outside the working folder. Callers treat the empty
// string as "not there".
QString TOrderArchiveBuilder::workingFile(const QString& storedPath, const QString& extension) const
{
    // Every object file of an order lives in the working folder. A description that names
    // a file elsewhere (crafted, or damaged) must not carry that file to the service.
    const QString file = ExpandToNativePath(withExtension(storedPath, extension));
    const QFileInfo info(file);
    // The canonical path has links and ".." resolved, so a link inside the folder that points
    // elsewhere is judged by where it leads.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return {};
    // The added slash keeps a sibling folder out: for "/books/a" the file "/books/ab/x.clp" would
    // pass a bare prefix test, but does not start with "/books/a/".
    if (!canonical.startsWith(m_workingFolder + u'/')) {
        DebugLog(QStringLiteral("Order archive: %1 lies outside the working folder").arg(file));
        return {};
    }
    // The path as named is returned, not the resolved one, so copyIntoFolder keeps the name the
    // description refers to.
    return file;
}

bool TOrderArchiveBuilder::copyIntoFolder(const QString& file)
{
    // The subfolder is dropped: the archive folder is flat, and zipFolder takes just the files
    // directly in it. QFile::copy refuses an existing target, so an earlier copy is removed first;
    // two sections can then share one file.
    const QString target = m_folder + u'/' + QFileInfo(file).fileName();
    QFile::remove(target);
    return QFile::copy(file, target);
}

// Pictures are cropped into the folder. The two "extralib" types and "lib" bring no file and have
// their keys rewritten instead. Other types are left unchanged.
TOrderArchiveBuilder::Outcome TOrderArchiveBuilder::CollectBackgroundSection(
    ini::IniFile& project, const QString& section)
{
    const QString data = expandedData(project, section);
    if (data.isEmpty())
        return Outcome::Done;
    const QString type = project.text(section, typeKey).toLower();
    if (type == QLatin1String("image") || type == QLatin1String("customimage")) {
        const QString file = workingFile(data, QStringLiteral(".image"));
        if (file.isEmpty()) {
            fail(QStringLiteral("background picture of %1 missing").arg(section));
            return Outcome::Abort;
        }
        // The rectangle may need the picture's own size, so the file has to be found first.
        const TRect clip = clipRectangle(project.text(section, QStringLiteral("clip")), file);
        std::exception_ptr why;
        if (!CropImageFile(file, m_folder, clip, &why)) {
            pictureFailed(project, section, file, why);
            fail(QStringLiteral("background picture of %1 cannot be cropped").arg(section));
            return Outcome::Abort;
        }
    } else if (type == QLatin1String("extralib") || type == QLatin1String("customextralib")) {
        // The section becomes a plain "lib" reference with the source as its data. The source has
        // to be read before its key is removed, and both values stay in stored form so that their
        // bytes do not change.
        setStoredValue(project, section, dataKey, storedValue(project, section, sourceKey));
        project.setText(section, typeKey, QStringLiteral("lib"));
        project.removeKey(section, sourceKey);
    } else if (type == QLatin1String("lib")) {
        QString stored = storedValue(project, section, dataKey);
        // Case is ignored: "{_TCover}\x" becomes "{cover}\x".
        ReplaceAll(stored, QStringLiteral("{_tcover}"), QStringLiteral("{cover}"),
            ReplaceAllOccurrences | ReplaceIgnoreCase);
        ReplaceAll(stored, QStringLiteral("{_tbackground}"), QStringLiteral("{background}"),
            ReplaceAllOccurrences | ReplaceIgnoreCase);
        // Writing just a real difference keeps an unaffected section from being touched.
        if (stored != storedValue(project, section, dataKey))
            setStoredValue(project, section, dataKey, stored);
    }
    return Outcome::Done;
}

TOrderArchiveBuilder::Outcome TOrderArchiveBuilder::CollectImageSection(
    ini::IniFile& project, const QString& section)
{
    // Tested before the data, since a placeholder section may still name a file, which must not be
    // rendered.
    if (HasPrefix(fileNamePart(project.text(section, sourceKey)), QStringLiteral("###mask###"))) {
        // A frame still showing its placeholder: the service gets an empty frame.
        project.setText(section, dataKey, QString());
        project.setText(section, sourceKey, QString());
        return Outcome::Done;
    }
    const QString data = expandedData(project, section);
    if (data.isEmpty())
        return Outcome::Done;
    // The stored extension does not matter: "photo.jpg" is looked up as "photo.imagex" and, when
    // that is not there, as "photo.image".
    QString file = workingFile(data, QStringLiteral(".imagex"));
    if (file.isEmpty())
        file = workingFile(data, QStringLiteral(".image"));
    // Fields 3 and 4 are the width and height handed to the renderer: "10;20;120;80" gives 120 and
    // 80, a missing field 0.
    const QString placement = project.text(section, QStringLiteral("position"));
    const auto width = float(GetTokenFloat(3, placement, u';', 0));
    const auto height = float(GetTokenFloat(4, placement, u';', 0));
    // A large photo takes a while: the window is served between its rendering steps.
    const auto betweenSteps = [this](int, bool&) {
        if (m_progress.ProcessEvents)
            m_progress.ProcessEvents();
    };
    // Without a file the renderer is not called and this stays null; pictureFailed then records
    // nothing and the user sees the general message alone.
    std::exception_ptr why;
    if (file.isEmpty()
        || !RenderOrderImage(
            file, m_folder, m_book.PrintResolution(), width, height, betweenSteps, &why)) {
        pictureFailed(project, section, file, why);
        fail(QStringLiteral("photo of %1 cannot be rendered").arg(section));
        return Outcome::Abort;
    }
    return Outcome::Done;
}

// Copies the text file and, for type "simple", replaces the copy with RTF and changes the section
// to match. File and keys have to change together: a section still marked "simple" would describe
// RTF as plain text.
TOrderArchiveBuilder::Outcome TOrderArchiveBuilder::CollectTextSection(
    ini::IniFile& project, const QString& section)
{
    const QString data = expandedData(project, section);
    if (data.isEmpty())
        return Outcome::Done;
    const QString file = workingFile(data, QStringLiteral(".text"));
    if (file.isEmpty() || !copyIntoFolder(file)) {
        fail(QStringLiteral("text of %1 missing or not copied").arg(section));
        return Outcome::Abort;
    }
    if (project.text(section, typeKey).compare(QLatin1String("simple"), Qt::CaseInsensitive) != 0)
        return Outcome::Done;

    // The service takes every text as RTF.
    const QString copy = m_folder + u'/' + QFileInfo(file).fileName();
    const QString simple = project.text(section, QStringLiteral("simpletext"));
    // "Arial;12;3" gives Arial at size 12, bold and italic (1 + 2). The missing fourth field falls
    // back to 1, centred, and the missing colour to 0, black.
    TOrderSimpleTextStyle style;
    style.FontName = GetToken(1, simple, u';');
    style.Size = IniTextToInteger(GetToken(2, simple, u';'), 0);
    style.Style = IniTextToInteger(GetToken(3, simple, u';'), 0);
    style.Alignment = IniTextToInteger(GetToken(4, simple, u';'), 1);
    style.Color = HexToColor(GetToken(5, simple, u';'), 0);
    // The copy is both read and overwritten, so the text in the working folder stays as the book
    // left it. SimpleTextToRtf may wait for the GUI thread.
    const QByteArray rtf = m_book.SimpleTextToRtf(FileToWideString(copy), style);
    WideStringToFile(copy, QString::fromLatin1(rtf));
    project.setText(section, typeKey, QStringLiteral("rtf"));
    project.removeKey(section, QStringLiteral("simpletext"));
    return Outcome::Done;
}

// Unlike the other kinds, a section without data aborts the order here: clip-art must have its
// file. Sections of kind "cal" come this way too.
TOrderArchiveBuilder::Outcome TOrderArchiveBuilder::CollectClipartSection(
    ini::IniFile& project, const QString& section)
{
    const QString data = expandedData(project, section);
    const QString file = data.isEmpty() ? QString() : workingFile(data, QStringLiteral(".clp"));
    if (file.isEmpty() || !copyIntoFolder(file)) {
        fail(QStringLiteral("clip-art of %1 missing or not copied").arg(section));
        return Outcome::Abort;
    }
    return Outcome::Done;
}

// The table's companions, files named "dates." with another extension, travel with it. Without
// "dates.dbf" they are left out, and the order goes on, since a book need not have the table.
bool TOrderArchiveBuilder::copyDatesTable()
{
    // Names made on Windows may differ in case: "Dates.DBF" is the table all the same.
    const QFileInfoList entries
        = QDir(m_workingFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    QList<QFileInfo> dates;
    bool hasTable = false;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName().toLower();
        if (!name.startsWith(QLatin1String("dates.")))
            continue;
        if (entry.isSymLink()) // a link could lead out of the working folder
            continue;
        hasTable = hasTable || name == QLatin1String("dates.dbf");
        dates.append(entry);
    }
    if (!hasTable)
        return true;
    // Each file keeps its name as spelled on disk; lower case was for comparing.
    for (const QFileInfo& entry : dates)
        if (!copyIntoFolder(entry.filePath()))
            return fail(QStringLiteral("%1 could not be copied").arg(entry.fileName()));
    return true;
}

void TOrderArchiveBuilder::addSnapshots()
{
    if (!m_snapshots)
        return;
    const int count = m_book.DoublePageCount();
    for (int n = 0; n < count; ++n) {
        const QString file = m_book.RenderDoublePageToJpeg(n, m_snapshotWidth, m_snapshotQuality);
        if (file.isEmpty())
            continue;
        // Numbers count from 0: three double pages give snapshot0.jpg to snapshot2.jpg. A page
        // that failed leaves a gap, so the number still tells the page.
        const QString target = m_folder + QStringLiteral("/snapshot%1.jpg").arg(n);
        if (!MoveFileOverwrite(file, target))
            DebugLog(
                QStringLiteral("Order archive: snapshot %1 not moved from %2").arg(n).arg(file));
    }
}

// Kind 4 starts a run with its total in bytes, kind 1 adds bytes done, kind 2 ends it at 100.
// After a start with 2000, adding 500 shows 25.
void TOrderArchiveBuilder::OrderArchiveProgress(int kind, qint64 size)
{
    switch (kind) {
    case 4:
        m_bytesTotal = size;
        m_bytesDone = 0;
        position(0);
        break;
    case 1:
        m_bytesDone += size;
        // A folder of empty files has a total of 0, which must not become the divisor.
        if (m_bytesTotal > 0)
            position(RoundHalfEvenToInt(double(m_bytesDone) / double(m_bytesTotal) * 100));
        break;
    case 2:
        position(100);
        break;
    default:
        break;
    }
}

bool TOrderArchiveBuilder::zipFolder()
{
    QFile::remove(m_temporaryArchive);
    status("TxtCreateOrder3");
    if (m_progress.Pause)
        m_progress.Pause(200);
    try {
        zip::ZipArchiveWriter writer(m_temporaryArchive);
        writer.setPassword(ArchivePassword());
        writer.setComment(m_description);
        // Subfolders are not entered, which suits the flat folder the collecting steps fill.
        // Hidden files are included so that a name starting with a dot is not lost.
        const QFileInfoList files
            = QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        qint64 total = 0;
        for (const QFileInfo& file : files) {
            writer.addFile(
                file.filePath(), file.fileName(), zip::compressionForName(file.fileName()));
            total += file.size();
        }
        // Must come before close(): it resets m_bytesDone, which the callback below counts from.
        OrderArchiveProgress(4, total);
        writer.close([this, total](double fraction) {
            const auto done = qint64(fraction * double(total));
            // The writer tells a fraction of the whole, kind 1 wants the bytes added since the
            // last call. With a total of 1000, a step from 0.25 to 0.4 adds 400 - 250 = 150. A
            // fraction that falls back adds 0.
            OrderArchiveProgress(1, std::max<qint64>(0, done - m_bytesDone));
            return true;
        });
        OrderArchiveProgress(2, 0);
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    if (!QFileInfo::exists(m_temporaryArchive))
        return fail(QStringLiteral("the archive was not written"));
    return true;
}

// ---- the window's side

namespace {

// The book lives on the GUI thread (its text layout and page rendering are not for other
// threads): the build, running on a worker, reaches it through here, and the GUI thread
// answers from the event loop it keeps turning meanwhile.
class TGuiThreadBook : public TOrderBook {
public:
    explicit TGuiThreadBook(TOrderBook& book) : m_book(book) {}

    bool WriteProjectDat(const QString& targetFile) override
    {
        return onGuiThread([&] { return m_book.WriteProjectDat(targetFile); });
    }
    QString WorkingFolder() const override
    {
        return onGuiThread([&] { return m_book.WorkingFolder(); });
    }
    int PrintResolution() const override
    {
        return onGuiThread([&] { return m_book.PrintResolution(); });
    }
    int DoublePageCount() const override
    {
        return onGuiThread([&] { return m_book.DoublePageCount(); });
    }
    QString RenderDoublePageToJpeg(int index, int pixelWidth, int quality) override
    {
        return onGuiThread(
            [&] { return m_book.RenderDoublePageToJpeg(index, pixelWidth, quality); });
    }
    QByteArray SimpleTextToRtf(const QString& text, const TOrderSimpleTextStyle& style) override
    {
        return onGuiThread([&] { return m_book.SimpleTextToRtf(text, style); });
    }

private:
    // Runs the call on the GUI thread and waits for its result. The waiting keeps the locals
    // captured by reference alive. The result type needs a default value and assignment, so void
    // or a reference will not do.
    template <typename Call>
    static auto onGuiThread(Call&& call) -> decltype(call())
    {
        QCoreApplication* application = QCoreApplication::instance();
        // A blocking queued call from the GUI thread to itself would wait forever, so there the
        // call is made directly.
        if (!application || QThread::currentThread() == application->thread())
            return call();
        decltype(call()) result{};
        std::exception_ptr error;
        QMetaObject::invokeMethod(
            application,
            [&] {
                // An exception must not escape into Qt's event loop; it is carried back and thrown
                // again on the calling thread.
                try {
                    result = call();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
        return result;
    }

    TOrderBook& m_book;
};

} // namespace

TfrmOrderCreate::TfrmOrderCreate()
{
    setObjectName(QStringLiteral("frmOrderCreate"));
    LNGSource = TLanguageSource::Attach(this);
}

// The reason must not be null, as rethrowing a null pointer is undefined; CreateOrderArchive
// checks this before it calls.
QString OrderPictureFailureText(const QString& pattern, const QString& name,
    const std::exception_ptr& reason, const QString& noMemory)
{
    QString why;
    try {
        // Throwing again is how the type behind the pointer is found. The specific handlers stand
        // before std::exception, which would otherwise take std::bad_alloc first. An unknown type
        // leaves the reason text empty.
        std::rethrow_exception(reason);
    } catch (const std::bad_alloc&) {
        why = noMemory;
    } catch (const ImageFileError& error) {
        why = PictureRefusalText(error);
    } catch (const std::exception& error) {
        why = QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    try {
        return Format(pattern, ShownLeftToRight(name), why);
    } catch (const std::exception&) {
        // a language file without the text still names the picture and the reason
        return ShownLeftToRight(name) + QStringLiteral(": ") + why;
    }
}

// Returns when the archive is finished or has failed, and reports a failure in a message box in
// either case of showSuccessMessage, which governs the success message alone.
bool CreateOrderArchive(TOrderBook& book, const QString& targetFile, const QByteArray& description,
    bool showSuccessMessage)
{
    // The form is not shown here; it supplies the texts in the current language.
    TfrmOrderCreate form;
    const auto text = [&form](const QString& key) { return form.LNGSource->GetText(key); };
    const QString orders = VirtualPathFolder(QStringLiteral("_orders"));
    if (!orders.isEmpty())
        ForceFolders(ExpandToNativePath(QStringLiteral("{_orders}")));

    // Wrapper and builder live outside the task because the failure branch still asks the builder
    // for its picture and reason.
    TGuiThreadBook guiBook(book);
    TOrderArchiveBuilder builder(guiBook, targetFile, description);
    // Set up before the build starts, so that it covers the writes made during it.
    const WriteFailureWatch failures;
    bool ok = false;
    try {
        ok = RunTaskWithProgress(
            text(QStringLiteral("TxtCreateOrder")), text(QStringLiteral("TxtCreateOrder2")),
            QImage(),
            [&](TProgressWindow* window, bool& failed) {
                // The build runs on a worker so that the window keeps painting; what it
                // reports reaches the window through its event queue.
                builder.SetProgress({
                    [&text, window](const QString& key) {
                        // The key is copied because the callback returns before the text is set.
                        // The lookup itself runs on the window's thread, and Qt drops the call if
                        // the window is gone by then.
                        QMetaObject::invokeMethod(
                            window, [&text, window, key] { window->SetStatus(text(key)); },
                            Qt::QueuedConnection);
                    },
                    [window](int position) {
                        QMetaObject::invokeMethod(
                            window, [window, position] { window->SetProgress(position, -1); },
                            Qt::QueuedConnection);
                    },
                    [](int milliseconds) {
                        // On the worker this sleep leaves the window free to paint. The empty
                        // callback that follows is the builder's event processing, which the GUI
                        // thread does itself meanwhile.
                        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                    },
                    {},
                });
                // Waits in an event loop that holds back user input. That loop also answers the
                // worker's calls to guiBook; without it the first of them would block for good.
                failed = !RunWithoutFreezing([&builder] { return builder.BuildOrderArchive(); });
            },
            TCancelButton::Hidden);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Order archive: %1").arg(QString::fromLocal8Bit(e.what())));
        ok = false;
    }
    if (ok) {
        if (showSuccessMessage)
            MessageDlgW(text(QStringLiteral("MsgExportOK")), mtInformation, mbOK);
    } else {
        QFile::remove(builder.TemporaryArchive());
        QString message = text(QStringLiteral("MsgExportError"));
        // Present when a picture caused the first failure; its name and reason then follow the
        // general message as a paragraph of their own.
        if (builder.FailedPictureReason())
            message += QStringLiteral("\n\n")
                + OrderPictureFailureText(text(QStringLiteral("MsgExportPicture")),
                    builder.FailedPictureName(), builder.FailedPictureReason(),
                    text(QStringLiteral("TxtNoMemory")));
        MessageDlgW(WithWriteFailureReason(message, failures.Failure()), mtError, mbOK);
    }
    QCoreApplication::processEvents();
    return ok;
}

} // namespace albumen
