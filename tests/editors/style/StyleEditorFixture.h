#pragma once

// A temporary installation for the style editor: the program's language file with the
// section "StyleEditor", an edition language file of our own (merged over it) and an
// edition configuration with the fonts, their preview and the size list.

#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "imaging/vector/ZTSvgImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace albumen::test {

class StyleEditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        ClearVirtualPaths();
        for (const char* folder : {"edition/data", "user"})
            QDir().mkpath(temp.filePath(QLatin1String(folder)));
        SetProgramFile(temp.filePath("edition/albumen"));
        ASSERT_TRUE(QFile::copy(
            sourceDir() + "/data/edition/albumen.lng", temp.filePath("edition/albumen.lng")));
        // the edition's own captions win over the program's
        write(temp.filePath("edition/custom.lng"),
            "$ENGLISH\r\n[StyleEditor]\r\ntitle=\"Heading\"\r\n"
            "titlecolour=\"Heading outline\"\r\n");
        RegisterVirtualPath("customlng", temp.filePath("edition/custom.lng"));
        RegisterVirtualPath("data", temp.filePath("edition/data"));
        RegisterVirtualPath("_ini", temp.filePath("user/albumen.ini"));
        write(temp.filePath("user/albumen.ini"), "[common]\r\nlanguage=English\r\n");
        write(temp.filePath("edition/albumen.ini"), "[common]\r\nlanguage=English\r\n");
        configure("ttfpreview=1\r\nsizes=8;10;12;24\r\n");
    }
    void TearDown() override
    {
        ClearVirtualPaths();
        SetProgramFile({});
        ResetConfiguration();
    }

    static void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The edition configuration's [fonts] section with these further keys.
    void configure(const QByteArray& fontKeys)
    {
        QBuffer source;
        source.setData("[fonts]\r\ncount=2\r\n0=Liberation Sans\r\n1=DejaVu Serif\r\n" + fontKeys);
        source.open(QIODevice::ReadOnly);
        QFile target(temp.filePath("edition/data/license.dat"));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        ASSERT_TRUE(EncryptStream(source, target, ConfigPassword));
        target.close();
        ResetConfiguration();
    }

    // A drawing of one red box (classes "svg", title, titlecolour linked to title, a
    // hidden class and a partly locked one) read by our own vector reader.
    static std::unique_ptr<TZTSvg> sampleDrawing()
    {
        auto svg = std::make_unique<TZTSvg>();
        svg->LoadFromText("<svg width=\"100\" height=\"50\"><style type=\"text/css\">\n"
                          ".svg{width:100;height:50}\n"
                          ".title{font-family:Arial;font-size:12;font-styleex:1;fill:#FF0000;"
                          "fill-opacity:0.5;text-anchor:middle;baseline-anchor:end}\n"
                          ".titlecolour{stroke:#00FF00;link:title}\n"
                          ".secret{fill:#000000;noedit:all}\n"
                          ".note{font-size:8;display:inline;fill:#0000FF;"
                          "noedit:font-size,display}\n"
                          ".frame{width:3;stroke-width:0.5;translatex:1;scale:1;"
                          "noedit:stroke-width}\n"
                          "</style>\n"
                          "<rect class=\"title\" x=\"0\" y=\"0\" width=\"100\" height=\"50\"/>\n"
                          "</svg>");
        return svg;
    }

    QTemporaryDir temp;
};

} // namespace albumen::test
