// The picture and settings writers on a disk that fills up during the write: each reports
// the failure and leaves the file it would replace byte for byte as it was.

#include "imaging/photo/ImageProperties.h"
#include "imaging/photo/ZTImageTools.h"
#include "imaging/vector/SVGImage.h"

#include "FileSizeLimit.h"
#include "photo/PhotoTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace albumen;
using namespace albumen::phototest;
using albumen::test::expectAFullDiskKeepsTheOldFile;

namespace {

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
        expectAFullDiskKeepsTheOldFile(QLatin1String(c.fileName), old, 16, c.replaceAndReport);
    }
}
