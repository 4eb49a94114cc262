/*
 * Writes the input out as a table and a memo file, then reads the fields of each record until Eof
 * or a DbaseError.
 */
#include "platform/dbf/DbaseTable.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QFile>

using namespace albumen;

// The first byte splits the input into the table and its memo file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // With 101 bytes and a first byte of 2, the table gets 32 bytes and the memo 68.
    const size_t split = std::min<size_t>(size - 1, size_t(data[0]) * 16);
    const QString table = fuzz::inputFile(data + 1, split, "fuzz.dbf");
    // Written even when empty, so an earlier input's memo does not remain.
    fuzz::inputFile(data + 1 + split, size - 1 - split, "fuzz.dbt");
    dbf::DbaseTable reader;
    try {
        reader.Open(table);
        for (reader.First(); !reader.Eof(); reader.Next())
            for (const auto& field : reader.Fields())
                reader.Bytes(field.name);
    } catch (const dbf::DbaseError&) {
    }
    return 0;
}
