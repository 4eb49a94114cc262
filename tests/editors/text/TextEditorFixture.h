/*
 * Gives each test its own folder tree and points the process-wide state at it: the virtual paths,
 * the program file and the configuration. The files are written through plain paths below temp,
 * then the virtual names are registered for the code under test. Derived fixtures may call the
 * writing helpers again after SetUp to replace the settings. TearDown undoes the global state
 * while the folder still exists.
 */
#pragma once

// A temporary installation for the text editor: the program file, the sample language
// file, an edition configuration with fonts and sizes, the user's settings with format
// templates, and the user's (empty) text collection.

#include "editors/text/TextCollections.h"
#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "FileContents.h"
#include "TestSupport.h"

namespace albumen::test {

// A failed open ends only this function, as ASSERT does in a helper; the calling test runs on with
// the failure recorded.
inline void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class TextEditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The registrations outlive a single test, so leftovers are dropped first.
        ClearVirtualPaths();
        // mkpath also creates the parent "edition", which the language file copied below needs.
        for (const char* folder : {"edition/data", "user", "wtmp"})
            QDir().mkpath(temp.filePath(QLatin1String(folder)));
        SetProgramFile(temp.filePath("edition/albumen"));
        ASSERT_TRUE(QFile::copy(
            sourceDir() + "/data/edition/albumen.lng", temp.filePath("edition/albumen.lng")));
        writeConfiguration("[fonts]\r\ncount=4\r\n0=Liberation Sans\r\n1=Liberation Serif\r\n"
                           "2=DejaVu Sans\r\n3=DejaVu Serif\r\ndefault=Liberation Sans\r\n"
                           "sizes=8;10;12;24;36\r\n[settings]\r\ntextdb=1\r\n"
                           "languages=English;German;Hebrew\r\n"
                           "[texteditor]\r\njustify=1\r\n");
        RegisterVirtualPath("data", temp.filePath("edition/data"));
        RegisterVirtualPath("_data", temp.filePath("user"));
        RegisterVirtualPath("wtmp", temp.filePath("wtmp"));
        RegisterVirtualPath("_ini", temp.filePath("user/albumen.ini"));
        // The count of 3 covers the entries numbered 0 to 2. The last one leaves empty the field
        // where the others have a colour.
        setUserSettings("English",
            "[texteditor]\r\ncount=3\r\n0=0;Standard;DejaVu Sans;12;0;#000000;0\r\n"
            "1=0;Heading;Liberation Sans;24;5;#FF0000;1\r\n"
            "2=1;Quote;DejaVu Serif;14;2;;2\r\n");
        makeUserCollection();
    }
    void TearDown() override
    {
        ClearVirtualPaths();
        SetProgramFile({});
        ResetConfiguration();
    }

    // Encrypts the ini text with ConfigPassword into license.dat, replacing the earlier content as
    // a whole.
    void writeConfiguration(const QByteArray& plain)
    {
        QBuffer source;
        source.setData(plain);
        source.open(QIODevice::ReadOnly);
        QFile target(temp.filePath("edition/data/license.dat"));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        ASSERT_TRUE(EncryptStream(source, target, ConfigPassword));
        // Closing writes out buffered bytes, so the file is complete before the configuration is
        // reset.
        target.close();
        ResetConfiguration();
    }

    // Overwrites both ini files. The language goes into each, the extra sections only into the
    // user's, so a call with empty extras also removes the templates written by SetUp.
    void setUserSettings(const QString& language, const QByteArray& more)
    {
        const QByteArray common = "[common]\r\nlanguage=" + language.toLatin1() + "\r\n";
        writeFile(temp.filePath("user/albumen.ini"), common + more);
        writeFile(temp.filePath("edition/albumen.ini"), common);
    }

    // Creates the table with its fields but adds no record.
    void makeUserCollection()
    {
        dbf::DbaseTable table;
        table.Create(userTable(), UserCollectionFields());
        table.Save();
    }

    QString userTable() const { return temp.filePath("user/mytext.dbf"); }

    // Deletes the folder when the fixture object is destroyed, which is after TearDown.
    QTemporaryDir temp;
};

} // namespace albumen::test
