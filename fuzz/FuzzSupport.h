#pragma once

#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/DecodeWatch.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace albumen::fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Readers that take a file name get the input through one reused file.
inline QString inputFile(const uint8_t* data, size_t size, const char* name)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

// Text documents and fonts want a GUI application; one offscreen instance serves every run.
inline void ensureGuiApplication()
{
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

// The picture targets decode within a small budget, far below the fuzzer's memory limit: the
// bound itself is what a run tries to break. It is 64 MB, not a small machine's 256: under
// AddressSanitizer clearing and giving back a picture of 192 MB took a busy machine two
// seconds, the timeout of a run, which a valid picture must not reach. Their time ceiling is a
// tenth of a second and a nanosecond a pixel, far below the real one, so that a run with a timeout
// of a second or two finds every loop of a reader that goes on without asking the watch: under the
// real ceiling a valid poster-sized picture of a few kilobytes rightly decodes for seconds,
// and the timeout could not tell it from a reader that never stops.
inline void ensureSmallDecodeBudget()
{
    static const bool budgeted = [] {
        DecodeMemory::setCapacity(std::int64_t(64) << 20);
        DecodeWatch::setTimeAllowance(100, 1);
        return true;
    }();
    (void)budgeted;
}

// Widgets (tree views, text browsers, dialogs) want a widget application instead.
inline void ensureWidgetApplication()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

// A folder of its own for every run of a target, emptied before the run: readers that
// write (archives, packages, projects) leave nothing behind for the next input.
inline QString freshFolder(const char* name)
{
    static QTemporaryDir root;
    QDir folder(root.filePath(QString::fromLatin1(name)));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    return folder.path();
}

inline QString sourceFile(const char* relative)
{
    return QString::fromUtf8(ALBUMEN_SOURCE_DIR) + u'/' + QString::fromLatin1(relative);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Splits an input into parts at a separator line "\n--\n"; a seed is then readable text.
inline QList<QByteArray> parts(const QByteArray& input, int count)
{
    QList<QByteArray> out;
    qsizetype from = 0;
    static const QByteArray separator("\n--\n");
    while (out.size() + 1 < count) {
        const qsizetype at = input.indexOf(separator, from);
        if (at < 0)
            break;
        out.append(input.mid(from, at - from));
        from = at + separator.size();
    }
    out.append(input.mid(from));
    while (out.size() < count)
        out.append(QByteArray());
    return out;
}

} // namespace albumen::fuzz
