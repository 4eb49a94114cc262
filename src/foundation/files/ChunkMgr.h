#pragma once

#include "foundation/files/StreamError.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

namespace albumen {

class Bitmap32;

struct TChunkHeader {
    char Id[4] = {0, 0, 0, 0};
    qint32 Size = 0;
};

// Kinds of payload WriteImage can write.
enum : int { ImageKindRaw = 0, ImageKindBmp = 1, ImageKindPng = 2, ImageKindJpeg = 3 };

// Reader and writer of the program's chunked container over any seekable device the caller
// owns. Values are little-endian without alignment; a chunk is a 4-character id, an int32
// payload size and the payload. Short reads and counts that cannot fit in what is left of
// the device raise EReadError; the end of data is reported by ReadChunkHeader, SkipChunk
// and FindChunk answering false.
class TChunkMgr {
public:
    explicit TChunkMgr(QIODevice& stream);

    // The header of the chunk last read or about to be written.
    TChunkHeader Header;

    QIODevice& Stream() const { return m_stream; }

    static void CopyId(char* id, int maxCount, const QByteArray& text);
    static bool SameId(const char* buffer, const QByteArray& text);

    void BeginChunk();
    qint64 PopPosition();
    void WriteChunkHeader(const TChunkHeader& header);
    void EndChunk(qint64 start, TChunkHeader& header);

    bool CheckTag(const QByteArray& tag);
    bool ReadChunkHeader();
    bool FindChunk(const QByteArray& id);
    bool SkipChunk();

    void ReadBuffer(void* buffer, qint64 count);
    void WriteBuffer(const void* buffer, qint64 count);
    bool ReadBool();
    void WriteBool(bool value);
    qint16 ReadSmallInt();
    void WriteSmallInt(qint16 value);
    qint32 ReadInteger();
    void WriteInteger(qint32 value);
    float ReadSingle();
    void WriteSingle(float value);
    double ReadDouble();
    void WriteDouble(double value);
    QByteArray ReadText(bool scrambled = false);
    void WriteText(const QByteArray& text, bool scrambled = false);
    QString ReadWideText();
    void WriteWideText(const QString& text);

    // Reads an image blob; the bitmap then draws blended with the stored master alpha.
    void ReadImage(Bitmap32& bitmap);
    // No bitmap (or an empty one) writes the empty image.
    void WriteImage(const Bitmap32* bitmap, bool alpha, int jpegQuality, int kind);

    // Bytes left between the position and the end of the device.
    qint64 Remaining() const;

    // Every scrambled text of every file shares this byte.
    static constexpr quint8 ScrambleByte = 0xA7;

private:
    // One little-endian number of the stream, the way every stored number is kept.
    template <typename T>
    T readLittle();
    template <typename T>
    void writeLittle(T value);
    // Where the payload of the chunk last read ends; image decoders stop there.
    qint64 imageLimit() const;

    QIODevice& m_stream;
    std::vector<qint64> m_positions;
    qint64 m_chunkEnd = -1;
};

} // namespace albumen
