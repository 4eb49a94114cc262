#pragma once

#include "platform/zip/ZipTypes.h"

#include <QList>
#include <QString>

#include <vector>

namespace albumen {

// Every entry of a project or order archive is encrypted with this password (Latin-1).
QString ArchivePassword();
// The key under which archive comments are enciphered (PC1, Unicode form).
inline const QByteArray ArchiveCommentKey = QByteArrayLiteral("r5n4wq2tzpa");

// One part file named by a project's "project.dat".
struct TZTOFile {
    QString FileName; // folder + id + ".image" or ".text"
    qint64 Size = -1; // -1 when missing
    quint8 Kind = 0; // 0 img, 1 txt, 2 spi
    bool Missing = true;
    float Width = 0; // millimetres, from `position`
    float Height = 0;
};
using TZTOFileArray = std::vector<TZTOFile>;

// Archive versions told by GetProjectFileVersion.
enum : int {
    ArchiveNone = 0,
    ArchiveOldProject = 1,
    ArchiveOldOrder = 100,
    ArchiveOrder2 = 101,
    ArchiveOrder3 = 102,
};

// A regular file (symbolic links followed) that begins with "PK"; a pipe or a device is
// never opened for waiting or read.
bool IsZipFile(const QString& fileName);
// The comment as the archive stores it, bytes read as Latin-1.
QString GetZipComment(const QString& fileName);
// Replaces the archive's comment (Latin-1 bytes) by replacing the archive: a failure leaves
// it as it was. New archives get their comment through ZipArchiveWriter::setComment, which
// writes it before the archive takes its name, without a copy.
bool SetZipComment(const QString& fileName, const QString& comment);
bool ZipContainsFile(const QString& fileName, const QString& name);
// Empty password: entries are read unencrypted.
bool TestZip(const QString& fileName, const QString& password);
// Extracts every entry into `folder` (the temporary folder when empty), overwriting.
// The result is the folder with a final "/" plus the stored name of the first entry, or
// empty when that file does not exist afterwards. An archive with an entry that would
// land outside the folder is refused whole: nothing is written and the result is empty.
QString ExtractZip(const QString& fileName, const QString& folder, const QString& password);

int GetProjectFileVersion(const QString& fileName);
bool IsProjectFileAccepted(const QString& fileName, bool refuseOrders);

// The part files a project description names, below `folder` ("" keeps the names
// relative, as the archive stores them).
TZTOFileArray ReadProjectFileList(const QString& descriptionFile, const QString& folder);
// Every listed part file that exists is in the archive with its size. Missing parts are
// left out of the comparison: the caller reports them.
bool CompareArchiveFileList(const QList<zip::ZipEntry>& entries, const TZTOFileArray& files);
// The archive passes the test with the archive password, and holds every existing part
// file of the working folder's "project.dat" with its size, under its name relative to
// the folder.
bool CheckArchiveContents(const QString& workingFolder, const QString& archive);

} // namespace albumen
