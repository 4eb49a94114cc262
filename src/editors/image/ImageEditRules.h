#pragma once

// The decisions of the image editor as plain functions over values, so that they are
// tested without a window: the crop frame's drag constraints, preview scales, status bar
// texts, command states, the size limit on Apply and the scan's target size.

#include "imaging/photo/ImageProperties.h"
#include "imaging/photo/TRect.h"
#include "platform/imageview/RubberBandLayer.h"

#include <QSize>
#include <QString>

namespace albumen {

// Which corner or side a drag of a tool rectangle moves.
using ToolDragState = RubberBandLayer::DragState;

enum class AspectLock { Free, Locked };

// Keeps a dragged tool rectangle (oriented picture pixels) inside a picture of W x H: a
// moved frame keeps its size and stops at the edges, a locked corner keeps the ratio of the
// old rectangle also where an edge stops it. The edges end rounded to whole pixels.
void ConstrainToolRect(const FloatRect& oldLocation, FloatRect& newLocation, ToolDragState state,
    AspectLock lock, int pictureWidth, int pictureHeight);

// The smallest side a tool rectangle may have on a picture side: the preferred minimum, or the
// side itself where the picture is smaller.
double ToolMinimumSide(double preferred, int pictureSide);

// The crop frame rounded and clamped to the oriented picture (right and bottom exclusive).
TRect ClampCropFrame(const FloatRect& location, int orientedWidth, int orientedHeight);

// The zoom of the free-rotation preview: the turned picture fitted into the picture
// rectangle, or with `fit` the largest inscribed rectangle of the picture's aspect enlarged
// to the full size.
enum class RotationPreviewFit { ShowWhole, Inscribed };
double FreeRotationPreviewScale(double angleDegrees, int bitmapWidth, int bitmapHeight,
    double rectWidth, double rectHeight, RotationPreviewFit fit);

// The scale at which masks and frames are drawn on the preview: the frame's height on screen
// against the object's height at 72 pixels per inch. 1.0 when either is unknown.
double PreviewScale(int frameScreenWidth, int frameScreenHeight, int objectHeight72);

// Status bar panel texts.
QString CropStatusText(const TRect& frame);
QString RedEyeStatusText(const TRect& area);
QString RotationStatusText(int x, int y);
// "%d x %d px  =  %0.2f x %0.2f %s" at 300 pixels per inch in the given length unit.
QString PictureSizeStatusText(
    int orientedWidth, int orientedHeight, int lengthUnit, const QString& unitName);
// Empty when the picture shows with no width on screen.
QString ZoomStatusText(double screenWidth, int orientedWidth);

// What the command states depend on.
struct TImageEditSnapshot {
    bool Picture = false; // a working picture is shown
    bool ActionRunning = false; // a modal filter action runs
    int UndoState = 0; // 0 nothing, 1 undo available, 2 redo available
    bool ScannerAvailable = false;
    bool ClipboardHasBitmap = false;
    bool LockAspect = false;
    TRect CropFrame;
    int OrientedWidth = 0, OrientedHeight = 0;
    bool ResampleFreeSize = false; // the last entry of the resample list is selected
    int MaskEntry = 0; // the mask combo's entry, separators not counted
    int MaskType = 0;
};

struct TImageEditCommands {
    bool Open = false, Cancel = false, Scan = false, Clipboard = false;
    bool Save = false, Apply = false, SelectAll = false, SelectAspect = false, LockAspect = false;
    bool Reset = false, Magnifier = false, Tools = false, Tips = false;
    bool Undo = false, Redo = false, ClipboardCopy = false;
    bool LockAspectChecked = false;
    bool CropApply = false;
    bool ResampleEdits = false;
    bool FramePanelVisible = false, FrameControls = false;
    // pmnuTools items: Tag 0 without an action, Tag 1 during one
    int ToolsMenuTag = 0;
};

TImageEditCommands ImageEditCommandStates(const TImageEditSnapshot& s);

// Apply's size limit (configuration value `imageresample`): 0 accepts everything, otherwise
// both sides must stay below limit + limit * 5 div 100.
bool ImageSizeAccepted(int limit, int width, int height);

// The scan's target: the placed size at 300 pixels per inch, enlarged by a quarter
// (before the picture's aspect is fitted to cover it).
QSize ScanTargetSize(double widthMM, double heightMM);

// The page of the assistant for a tab index (0..5); empty for others.
QString AssistantPageForTab(int tab);

// The assistant text with its placeholders filled: "{l1}" the scan button, "{l2}" the
// clipboard button (links when available, plain pictures otherwise), "{root}" (any case)
// the folder of the pages as a file URL.
QString FillAssistantPage(
    const QString& html, bool scanner, bool clipboard, const QString& rootFolder);

// "button:<command>" links: "open", "scan", "clipboard"; empty for any other link.
QString AssistantLinkCommand(const QString& link);

// The assistant page of a frame whose photo is in the book but cannot be shown: its first
// paragraph (which says the frame has no photo yet) says so and why (`saying`, plain text).
QString AssistantPageOfRefusedPhoto(const QString& html, const QString& saying);

// The quarter turns and mirrors of the turn tab: a new orientation text and the crop frame
// carried along; no pixel changes (the pipeline turns the picture).
enum class TTurn { Left, HalfTurn, Right, MirrorHorizontal, MirrorVertical };
TFBImageProperties TurnOrMirror(const TFBImageProperties& properties, TTurn turn, QSize oriented);

} // namespace albumen
