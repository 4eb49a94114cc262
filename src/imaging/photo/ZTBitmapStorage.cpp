/*
 * Puts a picture aside either in a zeroed memory block or in a swap file, and gives it back as a
 * bitmap. SetSize decides the place from the mode and the environment's answers, and the Assign
 * overloads call it before they copy any pixels. Afterwards a non-null m_bits means memory,
 * otherwise m_swapFile names the file. That file is created only when pixels are written, so a
 * named but absent file stands for a picture of zeros. The file belongs to the store and goes with
 * release.
 */
#include "imaging/photo/ZTBitmapStorage.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/text/CommonUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <string>

namespace albumen {

namespace {

constexpr qint64 OneGiB = qint64(1) << 30;

// Reads "key value unit" lines until MemAvailable, whose value is in kB, hence the 1024. Without
// that line it falls back to the free physical pages, and with no answer at all to the largest
// number, so that the allocation itself decides.
qint64 systemAvailableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    qint64 value = 0;
    std::string unit;
    while (meminfo >> key >> value) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:")
            return value * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return qint64(pages) * pageSize;
    return std::numeric_limits<qint64>::max();
}

QString swapFolder()
{
    // {wtmp} is registered at start-up; a store made before that (or in a tool) still needs a
    // private place for its file.
    const QString folder = VirtualPathFolder(QStringLiteral("wtmp"));
    return folder.isEmpty() ? QDir::tempPath() : ExpandToNativePath(QStringLiteral("{wtmp}\\"));
}

// Widened before multiplying: 40000 x 40000 pixels need 6,400,000,000 bytes, which overflows 32
// bits.
qint64 pixelBytes(int width, int height)
{
    return qint64(width) * qint64(height) * 4;
}

[[noreturn]] void outOfMemory()
{
    throw std::bad_alloc();
}

// The swap form: int32 width, int32 height, then the rows from the top, 4 bytes a pixel.
void writeSwap(
    const QString& fileName, int width, int height, const std::function<const Color32*(int)>& row)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        outOfMemory();
    // Set before any pixel is written, so other users cannot open the picture through the file's
    // permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const qint32 header[2] = {qToLittleEndian<qint32>(width), qToLittleEndian<qint32>(height)};
    if (file.write(reinterpret_cast<const char*>(header), 8) != 8)
        outOfMemory();
    const qint64 rowBytes = qint64(width) * 4;
    for (int y = 0; y < height; ++y)
        if (file.write(reinterpret_cast<const char*>(row(y)), rowBytes) != rowBytes)
            outOfMemory(); // a full disk is the swap store's out of memory
    // QFile buffers its writes, so a full disk may show only here, after every write has seemed to
    // succeed.
    if (!file.flush())
        outOfMemory();
}

// Leaves the file positioned just behind the 8-byte header, where readSwapRows must start. The
// sizes are checked against the file's length before a caller allocates or copies by them: a 10 x
// 10 picture needs at least 408 bytes.
void openSwap(QFile& file, int& width, int& height)
{
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read swap file " + file.fileName()).toStdString());
    qint32 header[2];
    if (file.read(reinterpret_cast<char*>(header), 8) != 8)
        throw std::runtime_error(("Damaged swap file " + file.fileName()).toStdString());
    width = qFromLittleEndian(header[0]);
    height = qFromLittleEndian(header[1]);
    if (width <= 0 || height <= 0 || file.size() - 8 < pixelBytes(width, height))
        throw std::runtime_error(("Damaged swap file " + file.fileName()).toStdString());
}

// Reads on from the current position, so openSwap has to come first. `row` gives the target for
// each y and must have room for `width` pixels.
void readSwapRows(QFile& file, int width, int height, const std::function<Color32*(int)>& row)
{
    const qint64 rowBytes = qint64(width) * 4;
    for (int y = 0; y < height; ++y)
        if (file.read(reinterpret_cast<char*>(row(y)), rowBytes) != rowBytes)
            throw std::runtime_error(("Damaged swap file " + file.fileName()).toStdString());
}

} // namespace

TStorageEnvironment TStorageEnvironment::System()
{
    return {systemAvailableMemory, [](const QString& folder) { return GetDriveFreeSpace(folder); }};
}

TZTBitmapStorage::TZTBitmapStorage(TStorageMode mode, TStorageEnvironment environment)
    : m_mode(mode),
      m_environment(std::move(environment))
{
}

TZTBitmapStorage::~TZTBitmapStorage()
{
    release();
}

// Back to the empty state; mode and environment stay, so the store can be sized again.
void TZTBitmapStorage::release()
{
    m_bits.reset();
    if (!m_swapFile.isEmpty()) {
        QFile::remove(m_swapFile);
        m_swapFile.clear();
    }
    m_width = 0;
    m_height = 0;
}

void TZTBitmapStorage::SetSize(int width, int height)
{
    // The old pixels go first so that their memory or disk space counts as free for the new ones.
    // They are lost even when the new size then fails.
    release();
    if (width <= 0 || height <= 0)
        return;
    const qint64 bytes = pixelBytes(width, height);
    bool toSwap = m_mode == TStorageMode::SwapFile;
    if (!toSwap) {
        const qint64 available = m_environment.AvailableMemory ? m_environment.AvailableMemory()
                                                               : std::numeric_limits<qint64>::max();
        // A refused allocation gives null instead of throwing, so it is handled below just like
        // too little available memory: MemoryOnly raises, MemoryOrSwap goes on to the swap file.
        if (bytes <= available && std::uint64_t(bytes) <= std::numeric_limits<std::size_t>::max())
            m_bits.reset(new (std::nothrow) Color32[std::size_t(width) * std::size_t(height)]);
        if (m_bits) {
            std::memset(m_bits.get(), 0, std::size_t(bytes));
        } else if (m_mode == TStorageMode::MemoryOnly) {
            outOfMemory();
        } else {
            toSwap = true;
        }
    }
    if (toSwap) {
        const QString folder = swapFolder();
        // An unknown amount of free space counts as 1 GiB, so a picture up to 16 bytes short of
        // that is still tried and a larger one is refused.
        qint64 free = m_environment.FreeDiskSpace ? m_environment.FreeDiskSpace(folder) : -1;
        if (free < 0)
            free = OneGiB;
        // The 16 bytes leave room for the 8-byte header: 100 x 100 pixels ask for 40016 bytes.
        if (free < bytes + 16)
            outOfMemory();
        // Only the name is fixed here; writeSwap or a file copy creates the file later.
        m_swapFile = QDir(folder).filePath(NewUniqueId());
    }
    // Set last, so a throw above leaves the store empty rather than with a size and no place for
    // its pixels.
    m_width = width;
    m_height = height;
}

void TZTBitmapStorage::Assign(const Bitmap32* source)
{
    if (!source) {
        SetSize(0, 0);
        return;
    }
    if (source->empty())
        return;
    SetSize(source->width(), source->height());
    if (m_bits) {
        for (int y = 0; y < m_height; ++y)
            std::memcpy(m_bits.get() + std::size_t(y) * m_width, source->scanLine(y),
                std::size_t(m_width) * 4);
    } else {
        writeSwap(m_swapFile, m_width, m_height, [&](int y) { return source->scanLine(y); });
    }
}

// Source and target may each be in memory or in a file, even with equal sizes, because SetSize
// decides afresh for this store. Each of the four pairings has its own way of copying below.
void TZTBitmapStorage::Assign(const TZTBitmapStorage& source)
{
    // SetSize would release the very pixels that are to be copied.
    if (&source == this)
        return;
    if (source.Empty()) {
        SetSize(0, 0);
        return;
    }
    SetSize(source.m_width, source.m_height);
    const std::size_t rowPixels = std::size_t(m_width);
    if (source.m_bits) {
        if (m_bits)
            std::memcpy(
                m_bits.get(), source.m_bits.get(), std::size_t(pixelBytes(m_width, m_height)));
        else
            writeSwap(m_swapFile, m_width, m_height,
                [&](int y) { return source.m_bits.get() + std::size_t(y) * rowPixels; });
        return;
    }
    if (!QFileInfo::exists(source.m_swapFile))
        return; // the source never had pixels written: both hold zeros
    // QFile::copy does not overwrite, which suits the fresh name SetSize has just chosen.
    if (!m_bits) {
        // Swap file to swap file: the form is the same, so the file is copied.
        if (!QFile::copy(source.m_swapFile, m_swapFile))
            outOfMemory();
        return;
    }
    QFile file(source.m_swapFile);
    int width = 0, height = 0;
    openSwap(file, width, height);
    // The memory block was sized from the store's fields, so rows of another size in the file
    // could run past its end.
    if (width != m_width || height != m_height)
        throw std::runtime_error("Swap file does not match its store");
    readSwapRows(
        file, width, height, [&](int y) { return m_bits.get() + std::size_t(y) * rowPixels; });
}

void TZTBitmapStorage::AssignTo(Bitmap32& destination) const
{
    if (Empty()) {
        destination.setSize(0, 0);
        return;
    }
    if (m_bits) {
        destination.setSize(m_width, m_height);
        for (int y = 0; y < m_height; ++y)
            std::memcpy(destination.scanLine(y), m_bits.get() + std::size_t(y) * m_width,
                std::size_t(m_width) * 4);
        return;
    }
    QFile file(m_swapFile);
    if (!QFileInfo::exists(m_swapFile)) {
        destination.setSize(m_width, m_height); // nothing written yet: the zeroed pixels
        return;
    }
    int width = 0, height = 0;
    openSwap(file, width, height);
    // The file's own header sets the size here, so the rows read always fit the bitmap.
    destination.setSize(width, height);
    readSwapRows(file, width, height, [&](int y) { return destination.scanLine(y); });
}

} // namespace albumen
