#pragma once

#include "foundation/files/StreamError.h"
#include "platform/bitmap/ByteMap.h"

#include <QString>

class QIODevice;

namespace albumen {

// A byte map stored as a "MASK" record: a 19-byte header ("MASK", int32 bytes after the
// header, int16 256, int32 width, int32 height, byte 1), then, for a non-empty map, an
// int32 length and the map bytes as one bzip2 stream (block size 9).
class TMask32 : public ByteMap {
public:
    using ByteMap::ByteMap;

    void SaveToStream(QIODevice& stream) const;
    void SaveToFile(const QString& fileName) const; // replaces the file atomically
    void LoadFromStream(QIODevice& stream); // raises EReadError
    void LoadFromFile(const QString& fileName);
};

// The same record for any byte map (a bitmap's own mask, for one).
void SaveMaskRecord(const ByteMap& map, QIODevice& stream);
void LoadMaskRecord(ByteMap& map, QIODevice& stream);

} // namespace albumen
