#include "platform/bitmap/Bitmap32.h"

#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/KeptPixelMemory.h"
#include "platform/bitmap/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include <sys/mman.h>
#include <vector>

namespace albumen {

namespace {

// Two channels at once: red and blue (or alpha and green, shifted down) sit in 16-bit lanes
// with room for 255 * 255, and the lane-wise divideBy255 gives exactly the scalar result.
inline Color32 mixLanes(Color32 source, Color32 target, unsigned a)
{
    const unsigned inverse = 255 - a;
    std::uint32_t rb = (source & 0x00FF00FFu) * a + (target & 0x00FF00FFu) * inverse + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t g = ((source >> 8) & 0xFFu) * a + ((target >> 8) & 0xFFu) * inverse + 0x80u;
    g = ((g + (g >> 8)) >> 8) & 0xFFu;
    return (target & 0xFF000000u) | rb | (g << 8);
}

inline unsigned effectiveAlpha(Color32 source, unsigned masterAlpha)
{
    const unsigned a = alphaOf(source);
    return masterAlpha >= 255 ? a : divideBy255(a * masterAlpha);
}

void checkAllocated(const QImage& image, int width, int height)
{
    if (width > 0 && height > 0 && image.isNull())
        throw std::bad_alloc();
}

constexpr std::size_t LargePage = 2 * 1024 * 1024;

// Pixel memory of photo size. Fresh memory costs the system a fault and a clearing for every
// page on its first write, which for a 24-megapixel photo costs more than a pass of most
// steps; the pipeline's steps each need such a picture and give one back. So the last two
// photo-sized blocks given back are kept and handed out again, on large pages where the system
// allows them (one fault in 512).
class PhotoMemory {
public:
    static constexpr std::size_t Smallest = 16 * 1024 * 1024;
    static constexpr std::size_t Kept = 2;

    static PhotoMemory& instance()
    {
        // Never destroyed: a picture freed while the program ends still gives its block back.
        static PhotoMemory* const memory = new PhotoMemory;
        return *memory;
    }

    // A block of at least `bytes` (its size in `capacity`), or null when there is no memory.
    void* take(std::size_t bytes, std::size_t& capacity)
    {
        m_mostKept.store(std::size_t(std::max<std::int64_t>(DecodeMemory::capacity() / 4, 0)),
            std::memory_order_relaxed);
        {
            std::lock_guard guard(m_lock);
            // The smallest kept block that fits and wastes no more than half of itself.
            auto best = m_spare.end();
            for (auto it = m_spare.begin(); it != m_spare.end(); ++it)
                if (it->bytes >= bytes && it->bytes / 2 <= bytes
                    && (best == m_spare.end() || it->bytes < best->bytes))
                    best = it;
            if (best != m_spare.end()) {
                capacity = best->bytes;
                void* data = best->data;
                m_spare.erase(best);
                return data;
            }
        }
        capacity = (bytes + LargePage - 1) / LargePage * LargePage;
        void* data = std::aligned_alloc(LargePage, capacity);
        if (data)
            madvise(data, capacity, MADV_HUGEPAGE); // only a hint
        return data;
    }

    void give(void* data, std::size_t capacity)
    {
        // Blocks kept are memory that no decode holds and the decode budget does not see: they
        // stay within a quarter of it, or a small machine's budget would be exceeded by two
        // blocks of the largest picture it allowed, kept after that picture was closed. The
        // budget is read as blocks are taken, never here: the last pictures are given back
        // while the program ends.
        const std::size_t most = m_mostKept.load(std::memory_order_relaxed);
        std::vector<void*> freed;
        {
            std::lock_guard guard(m_lock);
            m_spare.push_back({data, capacity});
            // Keep the larger blocks: they serve the smaller requests too.
            std::sort(m_spare.begin(), m_spare.end(),
                [](const Block& a, const Block& b) { return a.bytes > b.bytes; });
            std::size_t kept = 0;
            std::vector<Block> keep;
            for (const Block& block : m_spare) {
                if (keep.size() < Kept && kept + block.bytes <= most) {
                    keep.push_back(block);
                    kept += block.bytes;
                } else {
                    freed.push_back(block.data);
                }
            }
            m_spare = std::move(keep);
        }
        for (void* block : freed)
            std::free(block);
    }

    std::size_t keptBytes()
    {
        std::lock_guard guard(m_lock);
        std::size_t kept = 0;
        for (const Block& block : m_spare)
            kept += block.bytes;
        return kept;
    }

private:
    struct Block {
        void* data;
        std::size_t bytes;
    };
    std::mutex m_lock;
    std::vector<Block> m_spare;
    std::atomic<std::size_t> m_mostKept{0};
};

struct PhotoBlock {
    void* data;
    std::size_t capacity;
};

void givePhotoBlock(void* info)
{
    auto* block = static_cast<PhotoBlock*>(info);
    PhotoMemory::instance().give(block->data, block->capacity);
    delete block;
}

// The memory of an image that another image over the same pixels keeps alive.
void releaseHeldImage(void* info)
{
    delete static_cast<QImage*>(info);
}

// A quarter turn: targetIndex(x, y) is where source pixel (x, y) goes in the turned pixels.
// Square tiles keep both the reads and the writes within the cache; each core takes a band of
// source columns, which is a band of target rows of its own, so no two cores write one line.
template <typename TargetIndex>
QImage turnedQuarter(const Bitmap32& source, TargetIndex targetIndex)
{
    const int w = source.width(), h = source.height();
    QImage turned = Bitmap32::uninitialisedImage(h, w);
    Color32* out = reinterpret_cast<Color32*>(turned.bits());
    constexpr int Tile = 64;
    detail::parallelChunks(w, Tile, (long long)w * h, [&](int firstColumn, int endColumn) {
        for (int tileTop = 0; tileTop < h; tileTop += Tile) {
            const int tileBottom = std::min(h, tileTop + Tile);
            for (int y = tileTop; y < tileBottom; ++y) {
                const Color32* row = source.scanLine(y);
                for (int x = firstColumn; x < endColumn; ++x)
                    out[targetIndex(x, y)] = row[x];
            }
        }
    });
    return turned;
}

} // namespace

Color32 blendPixel(Color32 source, Color32 target, unsigned masterAlpha)
{
    const unsigned a = effectiveAlpha(source, masterAlpha);
    if (a == 0)
        return target;
    if (a == 255)
        return source;
    return mixLanes(source, target, a);
}

Color32 mergePixel(Color32 source, Color32 target, unsigned masterAlpha)
{
    const unsigned a = effectiveAlpha(source, masterAlpha);
    if (a == 0)
        return target;
    const unsigned ta = alphaOf(target);
    if (a == 255 || ta == 0)
        return withAlpha(source, a);
    const unsigned sourceWeight = a * 255;
    const unsigned targetWeight = ta * (255 - a);
    const unsigned d = sourceWeight + targetWeight;
    auto channel
        = [&](unsigned s, unsigned t) { return (s * sourceWeight + t * targetWeight + d / 2) / d; };
    return color32(channel(redOf(source), redOf(target)), channel(greenOf(source), greenOf(target)),
        channel(blueOf(source), blueOf(target)), divideBy255(d));
}

void combineRow(const Color32* source, Color32* target, int count, DrawMode mode,
    CombineMode combine, unsigned masterAlpha, const PixelCombineFunction& custom)
{
    if (count <= 0)
        return;
    switch (mode) {
    case DrawMode::Opaque:
        std::memmove(target, source, std::size_t(count) * sizeof(Color32));
        return;
    case DrawMode::Blend:
        if (combine == CombineMode::Blend) {
            if (masterAlpha >= 255) {
                for (int i = 0; i < count; ++i) {
                    const Color32 s = source[i];
                    const unsigned a = s >> 24;
                    if (a == 255)
                        target[i] = s;
                    else if (a != 0)
                        target[i] = mixLanes(s, target[i], a);
                }
            } else {
                for (int i = 0; i < count; ++i)
                    target[i] = blendPixel(source[i], target[i], masterAlpha);
            }
        } else {
            for (int i = 0; i < count; ++i)
                target[i] = mergePixel(source[i], target[i], masterAlpha);
        }
        return;
    case DrawMode::Custom:
        if (custom)
            for (int i = 0; i < count; ++i)
                custom(source[i], target[i], masterAlpha);
        return;
    }
}

Bitmap32::Bitmap32(int width, int height)
{
    setSize(width, height);
}

Bitmap32::Bitmap32(const QImage& image)
{
    assignImage(image);
}

Bitmap32::Bitmap32(Bitmap32&& other) noexcept
    : m_image(std::move(other.m_image)),
      m_drawMode(other.m_drawMode),
      m_combineMode(other.m_combineMode),
      m_masterAlpha(other.m_masterAlpha),
      m_outerColor(other.m_outerColor),
      m_stretchFilter(other.m_stretchFilter),
      m_pixelCombine(std::move(other.m_pixelCombine)),
      m_mask(std::move(other.m_mask))
{
    other.m_image = QImage();
}

Bitmap32& Bitmap32::operator=(Bitmap32&& other) noexcept
{
    if (this != &other) {
        m_image = std::move(other.m_image);
        other.m_image = QImage();
        m_drawMode = other.m_drawMode;
        m_combineMode = other.m_combineMode;
        m_masterAlpha = other.m_masterAlpha;
        m_outerColor = other.m_outerColor;
        m_stretchFilter = other.m_stretchFilter;
        m_pixelCombine = std::move(other.m_pixelCombine);
        m_mask = std::move(other.m_mask);
    }
    return *this;
}

void Bitmap32::setSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        m_image = QImage();
        return;
    }
    if (m_image.width() == width && m_image.height() == height && !m_image.isNull()) {
        m_image.fill(0u);
        return;
    }
    QImage image = uninitialisedImage(width, height);
    image.fill(0u);
    m_image = std::move(image);
}

void Bitmap32::setSizeUninitialised(int width, int height)
{
    if (width <= 0 || height <= 0) {
        m_image = QImage();
        return;
    }
    if (m_image.width() == width && m_image.height() == height && m_image.isDetached()
        && m_image.format() == QImage::Format_ARGB32)
        return;
    m_image = uninitialisedImage(width, height);
}

std::size_t KeptPixelBytes()
{
    return PhotoMemory::instance().keptBytes();
}

QImage Bitmap32::uninitialisedImage(int width, int height)
{
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * sizeof(Color32);
    if (width > 0 && height > 0 && bytes >= PhotoMemory::Smallest
        && width <= std::numeric_limits<int>::max() / int(sizeof(Color32))) {
        std::size_t capacity = 0;
        void* data = PhotoMemory::instance().take(bytes, capacity);
        if (!data)
            throw std::bad_alloc();
        auto* block = new PhotoBlock{data, capacity};
        QImage image(static_cast<uchar*>(data), width, height, qsizetype(width) * 4,
            QImage::Format_ARGB32, givePhotoBlock, block);
        if (image.isNull()) {
            givePhotoBlock(block);
            throw std::bad_alloc();
        }
        return image;
    }
    // QImage leaves the pixels of a picture it allocates itself as they come.
    QImage image(width, height, QImage::Format_ARGB32);
    checkAllocated(image, width, height);
    return image;
}

bool Bitmap32::cropInPlace(const QRect& rect)
{
    if (empty() || !m_image.isDetached() || m_image.format() != QImage::Format_ARGB32
        || m_image.bytesPerLine() != qsizetype(width()) * 4 || rect.isEmpty()
        || !boundsRect().contains(rect))
        return false;
    // Row r moves to the start of the picture, r * width' on: never past the source of a later
    // row, so moving them in order loses nothing.
    uchar* base = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    const std::size_t rowBytes = std::size_t(rect.width()) * 4;
    for (int r = 0; r < rect.height(); ++r)
        std::memmove(base + std::size_t(r) * rowBytes,
            base + (rect.top() + r) * stride + qsizetype(rect.left()) * 4, rowBytes);
    auto* held = new QImage(std::move(m_image));
    QImage cut(base, rect.width(), rect.height(), qsizetype(rect.width()) * 4,
        QImage::Format_ARGB32, releaseHeldImage, held);
    if (cut.isNull()) {
        m_image = std::move(*held);
        delete held;
        return false;
    }
    m_image = std::move(cut);
    return true;
}

void Bitmap32::clear(Color32 color)
{
    if (empty())
        return;
    const std::size_t count = std::size_t(width()) * std::size_t(height());
    std::fill_n(bits(), count, color);
}

void Bitmap32::fillRect(const QRect& rect, Color32 color)
{
    const QRect r = rect & boundsRect();
    if (r.isEmpty())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill_n(scanLine(y) + r.left(), r.width(), color);
}

void Bitmap32::fillRectBlended(const QRect& rect, Color32 color)
{
    const QRect r = rect & boundsRect();
    if (r.isEmpty())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        Color32* row = scanLine(y) + r.left();
        for (int x = 0; x < r.width(); ++x)
            row[x] = m_combineMode == CombineMode::Blend ? blendPixel(color, row[x], 255)
                                                         : mergePixel(color, row[x], 255);
    }
}

void Bitmap32::frameRect(const QRect& rect, Color32 color)
{
    if (rect.isEmpty())
        return;
    fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color);
    fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), color);
    fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), color);
    fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), color);
}

void Bitmap32::resetAlpha(unsigned alpha)
{
    if (empty())
        return;
    const Color32 a = Color32(std::min(alpha, 255u)) << 24;
    Color32* p = bits();
    const std::size_t count = std::size_t(width()) * std::size_t(height());
    for (std::size_t i = 0; i < count; ++i)
        p[i] = (p[i] & 0x00FFFFFFu) | a;
}

Color32* Bitmap32::bits()
{
    return m_image.isNull() ? nullptr : reinterpret_cast<Color32*>(m_image.bits());
}

const Color32* Bitmap32::bits() const
{
    return m_image.isNull() ? nullptr : reinterpret_cast<const Color32*>(m_image.constBits());
}

Color32* Bitmap32::scanLine(int y)
{
    return reinterpret_cast<Color32*>(m_image.scanLine(y));
}

const Color32* Bitmap32::scanLine(int y) const
{
    return reinterpret_cast<const Color32*>(m_image.constScanLine(y));
}

Color32 Bitmap32::pixelS(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return m_outerColor;
    return pixel(x, y);
}

void Bitmap32::setPixelS(int x, int y, Color32 c)
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return;
    setPixel(x, y, c);
}

void Bitmap32::assignImage(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        m_image = QImage();
        return;
    }
    QImage converted = image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    checkAllocated(converted, image.width(), image.height());
    m_image = std::move(converted);
}

void Bitmap32::takeOver(Bitmap32& other)
{
    if (&other == this)
        return;
    m_image = std::move(other.m_image);
    other.m_image = QImage();
    m_mask = std::move(other.m_mask);
    other.m_mask = ByteMap();
}

void Bitmap32::drawTo(Bitmap32& target, int x, int y) const
{
    drawTo(target, QRect(x, y, width(), height()), boundsRect(), target.boundsRect());
}

void Bitmap32::drawTo(Bitmap32& target, int x, int y, const QRect& sourceRect) const
{
    drawTo(target, QRect(QPoint(x, y), sourceRect.size()), sourceRect, target.boundsRect());
}

void Bitmap32::drawTo(Bitmap32& target, const QRect& targetRect) const
{
    drawTo(target, targetRect, boundsRect(), target.boundsRect());
}

void Bitmap32::drawTo(Bitmap32& target, const QRect& targetRect, const QRect& sourceRect) const
{
    drawTo(target, targetRect, sourceRect, target.boundsRect());
}

void Bitmap32::drawTo(
    Bitmap32& target, const QRect& targetRect, const QRect& sourceRect, const QRect& clipRect) const
{
    if (empty() || target.empty() || targetRect.isEmpty() || sourceRect.isEmpty())
        return;
    if (&target == this) {
        // Drawing a bitmap onto itself reads pixels it has already written: use a copy.
        const Bitmap32 copy(*this);
        copy.drawTo(target, targetRect, sourceRect, clipRect);
        return;
    }
    const QRect clippedSource = sourceRect & boundsRect();
    if (clippedSource.isEmpty())
        return;

    if (sourceRect.size() == targetRect.size()) {
        const QRect placed(targetRect.topLeft() + (clippedSource.topLeft() - sourceRect.topLeft()),
            clippedSource.size());
        const QRect visible = placed & target.boundsRect() & clipRect;
        if (visible.isEmpty())
            return;
        const QPoint from = clippedSource.topLeft() + (visible.topLeft() - placed.topLeft());
        for (int row = 0; row < visible.height(); ++row)
            combineRow(scanLine(from.y() + row) + from.x(),
                target.scanLine(visible.top() + row) + visible.left(), visible.width(), m_drawMode,
                m_combineMode, m_masterAlpha, m_pixelCombine);
        return;
    }

    // A source rectangle reaching beyond the bitmap shrinks the target rectangle in proportion.
    QRect placed = targetRect;
    if (clippedSource != sourceRect) {
        const double sx = double(targetRect.width()) / sourceRect.width();
        const double sy = double(targetRect.height()) / sourceRect.height();
        const int left
            = targetRect.left() + int(std::lround((clippedSource.left() - sourceRect.left()) * sx));
        const int top
            = targetRect.top() + int(std::lround((clippedSource.top() - sourceRect.top()) * sy));
        const int right = targetRect.left()
            + int(std::lround((clippedSource.right() + 1 - sourceRect.left()) * sx));
        const int bottom = targetRect.top()
            + int(std::lround((clippedSource.bottom() + 1 - sourceRect.top()) * sy));
        placed = QRect(left, top, right - left, bottom - top);
        if (placed.isEmpty())
            return;
    }
    const QRect visible = placed & target.boundsRect() & clipRect;
    if (visible.isEmpty())
        return;
    const QRect window = visible.translated(-placed.topLeft());
    std::vector<Color32> buffer(std::size_t(window.width()) * std::size_t(window.height()));
    resampleInto(*this, clippedSource, placed.size(), window, m_stretchFilter, buffer.data(),
        window.width());
    for (int row = 0; row < visible.height(); ++row)
        combineRow(buffer.data() + std::size_t(row) * window.width(),
            target.scanLine(visible.top() + row) + visible.left(), visible.width(), m_drawMode,
            m_combineMode, m_masterAlpha, m_pixelCombine);
}

void Bitmap32::flipHorizontal()
{
    for (int y = 0; y < height(); ++y) {
        Color32* row = scanLine(y);
        std::reverse(row, row + width());
    }
}

void Bitmap32::flipVertical()
{
    const int w = width();
    for (int top = 0, bottom = height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(scanLine(top), scanLine(top) + w, scanLine(bottom));
}

void Bitmap32::rotate180()
{
    if (empty())
        return;
    // Row y trades places with row h - 1 - y, each read backwards; the middle row of an odd
    // height turns on its own.
    const int w = width(), h = height();
    Color32* pixels = bits(); // detached here, not in every worker at once
    detail::parallelChunks((h + 1) / 2, 16, (long long)w * h, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            Color32* top = pixels + std::size_t(y) * w;
            Color32* bottom = pixels + std::size_t(h - 1 - y) * w;
            if (top == bottom) {
                std::reverse(top, top + w);
                continue;
            }
            for (int x = 0; x < w; ++x)
                std::swap(top[x], bottom[w - 1 - x]);
        }
    });
}

void Bitmap32::rotate90Clockwise()
{
    const int h = height();
    if (!empty())
        m_image
            = turnedQuarter(*this, [h](int x, int y) { return std::size_t(x) * h + (h - 1 - y); });
}

void Bitmap32::rotate90CounterClockwise()
{
    const int w = width(), h = height();
    if (!empty())
        m_image
            = turnedQuarter(*this, [w, h](int x, int y) { return std::size_t(w - 1 - x) * h + y; });
}

} // namespace albumen
