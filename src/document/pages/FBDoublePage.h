#pragma once

#include "document/objects/FBObjectTypes.h"
#include "document/project/FBBookFormat.h"
#include "platform/bitmap/Bitmap32.h"

#include <QString>
#include <memory>

namespace albumen {

class TFBEdit;
class TFBSinglePage;

// Two facing pages, or one page that fills the double page.
class TFBDoublePage {
public:
    explicit TFBDoublePage(TFBEdit* editor);
    ~TFBDoublePage();
    TFBDoublePage(const TFBDoublePage&) = delete;
    TFBDoublePage& operator=(const TFBDoublePage&) = delete;

    int DisplayOptions = 0;
    float Height = 0;
    QString LayoutSignature;
    TFBEdit* Editor = nullptr;
    // 0 two facing pages, 1 one page fills the double page, 2 the cover of the layouts
    // without a cover double page (neither 0 nor 1 for the operations).
    std::uint8_t SinglePage = 0;
    std::unique_ptr<TFBSinglePage> LeftPage;
    std::unique_ptr<TFBSinglePage> RightPage;
    Bitmap32 Thumbnail;
    std::uint8_t CaptionType = 0;
    std::uint8_t Kind = dpMiddle;
    float Width = 0;

    int GetIndex() const;
    TFBPageOptions GetPageOptions() const;
    int CountObjectsOfKind(int kind) const;
    // The page of a side: 0 left, 1 right.
    TFBSinglePage* Page(int side) const { return side ? RightPage.get() : LeftPage.get(); }
};

} // namespace albumen
