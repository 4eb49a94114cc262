#pragma once

// A book made from the sample edition in data/edition: {libroot} is its library, {_tmp}
// (and so {home}) a fresh working folder, {wtmp} a temporary area for the clipboard. The
// helper builds the double pages a new book of a style and page count has, each set up
// from the style, as the project's "new" does.

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBClipboardManager.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "TestSupport.h"

namespace albumen::test {

class BookFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        ClearVirtualPaths();
        RegisterVirtualPath(
            QStringLiteral("libroot"), sourceDir() + QStringLiteral("/data/edition/lib"));
        RegisterVirtualPath(QStringLiteral("_libroot"), temp.filePath(QStringLiteral("userlib")));
        RegisterVirtualPath(
            QStringLiteral("_tmp"), temp.filePath(QStringLiteral("work")), VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("wtmp"), temp.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
        SetObjectCaptions(QStringLiteral("Drag a photo here"),
            QStringLiteral("Double-click to enter text"), QStringLiteral("Dynamic"), captions());
        RegisterObjectKinds();
        view.SetClientSize(QSize(1400, 1000));
        view.SetScaleMode(ScaleMode::Scale);
        edit = std::make_unique<TFBEdit>(&view);
    }

    void TearDown() override
    {
        edit.reset();
        ClearVirtualPaths();
    }

    // The caption list of the language file's English block.
    static QString captions()
    {
        return QStringLiteral(
            "Front;Back;Title;Last page;Left;Right;Front side;Back side;Cover;Pages;Calendar "
            "cover;January;February;March;April;May;June;July;August;September;October;November;"
            "December;Sheet;Card;Title page;Sheet;Back page;");
    }

    // Product, format and style; pages 0 = the style's default. Builds the double pages,
    // with the style's templates when withTemplates is set; otherwise the pages start
    // empty, so tests of page commands see only the objects they put there.
    void openBook(int product, const QString& style, int pages = 0)
    {
        if (!withTemplates)
            edit->Templates = {};
        edit->ProductCode = product;
        edit->Format = 1;
        edit->StyleName = style;
        edit->RegisterLibraryPaths();
        edit->ReadBookFormat();
        edit->LoadStyle(style, pages);
        edit->RunCommonScript();
        const int layout = edit->BookFormat.ProjectLayout;
        const int count = layout == 0 ? (pages + 4) / 2
            : layout == 1             ? (pages + 2) / 2
            : layout == 2             ? pages + 1
                                      : pages;
        const bool cover = layout == 0 || layout == 2;
        for (int i = 0; i < count; ++i) {
            auto d = std::make_unique<TFBDoublePage>(edit.get());
            TFBDoublePage* page = d.get();
            edit->DoublePages.push_back(std::move(d));
            const std::uint8_t kind = cover && i == 0 ? dpCover
                : i == (cover ? 1 : 0)                ? dpFirst
                : i == count - 1                      ? dpLast
                                                      : dpMiddle;
            page->SetUp(kind);
        }
        edit->NoBook = false;
    }

    // User time of the process: the system time of looking for files swings with the load of
    // the machine, the walks over objects do not.
    static double userSeconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    }

    // An image object on a page with a file in the project folder.
    TFBObjectIni* addImage(TFBSinglePage& page, const QByteArray& position, bool withFile = true)
    {
        TFBObjectIni* k
            = page.Append(std::make_unique<TFBObjectIni>(edit.get(), QString(), otImage, 2, &page));
        k->SetValue("position", position);
        if (withFile) {
            QFile f(QDir(home()).filePath(k->Id + QStringLiteral(".image")));
            f.open(QIODevice::WriteOnly);
            Bitmap32 pixels(8, 6);
            pixels.clear(0xFF808080u);
            f.write(encodeJpeg(pixels, 80));
            f.close();
            k->SetValue("data", "{home}\\" + k->Id.toLatin1());
        }
        k->UpdateDataWarnings();
        return k;
    }

    QString home() const { return ExpandToNativePath(QStringLiteral("{home}")); }

    bool withTemplates = false;
    QTemporaryDir temp;
    ImageView view;
    std::unique_ptr<TFBEdit> edit;
};

} // namespace albumen::test
