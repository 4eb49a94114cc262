#pragma once

// The special-dates table: the days calendar pages mark (birthdays, holidays) with their
// texts. The user's default table is `{_data}\dates.dbf`, each book has its own copy in
// `{home}\dates.dbf`; both are dBASE IV tables with a ".dbt" memo file. Calendar text
// boxes find a day by its key (month x 100 + day) in the field `id`.
//
// `type` is written as a numeric field (N 11.0): TDbf's dBASE IV level has no binary
// integer, and 11 digits hold every 32-bit value with its sign. Tables whose `type` is a
// binary integer ("I") or a narrower numeric field read the same way.

#include "platform/dbf/DbaseTable.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace albumen {

// One day of the editor's list.
struct TDateEntry {
    std::int32_t Type = 0;
    std::int32_t Month = 0;
    std::int32_t Day = 0;
    QString Text;
    // The calendar boxes' text style. The editor never changes it, but a save must not
    // lose it either.
    QByteArray Style;
};

// month x 100 + day: 24 December is 1224, 1 January 101.
int DateKey(int month, int day);
inline int DateKey(const TDateEntry& entry)
{
    return DateKey(entry.Month, entry.Day);
}

// The fields of a new table, in order: id C20, text M, style C128, type N11.
const std::vector<dbf::FieldDefinition>& DatesTableFields();

// The native file name of a table: the stored name with its tokens expanded, or the
// user's default table `{_data}\dates.dbf` for an empty name.
QString DatesTableFileName(const QString& fileName);

// Makes sure the table exists: a missing table is written empty with the fields above.
// The user's default table (empty name) starts as a copy of the edition's default days
// (`{data}\dates.dbf` with its memo file, a translated copy in the language folder first)
// when the edition has them. Throws dbf::DbaseError when it cannot be written.
void CreateDatesTable(const QString& fileName = {});

// The table as the editor works on it: loaded into a list of entries, saved back whole.
class TDatesTable {
public:
    // Reads the table into Entries(), sorted by day. A table whose memo file is missing
    // is deleted (and the deletion logged), so that a fresh empty one takes its place; a
    // missing table is created. Records whose `id` is no day (not a number, or no month
    // and day of a leap year) are left out of the list but written back unchanged by Save.
    // Throws dbf::DbaseError for a file that is not a table.
    void Load(const QString& fileName = {});
    // True when Load had no name: the user's default table itself is being edited.
    bool IsDefaultTable() const { return m_defaultTable; }
    QString FileName() const { return m_fileName; }

    std::vector<TDateEntry>& Entries() { return m_entries; }
    const std::vector<TDateEntry>& Entries() const { return m_entries; }

    // Sorts the list by DateKey; entries of one day keep their order.
    void Sort();
    // Joins neighbouring entries of one day into the first: texts with CR LF between
    // them (an empty first text is replaced), the first entry's type and style kept.
    static void JoinDays(std::vector<TDateEntry>& entries);

    // Sorts, joins the days and writes the list as the table's whole content. Both files
    // are written under temporary names and replace the old pair together, so a failed save
    // (dbf::DbaseError) leaves the table as it was. With copyAsDefault the saved table then
    // also becomes the user's default table (std::runtime_error when that copy fails).
    void Save(bool copyAsDefault = false);

private:
    dbf::DbaseTable m_table;
    QString m_fileName;
    bool m_defaultTable = false;
    std::vector<TDateEntry> m_entries;
    struct KeptRecord {
        QByteArray id, text, style;
        double type = 0;
    };
    std::vector<KeptRecord> m_keptRecords;
};

} // namespace albumen
