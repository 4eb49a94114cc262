/*
 * Makes sure the `wtmp` token names a real folder. A folder registered earlier is answered as it
 * is; otherwise a private one named after the process id is made, kept in a static, marked for
 * deletion at exit and registered.
 */
#include "foundation/settings/TempFolder.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/RunFolderLock.h"
#include "foundation/files/ZTVirtualPath.h"

#include <QFile>

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace albumen {

namespace {

QString& ownFolder()
{
    static QString folder;
    return folder;
}

// In our private temporary root, made with mode 0700 and checked to be a folder of ours.
QString makeOwnFolder()
{
    const QString root = UserTempRoot();
    if (root.isEmpty())
        throw std::runtime_error("no private temporary folder can be made in "
            + QFile::encodeName(UserTempRootFailure().folder).toStdString());
    const QString folder = root + QStringLiteral("/process-") + QString::number(qint64(::getpid()));
    // The result of mkdir is not looked at: lstat then decides, so an existing folder of ours is
    // accepted, while a symbolic link is refused because lstat does not follow it.
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid())
        throw std::runtime_error("cannot create the temporary folder " + path.toStdString());
    HoldRunFolder(folder);
    return folder;
}

} // namespace

QString EnsureTempFolderRegistered()
{
    const QString registered = VirtualPathFolder(QStringLiteral("wtmp"));
    if (!registered.isEmpty())
        return registered;
    if (ownFolder().isEmpty()) {
        ownFolder() = makeOwnFolder();
        // The static string exists before this handler is registered, so it is destroyed only
        // after the handler has used it.
        std::atexit([] { DeleteFolderTree(ownFolder()); });
    }
    RegisterVirtualPath(QStringLiteral("wtmp"), ownFolder(), VirtualPathCreateFolder);
    return ownFolder();
}

} // namespace albumen
