#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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

ChildRun RunUnderXvfb(const QString& program, const QStringList& arguments, const QString& screen,
    int timeoutMs, QProcessEnvironment environment)
{
    ChildRun run;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")),
            QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                QStringLiteral("-screen 0 %1 -nolisten tcp").arg(screen), program}
                + arguments);
        if (!child.waitForStarted(10000)) {
            run.errors = QStringLiteral("xvfb-run could not be started");
            continue;
        }
        if (!child.waitForFinished(timeoutMs))
            child.kill(), child.waitForFinished(2000);
        run.output = QString::fromUtf8(child.readAllStandardOutput());
        run.errors = QString::fromUtf8(child.readAllStandardError());
        run.exitCode = child.exitCode();
        if (!run.errors.contains(QLatin1String("Xvfb failed to start"))
            && !run.output.contains(QLatin1String("Xvfb failed to start")))
            break;
    }
    return run;
}

} // namespace albumen::test
