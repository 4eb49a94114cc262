#pragma once

// Small pictures and effect libraries made in code for the photo pipeline tests.

#include "foundation/files/ZTVirtualPath.h"
#include "imaging/photo/ImagingLog.h"
#include "imaging/vector/ZTBorderEffects.h"
#include "platform/bitmap/Bitmap32.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace albumen::phototest {

// A bitmap whose pixel (x, y) is `pixel(x, y)`.
inline Bitmap32 makeBitmap(int width, int height, const std::function<Color32(int, int)>& pixel)
{
    Bitmap32 bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.scanLine(y)[x] = pixel(x, y);
    return bitmap;
}

inline Bitmap32 filled(int width, int height, Color32 color)
{
    return makeBitmap(width, height, [=](int, int) { return color; });
}

// Every pixel different: its index in the red and green bytes, opaque.
inline Bitmap32 numbered(int width, int height)
{
    return makeBitmap(width, height, [=](int x, int y) {
        const unsigned i = unsigned(y * width + x);
        return color32((i >> 8) & 0xFF, i & 0xFF, 7);
    });
}

inline bool samePixels(const Bitmap32& a, const Bitmap32& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.scanLine(y)[x] != b.scanLine(y)[x])
                return false;
    return true;
}

// A temporary {libroot} with an effects folder, and {wtmp}.
class EffectLibrary {
public:
    EffectLibrary()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("libroot/effects"));
        QDir(m_dir.path()).mkpath(QStringLiteral("wtmp"));
        RegisterVirtualPath(QStringLiteral("libroot"), m_dir.path() + QStringLiteral("/libroot"));
        RegisterVirtualPath(QStringLiteral("wtmp"), m_dir.path() + QStringLiteral("/wtmp"));
    }
    QString path() const { return m_dir.path(); }
    QString effects() const { return m_dir.path() + QStringLiteral("/libroot/effects/"); }

    void writeData(const QString& name, const QByteArray& text) const
    {
        QFile file(effects() + name + QStringLiteral(".data"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The picture is stored losslessly (PNG content) under the ".image" name.
    void writePicture(const QString& name, const Bitmap32& picture) const
    {
        ASSERT_TRUE(picture.image().save(effects() + name + QStringLiteral(".image"), "PNG"));
    }
    // A frame effect: its description and the frame file of the drawing.
    void writeFrame(const QString& name, const QByteArray& drawing) const
    {
        writeData(name, QByteArray("[common]\r\ntype=frame\r\n"));
        QFile file(effects() + name + QStringLiteral(".image"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PackFrameFile(drawing));
    }
    void writeMask(const QString& name, const QString& subtype, const Bitmap32& picture) const
    {
        writeData(
            name, QByteArray("[common]\r\ntype=mask\r\nsubtype=") + subtype.toLatin1() + "\r\n");
        writePicture(name, picture);
    }

private:
    QTemporaryDir m_dir;
};

// Collects the imaging log lines while alive.
class LogCapture {
public:
    LogCapture()
    {
        SetImagingLogHook([this](const QString& line) { lines << line; });
    }
    ~LogCapture() { SetImagingLogHook({}); }
    QStringList lines;
};

// Output of a program, or a skip reason in `error`.
inline QByteArray runTool(
    const QString& program, const QStringList& arguments, QString* error = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        if (error)
            *error = program + QStringLiteral(": ")
                + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace albumen::phototest
