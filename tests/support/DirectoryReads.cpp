/*
 * Takes the place of the C library's opendir and counts the calls that open one watched folder,
 * then passes each call on to the real function. The watched path and the count are shared by the
 * whole process, so one DirectoryReads may live at a time: a second would replace the folder and
 * reset the count.
 */
#include "DirectoryReads.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include <dirent.h>
#include <dlfcn.h>

namespace albumen::test {
namespace {

std::mutex watchLock;
std::string watched; // the folder's real path; empty while nothing is counted
std::atomic<int> reads{0};

std::string realPath(const char* path)
{
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) ? std::string(resolved) : std::string();
}

void countOpen(const char* path)
{
    std::lock_guard lock(watchLock);
    // The emptiness test comes first because an unresolvable path also gives an empty string,
    // which would otherwise match. Resolving both sides counts a symbolic link to the folder too.
    if (!watched.empty() && path && realPath(path) == watched)
        ++reads;
}

} // namespace

DirectoryReads::DirectoryReads(const QString& folder)
{
    std::lock_guard lock(watchLock);
    watched = realPath(QFile::encodeName(folder).constData());
    reads = 0;
}

DirectoryReads::~DirectoryReads()
{
    std::lock_guard lock(watchLock);
    watched.clear();
}

int DirectoryReads::count() const
{
    return reads;
}

QStringList filesOfStemOnDisk(const QString& folder, const QString& stem)
{
    QStringList exact, ignoringCase;
    const QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        // Something must follow the dot: for stem "a", "a." is skipped and "a.b" passes.
        if (name.size() <= stem.size() + 1)
            continue;
        if (name.startsWith(stem + u'.', Qt::CaseSensitive))
            exact << dir.filePath(name);
        else if (name.startsWith(stem + u'.', Qt::CaseInsensitive))
            ignoringCase << dir.filePath(name);
    }
    return exact.isEmpty() ? ignoringCase : exact;
}

QString entryIgnoringCaseOnDisk(const QString& folder, const QString& name)
{
    QString found;
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && (found.isEmpty() || entry < found))
            found = entry;
    return found;
}

} // namespace albumen::test

extern "C" DIR* opendir(const char* name)
{
    using Open = DIR* (*)(const char*);
    // RTLD_NEXT finds the definition after this one; a plain lookup could return this function and
    // recurse.
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "opendir"));
    albumen::test::countOpen(name);
    return next(name);
}
