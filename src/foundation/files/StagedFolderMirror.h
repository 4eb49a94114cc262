#pragma once

#include <QString>
#include <QStringList>

#include <functional>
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
//   stage()   copies every file the kept folder lacks or holds in another version (size or
//             modification time differ) to ".<name>.<token>.saving" beside its place, synced,
//             and writes the list of every new name as ".<token>.files"; nothing the kept
//             folder held changes, so a failed stage leaves it as it was.
//   (switch)  the caller replaces, in one rename, the file that carries the token (the
//             book's description archive, whose contents give it).
//   commit()  renames the staged files over their names, removes what the list does not
//             name, and removes the list last.
//
// A reader that knows the token of the current switch sees through files() the new
// contents at every moment after the switch, and the old ones before it: the staged files
// of a save that did not get to its switch carry a token nobody holds.
class StagedFolderMirror {
public:
    StagedFolderMirror(QString sourceFolder, QString targetFolder, QString token);

    // False when a copy failed or the progress callback said stop; discard() then removes
    // what was staged.
    bool stage(const std::function<bool(int percent)>& progress = {});
    bool commit();
    void discard();

    // The files of `folder` as the state carrying `token` names them.
    static std::vector<MirroredFile> files(const QString& folder, const QString& token);
    // Finishes an interrupted save whose switch carried `token` and removes what every
    // other interrupted save left behind. False when the folder could not be brought to
    // the state `token` names.
    static bool complete(const QString& folder, const QString& token);
    // Whether a file name (without folder) is one of the names a save writes for itself.
    static bool isStagingName(const QString& fileName);
    // Tokens are 16 lower-case hexadecimal digits.
    static bool isValidToken(const QString& token);

private:
    QString m_source;
    QString m_target;
    QString m_token;
};

} // namespace albumen
