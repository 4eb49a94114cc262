#pragma once

#include "foundation/files/ZTFileStream.h"

#include <functional>

namespace albumen {

// 26-byte header of every entry of a "LIB " library.
struct TLibEntryHeader {
    char Kind[4] = {0, 0, 0, 0};
    qint32 Size = 0; // payload bytes after the header
    qint16 Version = 0; // not read by the library readers
    char Name[16] = {}; // lower case, at most 15 characters, zero-filled
};

// Reader of "LIB " library files: many small files in one, each found by kind and name.
class TZTLibReader : public TZTFileStream {
public:
    using EnumCallback = std::function<void(TZTLibReader& reader, const QString& text, bool& stop)>;

    explicit TZTLibReader(const QString& fileName);

    // Reads the library header at the current position.
    bool IsLibrary();

    // Positions the stream right after the entry's header, or, with a chunk id, right after
    // the header of that chunk inside the entry. A stored name equal to `name` (ignoring
    // ASCII case) wins; only when none is equal does a stored name that begins with it match.
    bool FindEntry(const QString& name, const QByteArray& kind, const QByteArray& chunkId = {});

    // Calls the callback once per entry, the stream at the entry's header, until it stops.
    void EnumEntries(const QString& text, const EnumCallback& callback);

    // The header last read by FindEntry or EnumEntries.
    const TLibEntryHeader& Entry() const { return m_entry; }

    static TLibEntryHeader ReadEntryHeader(TChunkMgr& chunks);
    static bool NameMatches(const TLibEntryHeader& entry, const QByteArray& lowerName, bool exact);

private:
    bool findEntry(const QByteArray& lowerName, const QByteArray& kind, const QByteArray& chunkId,
        bool exact, bool& found);

    TLibEntryHeader m_entry;
};

// Copies one entry, header and payload, into a file of its own. Raises when the library
// cannot be opened or the target cannot be written.
bool ExtractLibraryEntry(const QString& libraryFile, const QString& targetFile,
    const QByteArray& kind, const QString& name);

// Writer of "LIB " libraries (version 2) for our own content tools.
class TZTLibWriter {
public:
    explicit TZTLibWriter(const QString& fileName); // written through a temporary file
    // `payload` is the entry's chunk data; the name is stored lower case, cut to 15.
    void AddEntry(
        const QByteArray& kind, const QString& name, const QByteArray& payload, qint16 version = 0);
    void Commit();

private:
    TZTFileStream m_stream;
};

} // namespace albumen
