/*
 * Reads, edits and writes ini files as lists of raw lines, so the text of lines nobody changed is
 * kept. parse picks the encoding from the byte order mark, parseLines cuts the text into sections
 * with hash indexes over them, and serialize joins the lines again. Inside, everything is in a
 * stored form: one character per byte for an ANSI file, the text itself for a Unicode file. Names
 * passed in are brought to that form before a lookup, and values are unescaped before they are
 * decoded. The indexes hold positions, so whatever moves lines or sections has to rebuild them.
 */
#include "platform/ini/IniFile.h"

#include "platform/files/SafeFileWriter.h"

#include <QFile>
#include <QtEndian>
#include <cstring>
#include <mutex>

namespace albumen::ini {

namespace {

// Guards the process-wide code page: one thread must not copy its std::function members while
// another assigns them.
std::mutex defaultCodePageMutex;

IniCodePage& processCodePage()
{
    // Built on first use, so an IniFile that is itself a static object can be constructed before
    // main without depending on the order of initialization.
    static IniCodePage codePage = IniCodePage::latin1();
    return codePage;
}

// The profile functions trim blanks only; other white space (and the 0xA0 byte,
// a trail byte in the double-byte code pages) belongs to the value.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// The result is a view into the caller's text, which has to outlive it. Text made up of blanks
// alone gives an empty view.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isUtf8(const QByteArray& bytes)
{
    // What does not survive the round trip was not UTF-8 (it became U+FFFD).
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

bool isAscii(const QByteArray& bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// A value, key or section name that could not stand on its line as it is (a line break or
// another control character in it, a key holding "=", a section name holding "]") is
// written after this mark with those characters, every "%" and the blanks at its ends as
// %XX. Whatever follows the mark stays on its line and reads back exactly; a text that
// itself begins with the mark is written so too. Everything else is written as it always
// was, so older readers read ordinary names as they did.
constexpr QStringView escapeMark = u"%%";

enum class Part { Value, Key, Section };

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool isSpecial(Part part, QChar c)
{
    return isControl(c) || (part == Part::Key && c == u'=') || (part == Part::Section && c == u']');
}

bool needsEscape(Part part, QStringView text)
{
    if (text.startsWith(escapeMark))
        return true;
    for (QChar c : text)
        if (isSpecial(part, c))
            return true;
    // a key would read as a comment or a section header
    return part == Part::Key && !text.isEmpty() && (text.front() == u';' || text.front() == u'[');
}

// Every character written as %XX is below 0x80, so two digits are enough, and unescaped counts on
// exactly two. Blanks at the ends do not bring the mark about by themselves; they are encoded only
// when something else calls for it. A value of one blank, "x" and a line feed becomes "%%%20x%0A".
QString escaped(Part part, QStringView text)
{
    if (!needsEscape(part, text))
        return text.toString();
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && isBlank(text[first]))
        ++first;
    while (end > first && isBlank(text[end - 1]))
        --end;
    QString out = escapeMark.toString();
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%' || isSpecial(part, c) || i < first || i >= end
            || (part == Part::Key && i == 0 && (c == u';' || c == u'[')))
            out += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

QString unescaped(QStringView stored)
{
    if (!stored.startsWith(escapeMark))
        return stored.toString();
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = escapeMark.size(); i < stored.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands, so "%%5%zz" reads as
        // "5%zz". The bound on i + 2 keeps both digit reads inside the text.
        const int high = i + 2 < stored.size() && stored[i] == u'%' ? hexDigit(stored[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(stored[i + 2]) : -1;
        if (low >= 0) {
            out += QChar(char16_t(high * 16 + low));
            i += 2;
        } else {
            out += stored[i];
        }
    }
    return out;
}

// Both names are compared directly with Section::lookup and Line::key, which are lower-case, so
// they have to stay lower-case too.
const QString kUtf8MarkSection = QStringLiteral("common");
const QString kUtf8MarkKey = QStringLiteral("utf8asstored");

constexpr char utf16Bom[] = "\xFF\xFE";
constexpr char utf8Bom[] = "\xEF\xBB\xBF";

} // namespace

QString ValueForLine(const QString& value)
{
    return escaped(Part::Value, value);
}

// Enclosing quotes are left in place here, whereas IniFile::readValue drops one pair.
QString ValueFromLine(const QString& stored)
{
    return unescaped(trimBlanks(stored));
}

IniCodePage IniCodePage::latin1()
{
    return {[](const QByteArray& bytes) { return QString::fromLatin1(bytes); },
        [](const QString& text) { return text.toLatin1(); }};
}

// The file gets its own copy of the default, so a later setDefaultCodePage does not reach objects
// that already exist.
IniFile::IniFile() : m_codePage(defaultCodePage())
{
}

IniFile::IniFile(IniCodePage codePage) : m_codePage(std::move(codePage))
{
}

void IniFile::setDefaultCodePage(IniCodePage codePage)
{
    std::lock_guard lock(defaultCodePageMutex);
    processCodePage() = std::move(codePage);
}

IniCodePage IniFile::defaultCodePage()
{
    std::lock_guard lock(defaultCodePageMutex);
    return processCodePage();
}

// The lines already held are not converted. In an ANSI file the same bytes are simply read
// differently from now on, and names are encoded with the new page for lookups. In a Unicode file
// the page matters only where bytes are exchanged and when setEncoding converts.
void IniFile::setCodePage(IniCodePage codePage)
{
    m_codePage = std::move(codePage);
}

// ---------------------------------------------------------------- text forms

QString IniFile::toStored(const QString& text) const
{
    // ASCII text bypasses the code page, which takes for granted that the page leaves bytes below
    // 0x80 as they are.
    if (m_encoding != IniEncoding::Ansi || isAscii(text))
        return text;
    return QString::fromLatin1(m_codePage.encode(text));
}

QString IniFile::fromStored(const QString& stored) const
{
    if (m_encoding != IniEncoding::Ansi || isAscii(stored))
        return stored;
    return m_codePage.decode(stored.toLatin1());
}

QString IniFile::storedFromBytes(const QByteArray& bytes) const
{
    if (m_encoding == IniEncoding::Ansi)
        return QString::fromLatin1(bytes);
    return m_codePage.decode(bytes);
}

QByteArray IniFile::bytesFromStored(const QString& stored) const
{
    if (m_encoding == IniEncoding::Ansi)
        return stored.toLatin1();
    return m_codePage.encode(stored);
}

QString IniFile::lookupForm(const QString& stored)
{
    const QStringView trimmed = trimBlanks(stored);
    // The common case (an already trimmed, lower-case name) shares the caller's text.
    return trimmed.size() == stored.size() ? stored.toLower() : trimmed.toString().toLower();
}

// ---------------------------------------------------------------- parsing

IniFile::Line IniFile::makeLine(QString raw)
{
    Line line;
    line.raw = std::move(raw);
    const QStringView trimmed = trimBlanks(line.raw);
    // Tested before the search for "=", so that a comment such as ";a=1" does not become a key.
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'['))
        return line;
    // The first "=" ends the key: "a=b=c" has the key "a" and the value "b=c". readValue cuts at
    // the same place.
    const qsizetype equals = line.raw.indexOf(u'=');
    if (equals < 0)
        return line;
    line.name = trimBlanks(QStringView(line.raw).first(equals)).toString();
    line.key = line.name.toLower();
    line.isEntry = true;
    return line;
}

// Has to run after lines are inserted or erased anywhere but at the end, because the index holds
// positions. Of several lines with one key the first is indexed; the others stay in the file but
// no lookup finds them.
void IniFile::Section::reindex()
{
    index.clear();
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i)
        if (lines[i].isEntry && !index.contains(lines[i].key))
            index.insert(lines[i].key, i);
}

// As with keys, the first of several sections with the same name is the one lookups use.
void IniFile::reindexSections()
{
    m_sectionIndex.clear();
    for (qsizetype i = 0; i < qsizetype(m_sections.size()); ++i)
        if (!m_sectionIndex.contains(m_sections[i].lookup))
            m_sectionIndex.insert(m_sections[i].lookup, i);
}

void IniFile::parseLines(const QString& storedText)
{
    m_preamble.clear();
    m_sections.clear();
    // The first line break decides for the whole file. Text without any break gets CR LF.
    const qsizetype firstBreak = storedText.indexOf(u'\n');
    m_lineBreak = (firstBreak > 0 && storedText[firstBreak - 1] == u'\r') || firstBreak < 0
        ? QByteArrayLiteral("\r\n")
        : QByteArrayLiteral("\n");

    m_unterminatedLastLine = !storedText.isEmpty() && !storedText.endsWith(u'\n');
    std::vector<Line>* target = &m_preamble;
    qsizetype start = 0;
    const qsizetype size = storedText.size();
    while (start < size) {
        qsizetype end = storedText.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        qsizetype lineEnd = end;
        if (lineEnd > start && storedText[lineEnd - 1] == u'\r')
            --lineEnd;
        QString raw = storedText.mid(start, lineEnd - start);
        start = end + 1;

        const QStringView trimmed = trimBlanks(raw);
        if (trimmed.startsWith(u'[')) {
            // A header with no "]" takes the rest of the line as its name, and text after the "]"
            // stays only in the raw line. "[ Main ] x" gives the name "Main" and the lookup form
            // "main".
            qsizetype close = trimmed.indexOf(u']');
            if (close < 0)
                close = trimmed.size();
            Section section;
            section.name = trimBlanks(trimmed.sliced(1, close - 1)).toString();
            section.lookup = lookupForm(section.name);
            // Keep the header as written so an untouched file writes back unchanged.
            section.lines.reserve(16);
            m_sections.push_back(std::move(section));
            m_sections.back().lines.push_back(Line{std::move(raw), {}, {}, false});
            // push_back may have moved the sections, which leaves the former target dangling, so
            // it is set anew for each header.
            target = &m_sections.back().lines;
            continue;
        }
        target->push_back(makeLine(std::move(raw)));
    }
    // The header line sits at position 0 of each section's lines; the index skips it.
    for (Section& section : m_sections)
        section.reindex();
    reindexSections();
    m_modified = false;
}

void IniFile::parse(const QByteArray& contents)
{
    QString text;
    if (contents.startsWith(utf16Bom)) {
        m_encoding = IniEncoding::Utf16LittleEndian;
        const qsizetype units = (contents.size() - 2) / 2; // an odd last byte is dropped
        text.resize(units);
        const auto* source = reinterpret_cast<const uchar*>(contents.constData() + 2);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        // Converting unit by unit gives the right characters whatever the byte order of the
        // machine, and the source needs no alignment.
        for (qsizetype i = 0; i < units; ++i)
            out[i] = qFromLittleEndian<quint16>(source + 2 * i);
    } else if (contents.startsWith(utf8Bom)) {
        m_encoding = IniEncoding::Utf8WithBom;
        text = QString::fromUtf8(contents.constData() + 3, contents.size() - 3);
    } else {
        // Whatever carries no mark ends up here, UTF-8 included. Latin-1 gives each byte the
        // character of the same number, so serialize can turn the characters back into the same
        // bytes.
        m_encoding = IniEncoding::Ansi;
        text = QString::fromLatin1(contents);
    }
    parseLines(text);
}

QString IniFile::joinedLines() const
{
    const QString lineBreak = QString::fromLatin1(m_lineBreak);
    QString out;
    qsizetype total = 0;
    for (const Line& line : m_preamble)
        total += line.raw.size() + 2;
    for (const Section& section : m_sections)
        for (const Line& line : section.lines)
            total += line.raw.size() + 2;
    out.reserve(total);
    auto append = [&](const std::vector<Line>& lines) {
        for (const Line& line : lines) {
            out += line.raw;
            out += lineBreak;
        }
    };
    append(m_preamble);
    for (const Section& section : m_sections)
        append(section.lines);
    // append puts a break after the last line too; it is taken off again if the file had none.
    // Edits clear this flag, so a changed file ends with a break.
    if (m_unterminatedLastLine)
        out.chop(lineBreak.size());
    return out;
}

QByteArray IniFile::serialize() const
{
    const QString text = joinedLines();
    switch (m_encoding) {
    case IniEncoding::Ansi:
        return text.toLatin1();
    case IniEncoding::Utf8WithBom:
        return QByteArray(utf8Bom) + text.toUtf8();
    case IniEncoding::Utf16LittleEndian: {
        QByteArray out(2 + text.size() * 2, Qt::Uninitialized);
        std::memcpy(out.data(), utf16Bom, 2);
        auto* target = reinterpret_cast<uchar*>(out.data() + 2);
        const ushort* source = text.utf16();
        for (qsizetype i = 0; i < text.size(); ++i)
            qToLittleEndian<quint16>(source[i], target + 2 * i);
        return out;
    }
    }
    return {};
}

void IniFile::setEncoding(IniEncoding encoding)
{
    if (encoding == m_encoding)
        return;
    // Move every line into the other stored form and index it anew.
    QString text = joinedLines();
    // The characters of an ANSI file stand for bytes, so they go through the code page on the way
    // in or out of that form. Between the two Unicode forms the stored text is the same and
    // neither branch runs.
    if (m_encoding == IniEncoding::Ansi)
        text = m_codePage.decode(text.toLatin1());
    else if (encoding == IniEncoding::Ansi)
        text = QString::fromLatin1(m_codePage.encode(text));
    // parseLines works out the line break afresh, falling back to CR LF for text without one, and
    // lowers m_modified. Both are therefore set again after it.
    const QByteArray lineBreak = m_lineBreak;
    m_encoding = encoding;
    parseLines(text);
    m_lineBreak = lineBreak;
    m_modified = true;
}

// ---------------------------------------------------------------- files

IniLoadResult IniFile::load(const QString& fileName)
{
    // Stored before the file is looked for, so that save() can create one that was missing.
    m_fileName = fileName;
    m_error.clear();
    QFile file(fileName);
    if (!file.exists()) {
        startEmpty();
        return IniLoadResult::Missing;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        startEmpty();
        m_error = file.errorString();
        return IniLoadResult::Unreadable;
    }
    const QByteArray contents = file.readAll();
    // Contents cut short by a read error must not be parsed: they would pass for the whole file,
    // and the next save would write them over it.
    if (file.error() != QFileDevice::NoError) {
        startEmpty();
        m_error = file.errorString();
        return IniLoadResult::Unreadable;
    }
    parse(contents);
    return IniLoadResult::Loaded;
}

// A file that is not there starts out in the form new files get.
void IniFile::startEmpty()
{
    // clear raises m_modified when there was something to drop, so the flag is lowered after it.
    clear();
    m_encoding = IniEncoding::Ansi;
    m_lineBreak = QByteArrayLiteral("\r\n");
    m_modified = false;
}

bool IniFile::save()
{
    return save(m_fileName);
}

bool IniFile::save(const QString& fileName)
{
    m_error.clear();
    if (fileName.isEmpty()) {
        m_error = QStringLiteral("no file name");
        return false;
    }
    // On failure the file name and m_modified keep their values, so the changes still count as
    // unsaved.
    if (!SafeFileWriter::writeFile(fileName, serialize(), &m_error))
        return false;
    m_fileName = fileName;
    m_modified = false;
    return true;
}

// ---------------------------------------------------------------- reading

bool IniFile::isEmpty() const
{
    // Lines before the first section do not count: a file holding only comments is empty in this
    // sense.
    return m_sections.empty();
}

QString IniFile::sectionName(const QString& section) const
{
    // The name is converted first and escaped afterwards, because escaping has to see the
    // characters that will stand in the file. In a double-byte code page a trail byte can equal
    // "]", which would end the header early.
    return escaped(Part::Section, trimBlanks(toStored(section)));
}

QString IniFile::keyName(const QString& key) const
{
    return escaped(Part::Key, trimBlanks(toStored(key)));
}

qsizetype IniFile::sectionIndex(const QString& section) const
{
    // The index was built from names as they stand in the file, possibly escaped, so the name
    // asked for is brought to the same form before it is compared.
    return m_sectionIndex.value(lookupForm(sectionName(section)), -1);
}

const IniFile::Section* IniFile::findSection(const QString& section) const
{
    const qsizetype found = sectionIndex(section);
    return found < 0 ? nullptr : &m_sections[found];
}

const IniFile::Line* IniFile::findLine(const QString& section, const QString& key) const
{
    const Section* found = findSection(section);
    if (!found)
        return nullptr;
    // The index covers lines inside a section. Entries before the first header are kept and
    // written back, but cannot be found by key.
    const auto line = found->index.constFind(lookupForm(keyName(key)));
    return line == found->index.cend() ? nullptr : &found->lines[*line];
}

QString IniFile::readValue(const QString& raw)
{
    // Only for lines with isEntry set, which are known to hold an "=". Blanks are trimmed before
    // the quotes are dropped, so blanks inside quotes survive. An escaped value returns before the
    // quote test, so quotes that belong to it are kept. The size test stops a single quote
    // character from counting as a pair.
    QStringView value = trimBlanks(QStringView(raw).sliced(raw.indexOf(u'=') + 1));
    if (value.startsWith(escapeMark))
        return unescaped(value);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.toString();
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    return findLine(section, key) != nullptr;
}

QString IniFile::text(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Line* line = findLine(section, key);
    return line ? fromStored(readValue(line->raw)) : defaultValue;
}

QByteArray IniFile::value(
    const QString& section, const QString& key, const QByteArray& defaultValue) const
{
    const Line* line = findLine(section, key);
    return line ? bytesFromStored(readValue(line->raw)) : defaultValue;
}

QByteArray IniFile::utf8Value(
    const QString& section, const QString& key, const QByteArray& defaultValue) const
{
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    const QString stored = readValue(line->raw);
    if (m_encoding == IniEncoding::Ansi)
        return stored.toLatin1();
    if (isAscii(stored) || utf8ValuesMarkedAsStored())
        return stored.toUtf8();
    // UTF-8 bytes once decoded through the code page: each character stands for one byte,
    // and those bytes are UTF-8 again. A real name seldom looks so ("Ã¶" for "ö").
    const QByteArray bytes = m_codePage.encode(stored);
    // With a Latin-1 code page "Ã¶" encodes to C3 B6, which is valid UTF-8 and decodes to "Ã¶"
    // again, so those two bytes are returned. A plain "ö" encodes to F6, which is not UTF-8, and
    // falls through. The decode test turns down values with characters the code page cannot hold,
    // since encoding them loses text.
    if (!isAscii(bytes) && isUtf8(bytes) && m_codePage.decode(bytes) == stored)
        return bytes;
    return stored.toUtf8();
}

QStringList IniFile::sectionNames() const
{
    QStringList names;
    names.reserve(m_sectionIndex.size());
    // A repeated section is listed once, at the place of the first one, which is the one lookups
    // reach.
    for (qsizetype i = 0; i < qsizetype(m_sections.size()); ++i)
        if (m_sectionIndex.value(m_sections[i].lookup) == i)
            names.append(fromStored(unescaped(m_sections[i].name)));
    return names;
}

QStringList IniFile::keyNames(const QString& section) const
{
    QStringList names;
    const Section* found = findSection(section);
    if (!found)
        return names;
    for (qsizetype i = 0; i < qsizetype(found->lines.size()); ++i) {
        const Line& line = found->lines[i];
        if (line.isEntry && found->index.value(line.key) == i)
            names.append(fromStored(unescaped(line.name)));
    }
    return names;
}

std::vector<std::pair<QString, QString>> IniFile::sectionValues(const QString& section) const
{
    std::vector<std::pair<QString, QString>> values;
    const Section* found = findSection(section);
    if (!found)
        return values;
    // Repeated keys are all returned here, unlike in keyNames, so a later pair can differ from
    // what text() gives for that key.
    for (const Line& line : found->lines)
        if (line.isEntry)
            values.emplace_back(fromStored(unescaped(line.name)), fromStored(readValue(line.raw)));
    return values;
}

// ---------------------------------------------------------------- writing

void IniFile::setStored(const QString& section, const QString& key, const QString& value)
{
    const QString storedSection = sectionName(section);
    const QString storedKey = keyName(key);
    const QString lookup = lookupForm(storedKey);
    const QString storedValue = escaped(Part::Value, value);
    m_modified = true;
    m_unterminatedLastLine = false;

    auto sectionAt = m_sectionIndex.constFind(lookupForm(storedSection));
    if (sectionAt == m_sectionIndex.cend()) {
        // Keep sections apart by one blank line, as a person would write them.
        std::vector<Line>& last = m_sections.empty() ? m_preamble : m_sections.back().lines;
        if (!last.empty() && !trimBlanks(last.back().raw).isEmpty())
            last.push_back(Line{});
        Section created;
        created.name = storedSection;
        created.lookup = lookupForm(storedSection);
        created.lines.push_back(Line{u'[' + created.name + u']', {}, {}, false});
        m_sections.push_back(std::move(created));
        m_sectionIndex.insert(m_sections.back().lookup, qsizetype(m_sections.size()) - 1);
        // The insertion may have rearranged the hash and made the earlier iterator invalid, so the
        // section is looked up again.
        sectionAt = m_sectionIndex.constFind(lookupForm(storedSection));
    }
    Section& target = m_sections[*sectionAt];
    const auto existing = target.index.constFind(lookup);
    if (existing != target.index.cend()) {
        Line& line = target.lines[*existing];
        // Built from the name in the file, not from the key passed in, so its spelling stays.
        // Blanks around the old "=" and quotes around the old value are not carried over.
        line.raw = line.name + u'=' + storedValue;
        return;
    }
    // After the last non-blank line, so the blank line before the next section stays there.
    qsizetype at = qsizetype(target.lines.size());
    // Position 0 holds the header, so the search stops at 1, and a section with nothing but blank
    // lines gets its first key directly below the header.
    while (at > 1 && trimBlanks(target.lines[at - 1].raw).isEmpty())
        --at;
    // The mark of how UTF-8 values are held stays behind every other key of its section,
    // so that the keys older readers know keep their order whenever the mark was set.
    if (at > 1 && target.lines[at - 1].isEntry && target.lines[at - 1].key == kUtf8MarkKey
        && target.lookup == kUtf8MarkSection)
        --at;
    Line line;
    line.name = storedKey;
    line.key = lookupForm(line.name);
    line.raw = line.name + u'=' + storedValue;
    line.isEntry = true;
    target.lines.insert(target.lines.begin() + at, std::move(line));
    // A line added at the very end moves no other, so one new index entry is enough. Anywhere else
    // the later positions shift by one and the index is rebuilt.
    if (at == qsizetype(target.lines.size()) - 1)
        target.index.insert(target.lines[at].key, at);
    else
        target.reindex();
}

void IniFile::setText(const QString& section, const QString& key, const QString& value)
{
    setStored(section, key, toStored(value));
}

void IniFile::setValue(const QString& section, const QString& key, const QByteArray& value)
{
    setStored(section, key, storedFromBytes(value));
}

void IniFile::setUtf8Value(const QString& section, const QString& key, const QByteArray& value)
{
    // An ANSI file takes the bytes one to one through setValue, with no code page involved. In a
    // Unicode file, bytes that are not UTF-8 have no text of their own and are decoded through the
    // code page.
    if (m_encoding == IniEncoding::Ansi || !isUtf8(value))
        setValue(section, key, value);
    else
        setStored(section, key, QString::fromUtf8(value));
}

void IniFile::markUtf8ValuesAsStored()
{
    // The mark applies to the whole file, including values written before it. Any still in the
    // earlier form have to be read with utf8Value and rewritten with setUtf8Value first;
    // afterwards they would come back as the wrongly decoded text.
    setText(kUtf8MarkSection, kUtf8MarkKey, QStringLiteral("1"));
}

bool IniFile::utf8ValuesMarkedAsStored() const
{
    return text(kUtf8MarkSection, kUtf8MarkKey) == QLatin1String("1");
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    const qsizetype sectionAt = sectionIndex(section);
    if (sectionAt < 0)
        return;
    Section& target = m_sections[sectionAt];
    const QString lookup = lookupForm(keyName(key));
    const auto line = target.index.constFind(lookup);
    if (line == target.index.cend())
        return;
    // Only the first line with this key goes. If the section repeats the key, the next one becomes
    // the one lookups find once the index is rebuilt.
    target.lines.erase(target.lines.begin() + *line);
    target.reindex();
    m_modified = true;
    m_unterminatedLastLine = false;
}

void IniFile::removeSection(const QString& section)
{
    const qsizetype sectionAt = sectionIndex(section);
    if (sectionAt < 0)
        return;
    // The section's comments and blank lines go with it, as they are among its lines. A later
    // section of the same name takes its place in the index.
    m_sections.erase(m_sections.begin() + sectionAt);
    reindexSections();
    m_modified = true;
    m_unterminatedLastLine = false;
}

void IniFile::clear()
{
    // An ini that is already empty is not marked as modified. The encoding and line break stay as
    // they are; startEmpty resets those as well.
    if (!m_preamble.empty() || !m_sections.empty())
        m_modified = true;
    m_preamble.clear();
    m_sections.clear();
    m_sectionIndex.clear();
    m_unterminatedLastLine = false;
}

} // namespace albumen::ini
