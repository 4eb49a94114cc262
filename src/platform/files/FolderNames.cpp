/*
 * Answers questions about the names in a folder from an in-memory listing, reading the directory
 * again when its stat data no longer matches. The public functions all go through one shared
 * object. Ask stats the folder, then either uses the stored listing or reads a new one, and runs
 * the caller's lambda on it; Note edits the stored listing of a held folder in place. Holds are
 * counted per folder and must be released with the key that Hold returned. One mutex guards the
 * listings and hold counts, while directory reads in Ask happen outside it.
 */
#include "platform/files/FolderNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>

#include <dirent.h>
#include <sys/stat.h>

namespace albumen {
namespace {

struct Stamp {
    dev_t device;
    ino_t inode;
    time_t seconds;
    long nanoseconds;
    bool operator==(const Stamp&) const = default;
};

// Follows links, so a linked folder has its target's stamp. Anything missing or not a folder gives
// no stamp.
std::optional<Stamp> folderStamp(const QString& folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return Stamp{info.st_dev, info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Folders are named as the callers give them: one key for every spelling of a path.
QString folderKey(const QString& folder)
{
    // Links are not resolved: a folder reached through a link and by its real path has two keys
    // and two listings.
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// The case-folded text before the first dot: the part an object's files share.
QString foldedStem(const QString& name)
{
    // "Photo.01.JPG" gives "photo"; a name without a dot is its own stem, and ".x" gives an empty
    // one.
    const qsizetype dot = name.indexOf(u'.');
    return (dot < 0 ? name : name.left(dot)).toCaseFolded();
}

// Names in order; a set, so that a folder of thousands of files of one stem still costs
// little per change.
using Names = std::set<QString>;

void removeFrom(QHash<QString, Names>& index, const QString& key, const QString& name)
{
    const auto it = index.find(key);
    if (it == index.end())
        return;
    it->erase(name);
    // Empty sets must go: entryIgnoringCase takes the first name of a set it finds without
    // checking that there is one.
    if (it->empty())
        index.erase(it);
}

struct Listing {
    Stamp stamp{};
    bool settled = false;
    QHash<QString, bool> entries; // name -> is a folder
    QHash<QString, Names> byFoldedName;
    QHash<QString, Names> byFoldedStem;

    void add(const QString& name, bool isFolder)
    {
        // A name already listed is in both indexes, so only its folder flag can change.
        const auto it = entries.find(name);
        if (it != entries.end()) {
            *it = isFolder;
            return;
        }
        entries.insert(name, isFolder);
        byFoldedName[name.toCaseFolded()].insert(name);
        byFoldedStem[foldedStem(name)].insert(name);
    }

    void remove(const QString& name)
    {
        if (!entries.remove(name))
            return;
        removeFrom(byFoldedName, name.toCaseFolded(), name);
        removeFrom(byFoldedStem, foldedStem(name), name);
    }

    QString entryIgnoringCase(const QString& name) const
    {
        // With "Photo.jpg" and "photo.JPG" the first is returned, since upper-case letters sort
        // before lower-case ones. Folders count as well as files.
        const auto it = byFoldedName.constFind(name.toCaseFolded());
        return it == byFoldedName.cend() ? QString() : *it->begin();
    }

    QStringList filesOfStem(const QDir& folder, const QString& stem) const
    {
        const QString prefix = stem + u'.';
        QStringList exact, ignoringCase;
        // The index knows only the text before the first dot, so a stem with dots needs the prefix
        // test below: "a.b" looks under "a", which may also hold "a.c.txt", and keeps only names
        // starting with "a.b.".
        const auto it = byFoldedStem.constFind(foldedStem(prefix));
        if (it == byFoldedStem.cend())
            return {};
        for (const QString& name : *it) {
            // A name that ends right after the dot has no extension and is left out.
            if (name.size() <= prefix.size() || entries.value(name))
                continue;
            if (name.startsWith(prefix, Qt::CaseSensitive))
                exact.append(folder.filePath(name));
            else if (name.startsWith(prefix, Qt::CaseInsensitive))
                ignoringCase.append(folder.filePath(name));
        }
        return exact.isEmpty() ? ignoringCase : exact;
    }
};

bool isFolderEntry(const QByteArray& folder, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    // File systems that do not report entry types give DT_UNKNOWN, which needs a stat just as a
    // link does. A link leading nowhere counts as a file.
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
    // A link counts as what it leads to, as in a listing of files.
    struct stat info {};
    const QByteArray path = folder + '/' + entry->d_name;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Names only, straight from the folder: no sorting, file facts only for links.
Listing readFolder(const QString& folder, const Stamp& stamp)
{
    // Taken before the directory is opened, so a slow read cannot make the stamp look older than
    // it was when reading began.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    Listing listing;
    listing.stamp = stamp;
    constexpr std::int64_t kSettledMs = 200;
    // The nanosecond part may be negative: a stamp of 10.90 s read at 11.05 s gives 1000 - 850 =
    // 150 ms, not yet settled. A stamp in the future gives a negative age and is not settled
    // either.
    const std::int64_t age = (std::int64_t(now.tv_sec) - std::int64_t(stamp.seconds)) * 1000
        + (std::int64_t(now.tv_nsec) - std::int64_t(stamp.nanoseconds)) / 1000000;
    listing.settled = age >= kSettledMs;
    const QByteArray path = QFile::encodeName(folder);
    if (DIR* handle = ::opendir(path.constData())) {
        while (const dirent* entry = ::readdir(handle))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                listing.add(QFile::decodeName(entry->d_name), isFolderEntry(path, entry));
        ::closedir(handle);
    }
    return listing;
}

class TFolderNames {
public:
    // The answer runs under the lock, so it must not call back into this object, and its result
    // must not refer into the listing. A missing folder gives an empty result.
    template <typename Answer>
    auto Ask(const QString& folder, const Answer& answer) -> decltype(answer(Listing{}))
    {
        const QString key = folderKey(folder);
        const std::optional<Stamp> stamp = folderStamp(key);
        if (!stamp)
            return {};
        {
            std::lock_guard lock(mutex_);
            const auto it = listings_.constFind(key);
            if (it != listings_.cend() && it->stamp == *stamp
                && (it->settled || holds_.contains(key)))
                return answer(*it);
        }
        // The stamp is older than the read, so a change that moves it meanwhile makes the next
        // comparison fail.
        Listing listing = readFolder(key, *stamp);
        std::lock_guard lock(mutex_);
        auto result = answer(listing);
        if (listing.settled || holds_.contains(key)) {
            // A soft limit: held listings survive the clearing, so more than 64 held folders can
            // push the map past it.
            if (std::size_t(listings_.size()) >= kMaxFolders)
                dropUnheld();
            listings_.insert(key, std::move(listing));
        }
        return result;
    }

    void Note(const QString& path, bool exists)
    {
        // Spares writers the path work and the lock while nothing is held; the stamp check in Ask
        // then has to notice the change.
        if (holdCount_.load() == 0)
            return;
        const QFileInfo info(path);
        const QString key = folderKey(info.path());
        std::lock_guard lock(mutex_);
        if (!holds_.contains(key))
            return;
        const auto it = listings_.find(key);
        if (it == listings_.end())
            return;
        if (exists)
            it->add(info.fileName(), info.isDir());
        else
            it->remove(info.fileName());
        // The change moved the folder's stamp: what the listing now holds is what it shows.
        if (const std::optional<Stamp> stamp = folderStamp(key))
            it->stamp = *stamp;
        else
            listings_.erase(it);
    }

    QString Hold(const QString& folder)
    {
        const QString key = folderKey(folder);
        std::lock_guard lock(mutex_);
        ++holds_[key];
        ++holdCount_;
        // The holder keeps the key, so a relative folder is released correctly even if the current
        // directory has changed since.
        return key;
    }

    void Release(const QString& key)
    {
        std::lock_guard lock(mutex_);
        const auto it = holds_.find(key);
        if (it == holds_.end())
            return;
        --holdCount_;
        if (--*it > 0)
            return;
        holds_.erase(it);
        // Kept by notes only, it need not be settled: the next question reads the folder.
        const auto listing = listings_.find(key);
        if (listing != listings_.end() && !listing->settled)
            listings_.erase(listing);
    }

private:
    static constexpr std::size_t kMaxFolders = 64;

    void dropUnheld()
    {
        for (auto it = listings_.begin(); it != listings_.end();)
            it = holds_.contains(it.key()) ? std::next(it) : listings_.erase(it);
    }

    std::mutex mutex_;
    QHash<QString, Listing> listings_;
    QHash<QString, int> holds_;
    // The sum of all holds, atomic because Note reads it before taking the lock.
    std::atomic<int> holdCount_{0};
};

TFolderNames& folderNames()
{
    static TFolderNames names;
    return names;
}

} // namespace

QString FolderEntryIgnoringCase(const QString& folder, const QString& name)
{
    // Where two names differ in case alone, the smaller one wins, as in a listing sorted
    // by name.
    return folderNames().Ask(
        folder, [&](const Listing& listing) { return listing.entryIgnoringCase(name); });
}

QStringList FolderFilesOfStem(const QString& folder, const QString& stem)
{
    // An empty stem would otherwise match hidden files such as ".name".
    if (stem.isEmpty())
        return {};
    // Built from the folder as given, not from the key, so a relative folder yields relative
    // paths.
    const QDir dir(folder);
    return folderNames().Ask(
        folder, [&](const Listing& listing) { return listing.filesOfStem(dir, stem); });
}

void NoteFolderEntry(const QString& path, bool exists)
{
    folderNames().Note(path, exists);
}

bool RemoveFile(const QString& path)
{
    if (!QFile::remove(path))
        return false;
    NoteFolderEntry(path, false);
    return true;
}

FolderListingHold::FolderListingHold(const QString& folder) : folder_(folderNames().Hold(folder))
{
}

FolderListingHold::~FolderListingHold()
{
    folderNames().Release(folder_);
}

} // namespace albumen
