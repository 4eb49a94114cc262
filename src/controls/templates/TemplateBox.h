#pragma once

// A scrolling grid of template thumbnails with captions: one category of its catalogue
// at a time, selection by mouse and keys, drags to the workspace, delete and move on
// request. The thumbnails are cells of one scroll area, not widgets of their own, so a
// box with thousands of templates paints only what is in view.

#include "controls/templates/TemplateCatalogue.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QMimeData;

namespace albumen {

// The MIME type of template drags; the workspace accepts it. The data holds one line per
// dragged template: stored file name, stem, "1" for a library entry, entry offset, all
// separated by tabs, UTF-8.
inline constexpr char TemplateDragMimeType[] = "application/x-albumen-template";

enum class TTemplateBoxDirection { tbdVertical, tbdHorizontal };

class TTemplateBox;

class TTemplateThumb {
public:
    TTemplateThumb(TTemplateBox* box, TZTTemplate* entry);

    TZTTemplate* Template() const { return m_entry; }
    const QImage& Picture() const { return m_picture; }
    bool Selected() const { return m_selected; }

    void Select(Qt::KeyboardModifiers modifiers);
    void Unselect();
    void SetSelected(bool value);
    bool GetVisible() const;
    void SetVisible(bool value);
    bool IsLibraryTemplate() const;
    bool LoadTemplateInfo();
    bool LoadLibraryThumb();
    void Repaint();

private:
    friend class TTemplateBox;
    TTemplateBox* m_box;
    TZTTemplate* m_entry;
    QImage m_picture;
    QPixmap m_cache; // the painted cell; emptied whenever its look changes
    bool m_selected = false;
};

class TSelectionManager {
public:
    explicit TSelectionManager(TTemplateBox* box) : m_box(box) {}

    int GetCount() const { return int(m_items.size()); }
    TTemplateThumb* GetItem(int index) const;
    TTemplateThumb* Current = nullptr;

    void Add(TTemplateThumb* thumb);
    void Remove(TTemplateThumb* thumb);
    void Clear();
    void SelectNone() { Clear(); }
    void SelectAll();
    void SelectByName(const QString& name);
    void RepaintAll();

private:
    TTemplateBox* m_box;
    std::vector<TTemplateThumb*> m_items;
};

class TTemplateBox : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TTemplateBox(QWidget* parent = nullptr);
    ~TTemplateBox() override;

    TTemplateCatalogue& Catalogue() { return m_catalogue; }
    TSelectionManager& Selection() { return m_selection; }

    // Properties (the design's defaults).
    TTemplateBoxDirection Direction() const { return m_direction; }
    void SetDirection(TTemplateBoxDirection value);
    bool CanDrag = true;
    int Cols() const { return m_cols; }
    void SetCols(int value);
    int Rows() const { return m_rows; }
    void SetRows(int value);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    int BorderSize = 6;
    int BorderSpace = 4;
    int CaptionHeight() const { return m_captionHeight; }
    void SetCaptionHeight(int value);
    bool CaptionVisible() const { return m_captionVisible; }
    void SetCaptionVisible(bool value);
    QString EmptyText;
    bool MultiSelect = false;
    float TemplateWidthMM = 0;
    float TemplateHeightMM = 0;
    int ThumbWidth() const { return m_thumbWidth; }
    int ThumbHeight() const { return m_thumbHeight; }
    void SetThumbSize(int width, int height);
    bool ThumbStretch = false;
    QPointer<QMenu> PopupMenu;
    // Custom decoration of a thumbnail instead of its frame: painter, picture area.
    std::function<void(TTemplateThumb& thumb, QPainter& painter, const QRect& rect)> OnDrawTemplate;

    // View side.
    void ShowCategory(int index, bool showHidden, const QString& filter);
    void ShowCategoryById(const QString& id, bool showHidden, const QString& filter);
    void Clear();
    void BeginUpdate();
    void EndUpdate(bool rearrange);
    bool Updating() const { return m_updateCount > 0; }
    QString GetCategoryCaption() const;
    // Deletes the user's own template (its three files) and removes its thumbnail; false
    // for a template of the product library, which is never deleted.
    bool DeleteTemplate(TTemplateThumb* thumb);
    void RemoveThumb(TTemplateThumb* thumb, bool removeEntry, bool selectNeighbour);
    void Arrange();
    QRect CellRect(int index) const;

    int ThumbCount() const { return int(m_thumbs.size()); }
    TTemplateThumb* Thumb(int index) const;
    int IndexOf(const TTemplateThumb* thumb) const;
    // The thumbnail under a viewport point, or none.
    TTemplateThumb* ThumbAt(const QPoint& viewportPoint) const;
    // Where a thumbnail is in the viewport now.
    QRect ThumbRect(const TTemplateThumb* thumb) const;
    int ShownIndex() const { return m_shownIndex; }
    int CurrentCategory() const { return m_currentCategory; }
    void ScrollIntoView(const TTemplateThumb* thumb);
    // The thumbnail's cell as painted (for tests and drag pictures).
    QPixmap RenderThumb(TTemplateThumb* thumb);
    QMimeData* CreateDragData() const;

signals:
    void DblClick();
    void SelectTemplate();
    void StartDrag();
    void EndDrag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TTemplateThumb;
    friend class TSelectionManager;

    int effectiveCols() const { return m_cols < 1 ? 1 : m_cols; }
    QSize contentSize() const;
    void updateScrollBars();
    QPoint scrollOffset() const;
    void paintThumb(TTemplateThumb& thumb, QPainter& painter, const QSize& size);
    void invalidate(TTemplateThumb* thumb);
    void invalidateAll();
    void selectAndReport(TTemplateThumb* thumb);
    void startDrag();

    TTemplateCatalogue m_catalogue;
    TSelectionManager m_selection{this};
    std::vector<std::unique_ptr<TTemplateThumb>> m_thumbs;
    TTemplateBoxDirection m_direction = TTemplateBoxDirection::tbdVertical;
    int m_cols = 2;
    int m_rows = 0;
    QColor m_color;
    int m_captionHeight = 14;
    bool m_captionVisible = true;
    int m_thumbWidth = 64;
    int m_thumbHeight = 64;
    int m_currentCategory = -1;
    int m_shownIndex = -2;
    QString m_shownFilter;
    int m_updateCount = 0;
    QPoint m_pressPoint;
    TTemplateThumb* m_pressThumb = nullptr;
    bool m_dragStarting = false;
    int m_wheelRemainder = 0;
};

} // namespace albumen
