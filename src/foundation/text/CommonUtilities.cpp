/*
 * Makes unique identifiers, fills brace-marked spans and looks up values in ini text. The three
 * jobs are independent; only the identifiers keep state, a process-wide atomic counter seeded on
 * first use and hashed into the visible name.
 */
#include "foundation/text/CommonUtilities.h"

#include "foundation/crypto/Md5.h"

#include <QRandomGenerator>
#include <QStringView>

#include <atomic>

namespace albumen {

namespace {

quint32 seedCounter()
{
    // Identifiers of one project come from many runs of the program, so the counter starts
    // from an unpredictable 32-bit value: a start time alone repeats after a reboot.
    return QRandomGenerator::system()->generate();
}

std::atomic<quint32>& uniqueCounter()
{
    static std::atomic<quint32> counter{seedCounter()};
    return counter;
}

} // namespace

QString NewUniqueId()
{
    // fetch_add returns the count before the addition, hence the + 1; being atomic, it gives
    // concurrent calls different numbers until the 32 bits wrap.
    const quint32 value = uniqueCounter().fetch_add(1) + 1;
    return StrMD5Hex(QByteArray::number(value));
}

QString ReplaceTokens(const QString& text, const QString& replacement)
{
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0) {
            result += QStringView(text).mid(from);
            return result;
        }
        result += QStringView(text).mid(from, open - from);
        result += replacement;
        // Scanning resumes in the source text, so braces inside the replacement are not expanded
        // again.
        from = close + 1;
    }
}

QString ReadIniTextValue(const QString& iniText, const QString& section, const QString& key)
{
    bool inSection = false;
    const QStringList lines = iniText.split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection
                = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only the first "=" splits the line, so "a=b=c" yields "b=c"; the first matching key
        // wins.
        if (equals > 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

} // namespace albumen
