#pragma once

// A book editor on the sample edition's library, for the targets that open projects and
// apply templates: {libroot} is data/edition/lib of the source tree, {_tmp}, {wtmp} and the
// user's library fresh folders of the run.

#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/project/ProjectConverter.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/imageview/ImageView.h"

#include "FuzzSupport.h"

#include <QRegion>

#include <memory>

namespace albumen::fuzz {

class Book {
public:
    Book()
    {
        ensureWidgetApplication();
        ClearVirtualPaths();
        const QString root = freshFolder("book");
        RegisterVirtualPath(QStringLiteral("libroot"), sourceFile("data/edition/lib"));
        RegisterVirtualPath(
            QStringLiteral("_libroot"), root + QStringLiteral("/userlib"), VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("_tmp"), root + QStringLiteral("/work"), VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("wtmp"), root + QStringLiteral("/wtmp"), VirtualPathCreateFolder);
        SetObjectCaptions(QStringLiteral("Drag a photo here"),
            QStringLiteral("Double-click to enter text"), QStringLiteral("Dynamic"),
            QStringLiteral("Front;Back;Title;Last page;Left;Right;Front side;Back side;Cover;"
                           "Pages;Calendar cover;January;February;March;April;May;June;July;"
                           "August;September;October;November;December;Sheet;Card;Title page;"
                           "Sheet;Back page;"));
        RegisterObjectKinds();
        view.SetClientSize(QSize(320, 240));
        view.SetScaleMode(ScaleMode::Scale);
        edit = std::make_unique<TFBEdit>(&view);
        edit->Conversion.UpgradeOldProject = UpgradeOldProject;
        edit->Conversion.ApplyCompatibilityRules = ApplyCompatibilityRules;
        edit->Conversion.ConvertProjectFormat = ConvertProjectFormat;
    }
    ~Book()
    {
        edit.reset();
        ClearVirtualPaths();
    }

    // A new book of the sample edition's classic style.
    bool startNew()
    {
        TZTNewData data;
        data.Product = QStringLiteral("00");
        data.Format = 1;
        data.Style = QStringLiteral("classic");
        data.PageCount = 24;
        return edit->New(data);
    }

    // Paints the first few double pages into an off-screen buffer.
    void paintPages(int count = 3)
    {
        const int pages = std::min<int>(count, int(edit->DoublePages.size()));
        for (int i = 0; i < pages; ++i) {
            edit->Navigate(i, false);
            Bitmap32 buffer(view.Width(), view.Height());
            view.Paint(buffer, QRegion(buffer.boundsRect()));
        }
    }

    ImageView view; // outlives the editor, whose objects free their layers on it
    std::unique_ptr<TFBEdit> edit;
};

} // namespace albumen::fuzz
