/*
 * Makes, reads, lists and renames favourites, each an ini file whose [common] path entry names a
 * folder. AddFavorite picks a free file name and writes the entry; FavoriteFolder reads it back
 * and checks the folder on disk. ValidFavoriteFiles filters through that check, so a favourite
 * whose folder is gone is left out of the list but its file stays. No state is kept between calls:
 * the disk is asked each time.
 */
#include "shell/folders/Favorites.h"

#include "foundation/settings/IniRoutines.h"
#include "foundation/text/StringFields.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace albumen {

QString FavoriteFileName(
    const QString& favoritesFolder, const QString& prefix, const QString& folder)
{
    // cleanPath drops a trailing slash, after which fileName would be empty: "/data/Trips/" gives
    // "Trips".
    QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    // "/" has no name of its own; a file "... 1 - " would look broken in the tree.
    if (name.isEmpty())
        name = QStringLiteral("root");
    const QDir target(favoritesFolder);
    // The number is free for this prefix and folder name together: with "Fav 1 - Trips" present,
    // another Trips gets "Fav 2 - Trips", while Paris still gets "Fav 1 - Paris".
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
    // through the ini writer, so that a folder whose name holds a line break is the folder
    // the favourite leads to
    ini::IniFile favorite;
    favorite.setEncoding(ini::IniEncoding::Utf16LittleEndian);
    const QString common = QStringLiteral("common");
    favorite.setText(common, QStringLiteral("type"), QStringLiteral("favorite"));
    favorite.setText(common, QStringLiteral("version"), QStringLiteral("1"));
    favorite.setText(common, QStringLiteral("path"), QDir::toNativeSeparators(folder));
    return favorite.save(file) ? file : QString();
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
    // Hidden files are included so that a favourite renamed to start with a dot stays listed.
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
    // An unchanged name must succeed here, since the exists test below would find the file itself
    // and refuse it.
    if (target == info.filePath()) {
        if (renamedFile)
            *renamedFile = target;
        return true;
    }
    // On refusal or a failed rename, renamedFile keeps its old value, so callers must look at the
    // result first.
    if (QFileInfo::exists(target) || !QFile::rename(favoriteFile, target))
        return false;
    if (renamedFile)
        *renamedFile = target;
    return true;
}

} // namespace albumen
