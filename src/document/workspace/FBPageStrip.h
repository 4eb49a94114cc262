#pragma once

#include "document/workspace/FBEdit.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace albumen {

class TFBDoublePage;
class TFBDoublePagePreview;

// The drag rules of the page strip, apart from any widget. s is the dragged thumb's
// index, t the target's; x the pointer in the strip's coordinates.
namespace PageStripDrag {
// The drop is taken on a middle double page two or more places away, or on the direct
// neighbour once the pointer is more than a thumb's width from the dragged thumb's centre.
bool Accepts(
    bool targetIsMiddle, int s, int t, int draggedLeft, int draggedWidth, int x, int targetWidth);
// The new place of the dragged thumb: before the target when the pointer is in its left
// half, after it otherwise; direction 1 left to right, -1 right to left.
int NewIndex(int direction, int t, int targetLeft, int targetWidth, int x, int draggedLeft);
} // namespace PageStripDrag

// The drop indicator between thumbs: a red bar.
class TFBDoublePageThumbDM : public QWidget {
public:
    explicit TFBDoublePageThumbDM(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One double page of the strip: its thumbnail, caption, selection frames and warning badge.
class TFBDoublePageThumb : public QWidget {
public:
    static constexpr int ThumbWidth = 110;
    static constexpr int ThumbHeight = 93;

    TFBDoublePageThumb(TFBDoublePagePreview& strip, bool rebuild, TFBDoublePage* doublePage);

    TFBDoublePage* DoublePage = nullptr;
    bool Pressed = false;
    QPoint DownPoint;
    qint64 DragStartTick = 0;

    int GetIndex() const;
    // Where the warning badge is drawn (thumb coordinates).
    static QRect BadgeRect() { return QRect(ThumbWidth - 24, ThumbHeight - 24, 14, 13); }
    bool ShowsWarning() const;
    QString HintText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    TFBDoublePagePreview& strip_;
};

// The strip of double-page thumbnails under the workspace. Clicking a thumb shows its double
// page; a middle double page can be dragged to another place. It registers itself with the
// editor as its page strip and follows the page commands through that link.
class TFBDoublePagePreview : public QAbstractScrollArea, public TFBPageStripLink {
public:
    TFBDoublePagePreview(QWidget* owner, TFBEdit* editor);
    ~TFBDoublePagePreview() override;

    bool AllowReorder = true;
    int Direction = 1; // -1 right to left
    bool DragEnabled = true;
    int UpdateLock = 0;
    int SelectedIndex = -1;
    // The thumb pressed last (-1 none).
    int LastClickedIndex = -1;
    TFBEdit* Editor() const { return editor_; }
    TFBDoublePageThumbDM* DropIndicator() const { return indicator_; }
    TFBDoublePageThumb* SelectedThumb() const { return selectedThumb_; }
    const std::vector<TFBDoublePageThumb*>& Thumbs() const { return thumbs_; }
    int ThumbCount() const { return int(thumbs_.size()); }
    TFBDoublePageThumb* Thumb(int index) const;
    QTimer& ScrollTimer() { return scrollTimer_; }

    // A thumb was chosen by the user (after the selection changed).
    std::function<void(TFBDoublePagePreview*)> OnSelect;
    // Shows the double page the user clicked (index: LastClickedIndex).
    std::function<void(int index)> OnNavigate;
    std::function<void(TFBDoublePagePreview*, TFBDoublePageThumb*)> OnDblClick;
    // The warning badge of a thumb was pressed; true when it was handled (no selection).
    std::function<bool(int index)> OnWarningClick;
    // True while nothing may change the book (no book open): no dragging.
    std::function<bool()> IsReadOnly;
    // A context menu was asked for over a thumb (global position).
    std::function<void(int index, QPoint globalPosition)> OnPopup;
    // The time in milliseconds (tests set it).
    std::function<qint64()> Clock;

    // -- the editor's link ------------------------------------------------------------------
    void BeginUpdate() override;
    void EndUpdate(bool reselect) override { EndUpdate(reselect, false); }
    void InsertThumb(int index) override;
    void DeleteThumb(int index) override { RemoveThumb(index); }
    void SelectThumb(int index) override { SelectIndex(index); }
    void ThumbChanged(int index) override;
    void EditorGone() override;

    void EndUpdate(bool reselect, bool invalidate);
    void Clear();
    void AddThumb(TFBDoublePage* doublePage);
    void InsertThumb(int index, TFBDoublePage* doublePage, bool rebuild);
    void RemoveThumb(int index);
    void MoveThumb(int from, int to, bool moveBook);
    void SelectIndex(int index) { SelectThumb(index, false); }
    void SelectIfChanged(int index);
    void SelectThumb(int index, bool notify);
    void RefreshThumb(int index);
    void UpdateThumbs();
    void ArrangeThumbs();
    void ScrollInView(TFBDoublePageThumb* thumb);

    // The drag the thumbs run (viewport coordinates).
    bool Dragging() const { return dragged_ != nullptr; }
    TFBDoublePageThumb* DraggedThumb() const { return dragged_; }
    void StartDrag(TFBDoublePageThumb* thumb);
    void DragOver(int x, int y);
    void DragDrop(int x, int y);
    void EndDrag();
    bool ReadOnly() const { return IsReadOnly && IsReadOnly(); }

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TFBDoublePageThumb;
    TFBDoublePageThumb* thumbAt(int x, int y) const;
    bool accepts(TFBDoublePageThumb* target, int x) const;
    void updateScrollRange();
    void scrollTick();
    qint64 now() const;

    TFBEdit* editor_ = nullptr;
    std::vector<TFBDoublePageThumb*> thumbs_;
    TFBDoublePageThumbDM* indicator_ = nullptr;
    TFBDoublePageThumb* selectedThumb_ = nullptr;
    TFBDoublePageThumb* dragged_ = nullptr;
    QTimer scrollTimer_;
};

} // namespace albumen
