/*
 * Reads and writes single values, lists and sections of INI files, with a small cache of parsed
 * files in front of the disk. The IniRead functions go through ReadIniFile, which hands out a
 * shared read-only IniFile while the file's stamp, or failing that its bytes, are unchanged. The
 * IniWrite functions and IniDeleteKey go through UpdateIniFile, which loads the file afresh, lets
 * a callback change it, saves it and caches the result. cacheMutex guards the cache and cacheNext,
 * and is not held while a file is read, parsed or saved.
 */
#include "foundation/settings/IniRoutines.h"

#include "foundation/text/CodePage.h"

#include <QFile>
#include <atomic>
#include <ctime>
#include <mutex>
#include <sys/stat.h>

namespace albumen {

namespace {

// What identifies one state of a file on disk: our writes replace the file by rename, so
// every write gives a new inode even within one clock tick.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    // Setting the modification time back still moves this one, so such an edit does not go
    // unnoticed.
    timespec changed{};

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec
            && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// Follows symbolic links. A folder, pipe or device gives no stamp, and on failure `stamp` is left
// as it was.
bool stampOf(const QString& fileName, FileStamp& stamp)
{
    struct stat info {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    stamp = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    return true;
}

// `ini` is shared with callers and therefore const: overwriting a slot only drops the cache's
// reference, and a caller's copy lives on. `contents` holds the file's bytes for the comparison
// made while the stamp is too young to trust.
struct CachedIni {
    QString fileName;
    FileStamp stamp;
    timespec cachedAt{};
    QByteArray contents;
    std::shared_ptr<const ini::IniFile> ini;
};

constexpr int cacheSize = 8;
std::atomic<quint64> parseCount{0};
std::mutex cacheMutex;
CachedIni cache[cacheSize];
// Next slot to overwrite, in turn: with 8 slots, the ninth different file name replaces the first.
int cacheNext = 0;

timespec now()
{
    timespec time{};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

// File times advance in coarse ticks: a change made within a tick of our read may leave
// the times as they were, so a stamp that young is confirmed by the bytes themselves.
bool isSettled(const CachedIni& entry)
{
    constexpr long long tickNanoseconds = 50'000'000;
    const long long cached = entry.cachedAt.tv_sec * 1'000'000'000LL + entry.cachedAt.tv_nsec;
    const long long modified
        = entry.stamp.modified.tv_sec * 1'000'000'000LL + entry.stamp.modified.tv_nsec;
    const long long changed
        = entry.stamp.changed.tv_sec * 1'000'000'000LL + entry.stamp.changed.tv_nsec;
    // A file changed 30 ms before it was cached is not settled, one changed 80 ms before is. A
    // file time in the future gives a negative difference, so the bytes are compared each time.
    return cached - std::max(modified, changed) > tickNanoseconds;
}

void remember(const QString& fileName, const FileStamp& stamp, const QByteArray& contents,
    std::shared_ptr<const ini::IniFile> ini)
{
    std::lock_guard lock(cacheMutex);
    CachedIni* slot = nullptr;
    for (CachedIni& entry : cache)
        if (entry.fileName == fileName)
            slot = &entry;
    // A name already cached keeps its slot, so no file name takes up two.
    if (!slot) {
        slot = &cache[cacheNext];
        cacheNext = (cacheNext + 1) % cacheSize;
    }
    *slot = {fileName, stamp, now(), contents, std::move(ini)};
}

// A new file takes the Unicode form when its first texts do not fit the ANSI code page;
// an existing file keeps its form, as the profile functions do.
void chooseFormForNewFile(ini::IniFile& ini, const QStringList& texts)
{
    // Must run before the first setText, because once the IniFile holds something it counts as
    // existing.
    if (!ini.isEmpty() || ini.encoding() != ini::IniEncoding::Ansi)
        return;
    // A character the code page lacks does not survive the way to ANSI and back.
    for (const QString& text : texts)
        if (FromAnsi(ToAnsi(text)) != text) {
            ini.setEncoding(ini::IniEncoding::Utf16LittleEndian);
            return;
        }
}

} // namespace

ini::IniCodePage AnsiIniCodePage()
{
    return {[](const QByteArray& bytes) { return FromAnsi(bytes); },
        [](const QString& text) { return ToAnsi(text); }};
}

std::shared_ptr<const ini::IniFile> ReadIniFile(const QString& fileName)
{
    // Taken before the bytes are read: if the file is replaced in between, the older stamp is
    // cached with the newer bytes, and the next call finds a mismatch and reads again.
    FileStamp before;
    if (!stampOf(fileName, before))
        return std::make_shared<const ini::IniFile>(AnsiIniCodePage());
    {
        std::lock_guard lock(cacheMutex);
        // Names are compared as written, so two spellings of one path are cached separately.
        for (const CachedIni& entry : cache)
            if (entry.fileName == fileName && entry.stamp == before && isSettled(entry))
                return entry.ini;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::make_shared<const ini::IniFile>(AnsiIniCodePage());
    const QByteArray contents = file.readAll();
    {
        // The lock was released during the read, so the cache is searched again. Equal bytes save
        // the parse; renewing the stamp and the time lets the entry become settled for later
        // calls.
        std::lock_guard lock(cacheMutex);
        for (CachedIni& entry : cache)
            if (entry.fileName == fileName && entry.contents == contents) {
                entry.stamp = before;
                entry.cachedAt = now();
                return entry.ini;
            }
    }
    // Two threads may both get here for the same file; each returns its own complete object, and
    // the later one stays cached.
    auto ini = std::make_shared<ini::IniFile>(AnsiIniCodePage());
    ini->parse(contents);
    ++parseCount;
    remember(fileName, before, contents, ini);
    return ini;
}

// Counts the parses made by ReadIniFile only, not the loads in UpdateIniFile.
quint64 IniFileParseCount()
{
    return parseCount;
}

// `change` returns whether there is anything to save; when it returns false the file is not
// touched and the result is still true. False means an empty name, an unreadable file or a failed
// save.
bool UpdateIniFile(const QString& fileName, const std::function<bool(ini::IniFile&)>& change)
{
    if (fileName.isEmpty())
        return false;
    auto ini = std::make_shared<ini::IniFile>(AnsiIniCodePage());
    // Going on would replace a file that exists but cannot be read with one holding only the new
    // values.
    if (ini->load(fileName) == ini::IniLoadResult::Unreadable)
        return false;
    if (!change(*ini))
        return true;
    if (!ini->save(fileName))
        return false;
    FileStamp stamp;
    // Right after a save the stamp is too young to be settled, so the next read compares the
    // file's bytes with the serialized form kept here and can still skip the parse.
    if (stampOf(fileName, stamp))
        remember(fileName, stamp, ini->serialize(), ini);
    return true;
}

// "$1F" and "0x1F" give 31 and " 12 " gives 12; an empty text, "12a" or a number beyond int, such
// as "3000000000", gives the default.
int IniTextToInteger(const QString& text, int defaultValue)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    int value = 0;
    if (trimmed.startsWith(u'$'))
        value = trimmed.mid(1).toInt(&ok, 16);
    else if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = trimmed.mid(2).toInt(&ok, 16);
    else
        value = trimmed.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IsUnicodeFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than two bytes yields a shorter array and so compares unequal.
    return file.read(2) == QByteArray("\xFF\xFE", 2);
}

QString IniReadString(const QString& fileName, const QString& section, const QString& key)
{
    return ReadIniFile(fileName)->text(section, key);
}

int IniReadInteger(const QString& fileName, const QString& section, const QString& key)
{
    return IniTextToInteger(IniReadString(fileName, section, key), 0);
}

// Only numbers count: "1" and "-1" are true, while the word "true" is not a number, reads as 0 and
// gives false.
bool IniReadBool(const QString& fileName, const QString& section, const QString& key)
{
    return IniReadInteger(fileName, section, key) != 0;
}

void IniReadSectionValues(const QString& fileName, const QString& section, QStringList& list)
{
    list.clear();
    for (const auto& [key, value] : ReadIniFile(fileName)->sectionValues(section))
        list.append(key + u'=' + value);
}

void IniReadList(const QString& fileName, const QString& section, QStringList& list)
{
    list.clear();
    // Held for the whole loop, so the count and the items come from one state of the file. A
    // missing, unreadable or negative count gives an empty list.
    const auto ini = ReadIniFile(fileName);
    const int count = IniTextToInteger(ini->text(section, QStringLiteral("count")), 0);
    for (int i = 0; i < count; ++i)
        list.append(ini->text(section, QString::number(i)));
}

bool IniWriteString(
    const QString& fileName, const QString& section, const QString& key, const QString& value)
{
    return UpdateIniFile(fileName, [&](ini::IniFile& ini) {
        chooseFormForNewFile(ini, {section, key, value});
        ini.setText(section, key, value);
        return true;
    });
}

bool IniWriteInteger(const QString& fileName, const QString& section, const QString& key, int value)
{
    return IniWriteString(fileName, section, key, QString::number(value));
}

bool IniWriteBool(const QString& fileName, const QString& section, const QString& key, bool value)
{
    return IniWriteString(
        fileName, section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniWriteList(const QString& fileName, const QString& section, const QStringList& list)
{
    return UpdateIniFile(fileName, [&](ini::IniFile& ini) {
        chooseFormForNewFile(ini, list + QStringList{section});
        // Clears the items of a longer earlier list: going from five items to two would otherwise
        // leave keys "2" to "4" behind. An empty list is stored as count 0.
        ini.removeSection(section);
        ini.setText(section, QStringLiteral("count"), QString::number(list.size()));
        for (int i = 0; i < list.size(); ++i)
            ini.setText(section, QString::number(i), list[i]);
        return true;
    });
}

bool IniDeleteKey(const QString& fileName, const QString& section, const QString& key)
{
    return UpdateIniFile(fileName, [&](ini::IniFile& ini) {
        // A key that is not there counts as deleted: nothing is saved and the result is true.
        if (!ini.hasKey(section, key))
            return false;
        ini.removeKey(section, key);
        return true;
    });
}

} // namespace albumen
