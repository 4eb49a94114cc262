#pragma once

// A book on a temporary project folder: {home} is a fresh copy of the hand-made project in
// fixtures/project, {libroot} the hand-made edition library in fixtures/edition/lib, {lib}
// its product 01, format 1. The editor holds one double page of each kind of layout 0 with
// the fixture's format, and an off-screen view as large as a double page.

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace albumen::test {

inline QString documentFixtures()
{
    return sourceDir() + QStringLiteral("/tests/document/fixtures");
}

inline void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry :
        source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir())
            copyFolder(entry.filePath(), target);
        else
            QFile::copy(entry.filePath(), target);
    }
}

inline QStringList listFolder(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

class DocumentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        home = temp.filePath(QStringLiteral("work/home"));
        copyFolder(documentFixtures() + QStringLiteral("/project"), home);
        ClearVirtualPaths();
        RegisterVirtualPath(
            QStringLiteral("libroot"), documentFixtures() + QStringLiteral("/edition/lib"));
        RegisterVirtualPath(
            QStringLiteral("lib"), ExpandVirtualPath(QStringLiteral("{libroot}/01/1")));
        RegisterVirtualPath(QStringLiteral("home"), home);
        // undo records and photo copies: never into the folder the tests run from
        RegisterVirtualPath(QStringLiteral("wtmp"), temp.filePath(QStringLiteral("work/wtmp")));
        SetObjectCaptions(QStringLiteral("Drag a photo here"),
            QStringLiteral("Double-click to enter text"), QStringLiteral("Dynamic"),
            QStringLiteral("a;b;c"));
        RegisterObjectKinds();

        edit.BookFormat.Kinds[dpCover] = {426, 303, 3, 3, 0, 0};
        for (int k = dpFirst; k <= dpLast; ++k)
            edit.BookFormat.Kinds[std::size_t(k)] = {216, 303, 3, 3, 0, 8};
        edit.BookFormat.CenterZone = 10;
        for (int kind : {dpCover, dpFirst, dpMiddle, dpMiddle, dpLast})
            addDoublePage(std::uint8_t(kind));
        edit.CurrentIndex = 2;
        showView(*edit.DoublePages[2]);
    }

    void TearDown() override { ClearVirtualPaths(); }

    TFBDoublePage& addDoublePage(std::uint8_t kind)
    {
        auto d = std::make_unique<TFBDoublePage>(&edit);
        const TFBFormatEntry& e = edit.BookFormat.Entry(kind);
        d->Kind = kind;
        d->Height = e.Height;
        d->Width = kind == dpCover ? e.Width : 2 * e.Width - 2 * e.BleedX;
        for (TFBSinglePage* page : {d->LeftPage.get(), d->RightPage.get()}) {
            page->Width = e.Width;
            page->Height = e.Height;
        }
        edit.DoublePages.push_back(std::move(d));
        return *edit.DoublePages.back();
    }

    // Sizes the off-screen view to the double page at zoom 1.
    void showView(const TFBDoublePage& d, double scale = 1.0)
    {
        const int w = int(std::lround(d.Width * 72 / 25.4));
        const int h = int(std::lround(d.Height * 72 / 25.4));
        view.SetBitmapSize(w, h);
        view.SetScaleMode(ScaleMode::Scale);
        view.SetScale(scale);
        view.SetClientSize(QSize(int(w * scale), int(h * scale)));
    }

    // A key store on a page with a position, and its workspace layer.
    TFBObjectIni* addObject(TFBSinglePage& page, std::uint8_t kind, const QByteArray& position,
        const QByteArray& data = {}, const QString& id = {})
    {
        TFBObjectIni* keyStore
            = page.Append(std::make_unique<TFBObjectIni>(&edit, id, kind, -1, &page));
        keyStore->SetValue("position", position);
        if (!data.isEmpty())
            keyStore->SetValue("data", data);
        keyStore->UpdateDataWarnings();
        return keyStore;
    }

    ini::IniFile projectFile() const
    {
        ini::IniFile file;
        file.load(QDir(home).filePath(QStringLiteral("project.dat")));
        return file;
    }

    QTemporaryDir temp;
    QString home;
    ImageView view; // outlives the editor, whose key stores free their layers on it
    TFBEdit edit{&view};
};

} // namespace albumen::test
