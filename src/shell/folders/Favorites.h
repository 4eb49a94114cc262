#pragma once

// Favourite folders: small UTF-16 ini files in the user's favourites folder, each naming
// one folder. The folder tree and the folder chooser both read them; only the tree makes,
// renames and deletes them.

#include <QString>
#include <QStringList>

namespace albumen {

// The name a favourite of `folder` gets: prefix, " ", the first free number n (1, 2, ...)
// in `favoritesFolder`, " - " and the folder's name ("root" for the file-system root,
// whose name is empty).
QString FavoriteFileName(
    const QString& favoritesFolder, const QString& prefix, const QString& folder);

// Writes a favourite of `folder` (creating `favoritesFolder` with missing parents);
// answers the new file, or an empty text when it could not be written.
QString AddFavorite(const QString& favoritesFolder, const QString& prefix, const QString& folder);

// The folder a favourite file names ([common] `path`), or an empty text when the file
// names none or the folder does not exist.
QString FavoriteFolder(const QString& favoriteFile);

// The favourite files of the folder that name an existing folder, sorted by name.
QStringList ValidFavoriteFiles(const QString& favoritesFolder);

// Renames the favourite file to `newName` in its folder; an empty name, a name with a
// path separator and a name that is taken are refused (false, nothing changes).
bool RenameFavorite(const QString& favoriteFile, const QString& newName, QString* renamedFile);

} // namespace albumen
