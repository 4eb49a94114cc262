#include "document/project/DatesTable.h"

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace albumen {

namespace {

// Days are checked against a leap year, so that 29 February is a day like any other.
constexpr int LeapYear = 2000;

QString memoFileOf(const QString& tableFile)
{
    const QFileInfo info(tableFile);
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dbt");
}

QString temporaryNameFor(const QString& target)
{
    return target
        + QStringLiteral(".tmp%1").arg(
            QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Copies a table and its memo file over another pair: both copies are made under
// temporary names first, so the target pair is replaced only when both copies exist.
bool copyTablePair(const QString& sourceTable, const QString& targetTable)
{
    const QString sources[2] = {sourceTable, memoFileOf(sourceTable)};
    const QString targets[2] = {targetTable, memoFileOf(targetTable)};
    QString temporary[2];
    bool copied = true;
    for (int i = 0; i < 2 && copied; ++i) {
        temporary[i] = temporaryNameFor(targets[i]);
        copied = QFile::copy(sources[i], temporary[i]);
    }
    for (int i = 0; i < 2 && copied; ++i)
        copied = std::rename(QFile::encodeName(temporary[i]).constData(),
                     QFile::encodeName(targets[i]).constData())
            == 0;
    for (const QString& name : temporary)
        if (!name.isEmpty())
            QFile::remove(name);
    return copied;
}

bool tablePairExists(const QString& tableFile)
{
    return QFileInfo(tableFile).isFile() && QFileInfo(memoFileOf(tableFile)).isFile();
}

// The table opened, or written empty first when it is missing ("automatic creation").
void openCreating(dbf::DbaseTable& table, const QString& tableFile)
{
    if (!QFileInfo::exists(tableFile)) {
        table.Create(tableFile, DatesTableFields());
        table.Save();
        return;
    }
    table.Open(tableFile);
}

// The user's default table starts with the edition's days when there is no table yet.
void seedDefaultTable(const QString& tableFile)
{
    if (QFileInfo::exists(tableFile))
        return;
    const QString edition = GetLocalizedDataFile(QStringLiteral("dates.dbf"));
    if (tablePairExists(edition) && !copyTablePair(edition, tableFile))
        DebugLog(QStringLiteral("Dates: the edition's table could not be copied to ") + tableFile);
}

// The day of a stored key, or false for a key that is no day: not a number after the
// padding is trimmed, or no month and day of a leap year.
bool dayOfKey(const QByteArray& id, std::int32_t& month, std::int32_t& day)
{
    bool ok = false;
    const int key = id.trimmed().toInt(&ok);
    if (!ok || key < 0)
        return false;
    month = key / 100;
    day = key % 100;
    return QDate(LeapYear, month, day).isValid();
}

} // namespace

int DateKey(int month, int day)
{
    return month * 100 + day;
}

const std::vector<dbf::FieldDefinition>& DatesTableFields()
{
    static const std::vector<dbf::FieldDefinition> fields{
        {"ID", dbf::FieldType::Character, 20, 0},
        {"TEXT", dbf::FieldType::Memo, 10, 0},
        {"STYLE", dbf::FieldType::Character, 128, 0},
        {"TYPE", dbf::FieldType::Numeric, 11, 0},
    };
    return fields;
}

QString DatesTableFileName(const QString& fileName)
{
    return ExpandToNativePath(fileName.isEmpty() ? QStringLiteral("{_data}\\dates.dbf") : fileName);
}

void CreateDatesTable(const QString& fileName)
{
    const QString tableFile = DatesTableFileName(fileName);
    if (fileName.isEmpty())
        seedDefaultTable(tableFile);
    dbf::DbaseTable table;
    openCreating(table, tableFile);
    table.Close();
}

void TDatesTable::Load(const QString& fileName)
{
    m_table.Close();
    m_entries.clear();
    m_keptRecords.clear();
    m_defaultTable = fileName.isEmpty();
    m_fileName = DatesTableFileName(fileName);

    // A table without its memo file cannot be read: it gives way to a fresh one.
    if (!tablePairExists(m_fileName)) {
        if (QFileInfo::exists(m_fileName))
            DebugLog(QStringLiteral("Dates: deleting ") + m_fileName
                + QStringLiteral(", its memo file is missing"));
        QFile::remove(m_fileName);
        QFile::remove(memoFileOf(m_fileName));
    }
    if (m_defaultTable)
        seedDefaultTable(m_fileName);
    openCreating(m_table, m_fileName);

    const bool hasStyle = m_table.FieldIndex("style") >= 0;
    const bool hasType = m_table.FieldIndex("type") >= 0;
    const bool hasText = m_table.FieldIndex("text") >= 0;
    for (m_table.First(); !m_table.Eof(); m_table.Next()) {
        TDateEntry entry;
        const QByteArray id = m_table.Bytes("id");
        const QByteArray text = hasText ? m_table.Bytes("text") : QByteArray();
        const QByteArray style = hasStyle ? m_table.Bytes("style") : QByteArray();
        const double type = hasType ? m_table.Number("type") : 0;
        if (!dayOfKey(id, entry.Month, entry.Day)) {
            m_keptRecords.push_back({id, text, style, type});
            continue;
        }
        entry.Text = QString::fromUtf8(text);
        entry.Style = style;
        entry.Type = std::int32_t(type);
        m_entries.push_back(std::move(entry));
    }
    Sort();
}

void TDatesTable::Sort()
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
        [](const TDateEntry& a, const TDateEntry& b) { return DateKey(a) < DateKey(b); });
}

void TDatesTable::JoinDays(std::vector<TDateEntry>& entries)
{
    std::vector<TDateEntry> joined;
    for (TDateEntry& entry : entries) {
        if (!joined.empty() && DateKey(joined.back()) == DateKey(entry)) {
            TDateEntry& first = joined.back();
            if (!first.Text.isEmpty())
                first.Text += QStringLiteral("\r\n");
            first.Text += entry.Text;
            continue;
        }
        joined.push_back(std::move(entry));
    }
    entries = std::move(joined);
}

void TDatesTable::Save(bool copyAsDefault)
{
    Sort();
    JoinDays(m_entries);
    if (!m_table.IsOpen())
        openCreating(m_table, m_fileName);
    const bool hasStyle = m_table.FieldIndex("style") >= 0;
    const bool hasType = m_table.FieldIndex("type") >= 0;
    auto put
        = [&](const QByteArray& id, const QByteArray& text, const QByteArray& style, double type) {
              m_table.Append();
              m_table.SetBytes("id", id);
              m_table.SetBytes("text", text);
              if (hasStyle)
                  m_table.SetBytes("style", style);
              if (hasType)
                  m_table.SetNumber("type", type);
              m_table.Post();
          };
    try {
        // The new content is built in memory; the files change only in the final Save.
        m_table.Zap();
        for (const TDateEntry& entry : m_entries)
            put(QByteArray::number(DateKey(entry)), entry.Text.toUtf8(), entry.Style, entry.Type);
        for (const KeptRecord& kept : m_keptRecords)
            put(kept.id, kept.text, kept.style, kept.type);
        m_table.Save();
    } catch (...) {
        m_table.Close();
        throw;
    }
    m_table.Close();

    if (copyAsDefault && !m_defaultTable) {
        const QString target = DatesTableFileName({});
        if (!copyTablePair(m_fileName, target))
            throw std::runtime_error(
                QStringLiteral("Cannot copy the dates table to %1").arg(target).toStdString());
    }
}

} // namespace albumen
