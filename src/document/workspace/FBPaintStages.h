#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

namespace albumen {

class ImageView;
class TFBEdit;

// What a picture of the book is for. The page index travels apart from it, so an item
// kept out of previews is dropped from every thumbnail, not only from one page's.
enum class TFBRenderKind : std::uint8_t {
    Workspace, // the editor's own view
    Preview, // preview and overview views
    Thumbnail, // off-screen renders of the page strip's thumbnails
    Order, // off-screen renders that become print files
};

// The overlay items and page captions of the style. The overlay module implements it;
// without one the overlay and caption stages draw nothing.
class TFBOverlayPainter {
public:
    virtual ~TFBOverlayPainter() = default;
    // Stage key 0, 1 or 2 for a double page.
    virtual void DrawStage(
        ImageView& view, Bitmap32& buffer, int key, int doublePage, TFBRenderKind kind)
        = 0;
    // The item of that name (the fold's shading "shadow").
    virtual void DrawByName(
        ImageView& view, Bitmap32& buffer, const QString& name, int doublePage, TFBRenderKind kind)
        = 0;
    virtual void DrawCaptions(ImageView& view, Bitmap32& buffer, int doublePage) = 0;
};

// Stage codes of the custom paint stages (the low 16 bits of a stage's parameter).
enum TFBStageCode : std::uint16_t {
    scPaper = 0, // stipple on the empty half of first and last double pages
    scWhite = 1,
    scOverlay0 = 10,
    scOverlay1 = 11,
    scOverlay2 = 12,
    scLayers = 20,
    scSurround = 30,
    scSurroundTrim = 31,
    scPageShadow = 40,
    scSteppedShadow = 41,
    scCaptions = 50,
    scEditorLayer = 60,
    scOuterFrame = 61,
};

// The workspace's paint stages: view modes, the stage sets taken from the style, and the
// default, editor and preview handlers that draw paper, surround, frames, trim corners,
// shadows, overlays and captions. Made beside a TFBEdit; it installs itself as the
// editor's InstallPaintStages so off-screen renders get stage set 2.
class TFBPaintStages {
public:
    explicit TFBPaintStages(TFBEdit& editor);
    ~TFBPaintStages();
    TFBPaintStages(const TFBPaintStages&) = delete;
    TFBPaintStages& operator=(const TFBPaintStages&) = delete;

    // The whole byte is kept; modes 0 to 5 install their handler and stage set. The view
    // repaints in every case.
    void SetViewMode(std::uint8_t mode);
    std::uint8_t ViewMode() const { return viewMode_; }
    // Rebuilds the stage list of a view (the editor's own when none is given).
    void SetPaintStages(int set, ImageView* view = nullptr);
    int PaintStageMode() const { return paintStageMode_; }

    // Installs a handler on another view (preview views: mode 2 to 4) with its stages;
    // the view's tag says whether it is a preview (non-zero: no trim corners).
    void AttachView(ImageView& view, std::uint8_t mode, TFBRenderKind kind);

    TFBOverlayPainter* Overlays = nullptr;
    // Re-arranges the editor's layers after a stage failed (ArrangeLayers(1)).
    std::function<void()> RearrangeLayers;

    // The three handlers: true when the code is theirs.
    bool DefaultStage(ImageView& view, Bitmap32& buffer, int code, TFBRenderKind kind);
    bool EditorStage(ImageView& view, Bitmap32& buffer, int code, TFBRenderKind kind);
    bool PreviewStage(ImageView& view, Bitmap32& buffer, int code);

    // The system's button face, the colour of the surround and trim corners.
    static Color32 SurroundColor();

private:
    struct Context {
        TFBRenderKind Kind = TFBRenderKind::Workspace;
        int DoublePage = -1;
    };
    Context contextOf(const ImageView& view, TFBRenderKind kind) const;
    enum Handler { hDefault, hEditor, hPreview };
    void installHandler(ImageView& view, Handler handler, TFBRenderKind kind);
    void run(
        ImageView& view, Bitmap32& buffer, int stageIndex, Handler handler, TFBRenderKind kind);
    bool commonStage(ImageView& view, Bitmap32& buffer, int code, const Context& c);
    void drawFrame(ImageView& view, Bitmap32& buffer, int outset);
    void drawStipple(ImageView& view, Bitmap32& buffer);
    void drawSurround(ImageView& view, Bitmap32& buffer);
    void drawTrimCorners(ImageView& view, Bitmap32& buffer);
    void drawPageShadow(ImageView& view, Bitmap32& buffer);
    void drawSteppedShadow(ImageView& view, Bitmap32& buffer);

    TFBEdit& editor_;
    std::uint8_t viewMode_ = 5;
    int paintStageMode_ = 0;
    bool recovering_ = false;
};

} // namespace albumen
