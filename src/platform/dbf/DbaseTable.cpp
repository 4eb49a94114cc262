/*
 * Reads a dBASE table and its memo file wholly into memory, lets callers walk and change the
 * records there, and writes both files anew on Save. Open checks the header against the file's
 * size, lays out the fields and then loads the memo texts. Changes go through one pending record:
 * Append or Edit fills it, the setters write to it, and Post stores it or Cancel drops it. Getters
 * read the pending record during such a change and the current one otherwise. The disk stays as it
 * was until Save.
 */
#include "platform/dbf/DbaseTable.h"

#include "platform/files/SafeFileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace albumen::dbf {

namespace {

quint16 readUint16(const char* p)
{
    // The quint8 casts keep a byte such as 0x80 from being sign-extended where char is signed.
    // Bytes 21 01 give 0x0121, or 289.
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 readUint32(const char* p)
{
    // Widening to quint32 before the shifts keeps the top byte from running into the sign bit of
    // an int.
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}

// Overwrites bytes in place, low byte first, so the array must already reach past the position
// written.
void putUint16(QByteArray& b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void putUint32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Strips spaces and zero bytes from the end alone; leading spaces are part of the value and stay.
QByteArray trimRight(const QByteArray& bytes)
{
    qsizetype n = bytes.size();
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
        --n;
    return bytes.left(n);
}

bool equalIgnoringAsciiCase(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && qstrnicmp(a.constData(), b.constData(), a.size()) == 0;
}

// Some types dictate their own width, whatever the caller asked for: a date is eight digits, a
// memo field a ten-character block number. Other types keep the given length.
int fixedLength(FieldType type, int length)
{
    switch (type) {
    case FieldType::Date:
        return 8;
    case FieldType::Logical:
        return 1;
    case FieldType::Memo:
        return 10;
    case FieldType::Integer:
        return 4;
    default:
        return length;
    }
}

// Guards the cast from a file byte to FieldType, so that no unlisted value enters the field list.
bool knownType(char type)
{
    return QByteArrayView("CNFILDM").contains(type);
}

} // namespace

// Offsets start at 1 because byte 0 of a stored record is its deletion mark. Fields of 10 and 8
// bytes get offsets 1 and 11, and the record length is 19. Must run again whenever m_fields
// changes.
void DbaseTable::layoutFields()
{
    m_offsets.clear();
    int offset = 1;
    for (const FieldDefinition& f : m_fields) {
        m_offsets.push_back(offset);
        offset += f.length;
    }
    m_recordLength = offset;
}

// Sets up an empty table in memory; no file is made until Save.
void DbaseTable::Create(
    const QString& fileName, const std::vector<FieldDefinition>& fields, MemoFormat memoFormat)
{
    if (fields.empty() || int(fields.size()) > MaximumFields)
        throw DbaseError(QStringLiteral("A table needs 1 to %1 fields").arg(MaximumFields));
    // The definitions are checked in a copy before Close runs, so a rejected one leaves the table
    // that was open untouched.
    std::vector<FieldDefinition> checked;
    for (FieldDefinition f : fields) {
        f.length = fixedLength(f.type, f.length);
        f.name = f.name.toUpper(); // dBASE keeps field names in capitals
        // A name has 11 bytes in the file, which leaves room for a closing zero after 10
        // characters. The length must fit the single byte that holds it.
        if (f.name.isEmpty() || f.name.size() > 10 || f.length < 1 || f.length > 254
            || f.decimals < 0 || f.decimals > 15)
            throw DbaseError(
                QStringLiteral("Bad field definition \"%1\"").arg(QString::fromLatin1(f.name)));
        checked.push_back(f);
    }
    Close();
    m_fileName = fileName;
    m_fields = std::move(checked);
    m_memoFormat = memoFormat;
    m_blockSize = 512;
    layoutFields();
    m_open = true;
}

// Drops records and any pending change without saving. The file name, memo format and block size
// stay until Create or Open sets them.
void DbaseTable::Close()
{
    m_open = false;
    m_fields.clear();
    m_offsets.clear();
    m_records.clear();
    m_current = 0;
    m_state = State::Browse;
}

QString DbaseTable::MemoFileName() const
{
    const QFileInfo info(m_fileName);
    // Keep the case of the table's extension for the memo file's.
    const bool upper = info.suffix() == QLatin1String("DBF");
    // Only the last extension is replaced: "a.b.DBF" gives "a.b.DBT". A mixed-case "Dbf" gets the
    // lower-case form.
    return info.path() + QLatin1Char('/') + info.completeBaseName()
        + (upper ? QStringLiteral(".DBT") : QStringLiteral(".dbt"));
}

bool DbaseTable::HasMemoFields() const
{
    for (const FieldDefinition& f : m_fields)
        if (f.type == FieldType::Memo)
            return true;
    return false;
}

// The old table is closed first and m_open is set near the end, so a throw on the way leaves no
// table open.
void DbaseTable::Open(const QString& fileName)
{
    Close();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw DbaseError(
            QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    const QString bad = QStringLiteral("\"%1\" is not a dBASE table").arg(fileName);
    // The smallest header is 32 fixed bytes and the mark that ends the field list, 33 in all.
    if (data.size() < 33)
        throw DbaseError(bad);
    const char* h = data.constData();
    const int version = quint8(h[0]);
    const quint32 recordCount = readUint32(h + 4);
    const int headerLength = readUint16(h + 8);
    const int recordLength = readUint16(h + 10);
    if (headerLength < 33 || headerLength > data.size() || recordLength < 1)
        throw DbaseError(bad);

    std::vector<FieldDefinition> fields;
    // Each field descriptor takes 32 bytes, starting at byte 32. The loop ends at the 0x0D mark or
    // when a whole descriptor no longer fits: a header of 97 bytes holds two, at 32 and 64.
    for (qsizetype at = 32; at + 32 <= headerLength && h[at] != 0x0D; at += 32) {
        if (int(fields.size()) >= MaximumFields)
            throw DbaseError(bad);
        FieldDefinition f;
        // The name ends at its first zero byte, or after 11 bytes if there is none.
        f.name = QByteArray(h + at, qstrnlen(h + at, 11));
        if (!knownType(h[at + 11]))
            throw DbaseError(QStringLiteral("%1: field \"%2\" has the unknown type \"%3\"")
                                 .arg(bad, QString::fromLatin1(f.name))
                                 .arg(QLatin1Char(h[at + 11])));
        f.type = FieldType(h[at + 11]);
        f.length = quint8(h[at + 16]);
        f.decimals = quint8(h[at + 17]);
        if (f.length < 1)
            throw DbaseError(bad);
        fields.push_back(f);
    }
    if (fields.empty())
        throw DbaseError(bad);
    m_fields = fields;
    layoutFields();
    // The widths of the fields plus the deletion mark must add up to the stored record length, or
    // the offsets would cut cells at the wrong places.
    if (m_recordLength != recordLength)
        throw DbaseError(bad);
    // The stored count must fit the bytes there; a missing end-of-file mark is fine.
    if (qint64(recordCount) * recordLength > data.size() - headerLength)
        throw DbaseError(QStringLiteral("%1: the file is shorter than its records").arg(bad));

    m_records.reserve(recordCount);
    for (quint32 i = 0; i < recordCount; ++i) {
        const char* r = h + headerLength + qint64(i) * recordLength;
        Record record;
        // The deletion mark moves into its own flag and is left out of data, which is why cells
        // are later read at their offset minus 1. Deleted records are kept, so record numbers
        // still match the file.
        record.deleted = r[0] == '*';
        record.data = QByteArray(r + 1, recordLength - 1);
        record.memos.resize(m_fields.size());
        m_records.push_back(std::move(record));
    }
    m_fileName = fileName;
    // This chooses the format that Save will write; any version byte other than 0x83 counts as
    // dBASE IV.
    m_memoFormat = version == 0x83 ? MemoFormat::DbaseIII : MemoFormat::DbaseIV;
    if (HasMemoFields()) {
        QFile memo(MemoFileName());
        if (!memo.exists()) {
            // Names made on Windows may differ in case.
            const QFileInfo info(fileName);
            // MemoFileName follows the case of the table's extension, so a pair such as "X.DBF"
            // and "X.dbt" is found only by trying both spellings.
            for (const QString& candidate : {QStringLiteral(".dbt"), QStringLiteral(".DBT")}) {
                const QString path
                    = info.path() + QLatin1Char('/') + info.completeBaseName() + candidate;
                if (QFile::exists(path)) {
                    memo.setFileName(path);
                    break;
                }
            }
        }
        if (!memo.open(QIODevice::ReadOnly))
            throw DbaseError(QStringLiteral("Cannot open the memo file of \"%1\"").arg(fileName));
        readMemos(memo.readAll(), version);
    }
    m_open = true;
    First();
}

// Returns the text of the memo that starts at the given block. Relies on m_blockSize, which
// readMemos sets before its first call.
QByteArray DbaseTable::memoBytes(const QByteArray& memoFile, qint64 block, bool dbase4) const
{
    const qint64 start = block * m_blockSize;
    // Block 0 is the memo file's own header, so no memo can start there.
    if (block <= 0 || start >= memoFile.size())
        throw DbaseError(QStringLiteral("\"%1\": a memo points outside its file").arg(m_fileName));
    const char* p = memoFile.constData() + start;
    const qint64 left = memoFile.size() - start;
    // A dBASE IV memo opens with FF FF 08 00 and a four-byte length. A block without that opening
    // is read by the end-mark rule below, even in a dBASE IV file.
    if (dbase4 && left >= 8 && quint8(p[0]) == 0xFF && quint8(p[1]) == 0xFF && p[2] == 0x08
        && p[3] == 0x00) {
        const quint32 length = readUint32(p + 4); // the 8 header bytes included
        // The test for less than 8 comes first because length - 8 is unsigned and would wrap to a
        // huge number. A length of 13 means 5 bytes of text.
        if (length < 8 || length - 8 > quint64(left - 8) || length - 8 > quint32(MaximumMemoSize))
            throw DbaseError(
                QStringLiteral("\"%1\": a memo is longer than its file").arg(m_fileName));
        return QByteArray(p + 8, length - 8);
    }
    // dBASE III: the text runs to 1A 1A (a single 1A as some writers end it).
    const QByteArrayView rest(p, std::min<qint64>(left, MaximumMemoSize));
    qsizetype end = rest.indexOf(QByteArrayView("\x1a\x1a", 2));
    if (end < 0)
        end = rest.indexOf('\x1a');
    // With no end mark at all, the text is whatever remains, up to MaximumMemoSize.
    if (end < 0)
        end = rest.size();
    return QByteArray(p, end);
}

void DbaseTable::readMemos(const QByteArray& memoFile, int version)
{
    const bool dbase4 = version != 0x83;
    m_blockSize = 512;
    // The block size is stored at bytes 20 and 21 of a dBASE IV memo header. A size outside 32 to
    // 32768 is ignored and 512 stands.
    if (dbase4 && memoFile.size() >= 22) {
        const int size = readUint16(memoFile.constData() + 20);
        if (size >= 32 && size <= 32768)
            m_blockSize = size;
    }
    for (Record& record : m_records)
        for (size_t i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].type != FieldType::Memo)
                continue;
            const QByteArray pointer
                = record.data.mid(m_offsets[i] - 1, m_fields[i].length).trimmed();
            if (pointer.isEmpty())
                continue;
            bool ok = false;
            const qint64 block = pointer.toLongLong(&ok);
            // A blank, unreadable or zero pointer means that the record has no memo, and its text
            // stays empty.
            if (!ok || block == 0)
                continue;
            record.memos[i] = memoBytes(memoFile, block, dbase4);
        }
}

// Writes the whole table, deleted records included. A pending change is posted first, so it is
// saved as well.
void DbaseTable::Save()
{
    if (!m_open)
        throw DbaseError(QStringLiteral("No table to save"));
    if (m_state != State::Browse)
        Post();
    const bool memos = HasMemoFields();
    const bool dbase4 = m_memoFormat == MemoFormat::DbaseIV;

    // The memo file first: the records need its block numbers.
    QByteArray memoFile;
    // Works on a copy, since the memos get new block numbers here and those go into the record
    // bytes. In memory the texts in memos are what counts.
    std::vector<Record> records = m_records;
    if (memos) {
        // The header fills block 0, so the first memo lands in block 1.
        memoFile = QByteArray(m_blockSize, '\0');
        for (Record& record : records)
            for (size_t i = 0; i < m_fields.size(); ++i) {
                if (m_fields[i].type != FieldType::Memo)
                    continue;
                QByteArray pointer(10, ' ');
                const QByteArray& text = record.memos[i];
                if (!text.isEmpty()) {
                    // The division is exact because the file grows by whole blocks.
                    const qint64 block = memoFile.size() / m_blockSize;
                    const QByteArray number = QByteArray::number(block);
                    // The number stands at the right of its ten characters: block 12 becomes eight
                    // spaces and "12". An empty memo leaves the pointer blank.
                    pointer.replace(10 - number.size(), number.size(), number);
                    QByteArray entry;
                    if (dbase4) {
                        // The explicit size 4 is needed because the literal holds a zero byte,
                        // where a plain C string would end.
                        entry = QByteArray("\xff\xff\x08\x00", 4) + QByteArray(4, '\0') + text;
                        // The stored length counts the 8 header bytes and the text, but not the
                        // closing 0x1F added next.
                        putUint32(entry, 4, quint32(text.size() + 8));
                        entry.append('\x1f'); // where dBASE IV ends the text
                    } else {
                        entry = text + QByteArray("\x1a\x1a", 2);
                    }
                    // Rounds up to whole blocks: with 512-byte blocks an entry of 520 bytes is
                    // padded to 1024.
                    const qsizetype padded
                        = (entry.size() + m_blockSize - 1) / m_blockSize * m_blockSize;
                    entry.append(QByteArray(padded - entry.size(), '\0'));
                    memoFile.append(entry);
                }
                record.data.replace(m_offsets[i] - 1, 10, pointer);
            }
        // The number of blocks written is also the number of the next free one: the header and a
        // one-block memo give 2.
        putUint32(memoFile, 0, quint32(memoFile.size() / m_blockSize));
        if (dbase4) {
            // At most eight bytes of the name go in at byte 8, so they end before the block size
            // at byte 20.
            const QByteArray base = QFileInfo(m_fileName).completeBaseName().toLatin1().left(8);
            memoFile.replace(8, base.size(), base);
            putUint16(memoFile, 20, quint16(m_blockSize));
        }
    }

    QByteArray table(32, '\0');
    table[0] = char(memos ? (dbase4 ? 0x8B : 0x83) : 0x03);
    const QDate today = QDate::currentDate();
    // The year is kept in one byte as years since 1900, so 2024 is stored as 124.
    table[1] = char(today.year() - 1900);
    table[2] = char(today.month());
    table[3] = char(today.day());
    putUint32(table, 4, quint32(records.size()));
    // Counts the fixed header, one descriptor for each field and the 0x0D mark; two fields make
    // 97.
    putUint16(table, 8, quint16(32 + 32 * m_fields.size() + 1));
    putUint16(table, 10, quint16(m_recordLength));
    for (const FieldDefinition& f : m_fields) {
        QByteArray d(32, '\0');
        d.replace(0, f.name.size(), f.name);
        d[11] = char(f.type);
        d[16] = char(f.length);
        d[17] = char(f.decimals);
        table.append(d);
    }
    table.append('\x0d');
    for (const Record& record : records) {
        table.append(record.deleted ? '*' : ' ');
        table.append(record.data);
    }
    table.append('\x1a');

    // Both files complete and on disk under temporary names, then both into place: a
    // failure before the renames leaves the old pair untouched.
    const QString tablePath = m_fileName;
    const QString memoPath = MemoFileName();
    SafeFileWriter tableFile(tablePath);
    SafeFileWriter memo(memoPath);
    const auto failed = [](const SafeFileWriter& file) {
        return DbaseError(
            QStringLiteral("Cannot write \"%1\": %2").arg(file.fileName(), file.errorString()));
    };
    if (memos && !(memo.open() && memo.write(memoFile) && memo.finish()))
        throw failed(memo);
    // When a test has set the hook, its bytes are written in place of the table's; an unset hook
    // changes nothing.
    const QByteArray tableBytes = SaveFaultForTesting ? SaveFaultForTesting(table) : table;
    if (!(tableFile.open() && tableFile.write(tableBytes) && tableFile.finish()))
        throw failed(tableFile);
    if (memos && !memo.commit())
        throw DbaseError(QStringLiteral("Cannot replace \"%1\"").arg(memoPath));
    if (!tableFile.commit())
        throw DbaseError(QStringLiteral("Cannot replace \"%1\"").arg(tablePath));
}

std::function<QByteArray(const QByteArray&)> DbaseTable::SaveFaultForTesting;

int DbaseTable::FieldIndex(const QByteArray& name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (equalIgnoringAsciiCase(m_fields[i].name, name))
            return int(i);
    return -1;
}

// Counts live records by walking the list, so the result can be lower than the highest record
// number.
int DbaseTable::RecordCount() const
{
    int count = 0;
    for (const Record& r : m_records)
        if (!r.deleted)
            ++count;
    return count;
}

// Keeps the rule that m_current stands on a live record or one past the last, which is what Eof
// tests.
void DbaseTable::skipDeleted()
{
    while (m_current < qsizetype(m_records.size()) && m_records[size_t(m_current)].deleted)
        ++m_current;
}

void DbaseTable::First()
{
    m_current = 0;
    skipDeleted();
}

// At the end it stays there, so further calls do no harm to the position.
void DbaseTable::Next()
{
    if (m_current < qsizetype(m_records.size()))
        ++m_current;
    skipDeleted();
}

bool DbaseTable::Eof() const
{
    return m_current >= qsizetype(m_records.size());
}

// Searches from the first record, not from the current one, and skips deleted ones. Letter case
// and trailing blanks of the value don't matter. Without a match the position stays where it was.
bool DbaseTable::Locate(const QByteArray& fieldName, const QByteArray& value)
{
    int index = 0;
    const FieldDefinition& f = field(fieldName, index);
    for (size_t i = 0; i < m_records.size(); ++i) {
        const Record& r = m_records[i];
        if (r.deleted)
            continue;
        const QByteArray stored = f.type == FieldType::Memo
            ? r.memos[size_t(index)]
            : trimRight(r.data.mid(offsetOf(index) - 1, f.length));
        if (equalIgnoringAsciiCase(stored, trimRight(value))) {
            m_current = qsizetype(i);
            return true;
        }
    }
    return false;
}

void DbaseTable::Append()
{
    if (!m_open)
        throw DbaseError(QStringLiteral("No open table"));
    m_pending = Record();
    // Spaces are the blank value of a text cell; the size leaves out the deletion mark, as in the
    // loaded records.
    m_pending.data = QByteArray(m_recordLength - 1, ' ');
    m_pending.memos.resize(m_fields.size());
    m_state = State::Insert;
}

// Works on a copy of the current record, and throws at the end of the table. m_current must not
// move before Post, which writes the copy back to that place.
void DbaseTable::Edit()
{
    m_pending = current();
    m_state = State::Edit;
}

// A new record goes to the end and becomes the current one; an edited one replaces its old self.
// In Browse state nothing happens.
void DbaseTable::Post()
{
    if (m_state == State::Insert) {
        m_records.push_back(m_pending);
        m_current = qsizetype(m_records.size()) - 1;
    } else if (m_state == State::Edit) {
        m_records[size_t(m_current)] = m_pending;
    }
    m_state = State::Browse;
}

void DbaseTable::Cancel()
{
    // Leaving the state is enough: m_pending is read only outside Browse, and the next Append or
    // Edit overwrites it.
    m_state = State::Browse;
}

void DbaseTable::Zap()
{
    m_records.clear();
    m_current = 0;
    m_state = State::Browse;
}

// Only marks the record, so the numbers of the others hold, then moves on to the next live one or
// to the end.
void DbaseTable::Delete()
{
    if (m_state != State::Browse || Eof())
        throw DbaseError(QStringLiteral("No current record"));
    m_records[size_t(m_current)].deleted = true;
    skipDeleted();
}

// Numbers start at 1 and count deleted records too; 0 means the end of the table.
int DbaseTable::RecordNumber() const
{
    return Eof() ? 0 : int(m_current) + 1;
}

// Refuses during a change, for a number out of range and for a deleted record; the position then
// stays.
bool DbaseTable::GoTo(int recordNumber)
{
    if (m_state != State::Browse || recordNumber < 1 || recordNumber > int(m_records.size())
        || m_records[size_t(recordNumber - 1)].deleted)
        return false;
    m_current = recordNumber - 1;
    return true;
}

// Gives both the definition and, through index, its place in the offsets and memos. Throws for an
// unknown name, so callers can use index unchecked.
const FieldDefinition& DbaseTable::field(const QByteArray& name, int& index) const
{
    index = FieldIndex(name);
    if (index < 0)
        throw DbaseError(QStringLiteral("Field \"%1\" not found").arg(QString::fromLatin1(name)));
    return m_fields[size_t(index)];
}

// Returns the pending record during a change, so getters see values that were set but not yet
// posted.
const DbaseTable::Record& DbaseTable::current() const
{
    if (m_state != State::Browse)
        return m_pending;
    if (Eof())
        throw DbaseError(QStringLiteral("No current record"));
    return m_records[size_t(m_current)];
}

DbaseTable::Record& DbaseTable::writable()
{
    if (m_state == State::Browse)
        throw DbaseError(QStringLiteral("The table is not being edited"));
    return m_pending;
}

QByteArray DbaseTable::Bytes(const QByteArray& fieldName) const
{
    int index = 0;
    const FieldDefinition& f = field(fieldName, index);
    const Record& r = current();
    if (f.type == FieldType::Memo)
        return r.memos[size_t(index)];
    const QByteArray raw = r.data.mid(offsetOf(index) - 1, f.length);
    // Character cells keep their leading spaces; number cells are padded on the left, so both ends
    // are trimmed.
    return f.type == FieldType::Character ? trimRight(raw) : raw.trimmed();
}

double DbaseTable::Number(const QByteArray& fieldName) const
{
    int index = 0;
    const FieldDefinition& f = field(fieldName, index);
    const QByteArray raw = current().data.mid(offsetOf(index) - 1, f.length);
    // An Integer cell holds four binary bytes, not digits. The qint32 cast restores the sign: FF
    // FF FF FF reads as -1.
    if (f.type == FieldType::Integer)
        return double(qint32(readUint32(raw.constData())));
    bool ok = false;
    const double value = raw.trimmed().toDouble(&ok);
    // A blank cell, or one filled with stars by SetNumber, reads as 0.
    return ok && std::isfinite(value) ? value : 0;
}

bool DbaseTable::Logical(const QByteArray& fieldName) const
{
    const QByteArray raw = Bytes(fieldName);
    return !raw.isEmpty() && QByteArrayView("TtYy").contains(raw[0]);
}

// A blank cell gives an invalid date, the counterpart of what SetDate stores for one.
QDate DbaseTable::Date(const QByteArray& fieldName) const
{
    return QDate::fromString(QString::fromLatin1(Bytes(fieldName)), QStringLiteral("yyyyMMdd"));
}

void DbaseTable::SetBytes(const QByteArray& fieldName, const QByteArray& value)
{
    int index = 0;
    const FieldDefinition& f = field(fieldName, index);
    Record& r = writable();
    if (f.type == FieldType::Memo) {
        if (value.size() > MaximumMemoSize)
            throw DbaseError(QStringLiteral("A memo is too long"));
        r.memos[size_t(index)] = value;
        return;
    }
    // The value is cut or padded to exactly the field's width, because a cell of another size
    // would shift the fields after it. In a numeric field of width 6, "42" gets four spaces before
    // it.
    QByteArray cell = value.left(f.length);
    if (f.type == FieldType::Numeric || f.type == FieldType::Float)
        cell = QByteArray(f.length - cell.size(), ' ') + cell; // numbers stand right
    else
        cell.append(QByteArray(f.length - cell.size(), ' '));
    r.data.replace(offsetOf(index) - 1, f.length, cell);
}

void DbaseTable::SetNumber(const QByteArray& fieldName, double value)
{
    int index = 0;
    const FieldDefinition& f = field(fieldName, index);
    if (f.type == FieldType::Integer) {
        QByteArray cell(4, '\0');
        // Rounds to a whole number, which must fit a signed 32-bit integer, and stores it low byte
        // first: 256 becomes 00 01 00 00.
        putUint32(cell, 0, quint32(qint32(std::nearbyint(value))));
        writable().data.replace(offsetOf(index) - 1, 4, cell);
        return;
    }
    QByteArray text = QByteArray::number(value, 'f', f.decimals);
    // Cutting the digits would store a different number. With width 5 and two decimals, 1234.5
    // becomes "1234.50", seven characters, and is stored as five stars.
    if (text.size() > f.length)
        text = QByteArray(f.length, '*'); // what dBASE shows for a number too wide
    SetBytes(fieldName, text);
}

void DbaseTable::SetLogical(const QByteArray& fieldName, bool value)
{
    SetBytes(fieldName, value ? "T" : "F");
}

void DbaseTable::SetDate(const QByteArray& fieldName, const QDate& value)
{
    // 5 March 2024 is stored as "20240305"; an invalid date passes an empty value, which SetBytes
    // pads to blanks.
    SetBytes(fieldName,
        value.isValid() ? value.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray());
}

} // namespace albumen::dbf
