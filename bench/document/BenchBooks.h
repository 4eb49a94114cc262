#pragma once
// What the document benchmarks build their books from: photo-like pictures, folders of
// hard links to a few of them, and a classic book of the sample edition.

#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <unistd.h>

namespace albumen::bench {

// A photo with texture and a colour of its own, so the pages tell apart.
inline QImage TexturedPhoto(QSize size, int hue, std::uint32_t seed)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width(), h = size.height();
    const QColor base = QColor::fromHsv(hue % 360, 120, 200);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 31);
            row[x] = qRgb(std::min(255, base.red() * (h - y) / h + noise),
                std::min(255, base.green() * (w - x / 2) / w + noise),
                std::min(255, base.blue() + ((x ^ y) & 31) / 2));
        }
    }
    return image;
}

// `count` photos in the folder: eight distinct ones, the rest hard links to them, so every
// one is still copied in and decoded while the disk keeps only the eight.
inline QStringList LinkedPhotos(const QTemporaryDir& dir, QSize size, std::uint32_t seed, int count)
{
    QStringList sources;
    for (int i = 0; i < 8; ++i) {
        const QString file = dir.filePath(QStringLiteral("source%1.jpg").arg(i));
        TexturedPhoto(size, i * 45, seed + std::uint32_t(i * 45)).save(file, "JPG", 90);
        sources << file;
    }
    QStringList photos;
    for (int i = 0; i < count; ++i) {
        const QString file = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 4, 10, QChar(u'0')));
        const QString& source = sources[i % sources.size()];
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(file).constData()) != 0)
            QFile::copy(source, file); // another file system
        photos << file;
    }
    return photos;
}

// The sample edition's library and a fresh working folder below the temporary folder.
inline void RegisterBenchLibrary(const QTemporaryDir& dir)
{
    ClearVirtualPaths();
    RegisterVirtualPath(QStringLiteral("libroot"),
        QStringLiteral(ALBUMEN_SOURCE_DIR) + QStringLiteral("/data/edition/lib"));
    RegisterVirtualPath(QStringLiteral("_libroot"), dir.filePath(QStringLiteral("userlib")));
    QDir(dir.filePath(QStringLiteral("work"))).removeRecursively();
    RegisterVirtualPath(
        QStringLiteral("_tmp"), dir.filePath(QStringLiteral("work")), VirtualPathCreateFolder);
    RegisterVirtualPath(
        QStringLiteral("wtmp"), dir.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
    RegisterObjectKinds();
}

// A classic photo book of `pages` pages on the editor, shown at its cover; returns its
// double-page count. Its random choices go round in turn, so runs compare.
inline int SetUpClassicBook(TFBEdit& edit, int pages)
{
    edit.ProductCode = 0;
    edit.Format = 1;
    edit.StyleName = QStringLiteral("classic");
    edit.RegisterLibraryPaths();
    edit.ReadBookFormat();
    edit.LoadStyle(edit.StyleName, pages);
    edit.RunCommonScript();
    const int count = (pages + 4) / 2;
    for (int i = 0; i < count; ++i) {
        auto d = std::make_unique<TFBDoublePage>(&edit);
        TFBDoublePage* page = d.get();
        edit.DoublePages.push_back(std::move(d));
        page->SetUp(i == 0 ? dpCover : i == 1 ? dpFirst : i == count - 1 ? dpLast : dpMiddle);
    }
    edit.NoBook = false;
    edit.Navigate(0, false);
    edit.RandomChoice = [step = 0](int bound) mutable { return step++ % bound; };
    return count;
}

} // namespace albumen::bench
