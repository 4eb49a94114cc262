#pragma once

// Why a file could not be written, in the terms a person can act on: the disk is full, the
// file is larger than the disk's file system takes, the folder is read-only, the file is
// another user's or protected against changes, or it cannot be written for another reason. Every
// writer of the program notes its failures here (the checked writer, archives, copies), so that the
// message after a failed save can say why and where, wherever in the save it failed.

#include <QString>

namespace albumen {

enum class WriteFailureCause {
    None,
    NoRoom,
    FileTooLarge, // over the file system's largest file (FAT: 4 GB), however much room is left
    ReadOnly, // the disk, or the folder the file goes into
    OtherUsersFile, // the file belongs to another user, in a folder this user may write
    FileProtected, // this user's own file, or one of unknown owner, that may not be changed
    CannotWrite
};

struct WriteFailure {
    WriteFailureCause Cause = WriteFailureCause::None;
    QString FileName; // the file that could not be written
};

// The cause of a failed write of `fileName` from the system's error number; one that says
// nothing definite is decided by the state of the file's folder and disk now.
WriteFailureCause WriteFailureCauseOf(int errorNumber, const QString& fileName);
// Notes a failed write of `fileName` with the error number the system gave.
void NoteWriteFailure(int errorNumber, const QString& fileName);
void NoteWriteFailure(const WriteFailure& failure);

// The failure noted last, by any thread.
WriteFailure LatestWriteFailure();

// The last failure noted while it lives (by any thread): a save or a command keeps one
// while it writes and asks it when it failed.
class WriteFailureWatch {
public:
    WriteFailureWatch();
    WriteFailure Failure() const;

private:
    quint64 m_start;
};

} // namespace albumen
