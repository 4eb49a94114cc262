#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace albumen {

// Where a store keeps its pixels. The numbers are the stored modes and must not change.
enum class TStorageMode : std::uint8_t {
    MemoryOrSwap = 0, // memory; a swap file when the machine cannot give the memory
    MemoryOnly = 1, // memory; out of memory raises
    SwapFile = 2, // always a swap file in {wtmp}
};

// What a store asks of the machine; tests put their own answers in.
struct TStorageEnvironment {
    std::function<qint64()> AvailableMemory; // bytes the process can still have
    std::function<qint64(const QString& folder)> FreeDiskSpace; // bytes free, -1 when unknown
    static TStorageEnvironment System();
};

// A width x height store of 32-bit pixels kept in memory or in a swap file, for pictures put
// aside (the image editor's unedited and undo pictures). Out of memory (std::bad_alloc) is
// the only failure it reports of its own.
class TZTBitmapStorage {
public:
    explicit TZTBitmapStorage(
        TStorageMode mode, TStorageEnvironment environment = TStorageEnvironment::System());
    ~TZTBitmapStorage();
    TZTBitmapStorage(const TZTBitmapStorage&) = delete;
    TZTBitmapStorage& operator=(const TZTBitmapStorage&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width <= 0 || m_height <= 0; }
    TStorageMode StorageMode() const { return m_mode; }
    // The pixels in memory (null while they live in the swap file or the store is empty).
    Color32* Bits() { return m_bits.get(); }
    const Color32* Bits() const { return m_bits.get(); }
    // Full name of the swap file; empty while the pixels are in memory.
    const QString& SwapFile() const { return m_swapFile; }

    // Releases the pixels and the swap file, then makes room for w x h zeroed pixels (in memory
    // or, by the mode, in a swap file). A side of 0 or less empties the store.
    void SetSize(int width, int height);

    // A copy of the bitmap (null: the store becomes empty; a bitmap of no size changes nothing).
    void Assign(const Bitmap32* source);
    // A copy of another store's pixels, wherever either keeps them.
    void Assign(const TZTBitmapStorage& source);
    // The bitmap takes the store's size and pixels.
    void AssignTo(Bitmap32& destination) const;

private:
    void release();

    TStorageMode m_mode;
    TStorageEnvironment m_environment;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<Color32[]> m_bits;
    QString m_swapFile;
};

} // namespace albumen
