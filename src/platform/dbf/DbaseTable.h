#pragma once

// dBASE IV tables with their memo files, as the special-dates table, the text
// collections and the calendar clip-art keep them.
//
// The whole table lives in memory; Save writes the ".dbf" and its ".dbt" under
// temporary names and then puts both in place, so a failed save leaves the old pair.
// Texts are raw bytes: the tables hold UTF-8 and callers decode them.

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

namespace albumen::dbf {

// A file that is not a table we can read, or a table that cannot be written.
class DbaseError : public std::runtime_error {
public:
    explicit DbaseError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Integer = 'I', // four bytes, little-endian
    Logical = 'L',
    Date = 'D',
    Memo = 'M',
};

struct FieldDefinition {
    QByteArray name; // up to 10 characters
    FieldType type = FieldType::Character;
    int length = 0; // Date, Logical, Memo and Integer have fixed lengths
    int decimals = 0;
};

// How memos are stored: dBASE IV blocks ("FF FF 08 00" + length) or dBASE III texts
// ended by 1A 1A. Both are read.
enum class MemoFormat { DbaseIV, DbaseIII };

class DbaseTable {
public:
    DbaseTable() = default;

    // A new empty table for `fileName` (".dbf"); nothing is written before Save.
    void Create(const QString& fileName, const std::vector<FieldDefinition>& fields,
        MemoFormat memoFormat = MemoFormat::DbaseIV);
    // Reads the table and its memo file; throws DbaseError.
    void Open(const QString& fileName);
    // Writes both files (throws DbaseError; the old files then stay as they were).
    void Save();
    void Close();
    bool IsOpen() const { return m_open; }
    QString FileName() const { return m_fileName; }
    QString MemoFileName() const;

    const std::vector<FieldDefinition>& Fields() const { return m_fields; }
    int FieldIndex(const QByteArray& name) const; // ignoring case, -1 when absent
    int RecordCount() const; // records not marked deleted
    bool HasMemoFields() const;
    int MemoBlockSize() const { return m_blockSize; }

    // The current record: First, Next and Eof walk the records not marked deleted.
    void First();
    void Next();
    bool Eof() const;
    // The first record (from the start) whose field equals the value ignoring ASCII
    // case (trailing blanks of the field ignored); it becomes the current record.
    bool Locate(const QByteArray& fieldName, const QByteArray& value);

    // Editing: Append starts a new record, Edit a change of the current one; Set*
    // change the pending record and Post stores it. Cancel drops it.
    void Append();
    void Edit();
    void Post();
    void Cancel();
    // Removes every record.
    void Zap();
    // Marks the current record deleted (it stays in the file with its mark, and readers
    // skip it) and moves on to the next record that is not deleted.
    void Delete();
    // The 1-based position of the current record in the file, deleted records counted;
    // 0 at the end.
    int RecordNumber() const;
    // Makes the record at that position current; false (and no change) when there is
    // none or it is deleted.
    bool GoTo(int recordNumber);

    // Field values of the current (or pending) record; throws DbaseError for an unknown
    // field or when there is no current record.
    QByteArray Bytes(const QByteArray& fieldName) const; // character: trailing blanks cut
    double Number(const QByteArray& fieldName) const;
    bool Logical(const QByteArray& fieldName) const;
    QDate Date(const QByteArray& fieldName) const;
    void SetBytes(const QByteArray& fieldName, const QByteArray& value);
    void SetNumber(const QByteArray& fieldName, double value);
    void SetLogical(const QByteArray& fieldName, bool value);
    void SetDate(const QByteArray& fieldName, const QDate& value);

    // Limits that keep hostile files from asking for memory they do not hold.
    static constexpr int MaximumFields = 255;
    static constexpr int MaximumMemoSize = 16 * 1024 * 1024;

    // Runs between writing the memo file and the table under their temporary names;
    // tests throw from it to show what a failed save leaves behind.
    static std::function<QByteArray(const QByteArray&)> SaveFaultForTesting;

private:
    struct Record {
        bool deleted = false;
        QByteArray data; // the field bytes after the deletion flag
        std::vector<QByteArray> memos; // one per field; used for memo fields only
    };
    const FieldDefinition& field(const QByteArray& name, int& index) const;
    const Record& current() const;
    Record& writable();
    int offsetOf(int index) const { return m_offsets[size_t(index)]; }
    void layoutFields();
    void skipDeleted();
    void readMemos(const QByteArray& memoFile, int version);
    QByteArray memoBytes(const QByteArray& memoFile, qint64 block, bool dbase4) const;

    QString m_fileName;
    bool m_open = false;
    std::vector<FieldDefinition> m_fields;
    std::vector<int> m_offsets;
    int m_recordLength = 1;
    MemoFormat m_memoFormat = MemoFormat::DbaseIV;
    int m_blockSize = 512;
    std::vector<Record> m_records;
    qsizetype m_current = 0;
    enum class State { Browse, Edit, Insert } m_state = State::Browse;
    Record m_pending;
};

} // namespace albumen::dbf
