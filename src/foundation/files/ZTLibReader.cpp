/*
 * Reads and writes libraries: a short file header followed by entries back to back, each a fixed
 * header and its payload. Searching and enumerating walk the entries by seeking from one payload
 * end to the next, and hand their result over through the stream position and the last entry
 * header read. ExtractLibraryEntry relies on that position to copy an entry out. The writer puts a
 * placeholder size in the file header, appends entries, and fills the size in on Commit, which
 * also gives the file its name.
 */
#include "foundation/files/ZTLibReader.h"

#include "platform/files/SafeFileWriter.h"

#include <cstring>

namespace albumen {
namespace {

// Kind 4, size 4, version 2 and name 16 bytes.
constexpr int kEntryHeaderSize = 26;
// One less than the 16-byte name field, which leaves room for a closing zero.
constexpr int kMaxNameLength = 15;

// Lowers A to Z only; an accented capital such as É keeps its case.
QByteArray asciiLower(const QString& name)
{
    QByteArray bytes = name.toLatin1();
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return bytes;
}

} // namespace

TZTLibReader::TZTLibReader(const QString& fileName)
    : TZTFileStream(fileName, TZTFileMode::ReadDenyWrite)
{
}

// Reads at the current position and leaves the stream at the first entry when it returns true: 10
// bytes on for version 1, 22 for version 2, whose header is read again in full.
bool TZTLibReader::IsLibrary()
{
    TChunkMgr& chunks = ChunkMgr();
    const qint64 start = Position();
    char header[22];
    chunks.ReadBuffer(header, 10);
    // Little-endian: bytes 02 00 give 2. The quint8 casts keep a byte above 127 from being
    // sign-extended into the other half.
    const qint16 version = qint16(quint8(header[8]) | (quint8(header[9]) << 8));
    if (version == 1)
        return TChunkMgr::SameId(header, "LIB ");
    if (version == 2) {
        Seek(start);
        chunks.ReadBuffer(header, 22);
        return TChunkMgr::SameId(header, "LIB ");
    }
    return false;
}

TLibEntryHeader TZTLibReader::ReadEntryHeader(TChunkMgr& chunks)
{
    TLibEntryHeader entry;
    chunks.ReadBuffer(entry.Kind, 4);
    entry.Size = chunks.ReadInteger();
    entry.Version = chunks.ReadSmallInt();
    chunks.ReadBuffer(entry.Name, 16);
    // Keeps a damaged size from sending later seeks backwards or past the end of the file.
    if (entry.Size < 0 || entry.Size > chunks.Remaining())
        throw EReadError();
    return entry;
}

// `lowerName` must already be lower case; the stored name is compared as it is. Without `exact` a
// prefix is enough: "back" matches "backdrop", and an empty name matches every entry.
bool TZTLibReader::NameMatches(
    const TLibEntryHeader& entry, const QByteArray& lowerName, bool exact)
{
    if (lowerName.size() > kMaxNameLength)
        return false;
    // Bounded, since a stored name may fill all 16 bytes without a closing zero.
    const qsizetype stored = qsizetype(strnlen(entry.Name, sizeof entry.Name));
    if (exact && stored != lowerName.size())
        return false;
    return stored >= lowerName.size()
        && std::memcmp(entry.Name, lowerName.constData(), size_t(lowerName.size())) == 0;
}

// `found` reports a match of name and kind, the return value also the chunk if one was asked for.
// The first matching entry decides; later ones are not tried. On success the stream stands at the
// payload, or at the data of the chunk.
bool TZTLibReader::findEntry(const QByteArray& lowerName, const QByteArray& kind,
    const QByteArray& chunkId, bool exact, bool& found)
{
    found = false;
    Seek(0);
    if (!IsLibrary())
        return false;
    TChunkMgr& chunks = ChunkMgr();
    while (Position() < Size()) {
        m_entry = ReadEntryHeader(chunks);
        const qint64 payloadEnd = Position() + m_entry.Size;
        if (NameMatches(m_entry, lowerName, exact)
            && TChunkMgr::SameId(m_entry.Kind, kind.left(4))) {
            found = true;
            if (chunkId.isEmpty())
                return true;
            // A chunk header takes 8 bytes (id and size), so a shorter rest ends the walk.
            while (Position() + 8 <= payloadEnd) {
                chunks.ReadBuffer(chunks.Header.Id, 4);
                chunks.Header.Size = chunks.ReadInteger();
                if (chunks.Header.Size < 0 || Position() + chunks.Header.Size > payloadEnd)
                    throw EReadError();
                if (TChunkMgr::SameId(chunks.Header.Id, chunkId))
                    return true;
                Seek(Position() + chunks.Header.Size);
            }
            return false;
        }
        Seek(payloadEnd);
    }
    return false;
}

bool TZTLibReader::FindEntry(const QString& name, const QByteArray& kind, const QByteArray& chunkId)
{
    const QByteArray lowerName = asciiLower(name);
    bool found = false;
    const bool result = findEntry(lowerName, kind, chunkId, true, found);
    // An exact match settles the search even if it lacks the chunk; the prefix pass runs only when
    // no entry has the full name. Thus "map" finds "map" even behind an earlier "map2".
    if (found)
        return result;
    return findEntry(lowerName, kind, chunkId, false, found);
}

// The stream must stand at the library header. Each callback starts with it at the entry's own
// header and may move it freely, as the next position is worked out beforehand.
void TZTLibReader::EnumEntries(const QString& text, const EnumCallback& callback)
{
    if (!IsLibrary())
        return;
    TChunkMgr& chunks = ChunkMgr();
    while (Position() < Size()) {
        const qint64 start = Position();
        m_entry = ReadEntryHeader(chunks);
        const qint64 next = Position() + m_entry.Size;
        Seek(start);
        bool stop = false;
        callback(*this, text, stop);
        if (stop)
            return;
        Seek(next);
    }
}

bool ExtractLibraryEntry(const QString& libraryFile, const QString& targetFile,
    const QByteArray& kind, const QString& name)
{
    TZTLibReader reader(libraryFile);
    // Version 1 libraries have a shorter header; reading the header through IsLibrary
    // keeps them readable here too.
    if (!reader.FindEntry(name, kind))
        return false;
    // The search stopped at the payload, so the entry begins one header earlier; a payload of 100
    // bytes makes a copy of 126, without any library header.
    const qint64 start = reader.Position() - kEntryHeaderSize;
    const qint64 length = kEntryHeaderSize + reader.Entry().Size;
    reader.Seek(start);
    QByteArray bytes(length, '\0');
    reader.ChunkMgr().ReadBuffer(bytes.data(), length);
    if (!SafeFileWriter::writeFile(targetFile, bytes))
        throw EWriteError();
    return true;
}

TZTLibWriter::TZTLibWriter(const QString& fileName) : m_stream(fileName, TZTFileMode::Create)
{
    TChunkMgr& chunks = m_stream.ChunkMgr();
    chunks.WriteBuffer("LIB ", 4);
    // Placeholder for the file size, filled in by Commit. With the version and reserved bytes the
    // header comes to the 22 bytes IsLibrary reads.
    chunks.WriteInteger(0);
    chunks.WriteSmallInt(2);
    const char reserved[12] = {};
    chunks.WriteBuffer(reserved, 12);
}

void TZTLibWriter::AddEntry(
    const QByteArray& kind, const QString& name, const QByteArray& payload, qint16 version)
{
    TChunkMgr& chunks = m_stream.ChunkMgr();
    TLibEntryHeader entry;
    TChunkMgr::CopyId(entry.Kind, 4, kind);
    entry.Size = qint32(payload.size());
    entry.Version = version;
    // Longer names are cut: one of 20 letters is stored as its first 15.
    const QByteArray lowerName = asciiLower(name).left(kMaxNameLength);
    std::memcpy(entry.Name, lowerName.constData(), size_t(lowerName.size()));
    chunks.WriteBuffer(entry.Kind, 4);
    chunks.WriteInteger(entry.Size);
    chunks.WriteSmallInt(entry.Version);
    chunks.WriteBuffer(entry.Name, 16);
    chunks.WriteBuffer(payload.constData(), payload.size());
}

void TZTLibWriter::Commit()
{
    TChunkMgr& chunks = m_stream.ChunkMgr();
    const qint64 end = m_stream.Position();
    // The size field follows the 4-byte id. It counts the file header too: one entry with 100
    // bytes of payload gives 22 + 26 + 100 = 148. It has to be written before the stream's Commit
    // closes the file.
    m_stream.Seek(4);
    chunks.WriteInteger(qint32(end));
    m_stream.Seek(end);
    m_stream.Commit();
}

} // namespace albumen
