#pragma once

#include "document/objects/FBObjectTypes.h"
#include "document/workspace/FBPaintStages.h"
#include "platform/bitmap/Bitmap32.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace albumen {

namespace ini {
class IniFile;
}
class ImageView;
class TFBEdit;
class TFBGuiLayers;
class TZTClipart;

// Flag bits of an overlay item (the second byte of its stage number).
namespace GuiLayerFlag {
constexpr std::uint32_t NotInPreviews = 1; // nor in thumbnails, nor on poSkipGuiLayer pages
constexpr std::uint32_t NotInWorkspace = 2;
constexpr std::uint32_t OnlyWithFixedCover = 4;
} // namespace GuiLayerFlag

// One guide drawing of the style over the workspace: never a page object, never printed.
// Lengths are millimetres on the double page, x and y its top left corner.
class TFBGuiLayer {
public:
    virtual ~TFBGuiLayer() = default;

    QString Name;
    TFBPageOptions PageOptions = 0; // not drawn on double pages with any of these
    std::uint8_t StageKey = 1;
    std::uint32_t Flags = 0;
    QString Pages; // which double pages show it
    QString KindName;
    TFBGuiLayers* Owner = nullptr;
    double X = 0, Y = 0, Width = 0, Height = 0;

    // The screen rectangle of a millimetre rectangle, mapped as page objects are.
    QRect ToScreen(const ImageView& view, double x1, double y1, double x2, double y2) const;
    QRect ScreenRect(const ImageView& view) const
    {
        return ToScreen(view, X, Y, X + Width, Y + Height);
    }
    virtual void Paint(ImageView& view, Bitmap32& buffer) {}
};

class TFBGuiLayerImage : public TFBGuiLayer {
public:
    Bitmap32 Picture; // with its master alpha and blend
    void Paint(ImageView& view, Bitmap32& buffer) override;
};

class TFBGuiLayerClipart : public TFBGuiLayer {
public:
    TFBGuiLayerClipart();
    ~TFBGuiLayerClipart() override;
    std::unique_ptr<TZTClipart> Clipart;
    void Paint(ImageView& view, Bitmap32& buffer) override;
};

class TFBGuiLayerText : public TFBGuiLayer {
public:
    int TextIndex = 0;
    QString FontName;
    double Size = 8; // millimetres
    int Style = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    // Bits 0-1 horizontal, 2-3 vertical: 0 near, 1 centre, 2 far.
    int Alignment = 1;
    Color32 Color = 0x1FFFFFFFu;
    void Paint(ImageView& view, Bitmap32& buffer) override;
};

class TFBGuiLayerRect : public TFBGuiLayer {
public:
    double PenWidth = 1; // screen pixels
    Color32 Color = 0x1FFFFFFFu;
    void Paint(ImageView& view, Bitmap32& buffer) override;
};

class TFBGuiLayerFilledRect : public TFBGuiLayer {
public:
    Color32 Color = 0x1FFFFFFFu;
    void Paint(ImageView& view, Bitmap32& buffer) override;
};

// The overlay items of the open book's style ([layers] of the style file) and the page
// captions above the pages. The paint stages ask it to draw.
class TFBGuiLayers : public TFBOverlayPainter {
public:
    explicit TFBGuiLayers(TFBEdit& editor);
    ~TFBGuiLayers() override;
    TFBGuiLayers(const TFBGuiLayers&) = delete;
    TFBGuiLayers& operator=(const TFBGuiLayers&) = delete;

    int Annotation = 0;
    QStringList GuiTexts;
    TFBEdit& Editor() const { return editor_; }

    // Replaces the items with those of [layers] and reads `annotation`.
    void LoadFromStyle(const ini::IniFile& style);
    // One item line; a line of an unknown kind adds nothing (false).
    bool AddItem(const QString& line);
    // Shows another list's items (kept alive while shared, even when that list reloads).
    void ShareFrom(const TFBGuiLayers& other);
    void Clear();
    int Count() const { return int(items_.size()); }
    TFBGuiLayer& Item(int index) const { return *items_[std::size_t(index)]; }
    // The GUI texts of {customlng} ("GUI0", "GUI1", ... up to the first empty one).
    void ReloadTexts();

    // Whether the double page shows the item in this kind of picture.
    bool Shows(const TFBGuiLayer& item, int doublePage, TFBRenderKind kind) const;

    void DrawStage(
        ImageView& view, Bitmap32& buffer, int key, int doublePage, TFBRenderKind kind) override;
    void DrawByName(ImageView& view, Bitmap32& buffer, const QString& name, int doublePage,
        TFBRenderKind kind) override;
    void DrawCaptions(ImageView& view, Bitmap32& buffer, int doublePage) override;

    // The caption texts of a double page and where they go: -1 left page, 0 centred, 1 right.
    struct Caption {
        QString Text;
        int Place = 0;
    };
    std::vector<Caption> CaptionsOf(int doublePage) const;

private:
    int resolveIndex(int doublePage) const;
    bool pageSelected(const QString& pages, int index) const;

    TFBEdit& editor_;
    std::vector<std::shared_ptr<TFBGuiLayer>> items_;
};

} // namespace albumen
