#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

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

} // namespace albumen::test
