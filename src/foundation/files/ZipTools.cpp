/*
 * Tells which kind of project or order archive a file is, tests and unpacks archives, and compares
 * an archive with the part files its working folder describes. GetProjectFileVersion goes from the
 * cheap checks to the costly one: the first bytes, then the archive comment, and the entry list
 * only when that comment is empty. CheckArchiveContents chains TestZip, ReadProjectFileList and
 * CompareArchiveFileList. The functions keep no state between calls, and those that open a
 * ZipArchiveReader turn its exceptions into false or an empty result.
 */
#include "foundation/files/ZipTools.h"

#include "foundation/crypto/PC1.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/text/StringFields.h"
#include "platform/ini/IniFile.h"
#include "platform/zip/ZipArchiveReader.h"
#include "platform/zip/ZipComment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace albumen {

QString ArchivePassword()
{
    return QStringLiteral("vq518ä7;:nuw9tb6062mäö");
}

bool IsZipFile(const QString& fileName)
{
    // Opened without waiting and then asked what it is: a pipe named like a project would
    // otherwise hold the caller until something writes to it, and a device never ends.
    const int fd = ::open(
        QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    char head[2] = {};
    // The order counts: fstat must show a regular file before anything is read, and both bytes
    // must have arrived before they are compared, so an empty or one-byte file is no zip.
    const bool zip = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && ::read(fd, head, sizeof head) == qint64(sizeof head) && head[0] == 'P' && head[1] == 'K';
    ::close(fd);
    return zip;
}

QString GetZipComment(const QString& fileName)
{
    return QString::fromLatin1(zip::readArchiveComment(fileName).value_or(QByteArray()));
}

bool SetZipComment(const QString& fileName, const QString& comment)
{
    return IsZipFile(fileName) && zip::replaceArchiveComment(fileName, comment.toLatin1());
}

bool ZipContainsFile(const QString& fileName, const QString& name)
{
    try {
        zip::ZipArchiveReader reader(fileName);
        return reader.indexOf(name, Qt::CaseInsensitive) >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool TestZip(const QString& fileName, const QString& password)
{
    try {
        zip::ZipArchiveReader reader(fileName);
        reader.setPassword(password);
        // The outcome of the test arrives only as an exception; returning normally counts as
        // passed.
        reader.testAll();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString ExtractZip(const QString& fileName, const QString& folder, const QString& password)
{
    try {
        const QString target = folder.isEmpty() ? QDir::tempPath() : folder;
        zip::ZipArchiveReader reader(fileName);
        reader.setPassword(password);
        reader.extractAll(target);
        // Without entries there is no first() to build the result from.
        if (reader.entries().isEmpty())
            return {};
        // cleanPath drops a final "/" so that exactly one joins the parts, and ToNativePath turns
        // "\" in the stored name: "/tmp/w/" with "a\b.txt" gives "/tmp/w/a/b.txt".
        const QString result = ToNativePath(
            QDir::cleanPath(target) + QLatin1Char('/') + reader.entries().first().name);
        return QFileInfo::exists(result) ? result : QString();
    } catch (const std::exception&) {
        return {};
    }
}

int GetProjectFileVersion(const QString& fileName)
{
    if (!IsZipFile(fileName))
        return ArchiveNone;
    QByteArray comment = zip::readArchiveComment(fileName).value_or(QByteArray());
    // Line breaks are taken out before the emptiness test and the deciphering, so a comment made
    // of line breaks alone counts as none.
    comment.replace("\r\n", "");
    if (comment.isEmpty())
        return ZipContainsFile(fileName, QStringLiteral("project.dat")) ? ArchiveOldProject
                                                                        : ArchiveNone;
    // Project versions 2 to 5 are returned as they stand, so "[common]" followed by "version=3"
    // gives 3. They are looked for before the order headers and win over them.
    const QString text = PC1DecryptW(comment, ArchiveCommentKey);
    for (int version = 2; version <= 5; ++version)
        if (text.contains(QStringLiteral("[common]\r\nversion=%1").arg(version)))
            return version;
    if (text.contains(QLatin1String("[order]\r\nversion=2")))
        return ArchiveOrder2;
    if (text.contains(QLatin1String("[order]\r\nversion=3")))
        return ArchiveOrder3;
    // Every other non-empty comment ends here, so ArchiveNone is left for files that are no zip
    // and for archives with neither a comment nor a project.dat.
    return ArchiveOldOrder;
}

bool IsProjectFileAccepted(const QString& fileName, bool refuseOrders)
{
    try {
        const int version = GetProjectFileVersion(fileName);
        if (version == ArchiveNone)
            return false;
        // Relies on the order codes being contiguous (100 to 102) and above every project version
        // (1 to 5).
        return !(refuseOrders && version >= ArchiveOldOrder && version <= ArchiveOrder3);
    } catch (const std::exception&) {
        return false;
    }
}

TZTOFileArray ReadProjectFileList(const QString& descriptionFile, const QString& folder)
{
    TZTOFileArray files;
    ini::IniFile description;
    description.load(descriptionFile);
    // The prefix is joined in the stored form, with "\": folder "{home}" and id "7" of kind "img"
    // give "{home}\7.image".
    QString prefix = folder;
    if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('\\'))
        && !prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('\\');
    for (const QString& section : description.sectionNames()) {
        const QString kind = GetToken(2, section, QLatin1Char(';')).toLower();
        const QString id = GetToken(3, section, QLatin1Char(';'));
        const int kindCode = kind == QLatin1String("img") ? 0
            : kind == QLatin1String("txt")                ? 1
            : kind == QLatin1String("spi")                ? 2
                                                          : -1;
        // A section of another kind, or one whose "data" is empty after expansion, names no part
        // file.
        if (kindCode < 0
            || ExpandVirtualPath(description.text(section, QStringLiteral("data"))).isEmpty())
            continue;
        TZTOFile file;
        // Kinds 1 and 2 share the ".text" ending; only kind 0 is an image.
        file.FileName
            = prefix + id + (kindCode == 0 ? QStringLiteral(".image") : QStringLiteral(".text"));
        file.Kind = quint8(kindCode);
        // Only the lookup uses the expanded native path; FileName itself stays in the stored form.
        const QFileInfo info(ExpandToNativePath(file.FileName));
        file.Missing = !info.isFile();
        file.Size = file.Missing ? -1 : info.size();
        const QString position = description.text(section, QStringLiteral("position"));
        file.Width = float(TextToFloatDef(GetToken(3, position, QLatin1Char(';')), 0));
        file.Height = float(TextToFloatDef(GetToken(4, position, QLatin1Char(';')), 0));
        files.push_back(file);
    }
    return files;
}

bool CompareArchiveFileList(const QList<zip::ZipEntry>& entries, const TZTOFileArray& files)
{
    for (const TZTOFile& file : files) {
        // A part the book names but does not have cannot be in the archive either; refusing
        // it made every later save of such a book fail.
        if (file.Missing || file.Size < 0)
            continue;
        // Names are compared exactly, case included, so the caller must first bring FileName into
        // the form the archive uses.
        const bool present
            = std::any_of(entries.begin(), entries.end(), [&](const zip::ZipEntry& entry) {
                  return entry.name == file.FileName && entry.size == file.Size;
              });
        if (!present)
            return false;
    }
    return true;
}

bool CheckArchiveContents(const QString& workingFolder, const QString& archive)
{
    try {
        if (!TestZip(archive, ArchivePassword()))
            return false;
        const QString description = QDir(workingFolder).filePath(QStringLiteral("project.dat"));
        // With no description there is nothing to compare, and the password test alone decides.
        if (!QFileInfo::exists(description))
            return true;
        // The list is read with the full folder so that Missing and Size describe the files on
        // disk; the names are cut down only afterwards. For "/tmp/w", "/tmp/w\7.image" becomes
        // "/tmp/w/7.image" and then "7.image".
        TZTOFileArray files = ReadProjectFileList(description, workingFolder);
        // The archive stores names relative to the working folder.
        for (TZTOFile& file : files)
            file.FileName = QDir(workingFolder).relativeFilePath(ExpandToNativePath(file.FileName));
        zip::ZipArchiveReader reader(archive);
        return CompareArchiveFileList(reader.entries(), files);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace albumen
