#pragma once

// Photos dragged from the photo browser onto the workspace view, and double-clicked in its
// list: the main window's drag and drop handlers. The workspace view accepts only our own
// in-process drag type.

#include "shell/photos/PhotoDrops.h"

#include <QObject>

#include <functional>

class QWidget;

namespace albumen {

class TFBEdit;
class TfmImageView;
class ImageViewWidget;

class TWorkspaceDrops : public QObject {
    Q_OBJECT
public:
    TWorkspaceDrops(
        TFBEdit* document, TfmImageView* photos, ImageViewWidget* workspace, QObject* parent);

    // The handlers, public for the window's menus and for tests.
    void LVStartDrag(QObject* sender);
    void LVEndDrag();
    bool ImageDragOver(QPoint at, Qt::KeyboardModifiers modifiers);
    void ImageDragDrop(QPoint at);
    void LVDblClick2();
    // A cover, background or layout dragged from the library panel and dropped where the
    // workspace showed it may go; the panel knows which template is being dragged.
    bool TemplateDragDrop();
    TImportHooks Hooks;
    std::function<bool(int dragKind, bool onBackground, bool onPage)> DropTemplate;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DropTarget currentTarget() const;
    TFBEdit* document_;
    TfmImageView* photos_;
    ImageViewWidget* workspace_;
    DragSource source_ = DragSource::Other;
};

} // namespace albumen
