#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace albumen {

// One file of a mirrored folder as a reader sees it: its name relative to the folder ("/"
// between folders) and the file that holds its contents at this moment.
struct MirroredFile {
    QString name;
    QString path;
};

// Mirrors a folder into a kept folder (a folder-form book's "<name> Files") so that the kept
// folder's previous contents stay whole until the caller's own atomic switch, and the new
// contents are whole from that switch on, wherever a kill, a crash or a full disk stops it.
//
//   stage()   copies every file the kept folder does not prove to hold as it is (opened and
//             read to its end: a share's cached attributes show files another computer
//             removed) to ".<name>.<token>.saving" beside its place, synced, and writes the
//             list of every new name as ".<token>.files"; nothing the kept folder held
//             changes, so a failed stage leaves it as it was.
//   (switch)  the caller replaces, in one rename, the file that carries the token (the
//             book's description archive, whose contents give it).
//   commit()  renames the staged files over their names, removes what the list does not
//             name, and removes the list last.
//
// A reader that knows the token of the current switch sees through files() the new
// contents at every moment after the switch, and the old ones before it: the staged files
// of a save that did not get to its switch carry a token nobody holds.
//
// Saves of one book may meet where no lock keeps them apart (a folder reached through two
// mounts, two computers on one share), so no save removes what another one still needs:
// from the first staged file to the removal of its list, a save keeps ".<token>.live"
// (host, pid, and a modification time it refreshes), and the files of a token are removed
// only once its save has provably ended. After its switch, a save that is still the book
// puts back any file its list names that another save's clearing took (from its source).
class StagedFolderMirror {
public:
    StagedFolderMirror(QString sourceFolder, QString targetFolder, QString token);
    ~StagedFolderMirror(); // the save has ended: its mark goes (its staged files stay)
    StagedFolderMirror(const StagedFolderMirror&) = delete;
    StagedFolderMirror& operator=(const StagedFolderMirror&) = delete;

    // False when a copy failed or the progress callback said stop; discard() then removes
    // what was staged.
    bool stage(const std::function<bool(int percent)>& progress = {});
    // Whether every file the list names is there as this save staged or found it (opened,
    // not judged by attributes a share may have cached), putting back what is not; false
    // when something could not be put back. The caller asks it right before its switch, so
    // that it never switches to a list naming a lost file.
    bool verify();
    // `stillCurrent` tells whether the switch carrying this token is still the book's (a
    // later save of another copy may have replaced it); while it is not, the commit
    // changes nothing but its own staged files. True only once every file the list names
    // has been read back whole in its place (or put back there from the source).
    bool commit(const std::function<bool()>& stillCurrent = {});
    // Where the last commit() that returned false stopped: the file, relative to the target
    // folder ("" for the folder itself), and the system's error number (never 0).
    struct Failure {
        QString file;
        int error = 0;
    };
    Failure failure() const;
    void discard();

    // The files of `folder` as the state carrying `token` names them.
    static std::vector<MirroredFile> files(const QString& folder, const QString& token);
    // Finishes an interrupted save whose switch carried `token` and removes what every
    // other interrupted save left behind. False when the folder could not be brought to
    // the state `token` names.
    static bool complete(const QString& folder, const QString& token);
    // Whether a file name (without folder) is one of the names a save writes for itself:
    // staged copies, lists, marks, an archive written beside the book, and the temporary
    // names each of them had while it was written. Such a file is never a part of a book,
    // and goes once the save that wrote it has ended.
    static bool isStagingName(const QString& fileName);
    // The token of the save that wrote a file of that name; empty for a name that is no
    // save's, or one of an earlier version that carries none.
    static QString tokenOf(const QString& fileName);
    // Tokens are 16 lower-case hexadecimal digits.
    static bool isValidToken(const QString& token);
    // Whether the save that wrote `token`'s files into `folder` has provably ended: its mark
    // names this machine and a process that is gone, or its mark was not refreshed for
    // longer than any running save lets it be, or there is no mark.
    static bool hasEnded(const QString& folder, const QString& token);
    // Whether a save that has not ended is writing into `folder` (a mark of one is there).
    static bool hasRunningSave(const QString& folder);
    // How long a save's mark may go unrefreshed (it is refreshed every
    // LiveMarkRefreshSeconds).
    static constexpr int StaleSeconds = 600;

private:
    class Mark;

    QString m_source;
    QString m_target;
    QString m_token;
    std::unique_ptr<Mark> m_mark;
    Failure m_failure;
};

} // namespace albumen
