#pragma once

#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace albumen::test {

// The process's resident memory in bytes by the field of /proc/self/status ("VmRSS",
// "VmHWM"); -1 where there is none.
inline qint64 residentBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

// How far the resident memory rose above its level before `work` at its highest while
// `work` ran: the kernel's high-water mark is reset first, so no earlier peak hides it. -1
// where the mark cannot be reset.
inline qint64 peakMemoryGrowth(const std::function<void()>& work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const qint64 before = residentBytes("VmRSS");
    work();
    const qint64 peak = residentBytes("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
}

} // namespace albumen::test
