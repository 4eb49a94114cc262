/*
 * Appends lines to a log file that is opened anew for each one, so no handle stays open between
 * calls. Add lets CheckSize move an oversized file aside before it opens the path, which then
 * creates a fresh file. Without a file name, or while inactive, Add and Clear do nothing.
 */
#include "foundation/startup/LogFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace albumen {

namespace {

// Renames without ever replacing an existing file (link, then unlink the old name).
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0)
        return true;
    // Any other error, such as EEXIST for a taken name, stays in errno, which CheckSize reads to
    // choose between the next number and giving up.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails when the name is taken.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

} // namespace

TLogFile::TLogFile(QObject* owner) : QObject(owner)
{
}

void TLogFile::SetLogFile(const QString& fileName)
{
    m_logFile = fileName;
    // "debug" becomes "debug.log", while "debug.txt" and "debug." stay as they are.
    if (!m_logFile.isEmpty() && QFileInfo(m_logFile).suffix().isEmpty()
        && !m_logFile.endsWith(QLatin1Char('.')))
        m_logFile += QStringLiteral(".log");
}

void TLogFile::Add(const QString& line)
{
    if (m_logFile.isEmpty() || !m_active)
        return;
    CheckSize();
    QFile file(m_logFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(line.toUtf8() + '\n');
}

void TLogFile::Clear()
{
    if (m_logFile.isEmpty() || !m_active)
        return;
    QFile file(m_logFile);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void TLogFile::CheckSize()
{
    const QFileInfo info(m_logFile);
    // With the default of 2048 the limit is 2097152 bytes; a file of exactly that size stays.
    if (!info.exists() || info.size() <= qint64(m_logFileSize) * 1024)
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-HHmm"));
    const QString folder = info.absolutePath() + QLatin1Char('/');
    const QString base = info.completeBaseName();
    const QString extension
        = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The first try has no number, the second ends in "-2"; once "-999" is taken too, the log
    // stays in place and keeps growing.
    for (int n = 1; n < 1000; ++n) {
        const QString name = base + QLatin1Char('.') + stamp
            + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + extension;
        if (renameNoReplace(m_logFile, folder + name))
            return;
        if (errno != EEXIST)
            return; // cannot move it: keep appending
    }
}

} // namespace albumen
