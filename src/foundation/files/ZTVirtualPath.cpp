#include "foundation/files/ZTVirtualPath.h"

#include "foundation/files/FileUtils.h"
#include "platform/files/FolderNames.h"
#include "platform/files/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <vector>

namespace albumen {
namespace {

struct TVirtualPath {
    QString name; // lower case, without braces
    QString folder; // as registered
    QString token; // "{" + name + "}", kept because expansion runs hundreds of times
};

std::vector<TVirtualPath>& registry()
{
    static std::vector<TVirtualPath> entries;
    return entries;
}

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Linux has no hidden attribute; file managers hide the names listed in the ".hidden"
// file of a folder (names beginning with "." are hidden anyway).
void hidePath(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(path));
    if (!info.exists() || info.fileName().isEmpty() || info.fileName().startsWith(QLatin1Char('.')))
        return;
    const QString listFile = info.absolutePath() + QStringLiteral("/.hidden");
    QByteArray list;
    {
        QFile in(listFile);
        if (in.exists() && in.open(QIODevice::ReadOnly))
            list = in.readAll();
    }
    const QByteArray name = QFile::encodeName(info.fileName());
    if (list.split('\n').contains(name))
        return;
    if (!list.isEmpty() && !list.endsWith('\n'))
        list += '\n';
    list += name + '\n';
    // Hiding is cosmetic: a folder whose parent we may not write stays visible.
    SafeFileWriter::writeFile(listFile, list);
}

} // namespace

void RegisterVirtualPath(const QString& name, const QString& folder, int flags)
{
    const QString nativeFolder = ToNativePath(folder);
    if (flags & VirtualPathCreateFolder) {
        if (folder.isEmpty())
            fail(QStringLiteral("Cannot create a folder without a name for {%1}").arg(name));
        if (!QDir().mkpath(nativeFolder))
            fail(QStringLiteral("Cannot create the folder \"%1\"").arg(nativeFolder));
    }
    // Emptying never follows symbolic links and refuses the system's and the user's top
    // folders (see DeleteFolderFiles). A leftover that cannot be deleted (another user's
    // file, a mount inside) stays: it must not stop the program from starting.
    if ((flags & VirtualPathEmptyFolder) && QFileInfo(nativeFolder).isDir())
        DeleteFolderFiles(nativeFolder);
    if (flags & VirtualPathHide)
        hidePath(nativeFolder);

    // The working folder and the temporary folder hold working copies only: what of them
    // must last, a save copies into the book and syncs there.
    for (const char* scratch : {"_tmp", "home", "wtmp"})
        if (name.compare(QLatin1String(scratch), Qt::CaseInsensitive) == 0)
            SafeFileWriter::SetScratchFolder(name.toLower(), nativeFolder);
    for (TVirtualPath& entry : registry()) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0) {
            entry.folder = folder;
            return;
        }
    }
    const QString lower = name.toLower();
    registry().push_back({lower, folder, QLatin1Char('{') + lower + QLatin1Char('}')});
}

QString ExpandVirtualPath(const QString& path)
{
    QString result = path;
    for (const TVirtualPath& entry : registry()) {
        const qsizetype at = result.indexOf(entry.token, 0, Qt::CaseInsensitive);
        if (at >= 0)
            result.replace(at, entry.token.size(), entry.folder);
    }
    return result;
}

QString VirtualPathFolder(const QString& name)
{
    for (const TVirtualPath& entry : registry()) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return entry.folder;
    }
    return QString();
}

QStringList VirtualPathNames()
{
    QStringList names;
    for (const TVirtualPath& entry : registry())
        names << entry.name;
    return names;
}

void ClearVirtualPaths()
{
    registry().clear();
    SafeFileWriter::ClearScratchFolders();
}

QString ToNativePath(const QString& path)
{
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (c == QLatin1Char('\\'))
            c = QLatin1Char('/');
        if (c == QLatin1Char('/') && out.endsWith(QLatin1Char('/')))
            continue;
        out += c;
    }
    return out;
}

QString GivenPathToNative(const QString& path)
{
    if (path.contains(u'\\') && QFileInfo::exists(path))
        return path;
    return ToNativePath(path);
}

QString FindPathIgnoringCase(const QString& nativePath)
{
    if (nativePath.isEmpty() || QFileInfo::exists(nativePath))
        return nativePath;
    const bool absolute = nativePath.startsWith(QLatin1Char('/'));
    const QStringList parts = nativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    bool resolving = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        const QString base = current.isEmpty() ? QStringLiteral(".") : current;
        if (resolving && part != QLatin1String(".") && part != QLatin1String("..")
            && !QFileInfo::exists(base + QLatin1Char('/') + part)) {
            const QString found = FolderEntryIgnoringCase(base, part);
            if (!found.isEmpty())
                part = found;
            // Below a component that matched nothing there is nothing left to look up.
            resolving = !found.isEmpty();
        }
        if (!current.isEmpty() && !current.endsWith(QLatin1Char('/')))
            current += QLatin1Char('/');
        current += part;
    }
    if (nativePath.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    return current;
}

QString ExpandToNativePath(const QString& path)
{
    return FindPathIgnoringCase(ToNativePath(ExpandVirtualPath(path)));
}

} // namespace albumen
