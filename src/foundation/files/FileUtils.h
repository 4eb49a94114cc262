#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace albumen {

// File and folder routines on native (already expanded) paths.
//
// Deletion is guarded: the recursive routines never follow symbolic links, never leave the
// folder they were given (nor cross into another mounted file system), and refuse an
// empty name, "/", the user's home and every folder holding it, and the top-level system
// folders, whatever trailing separators or symbolic links the name carries.

using TFileProgress = std::function<void(int percent)>;

enum class DeleteFailureMode { ContinueOnFailure, StopOnFailure };
// Asked for every file before it is deleted: its path and its st_mode; false keeps it.
using TDeleteFileCallback = std::function<bool(const QString& fileName, uint mode)>;

// Windows attribute bits as callers pass them. Only read-only has a meaning here (the
// owner's write permission); hidden and archive have no counterpart and are ignored.
enum FileAttribute : uint {
    FileAttributeReadOnly = 0x01,
    FileAttributeHidden = 0x02,
    FileAttributeArchive = 0x20,
};

enum CopyFilesFlag : uint {
    CopyKeepFullExtension = 1, // target is folder + base name; each copy keeps its full extension
    CopySkipListed = 2, // skip the extensions of the skip list
    CopyClearAttributes = 4, // copies are made writable
    CopyNoOverwrite = 8, // an existing target is kept (and counts as done)
};

enum ImageFileKind : int { ImageFileKindNone = 0, ImageFileKindJpeg = 1, ImageFileKindClipart = 3 };

// True when a recursive deletion or emptying of `folder` is refused outright.
bool IsProtectedFolder(const QString& folder);

bool DeleteFolderFiles(const QString& folder);
// Empties a folder the program fills itself (the open book's working folder, the
// clipboard's): every file goes, hidden ones too; subfolders stay.
void ClearFolder(const QString& folder);
bool DeleteDirectoryEx(
    const QString& folder, DeleteFailureMode failureMode, const TDeleteFileCallback& callback = {});
bool DeleteDirectory(const QString& folder);
bool DeleteFolderTree(const QString& folder);
bool DeleteFileWide(const QString& fileName);
void DeleteFilesByExt(const QString& fileName, const QStringList& extensions);
void ClearFileAttributes(const QString& folder, bool recursive, uint attributes);

// Our own temporary root: <system temp>/albumen-<uid>, mode 0700, owned by this user; where
// another user took that name first, a fresh private folder beside it. Empty when no private
// folder can be had: a folder others can write is never used in its place.
QString UserTempRoot();
// Why UserTempRoot() is empty: the temporary folder it was to be made in, and the system's
// error number of the last attempt.
struct TTempRootFailure {
    QString folder;
    int errorNumber = 0;
};
TTempRootFailure UserTempRootFailure();
QString GetUniqueTempName(const QString& prefix);
// Created atomically (mode 0700) and held for this run (RunFolderLock.h); empty when no
// folder could be made.
QString CreateUniqueTempFolder(const QString& prefix);

void ListFiles(const QString& folder, const QString& filter, bool recursive, QStringList& list);
qint64 FileSizeOf(const QString& fileName); // -1 when there is no such file
QDateTime FileDateTime(const QString& fileName); // invalid when there is no such file
qint64 GetDriveFreeSpace(const QString& path); // -1 when the system cannot tell
qint64 GetFreeDiskSpaceOf(const QString& path);
bool IsFileLocked(const QString& fileName);
int DetectImageFileKind(const QString& fileName);
QString ExtractFullExt(const QString& fileName);

bool CopyFiles(
    const QString& source, const QString& target, uint flags, const QString& skipList = {});
bool MoveFileOverwrite(const QString& source, const QString& target);
// Copies one regular file so that the target is never seen half-written, keeping the
// source's permissions and modification time; Synced makes the data durable before the
// target name appears.
enum class CopyDurability { Plain, Synced };
bool CopyFileWhole(const QString& source, const QString& target, CopyDurability durability);
bool CopyFolderTree(
    const QString& sourceFolder, const QString& targetFolder, const TFileProgress& progress = {});
bool MirrorFolder(
    const QString& sourceFolder, const QString& targetFolder, const TFileProgress& progress = {});
bool CompareFiles(const QString& first, const QString& second, const TFileProgress& progress = {});

// Path helpers.
QString PathAddSeparator(const QString& path);
QString PathRemoveSeparator(const QString& path);
// Creates the folder with its parents; throws EFolderCreateError("Unable to create
// directory") for an empty name.
bool ForceFolders(const QString& folder);
// True when a file or a folder of that name exists.
bool FileExistsQuiet(const QString& fileName);
bool IsDriveReady(const QString& path);

class EFolderCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace albumen
