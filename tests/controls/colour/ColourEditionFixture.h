#pragma once

// The installation's palette and a user settings file for the colour dialog and the
// palette: {data} is the sample edition's data folder in the sources, {_ini} a fresh copy
// of the edition's default settings in a temporary folder.

#include "foundation/files/ZTVirtualPath.h"

#include "ColourTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace albumen::test {

class ColourEditionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        iniFile = dir.filePath("albumen.ini");
        ASSERT_TRUE(QFile::copy(sourceDir() + "/data/edition/albumen.ini", iniFile));
        QFile::setPermissions(iniFile, QFile::ReadOwner | QFile::WriteOwner);
        ClearVirtualPaths();
        RegisterVirtualPath("data", sourceDir() + "/data/edition/data");
        RegisterVirtualPath("_ini", iniFile);
    }

    void TearDown() override { ClearVirtualPaths(); }

    QByteArray iniBytes() const
    {
        QFile file(iniFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString iniFile;
};

} // namespace albumen::test
