#pragma once

#include "document/objects/FBObjectTypes.h"
#include "document/project/FBBookFormat.h"
#include "platform/bitmap/Bitmap32.h"

#include <QPointF>
#include <QRect>
#include <QString>
#include <memory>

namespace albumen {

namespace ini {
class IniFile;
}
class ImageView;
class TFBEdit;
class TFBLayoutObject;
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

    // The page of a side: 0 left, 1 right.
    TFBSinglePage* Page(int side) const { return side ? RightPage.get() : LeftPage.get(); }
    int GetIndex() const;

    // The single-page value of a project layout and kind.
    static std::uint8_t SinglePageOf(int projectLayout, int kind);

    // Sets the double page up from the style (templates, script hooks, options).
    void SetUp(std::uint8_t kind, const ini::IniFile* styleFile = nullptr);
    // The geometry part of SetUp: sizes, single-page value, spans, width.
    void SetUpGeometry(std::uint8_t kind);
    void LoadFromProject(const ini::IniFile& file);
    void SaveToProject(ini::IniFile& file, int number = -1);
    void SaveToUndo(ini::IniFile& file, const QString& folder);
    void LoadFromUndo(const ini::IniFile& file, const QString& folder);
    // Frees the page objects of the image and creates this double page's.
    void ShowOnImage(TFBEdit* editor, ImageView& image, std::uint8_t mode);
    // Clears both pages with their files.
    void Clear();
    TFBPageOptions GetPageOptions() const;
    int GetPageNumber(bool right) const;
    QString GetCaption() const;
    const Bitmap32& GetThumbnail(bool rebuild);
    // A JPEG of the double page, pixelWidth wide; the file name, empty on failure.
    QString RenderToJpeg(int pixelWidth, int quality);
    void GetObjectScreenRect(const TFBLayoutObject* layer, QRect& rect) const;
    int CountObjectsOfKind(int kind) const;
    // Millimetres on the content page of a view point.
    void ScreenToPage(QPointF point, const ImageView& view, double& x, double& y) const;
    void RedistributeObjects();
    bool HasWarnings(std::uint16_t ignoreMask) const;
    void UpdateLayoutSignature(bool clearIt);
    int GetWidthPixels() const;
    int GetHeightPixels() const;

private:
    void setUpPage(TFBSinglePage& page, const ini::IniFile& style, const QString& which, bool spans,
        bool oneBackground);
    void renderInto(Bitmap32& work, std::uint8_t mode);
};

} // namespace albumen
