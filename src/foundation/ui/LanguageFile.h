#pragma once

// The language file: one ANSI text holding every interface language. A line "$NAME"
// opens the block of a language, whose bytes are in that language's code page; a line
// "[SECTION]" opens a section (a form's component name, or "LanguageSource" for the
// message dialogs); the other non-empty lines are items, either
//   component-property="value"   (texts written into a form's components), or
//   key="value"                  (texts looked up by key),
// with "#13" for a line break and "#9" for a tab inside the value.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace albumen {

struct TLanguageInfo {
    const char* Name;
    int CodePage;
    quint8 CharSet;
    quint32 KeyboardLocale;
    quint32 LanguageLocale;
    quint8 RightToLeft;
};

// The 15 interface languages, in their fixed order.
const std::vector<TLanguageInfo>& LanguageTable();
// The row of the name (ignoring case); row 0 when the table lacks it.
const TLanguageInfo& FindLanguageInfo(const QString& name);

// One item line of a section and the code page of the block it was read from.
struct TLanguageItem {
    QByteArray Line;
    int CodePage = 1252;
};
using TLanguageItems = std::vector<TLanguageItem>;

// The key of an item: the text before the first "=".
QByteArray LanguageItemKey(const QByteArray& line);
// The value: from the second character after the first "=" to the line's end less its
// last character (the quotes), "#13" and "#9" replaced. Lines too short to hold a quoted
// value give an empty value.
QByteArray LanguageItemValue(const QByteArray& line);

// A language file read into memory with an index of its blocks and section headers, so
// that every form's section is found without reading the file again. Files are cached by
// path and re-read when their size or time changes.
class TLanguageFileIndex {
public:
    // The cached index of the file, or none when the file does not exist or cannot be read.
    static std::shared_ptr<const TLanguageFileIndex> Get(const QString& fileName);
    static void ClearCache();

    const QStringList& Languages() const { return m_languages; }
    // The section's items in the language: the section header is searched from the
    // language's "$" line to the end of the file, so a section a language lacks is taken
    // from a language further down. False when the language or the header is not found.
    bool ReadSection(const QString& language, const QString& section, TLanguageItems& items) const;

private:
    std::vector<QByteArray> m_lines;
    std::vector<int> m_lineCodePage;
    QStringList m_languages;
    std::vector<std::pair<QByteArray, int>> m_languageLines; // upper name, line
    std::vector<std::pair<QByteArray, std::vector<int>>> m_headers; // upper header, lines
    friend struct LanguageFileCache;
};

} // namespace albumen
