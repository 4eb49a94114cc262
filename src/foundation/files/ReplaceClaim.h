#pragma once

#include <QByteArray>
#include <QString>

namespace albumen {

// The right to replace one version of a file (a book as a save found it), held by one save
// at a time wherever the file is reached from. A lock does not reach across two mounts of a
// share or from another computer, and checking the file right before replacing it leaves a
// moment in which two saves may both find it as they expect; a file made with O_EXCL is
// made by exactly one of them on any file system that keeps files for several computers
// (a local disk, bindfs, sshfs, NFS). So a save that means to replace the version it found
// claims it, looks once more that the file is still that version, renames its own over it
// and lets go: a second save of the same version finds the claim and does not replace.
//
// The claim is a hidden file beside the file, ".<name>.<version hash>.<slot>.claim", holding
// the mark of a live process (LiveMark). A save killed while it held a claim leaves it: that
// slot then stays taken and the next one is tried, so the version can still be claimed once
// more by exactly one save; the left claims go once the file is another version.
class ReplaceClaim {
public:
    enum class State {
        Held, // this object holds the right to replace `version`
        Taken, // a save that runs holds it: the file is being replaced by another
        Unclaimable, // no claim can be made here (a read-only folder, a name too long): the
                     // caller replaces without one, as it did before claims
    };

    // Claims `version` (any bytes that name it) of `file`.
    ReplaceClaim(const QString& file, const QByteArray& version);
    ~ReplaceClaim(); // lets go: the claim file goes
    ReplaceClaim(const ReplaceClaim&) = delete;
    ReplaceClaim& operator=(const ReplaceClaim&) = delete;

    State state() const { return m_state; }

    // Removes the claims beside `file` that saves which have ended left on any version
    // other than `currentVersion`: nobody can replace those versions any more.
    static void removeEndedClaims(const QString& file, const QByteArray& currentVersion);
    // Whether a file name (without folder) is a claim on a version of `file`'s name.
    static bool isClaimName(const QString& fileName, const QString& file);

private:
    QString m_path;
    State m_state = State::Unclaimable;
};

} // namespace albumen
