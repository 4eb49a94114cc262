#pragma once

// The virtual path registry: tokens such as "{data}" or "{home}" stand for folders in
// every stored file name, setting and template. Expansion rules are part of the stored
// formats' meaning and must not change:
//  - token names match ignoring case; each entry replaces only the first occurrence of
//    its token in the path;
//  - entries are applied in registration order, over the growing result, so a folder that
//    holds a token is expanded further only when that token was registered later;
//  - unregistered tokens stay in the text.
// Folders are kept exactly as given (Linux paths are case-sensitive); only token names
// are lower-cased.
//
// Expansion yields text in the stored form ("{home}\x.image" -> "/tmp/w\x.image");
// ToNativePath turns it into a Linux path, and FindPathIgnoringCase finds files whose
// stored names were written on Windows in another case. ExpandToNativePath does all three.
//
// The registry belongs to the main thread and has no lock.

#include <QString>
#include <QStringList>

namespace albumen {

enum VirtualPathFlag : int {
    VirtualPathCreateFolder = 1, // create the folder and its missing parents first
    VirtualPathHide = 2, // hide the folder or file from file managers
    VirtualPathEmptyFolder = 4, // delete every file in the folder tree; folders stay
};

// Registers `name` (without braces) for `folder`, or changes the folder of an existing
// entry of that name (ignoring case) in place, keeping its position. The flags are applied
// in the order create, empty, hide, also on re-registration. Throws std::runtime_error
// when the folder is empty but must be created, or when it cannot be created; files that
// cannot be emptied out, and a folder that cannot be hidden, are left as they are.
void RegisterVirtualPath(const QString& name, const QString& folder, int flags = 0);

// Every registered token replaced by its folder (see above).
QString ExpandVirtualPath(const QString& path);
inline QString ExpandPath(const QString& path)
{
    return ExpandVirtualPath(path);
}

// The folder registered under the name (ignoring case), or an empty text.
QString VirtualPathFolder(const QString& name);
// The registered names, lower-case, in registration order.
QStringList VirtualPathNames();

// Empties the registry, as at process end (tests start from a clean registry with it).
void ClearVirtualPaths();

// "\" becomes "/", and runs of separators inside the path collapse to one.
QString ToNativePath(const QString& path);
// A file name given from outside the book (a photo dropped or picked, a list of photos) as
// a native path. "\" is a letter of a Linux name: a name that reaches a file as written is
// taken whole; otherwise "\" separates folders, as in names written on Windows.
QString GivenPathToNative(const QString& path);
// When the path does not exist, each missing component is looked up ignoring case in its
// parent folder; components that match nothing are kept as given. An existing path, or
// one whose folders cannot be read, comes back unchanged.
QString FindPathIgnoringCase(const QString& nativePath);
// FindPathIgnoringCase(ToNativePath(ExpandVirtualPath(path))).
QString ExpandToNativePath(const QString& path);

} // namespace albumen
