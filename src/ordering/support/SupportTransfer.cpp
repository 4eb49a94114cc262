/*
 * Decides what may be sent to support and builds the temporary file for it. PrepareSupportFile
 * reads the archive version of the source, lets SupportPreparationFor choose the treatment, and
 * then copies the file or packs it into a ZIP archive together with its pictures folder. Its
 * failures reach the caller as ESupportPrepareError. The other functions supply the dialog with
 * its code test, its file list and the target name.
 */
#include "ordering/support/SupportTransfer.h"

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "platform/zip/ZipArchiveWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace albumen {

// The comparison is exact, case included, so the caller has to supply capitals without surrounding
// spaces.
bool IsSupportTransferCode(const QString& code)
{
    for (const char* known : SupportTransferCodes)
        if (code == QLatin1String(known))
            return true;
    return false;
}

// Two projects and one order give four items with "-" at index 2; with no orders the list is just
// the projects.
QStringList SupportFileList(const QStringList& projects, const QStringList& orders)
{
    QStringList items = projects;
    if (!projects.isEmpty() && !orders.isEmpty())
        items << QStringLiteral("-");
    items << orders;
    return items;
}

TSupportPreparation SupportPreparationFor(int archiveVersion)
{
    switch (archiveVersion) {
    case ArchiveOldProject:
    case 3:
    case ArchiveOldOrder:
    case ArchiveOrder2:
    case ArchiveOrder3:
        return TSupportPreparation::Copy;
    case 2:
        // This form keeps part of the project in a folder beside the file, so the file alone would
        // be incomplete.
        return TSupportPreparation::ZipWithFilesFolder;
    default:
        return TSupportPreparation::Unknown;
    }
}

QString SupportTransferFileName()
{
    const QString folder = ExpandToNativePath(QStringLiteral("{wtmp}"));
    QDir().mkpath(folder);
    for (;;) {
        const QString name = folder
            + QStringLiteral("/support-%1.zip")
                  .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        // exists() follows links and reports a dangling one as absent, so links are tested
        // separately to keep the name from pointing elsewhere. The number is padded to 16 hex
        // digits: 255 gives "support-00000000000000ff.zip".
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

namespace {

void zipWithFilesFolder(const QString& source, const QString& target)
{
    const QFileInfo project(source);
    // Only the last suffix is dropped: "Trip.2.bri" belongs to "Trip.2 Files". The folder keeps
    // this name inside the archive, beside the project file; if it does not exist, the project is
    // packed alone.
    const QString folderName = project.completeBaseName() + QStringLiteral(" Files");
    const QString folder = project.absolutePath() + u'/' + folderName;
    zip::ZipArchiveWriter writer(target);
    writer.addFile(source, project.fileName(), zip::compressionForName(project.fileName()));
    if (QFileInfo(folder).isDir()) {
        // Symbolic links are not followed: only what lies in the folder leaves the machine.
        QDirIterator files(
            folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString stored = folderName + u'/' + QDir(folder).relativeFilePath(file);
            writer.addFile(file, stored, zip::compressionForName(stored));
        }
    }
    writer.close();
}

} // namespace

void PrepareSupportFile(const QString& source, const QString& target)
{
    const int version = GetProjectFileVersion(source);
    const TSupportPreparation preparation = SupportPreparationFor(version);
    // Rejected before the target is touched, so an unknown version leaves an existing file there
    // as it was.
    if (preparation == TSupportPreparation::Unknown)
        throw ESupportPrepareError(
            QStringLiteral("Unknown file version %1").arg(version).toStdString());
    // QFile::copy refuses to overwrite an existing file.
    QFile::remove(target);
    if (preparation == TSupportPreparation::Copy) {
        if (!QFile::copy(source, target)) {
            QFile::remove(target);
            // Order versions start at ArchiveOldOrder, above the project versions, so one
            // comparison picks the message.
            throw ESupportPrepareError(
                version >= ArchiveOldOrder ? "Cannot copy ZTO File" : "Cannot copy BRI File");
        }
        return;
    }
    try {
        zipWithFilesFolder(source, target);
    } catch (const std::exception&) {
        QFile::remove(target);
        throw ESupportPrepareError("Cannot create ZTO File");
    }
}

} // namespace albumen
