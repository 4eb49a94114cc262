/*
 * Holds helpers that tests share: folders to read from and write to, a JPEG with an oversized
 * colour profile, a temporary German locale, programs run on a virtual X display, and a file
 * dialog closed without a user. They work separately, except that the search for the shared
 * fixtures starts from the source folder. The locale guard changes the whole process until it
 * ends.
 */
#include "TestSupport.h"
#include "ProfiledJpeg.h"

#include <QApplication>
#include <QColorSpace>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <clocale>

namespace albumen::test {

QString sourceDir()
{
    return QStringLiteral(ALBUMEN_SOURCE_DIR);
}

// The folder is emptied at each call, so a second call with the same kind in one test deletes what
// the first one's folder held. It is not removed after the test.
QString OwnTestFolder(const QString& kind)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = test ? QStringLiteral("%1.%2").arg(
                       QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))
                        : QStringLiteral("outside-a-test");
    // Names of parameterised tests hold slashes: "Sizes/Reader.Opens/3" becomes
    // "Sizes-Reader.Opens-3", one folder instead of three levels.
    name.replace(u'/', u'-');
    QDir folder(QDir::current().filePath(kind + u'/' + name));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    return folder.absolutePath();
}

QString sharedFixturesDir()
{
    // A worktree may sit one level deeper than the main checkout: look upwards.
    QDir dir(sourceDir());
    // The search begins at the parent of the source folder and takes the nearest match. cdUp()
    // fails at the root, which ends it with an empty string.
    while (dir.cdUp()) {
        const QString candidate = dir.filePath(QStringLiteral("shared/fixtures"));
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return QString();
}

QByteArray JpegWithLargeColourProfile(const QByteArray& jpeg, int profileBytes)
{
    QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
    if (profile.size() < profileBytes)
        profile.append(QByteArray(profileBytes - profile.size(), '\0'));
    // The profile's own size field (big-endian, first four bytes) counts the padding.
    const auto size = quint32(profile.size());
    // A size of 2,000,000 is 0x001E8480, written as 00 1E 84 80.
    for (int i = 0; i < 4; ++i)
        profile[i] = char((size >> (24 - 8 * i)) & 0xFF);
    constexpr int chunk = 65519; // 65535 less the length field and the 14-byte tag
    // Rounded up, so the last segment may be short: 2,000,000 bytes make 31 segments, the last
    // with 34,430. The count must fit the single byte written below, so the profile may have at
    // most 255 x 65519 = 16,707,345 bytes.
    const int count = int((profile.size() + chunk - 1) / chunk);
    QByteArray segments;
    for (int n = 0; n < count; ++n) {
        const QByteArray part = profile.mid(qsizetype(n) * chunk, chunk);
        // The length counts its own two bytes and the tag but not the marker; a full part gives
        // 65535, the most two bytes can hold.
        const int length = int(part.size()) + 2 + 14;
        segments.append("\xFF\xE2", 2);
        segments.append(char(length >> 8)).append(char(length & 0xFF));
        // The explicit 12 takes in the zero byte that ends the name, which is part of the tag.
        segments.append("ICC_PROFILE\0", 12);
        segments.append(char(n + 1)).append(char(count));
        segments.append(part);
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

ScopedGermanLocale::ScopedGermanLocale()
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale() may overwrite the string it returned.
    previousC_ = current ? QByteArray(current) : QByteArray("C");
    // Systems spell the name in either way. With neither installed the C locale stays as it was,
    // while Qt, which carries its own locale data, still turns German.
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
    // Only a display that did not come up is tried again, up to three times in all. Any other
    // outcome of the program, a failure or a timeout included, ends the loop, and after the third
    // try the last result is returned.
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

// Relies on open() running the dialog's own event loop, in which the timer fires. If no modal
// QFileDialog appears before open() returns, the result keeps its initial values.
ShownFileDialog CancelShownFileDialog(const std::function<void()>& open)
{
    ShownFileDialog shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Only the first dialog is closed; a second one opened by the same call would stay open.
        // The details are read before reject(), while the dialog surely still exists.
        poll.stop();
        shown.className = QString::fromLatin1(dialog->metaObject()->className());
        shown.folder = dialog->directory().absolutePath();
        shown.filters = dialog->nameFilters();
        dialog->reject();
    });
    // Started before open(), which does not return until the dialog is closed.
    poll.start(20);
    open();
    return shown;
}

} // namespace albumen::test
