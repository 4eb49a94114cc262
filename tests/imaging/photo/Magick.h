#pragma once

// ImageMagick as the independent oracle of the picture tests.

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace albumen::test {

inline QString magickTool(const QString& name)
{
    // Prefer Debian's own binaries over any wrapper earlier on the PATH.
    const QString debian = QStringLiteral("/usr/bin/") + name;
    return QFileInfo::exists(debian) ? debian : QStandardPaths::findExecutable(name);
}

#define ALBUMEN_REQUIRE_MAGICK()                                                                   \
    do {                                                                                           \
        if (::albumen::test::magickTool("convert").isEmpty()) {                                    \
            GTEST_SKIP() << "ImageMagick (convert, identify) is not installed";                    \
        }                                                                                          \
    } while (false)

// Runs convert with the arguments; fails the test and gives "" when it does not succeed.
inline QByteArray runConvert(const QStringList& arguments)
{
    QProcess process;
    process.start(magickTool("convert"), arguments);
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "convert " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// "<format> <width> <height> <colourspace>" of the first scene, as identify tells it.
inline QString identify(const QString& file)
{
    QProcess process;
    process.start(magickTool("identify"), {"-format", "%m %w %h %[colorspace]\\n", file});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).section('\n', 0, 0).trimmed();
}

// The first scene's pixels as 8-bit RGBA, decoded by ImageMagick.
inline QByteArray magickRgba(const QString& file, const QStringList& options = {})
{
    return runConvert(QStringList{file + "[0]"} + options + QStringList{"-depth", "8", "rgba:-"});
}

// Largest channel difference between a bitmap and RGBA bytes (colour of fully transparent
// pixels ignored); 1000 when the sizes differ.
inline int largestDifference(const Bitmap32& bitmap, const QByteArray& rgba)
{
    if (qsizetype(bitmap.width()) * bitmap.height() * 4 != rgba.size())
        return 1000;
    int worst = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(rgba.constData());
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x, p += 4) {
            const Color32 c = bitmap.pixel(x, y);
            worst = std::max(worst, std::abs(int(alphaOf(c)) - p[3]));
            if (p[3] == 0 && alphaOf(c) == 0)
                continue;
            worst = std::max({worst, std::abs(int(redOf(c)) - p[0]),
                std::abs(int(greenOf(c)) - p[1]), std::abs(int(blueOf(c)) - p[2])});
        }
    return worst;
}

} // namespace albumen::test
