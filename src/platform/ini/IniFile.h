#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace albumen::ini {

// How a file is stored. Files keep the form they were read in when written back.
enum class IniEncoding {
    Ansi, // bytes of the caller's ANSI code page, no byte order mark
    Utf16LittleEndian, // FF FE, then UTF-16LE
    Utf8WithBom, // EF BB BF, then UTF-8
};

// The ANSI code page that turns the bytes of an ANSI file into text and back.
// The engine never guesses one: a caller that knows the code page installs it
// (per file or process-wide); until then bytes map one to one onto U+0000..U+00FF.
struct IniCodePage {
    std::function<QString(const QByteArray&)> decode;
    std::function<QByteArray(const QString&)> encode;

    static IniCodePage latin1();
};

enum class IniLoadResult { Loaded, Missing, Unreadable };

// An ini file with the semantics of the Windows profile functions: sections and
// keys are found ignoring case, the file keeps its order, its case, its comments
// and every line nobody changed byte for byte; names and values are trimmed of
// blanks and one pair of enclosing quotes is dropped on read.
//
// Nothing written can end its line or start another: a value, key or section name
// holding a line break or another control character (a photo named so on Linux) is
// written in an escaped form behind a mark and reads back exactly; every other one
// is written as it is, as older readers know it.
//
// Values are held as the file's bytes: `value()` gives ANSI bytes for the caller
// to decode, `text()` decodes them through the file's code page. A Unicode file
// gives its text directly and converts only at the byte interface, as the
// profile functions' ANSI entry points do.
// A value as a line of an ini file holds it: as it is, or in the escaped form where it could
// not stand on its line as it is (see IniFile). For writers of key=value lines of their own
// (an archive's comment); IniFile does the same for every value it writes and reads.
QString ValueForLine(const QString& value);
// The value a line holds after its "=", blanks at its ends left out: the escaped form read
// back, anything else as it is.
QString ValueFromLine(const QString& stored);

class IniFile {
public:
    IniFile();
    explicit IniFile(IniCodePage codePage);

    // Reads the whole file. A missing file leaves an empty ini (Missing), one that
    // cannot be read too (Unreadable); both keep `fileName` for a later save.
    IniLoadResult load(const QString& fileName);
    // Writes through a temporary file in the same folder and renames it over the
    // target, so a failed write never leaves a truncated file behind.
    bool save(const QString& fileName);
    bool save(); // to the file last loaded or saved
    QString fileName() const { return m_fileName; }
    QString errorString() const { return m_error; }

    void parse(const QByteArray& contents);
    QByteArray serialize() const;

    IniEncoding encoding() const { return m_encoding; }
    void setEncoding(IniEncoding encoding); // the form the next save writes
    void setCodePage(IniCodePage codePage);
    static void setDefaultCodePage(IniCodePage codePage);
    static IniCodePage defaultCodePage();

    bool isModified() const { return m_modified; }
    bool isEmpty() const;

    // Reading
    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    QString text(
        const QString& section, const QString& key, const QString& defaultValue = {}) const;
    QByteArray value(
        const QString& section, const QString& key, const QByteArray& defaultValue = {}) const;
    // A value whose bytes are UTF-8 whatever the file's code page (photo sources, format
    // strings). An ANSI file holds the bytes as they are; a Unicode file holds the text
    // they spell, so no code page takes part and the name reads back under any of them.
    // A Unicode file that carries no mark of the values' form (see markUtf8ValuesAsStored)
    // may hold UTF-8 that was once taken for ANSI text (the form our earlier versions
    // wrote): a value that reads so gives the original bytes back.
    QByteArray utf8Value(
        const QString& section, const QString& key, const QByteArray& defaultValue = {}) const;
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;
    // The key=value pairs of a section in file order, values read as by `text()`.
    std::vector<std::pair<QString, QString>> sectionValues(const QString& section) const;

    // Writing. A key already present is rewritten in place under its own spelling;
    // a new key goes after the last entry of its section; a new section goes to the end.
    void setText(const QString& section, const QString& key, const QString& value);
    void setValue(const QString& section, const QString& key, const QByteArray& value);
    // The counterpart of utf8Value. Bytes that are not UTF-8 are stored as setValue does.
    void setUtf8Value(const QString& section, const QString& key, const QByteArray& value);
    // Says in the file (a key of [common] that older readers pass over) that its UTF-8
    // values hold the text as it is, so that utf8Value takes them without the guess at the
    // earlier form: a real name like "CafÃ©.jpg" reads as the earlier form of "Café.jpg".
    // Keys added to [common] later go before the mark: it stays the section's last key.
    void markUtf8ValuesAsStored();
    bool utf8ValuesMarkedAsStored() const;
    void removeKey(const QString& section, const QString& key);
    void removeSection(const QString& section);
    void clear();

private:
    struct Line {
        QString raw; // the line as stored (ANSI bytes mapped one to one onto U+0000..U+00FF)
        QString name; // the key as written, trimmed; empty and `isEntry` false for other lines
        QString key; // lower-case lookup form of `name`
        bool isEntry = false;
    };
    struct Section {
        QString name; // as written
        QString lookup; // lower-case
        std::vector<Line> lines; // header excluded
        QHash<QString, qsizetype> index; // first occurrence of each key
        void reindex();
    };

    void parseLines(const QString& storedText);
    static Line makeLine(QString raw);
    QString joinedLines() const;
    QString toStored(const QString& text) const;
    QString fromStored(const QString& stored) const;
    QString storedFromBytes(const QByteArray& bytes) const;
    QByteArray bytesFromStored(const QString& stored) const;
    const Line* findLine(const QString& section, const QString& key) const;
    // Section and key names as the file holds them: trimmed, in the stored form, escaped
    // where they could not stand on their line as they are.
    QString sectionName(const QString& section) const;
    QString keyName(const QString& key) const;
    qsizetype sectionIndex(const QString& section) const; // -1 when none
    const Section* findSection(const QString& section) const;
    static QString lookupForm(const QString& stored);
    static QString readValue(const QString& raw);
    // `value` in the stored form; it is written escaped where it could not stand on its line.
    void setStored(const QString& section, const QString& key, const QString& value);
    void reindexSections();
    void startEmpty();

    std::vector<Line> m_preamble; // lines before the first section
    std::vector<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex;
    IniEncoding m_encoding = IniEncoding::Ansi;
    IniCodePage m_codePage;
    QByteArray m_lineBreak = QByteArrayLiteral("\r\n");
    QString m_fileName;
    QString m_error;
    bool m_modified = false;
    bool m_unterminatedLastLine = false; // kept so an untouched file writes back unchanged
};

} // namespace albumen::ini
