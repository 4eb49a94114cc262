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
    // A worktree may sit one level deeper than the main checkout: look upwards.
    QDir dir(sourceDir());
    while (dir.cdUp()) {
        const QString candidate = dir.filePath(QStringLiteral("shared/fixtures"));
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return QString();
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
