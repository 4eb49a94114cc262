// albumen-textcollection: writes the program's text collection, a password ZIP holding
// the dBASE table "text.dbf" with its memo file, and checks that an archive still holds
// what its plain list says.
//
//   albumen-textcollection make <texts.txt> <text.zip>
//   albumen-textcollection check <texts.txt> <text.zip>
//   albumen-textcollection empty <mytext.dbf>
//
// "empty" writes the user's collection as the installation delivers it: no record, the
// fields `section` (UTF-8 titles) and `text`.
//
// The list is UTF-8. "[category] section" starts a group (category 0 poems and quotes,
// 1 greetings whose first line is their title); entries are separated by blank lines;
// "#" starts a comment line. The table's sections and texts are 8-bit Windows-1252, as
// the editor reads them; characters outside it become \uN in the RTF.

#include "editors/text/TextCollections.h"
#include "foundation/text/CodePage.h"
#include "platform/dbf/DbaseTable.h"
#include "platform/zip/ZipArchiveWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

struct Entry {
    int category = 0;
    QString section;
    QStringList lines;
};

QByteArray rtfText(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c.unicode());
        } else if (c.unicode() < 0x80) {
            out += char(c.unicode());
        } else {
            const QByteArray ansi = albumen::EncodeCodePage(QString(c), 1252);
            if (ansi.size() == 1 && albumen::DecodeCodePage(ansi, 1252) == QString(c))
                out += ansi; // raw 8-bit text, as the collection's captions are read from it
            else
                out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
        }
    }
    return out;
}

// Poems: the first line after "\fs20" names the entry. Greetings: the title in 16 pt bold
// between "\fs32" and "\b0\fs20".
QByteArray entryRtf(const Entry& e)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 DejaVu "
                     "Serif;}}\\pard\\qc\\f0";
    QStringList lines = e.lines;
    if (e.category == 1) {
        rtf += "\\b\\fs32 " + rtfText(lines.takeFirst()) + "\\b0\\fs20";
        for (const QString& line : lines)
            rtf += "\\line " + rtfText(line);
    } else {
        rtf += "\\fs20 ";
        for (int i = 0; i < lines.size(); ++i)
            rtf += (i > 0 ? "\\line " : "") + rtfText(lines[i]);
    }
    return rtf + "\\par}";
}

bool readList(const QString& name, std::vector<Entry>& entries, QTextStream& err)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "cannot read " << name << "\n";
        return false;
    }
    Entry current;
    bool inSection = false;
    auto flush = [&] {
        if (!current.lines.isEmpty())
            entries.push_back(current);
        current.lines.clear();
    };
    int number = 0;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).remove(u'\r');
        if (line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            flush();
            const qsizetype close = line.indexOf(u']');
            bool ok = false;
            current.category = line.mid(1, close - 1).toInt(&ok);
            current.section = line.mid(close + 1).trimmed();
            if (close < 0 || !ok || current.category < 0 || current.category > 1
                || current.section.isEmpty()) {
                err << name << ":" << number << ": expected [0|1] section\n";
                return false;
            }
            inSection = true;
        } else if (line.trimmed().isEmpty()) {
            flush();
        } else if (!inSection) {
            err << name << ":" << number << ": text before the first section\n";
            return false;
        } else {
            current.lines << line.trimmed();
        }
    }
    flush();
    for (const Entry& e : entries)
        if (e.category == 0 && e.lines.size() < 2) {
            err << name << ": a poem needs two lines at least (its first names it)\n";
            return false;
        }
    return true;
}

std::vector<albumen::dbf::FieldDefinition> programFields()
{
    using albumen::dbf::FieldType;
    return {{"CAT", FieldType::Numeric, 2, 0}, {"SECTION", FieldType::Character, 60, 0},
        {"TEXT", FieldType::Memo, 10, 0}};
}

QStringList rows(albumen::dbf::DbaseTable& table)
{
    QStringList list;
    for (table.First(); !table.Eof(); table.Next())
        list << QString::number(int(table.Number("CAT"))) + u'|'
                + QString::fromLatin1(table.Bytes("SECTION")) + u'|'
                + QString::fromLatin1(table.Bytes("TEXT"));
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("empty")) {
        try {
            albumen::dbf::DbaseTable table;
            table.Create(args[2], albumen::UserCollectionFields());
            table.Save();
            return 0;
        } catch (const std::exception& e) {
            err << e.what() << "\n";
            return 1;
        }
    }
    if (args.size() != 4
        || (args[1] != QLatin1String("make") && args[1] != QLatin1String("check"))) {
        err << "usage: albumen-textcollection make|check <texts.txt> <text.zip>\n";
        return 2;
    }
    std::vector<Entry> entries;
    if (!readList(args[2], entries, err))
        return 1;
    try {
        QTemporaryDir work;
        const QString tableName = work.filePath(QStringLiteral("text.dbf"));
        albumen::dbf::DbaseTable table;
        table.Create(tableName, programFields());
        for (const Entry& e : entries) {
            table.Append();
            table.SetNumber("CAT", e.category);
            table.SetBytes("SECTION", albumen::EncodeCodePage(e.section, 1252));
            table.SetBytes("TEXT", entryRtf(e));
            table.Post();
        }
        table.Save();
        if (args[1] == QLatin1String("make")) {
            QFile::remove(args[3]);
            albumen::zip::ZipArchiveWriter writer(args[3]);
            writer.setPassword(albumen::TextDatabasePassword());
            for (const char* name : {"text.dbf", "text.dbt"})
                writer.addFile(work.filePath(QString::fromLatin1(name)), QString::fromLatin1(name),
                    albumen::zip::EntryCompression::Deflate);
            writer.close();
            return 0;
        }
        const QString extracted = work.filePath(QStringLiteral("extracted"));
        if (!albumen::ExtractTextDatabase(args[3], extracted, albumen::TextDatabasePassword())) {
            err << args[3] << ": cannot be extracted with the collection's password\n";
            return 1;
        }
        albumen::dbf::DbaseTable stored;
        stored.Open(extracted + QStringLiteral("/text.dbf"));
        if (rows(stored) != rows(table)) {
            err << args[3] << " differs from " << args[2]
                << ": run albumen-textcollection make to write it again\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}
