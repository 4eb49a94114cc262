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
    // A worktree may sit one level deeper than the main checkout: look upwards.
    QDir dir(sourceDir());
    while (dir.cdUp()) {
        const QString candidate = dir.filePath(QStringLiteral("shared/fixtures"));
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return QString();
}

} // namespace albumen::test
