#include "shell/folders/Favorites.h"

#include "foundation/settings/IniRoutines.h"
#include "foundation/text/StringFields.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace albumen {

QString FavoriteFileName(
    const QString& favoritesFolder, const QString& prefix, const QString& folder)
{
    QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    // "/" has no name of its own; a file "... 1 - " would look broken in the tree.
    if (name.isEmpty())
        name = QStringLiteral("root");
    const QDir target(favoritesFolder);
    for (int n = 1;; ++n) {
        const QString candidate
            = target.filePath(QStringLiteral("%1 %2 - %3").arg(prefix).arg(n).arg(name));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString AddFavorite(const QString& favoritesFolder, const QString& prefix, const QString& folder)
{
    if (!QDir().mkpath(favoritesFolder))
        return {};
    const QString file = FavoriteFileName(favoritesFolder, prefix, folder);
    try {
        WideStringToFile(file,
            QStringLiteral("[common]\r\ntype=favorite\r\nversion=1\r\npath=")
                + QDir::toNativeSeparators(folder));
    } catch (const std::exception&) {
        return {};
    }
    return QFileInfo::exists(file) ? file : QString();
}

QString FavoriteFolder(const QString& favoriteFile)
{
    if (!QFileInfo(favoriteFile).isFile())
        return {};
    const QString path
        = IniReadString(favoriteFile, QStringLiteral("common"), QStringLiteral("path"));
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return path;
}

QStringList ValidFavoriteFiles(const QString& favoritesFolder)
{
    QStringList files;
    const QDir folder(favoritesFolder);
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (!FavoriteFolder(info.filePath()).isEmpty())
            files << info.filePath();
    return files;
}

bool RenameFavorite(const QString& favoriteFile, const QString& newName, QString* renamedFile)
{
    const QString name = newName.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return false;
    const QFileInfo info(favoriteFile);
    const QString target = info.dir().filePath(name);
    if (target == info.filePath()) {
        if (renamedFile)
            *renamedFile = target;
        return true;
    }
    if (QFileInfo::exists(target) || !QFile::rename(favoriteFile, target))
        return false;
    if (renamedFile)
        *renamedFile = target;
    return true;
}

} // namespace albumen
