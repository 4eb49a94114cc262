// albumen-datestable: writes an edition's default special days as a dates table (".dbf"
// with its ".dbt"), and checks that a table still holds what its plain list says.
//
//   albumen-datestable make <days.txt> <dates.dbf>
//   albumen-datestable check <days.txt> <dates.dbf>
//
// The list is UTF-8, one day per line: the day's key (month x 100 + day), a tab, the
// text. Lines of one day are joined as the editor joins them; "#" starts a comment line.

#include "document/project/DatesTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>

namespace {

bool readList(const QString& name, std::vector<albumen::TDateEntry>& entries, QTextStream& err)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "cannot read " << name << "\n";
        return false;
    }
    int number = 0;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).remove(u'\r');
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        bool ok = false;
        const int key = tab < 0 ? 0 : line.left(tab).toInt(&ok);
        if (!ok || key / 100 < 1 || key / 100 > 12 || key % 100 < 1 || key % 100 > 31) {
            err << name << ":" << number << ": expected <key><tab><text>\n";
            return false;
        }
        albumen::TDateEntry entry;
        entry.Month = key / 100;
        entry.Day = key % 100;
        entry.Text = line.mid(tab + 1);
        entries.push_back(entry);
    }
    std::stable_sort(entries.begin(), entries.end(),
        [](const albumen::TDateEntry& a, const albumen::TDateEntry& b) {
            return albumen::DateKey(a) < albumen::DateKey(b);
        });
    albumen::TDatesTable::JoinDays(entries);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != u"make" && args[1] != u"check")) {
        err << "usage: albumen-datestable make|check <days.txt> <dates.dbf>\n";
        return 2;
    }
    std::vector<albumen::TDateEntry> entries;
    if (!readList(args[2], entries, err))
        return 1;
    try {
        albumen::TDatesTable table;
        if (args[1] == u"make") {
            QFile::remove(args[3]);
            table.Load(args[3]);
            table.Entries() = entries;
            table.Save();
            return 0;
        }
        // Loading would replace a table without its memo file: check both are there.
        QString memo = args[3];
        memo.replace(memo.size() - 4, 4, QStringLiteral(".dbt"));
        if (!QFile::exists(args[3]) || !QFile::exists(memo)) {
            err << "missing " << args[3] << " or its memo file\n";
            return 1;
        }
        table.Load(args[3]);
        const auto& stored = table.Entries();
        bool same = stored.size() == entries.size();
        for (size_t i = 0; same && i < stored.size(); ++i)
            same = albumen::DateKey(stored[i]) == albumen::DateKey(entries[i])
                && stored[i].Text == entries[i].Text;
        if (!same) {
            err << args[3] << " does not hold the days of " << args[2]
                << ": run albumen-datestable make\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}
