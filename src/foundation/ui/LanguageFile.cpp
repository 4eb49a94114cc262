/*
 * Indexes a text file of several languages by language block and section header, and answers
 * section lookups from that index. TLanguageFileIndex::Get looks in a process-wide cache first and
 * has LanguageFileCache::build parse the file in one pass when it is new or changed; ReadSection
 * then searches the index and copies out raw lines. Text stays undecoded bytes here: each item
 * carries the code page of its block, and callers split it with LanguageItemKey and
 * LanguageItemValue before converting.
 */
#include "foundation/ui/LanguageFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace albumen {

const std::vector<TLanguageInfo>& LanguageTable()
{
    // GERMAN has to stay in front: FindLanguageInfo answers an unknown name with the first row.
    static const std::vector<TLanguageInfo> table = {
        {"GERMAN", 1252, 0, 0x0407, 0x0407, 0},
        {"ENGLISH", 1252, 0, 0x0407, 0x0409, 0},
        {"SPANISH", 1252, 0, 0x0407, 0x040A, 0},
        {"FRENCH", 1252, 0, 0x0407, 0x040C, 0},
        {"ITALIAN", 1252, 0, 0x0407, 0x0410, 0},
        {"DUTCH", 1252, 0, 0x0407, 0x0413, 0},
        {"RUSSIAN", 1251, 204, 0x0419, 0x0419, 0},
        {"HEBREW", 1255, 177, 0x040D, 0x040D, 1},
        {"ARABIC", 1256, 178, 0x0C01, 0x0401, 1},
        {"THAI", 874, 222, 0x041E, 0x041E, 0},
        {"SIMPCHINESE", 936, 134, 0x0804, 0x1004, 0},
        {"TRADCHINESE", 950, 136, 0x0804, 0x0404, 0},
        {"PORTUGUESE", 1252, 0, 0x0407, 0x0816, 0},
        {"GREEK", 1253, 161, 0x0408, 0x0408, 0},
        {"TURKISH", 1254, 162, 0x041F, 0x041F, 0},
    };
    return table;
}

const TLanguageInfo& FindLanguageInfo(const QString& name)
{
    const auto& table = LanguageTable();
    for (const TLanguageInfo& row : table)
        if (name.compare(QLatin1String(row.Name), Qt::CaseInsensitive) == 0)
            return row;
    return table.front();
}

QByteArray LanguageItemKey(const QByteArray& line)
{
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? line : line.left(eq);
}

QByteArray LanguageItemValue(const QByteArray& line)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return {};
    // Skips "=" and the opening quote. For A-Caption="Hi" eq is 9, start 11 and the size 14, so
    // length is 2 and the value Hi; key="" gives length 0.
    const qsizetype start = eq + 2;
    const qsizetype length = line.size() - start - 1;
    if (length <= 0)
        return {};
    QByteArray value = line.mid(start, length);
    // A plain replacement with no escape: "#130" becomes a line break followed by "0".
    value.replace("#13", "\r\n");
    value.replace("#9", "\t");
    return value;
}

namespace {

// Changes ASCII letters only and keeps bytes above 127, so names and headers match the same way
// whatever the locale.
QByteArray asciiUpper(QByteArray bytes)
{
    for (char& c : bytes)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return bytes;
}

} // namespace

struct LanguageFileCache {
    struct Entry {
        qint64 size = -1;
        QDateTime modified;
        std::shared_ptr<const TLanguageFileIndex> index;
    };
    QHash<QString, Entry> entries;

    static LanguageFileCache& instance()
    {
        static LanguageFileCache cache;
        return cache;
    }

    static std::shared_ptr<const TLanguageFileIndex> build(const QByteArray& bytes)
    {
        auto index = std::make_shared<TLanguageFileIndex>();
        // Applies to lines that stand before the first "$" line.
        int codePage = 1252;
        for (QByteArray line : bytes.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            const int at = int(index->m_lines.size());
            if (line.startsWith('$')) {
                const QByteArray name = asciiUpper(line.mid(1));
                index->m_languages.append(QString::fromLatin1(name));
                index->m_languageLines.emplace_back(name, at);
                codePage = FindLanguageInfo(QString::fromLatin1(name)).CodePage;
            } else if (line.startsWith('[')) {
                const QByteArray header = asciiUpper(line);
                // Repeated headers share one entry. Their line numbers are appended in file order
                // and so stay ascending, which the binary search in ReadSection needs.
                auto it = std::find_if(index->m_headers.begin(), index->m_headers.end(),
                    [&](const auto& h) { return h.first == header; });
                if (it == index->m_headers.end())
                    index->m_headers.emplace_back(header, std::vector<int>{at});
                else
                    it->second.push_back(at);
            }
            // Blank lines, "$" lines and headers are stored too, so that a position in m_lines is
            // the line number kept in the index and m_lineCodePage runs parallel to it.
            index->m_lines.push_back(line);
            index->m_lineCodePage.push_back(codePage);
        }
        return index;
    }
};

std::shared_ptr<const TLanguageFileIndex> TLanguageFileIndex::Get(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile())
        return nullptr;
    auto& cache = LanguageFileCache::instance();
    auto it = cache.entries.find(info.absoluteFilePath());
    if (it != cache.entries.end() && it->size == info.size() && it->modified == info.lastModified())
        return it->index;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    LanguageFileCache::Entry entry;
    entry.size = info.size();
    entry.modified = info.lastModified();
    entry.index = LanguageFileCache::build(file.readAll());
    cache.entries.insert(info.absoluteFilePath(), entry);
    return entry.index;
}

// Indexes already handed out stay valid, as their holders share ownership.
void TLanguageFileIndex::ClearCache()
{
    LanguageFileCache::instance().entries.clear();
}

bool TLanguageFileIndex::ReadSection(
    const QString& language, const QString& section, TLanguageItems& items) const
{
    const QByteArray name = asciiUpper(language.toLatin1());
    const auto lang = std::find_if(m_languageLines.begin(), m_languageLines.end(),
        [&](const auto& l) { return l.first == name; });
    if (lang == m_languageLines.end())
        return false;
    const QByteArray header = '[' + asciiUpper(section.toLatin1()) + ']';
    const auto h = std::find_if(
        m_headers.begin(), m_headers.end(), [&](const auto& e) { return e.first == header; });
    if (h == m_headers.end())
        return false;
    // The first such header below the language's line: with headers at 10, 50 and 90 and the
    // language at 40, this is 50.
    const auto first = std::upper_bound(h->second.begin(), h->second.end(), lang->second);
    if (first == h->second.end())
        return false;
    // Items are appended without clearing the list, so a caller can gather several sections. The
    // code page is taken per line, so a section found in a later block keeps that block's. An
    // empty section still counts as found.
    for (size_t i = size_t(*first) + 1; i < m_lines.size(); ++i) {
        const QByteArray& line = m_lines[i];
        if (line.startsWith('[') || line.startsWith('$'))
            break;
        if (!line.isEmpty())
            items.push_back({line, m_lineCodePage[i]});
    }
    return true;
}

} // namespace albumen
