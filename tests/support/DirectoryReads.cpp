#include "DirectoryReads.h"

#include <QFile>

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

} // namespace albumen::test

extern "C" DIR* opendir(const char* name)
{
    using Open = DIR* (*)(const char*);
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "opendir"));
    albumen::test::countOpen(name);
    return next(name);
}
