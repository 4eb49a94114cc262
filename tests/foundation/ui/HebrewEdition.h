#pragma once

// The sample edition's language file with Hebrew as the user's language: windows built
// under it lay themselves out right to left with the edition's real texts.

#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/LanguageFile.h"
#include "foundation/ui/MessageDialogs.h"

#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace albumen::test {

class HebrewEdition : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFile(dir.filePath(QStringLiteral("albumen")));
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            dir.filePath(QStringLiteral("albumen.lng"))));
        QFile ini(dir.filePath(QStringLiteral("albumen.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[common]\r\nlanguage=hebrew\r\n");
        TLanguageFileIndex::ClearCache();
        ResetMessageButtonWidths();
    }
    void TearDown() override
    {
        TLanguageFileIndex::ClearCache();
        SetProgramFile(QString());
    }

    QTemporaryDir dir;
};

// The first and last columns of an image that hold dark pixels (text), or {-1, -1}.
inline std::pair<int, int> inkColumns(const QImage& image)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace albumen::test
