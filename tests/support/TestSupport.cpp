#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <clocale>

namespace albumen::test {

QString sourceDir()
{
    return QStringLiteral(ALBUMEN_SOURCE_DIR);
}

QString sharedFixturesDir()
{
    const QString dir = QDir::cleanPath(sourceDir() + QStringLiteral("/../shared/fixtures"));
    return QFileInfo(dir).isDir() ? dir : QString();
}

ScopedGermanLocale::ScopedGermanLocale()
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    previousC_ = current ? QByteArray(current) : QByteArray("C");
    available_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr
        || std::setlocale(LC_ALL, "de_DE.utf8") != nullptr;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

ScopedGermanLocale::~ScopedGermanLocale()
{
    QLocale::setDefault(previous_);
    std::setlocale(LC_ALL, previousC_.constData());
}

} // namespace albumen::test
