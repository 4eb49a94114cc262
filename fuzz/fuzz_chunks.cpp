/*
 * Walks the input as a chunk stream from offset 10, after one search by name, and lets each header
 * pick how its payload is read; an EReadError ends the run normally.
 */
#include "foundation/files/ChunkMgr.h"
#include "platform/bitmap/Bitmap32.h"

#include "FuzzSupport.h"

#include <QBuffer>

using namespace albumen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = fuzz::bytesOf(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TChunkMgr chunks(buffer);
    try {
        chunks.FindChunk("DATA");
        buffer.seek(10);
        // Walk the chunks as the format readers do, reading each payload in one way.
        for (int guard = 0; guard < 1000 && chunks.ReadChunkHeader(); ++guard) {
            // Taken before the payload is read, so the walk resumes at the next header however
            // much the reader consumed; a size past the buffer's end makes the seek fail and stops
            // it.
            const qint64 next = buffer.pos() + chunks.Header.Size;
            // The low two bits of the id's first byte choose: 'D' (0x44) gives 0, text.
            switch (chunks.Header.Id[0] & 3) {
            case 0:
                chunks.ReadText(true);
                break;
            case 1:
                chunks.ReadWideText();
                break;
            case 2: {
                Bitmap32 b;
                chunks.ReadImage(b);
                break;
            }
            default:
                chunks.ReadDouble();
                chunks.ReadInteger();
                chunks.ReadBool();
                break;
            }
            if (!buffer.seek(next))
                break;
        }
    } catch (const EReadError&) {
    }
    return 0;
}
