#pragma once

// What the main window does with photos and templates dragged onto the workspace or
// double-clicked in the photo list and the template boxes, and the checks every photo
// passes before it enters the book. The rules are plain functions over a snapshot; the
// window only applies their result.

#include "foundation/ui/ZTCommonUtilities.h"

#include <QSizeF>
#include <QString>

#include <functional>

namespace albumen {

class TFBEdit;
class TFBLayoutObject;

enum class DragSource { PhotoList, Preview, Covers, Backgrounds, Layouts, Other };

// The document's drag kind when a drag starts (0 none, 1 cover, 2/3 single/double-page
// background, 4/5 single/double-page layout, 6 one photo, 7 several photos).
int StartDragKind(DragSource source, int selectedPhotos, bool hasTemplate, bool singlePageTemplate);

enum class DropTarget { None, Page, FreeSpot, ImageObject, BackgroundObject, OtherObject };

struct TDropSnapshot {
    DragSource Source = DragSource::Other;
    int DragKind = 0;
    DropTarget Target = DropTarget::None;
    bool HasPhoto = false; // exactly one photo selected in the browser (or the preview)
    bool HasTemplate = false; // a template is selected in the source box
};

// The rule that handles the drop (1 to 7, first match), 0 when none does.
int DropRule(const TDropSnapshot& drop);

enum class Selection { None, DoublePage, BackgroundObject, ImageObject, OtherObject };

struct TDoubleClickSnapshot {
    DragSource Source = DragSource::Other;
    bool BookOpen = false;
    Selection Selected = Selection::None;
    bool HasPhoto = false;
    bool HasTemplate = false;
    bool NoCreativeMode = false; // the double page's poNoCreativeMode
    bool NoBackgroundEdit = false; // poNoBackgroundEdit
    bool CreativeMode = false;
    bool SingleTemplate = false; // the template's [common] single = "1"
    bool MiddleDoublePage = false; // the current double page is a middle one (kind 2)
};

// The double-click rule (1 to 6, first match), 0 when none applies.
int DoubleClickRule(const TDoubleClickSnapshot& click);

// The command text of a new image object at (x, y) mm: the photo's size at 300 ppi fitted
// into 100 x 100 mm, numbers with "." whatever the locale.
QString PlaceImageCommandText(const QString& fileName, QSizeF photoSizeMM, double x, double y);

// What the checks of a photo ask of the outside world (tests answer them).
struct TImportHooks {
    std::function<qint64(const QString& path)> FreeDiskSpace;
    std::function<int(const QString& text, int type, int buttons)> Message;
    // "MsgImageTooBig" with its do-not-show-again box: the modal result (a box turned off
    // earlier answers OK by itself).
    std::function<int(const QString& text)> TooBigQuestion;
    std::function<QString(const QString& key)> Text; // language texts
    int ImageResample = 0; // configuration `imageresample`
    std::function<void(bool show)> WaitMessage;
    static TImportHooks Defaults();
};

// The checks of a photo before it enters the book; true when accepted. A photo larger than
// `imageresample` is replaced (after OK) by a scaled JPEG copy under a new name in
// `{wtmp}`, and `fileName` names the copy. The document's drop target is kept.
bool ImportImages(QString& fileName, TFBEdit* document, const TImportHooks& hooks);

// Places the photo: into `object` (none: a new image object at x, y mm; x = -9999: no
// position means the object's photo is replaced).
void PlaceImage(TFBEdit& document, const QString& fileName, TFBLayoutObject* object, double x,
    double y, const TImportHooks& hooks);

} // namespace albumen
