#include "foundation/ui/UnitWords.h"

#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"

#include <QMutex>
#include <QStringList>

namespace albumen {
namespace {

const char* const kEnglishUnits[] = {"px", "mm", "cm", "''", "pt", "KB", "%"};

struct Words {
    bool read = false;
    QStringList units;
    QString sizeFormat;
};

QMutex& wordsLock()
{
    static QMutex lock;
    return lock;
}

Words& words()
{
    static Words cache;
    return cache;
}

QString languageSourceText(const char* key)
{
    const QString text = LanguageText(QStringLiteral("LanguageSource"), QLatin1String(key));
    return text.startsWith(QLatin1String("$ERROR")) ? QString() : text;
}

// Status texts ask for the words at every move of the mouse: the file is read only once.
const Words& current()
{
    Words& cache = words();
    if (!cache.read) {
        cache.units = languageSourceText("TxtUnits").split(u';');
        cache.sizeFormat = languageSourceText("TxtSizeFormat");
        cache.read = true;
    }
    return cache;
}

} // namespace

QString UnitText(UnitWord unit)
{
    const auto index = static_cast<qsizetype>(unit);
    if (index < 0 || index >= qsizetype(std::size(kEnglishUnits)))
        return {};
    QMutexLocker guard(&wordsLock());
    const QStringList& units = current().units;
    const QString word = index < units.size() ? units.at(index).trimmed() : QString();
    if (word.isEmpty())
        return QString::fromLatin1(kEnglishUnits[index]);
    // Isolated, a right-to-left word stands among numbers like a sign: "1600 x 1200 פיקסלים =
    // 135.47 x 101.60 מ"מ" keeps its order in a line read left to right.
    return word.isRightToLeft() ? QChar(0x2068) + word + QChar(0x2069) : word;
}

QString UnitSuffix(UnitWord unit)
{
    const QString word = UnitText(unit);
    return word.isEmpty() ? QString() : QLatin1Char(' ') + word;
}

QString SizeText(const QString& width, const QString& height)
{
    QString format;
    {
        QMutexLocker guard(&wordsLock());
        format = current().sizeFormat;
    }
    if (!format.isEmpty()) {
        try {
            return Format(format, width, height);
        } catch (const FormatError&) {
            // a format without its two places is the language file's fault: the plain form
        }
    }
    return width + QStringLiteral(" x ") + height;
}

void ReloadUnitWords()
{
    QMutexLocker guard(&wordsLock());
    words() = Words();
}

} // namespace albumen
