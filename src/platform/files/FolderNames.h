#pragma once

#include <QString>
#include <QStringList>

namespace albumen {

// The names in a folder, read from the disk once and answered from memory after that. A
// book's working folder holds several files for every object, and opening, showing and
// saving a book ask it for the files of each object and for names that differ in case:
// read anew for every question, the cost grew as objects times files.
//
// A listing is used while the folder's stamp (device, inode, modification time) is what it
// was, and only if it was taken long enough after that time that a change in the same
// clock tick would have shown (file times come from a coarse clock). While a
// FolderListingHold holds the folder (the opening of a book, which writes into it all
// along), the listing is taken once and kept right by the changes the program's own file
// writers note; a change none of them noted moves the stamp and has the folder read again.

// The entry of `folder` whose name equals `name` ignoring case (the smallest in name order
// where several do), or an empty text.
QString FolderEntryIgnoringCase(const QString& folder, const QString& name);

// The files of `folder` (folders left out) named "<stem>.<anything>": those whose stem
// matches exactly, or where none does, those whose stem matches ignoring case. Paths in
// the folder, in name order.
QStringList FolderFilesOfStem(const QString& folder, const QString& stem);

// What the file writers call after changing the folder entry at `path`: it exists now (a
// file written, copied or moved there) or no longer (removed, moved away). The temporary
// files of a failed write count as removed.
void NoteFolderEntry(const QString& path, bool exists);

// Removes the file and notes it: the way the program deletes files of a folder that may be
// held.
bool RemoveFile(const QString& path);

// Keeps the listing of one folder for as long as it lives (holds nest).
class FolderListingHold {
public:
    explicit FolderListingHold(const QString& folder);
    ~FolderListingHold();
    FolderListingHold(const FolderListingHold&) = delete;
    FolderListingHold& operator=(const FolderListingHold&) = delete;

private:
    QString folder_;
};

} // namespace albumen
