#pragma once

#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/RowShrinker.h"

#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

namespace albumen {

// The rows one of our readers decodes, in the order its file holds them, made into the
// picture: whole, or with a non-empty `wanted` made small as they come (RowShrinker), so a
// thumbnail of a poster holds the thumbnail and a row. Rows stored bottom-up or right to left
// are put the right way here; the squares each small pixel averages are those of the picture
// decoded whole and made small, whichever way its rows come.
class PictureRows {
public:
    // Takes from the decode budget the picture (or its small copy), a row and `readerBytes`
    // of the reader's own; raises ImageFileError where that cannot fit.
    PictureRows(const char* what, int width, int height, QSize wanted, std::int64_t readerBytes,
        bool bottomUp = false, bool rightToLeft = false);

    // Where the reader writes its next row, `width` pixels from the file's first one.
    Color32* next() { return m_into; }
    // The row at next() is written; ends the decode here when it is to end (DecodeWatch).
    void done();
    // The picture; rows not given stay transparent.
    Bitmap32 take();

private:
    Color32* rowTarget(int fileRow);

    int m_width, m_height;
    bool m_bottomUp, m_rightToLeft;
    int m_row = 0; // rows done, in the file's order
    DecodeMemory::Lease m_lease;
    Bitmap32 m_whole;
    // Made small: the rows after the first `m_firstRows` go to the main shrinker. A picture
    // stored bottom-up gives its bottom rows first; where its height is no multiple of the
    // factor, those that make the last, shorter square are shrunk apart.
    int m_firstRows = 0;
    std::optional<RowShrinker> m_first, m_main;
    std::vector<Color32> m_buffer;
    Color32* m_into = nullptr;
};

} // namespace albumen
