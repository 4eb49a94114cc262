// The picture and settings writers on a disk that fills up during the write: each reports
// the failure and leaves the file it would replace byte for byte as it was.

#include "imaging/photo/ImageProperties.h"
#include "imaging/photo/ZTImageTools.h"
#include "imaging/vector/SVGImage.h"

#include "FileSizeLimit.h"
#include "photo/PhotoTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace albumen;
using namespace albumen::phototest;
using albumen::test::ScopedFileSizeLimit;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct FullDiskCase {
    const char* name;
    const char* fileName;
    // true when the writer reported the failure (a false return or an exception)
    std::function<bool(const QString& path)> replaceAndReport;
};

const FullDiskCase kCases[] = {
    {"photo settings record", "photo.flt",
        [](const QString& path) {
            TFBImageProperties settings;
            settings.Brightness = 12;
            return !WriteImagePropertiesFile(path, settings);
        }},
    {"PNG picture", "picture.png",
        [](const QString& path) { return !SaveBitmap32AsImage(numbered(60, 40), path, 90); }},
    {"JPEG picture", "picture.jpg",
        [](const QString& path) { return !SaveBitmap32AsImage(numbered(60, 40), path, 90); }},
    {"clip-art drawing", "drawing.svg",
        [](const QString& path) {
            TSVGImage drawing;
            drawing.LoadFromText("<svg width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\" "
                                 "fill=\"#ff0000\"/></svg>");
            try {
                drawing.SaveToFile(path);
            } catch (const std::exception&) {
                return true;
            }
            return false;
        }},
};

} // namespace

TEST(FullDiskWrites, TheOldFileStaysWholeAndTheFailureIsReported)
{
    LogCapture log;
    const QByteArray old = "the earlier file, which must survive";
    for (const FullDiskCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(c.fileName));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        bool reported = false;
        {
            const ScopedFileSizeLimit full(16);
            reported = c.replaceAndReport(path);
        }
        EXPECT_TRUE(reported);
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QLatin1String(c.fileName)});
    }
}
