#pragma once

// Template packages: ZIP archives of template files (".data", ".thumb", ".image") that the
// print service offers on its library download page. Every entry is encrypted with the
// package password, and the archive comment, enciphered with the same password, says
// "name;product;target": the product code the package is for and the folder it goes to.
//
// A package comes from a web server, so it is foreign input. Installing one never writes
// outside the user's own library folder "{_lib}", never follows or makes a symbolic link,
// and is all or nothing: the files are unpacked into a staging folder beside the target
// and moved into place only when every one of them arrived; a failure puts back the files
// the target held before and leaves no trace of the package.

#include <QString>
#include <QStringList>

namespace albumen {

// What one package may unpack to. A package of a few hundred templates is some tens of
// megabytes; anything far beyond that is no template package.
struct TPackageLimits {
    int MaxEntries = 5000;
    qint64 MaxEntrySize = qint64(64) << 20; // an entry is read whole into memory
    qint64 MaxTotalSize = qint64(2) << 30;
    // Room the installation leaves free on the target's file system.
    qint64 FreeSpaceReserve = qint64(16) << 20;
};

enum class TPackageError {
    None,
    Unreadable, // no archive, no comment, a comment that does not decipher, no entries
    WrongProduct, // the package is for another product
    BadTarget, // the target folder is not inside the user's library folder
    UnsafeEntry, // an entry name that climbs out, is absolute, a folder or a link
    TooLarge, // over the entry count or size caps, or more than the free space
    Extract, // wrong password, damaged entry, a file that could not be written
};

struct TPackageInstallResult {
    TPackageError Error = TPackageError::None;
    QString Message; // why it failed, for the debug log
    QString TargetFolder; // native, links resolved
    QString FirstEntry; // native path of the first entry, as installed
    QString Category; // [common] category of the first entry's ".data"
    QStringList Installed; // the file names put into the target folder
    bool Ok() const { return Error == TPackageError::None; }
};

// The password of this edition's template packages for one product: it is the PC1 key of
// the comment too, so it is 16 characters long.
QString TemplatePackagePassword(const QString& licenseId, const QString& productText);
// The same for the running edition (its configuration's `licenseid`).
QString TemplatePackagePassword(const QString& productText);

// The fields of a package's comment ("name;product;target"), deciphered with the password;
// empty when the file has no comment or it does not decipher into at least three fields.
QStringList ReadPackageComment(const QString& packageFile, const QString& password);

// The native folder a stored target ("{_lib}\background") names, when it lies inside the
// library folder (native) once expanded and with every symbolic link resolved; otherwise
// empty with the reason in `why`. A target holding an unregistered token, a "." or ".."
// step, or nothing at all is refused whatever it would resolve to.
QString ResolvePackageTarget(
    const QString& storedTarget, const QString& libraryFolder, QString* why = nullptr);

// Installs the package for the open project's product into the folder its comment names,
// which must lie inside "{_lib}" (refused when that token is not registered).
TPackageInstallResult InstallTemplatePackage(
    const QString& packageFile, const QString& productText, const TPackageLimits& limits = {});

// Our own packages: every file directly in `folder`, sorted by name (so a template's
// ".data" comes before its ".thumb"), encrypted with the product's package password, and
// the enciphered comment "name;product;target". The archive takes its name only when
// complete. False with the reason in `error`.
bool WriteTemplatePackage(const QString& folder, const QString& packageFile, const QString& name,
    const QString& productText, const QString& target, const QString& licenseId, QString* error);

} // namespace albumen
