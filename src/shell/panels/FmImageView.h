#pragma once

// The photo browser of the left panel: the photos of one folder as thumbnails, the ones
// already in the book ticked, with filters, sorting, a preview and inserting into the book.

#include "shell/photos/ThumbListView.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSplitter;
class QToolButton;
class QWidget;

namespace albumen {

class TFBEdit;
class TImageList;
class TZTToolBar;
class TLanguageSource;
struct TZTAutoFillData;

// The preview picture: the photo fitted into the area 8 pixels in, framed in black; a drag
// source like the list.
class TImagePreview : public QWidget {
    Q_OBJECT
public:
    explicit TImagePreview(QWidget* parent = nullptr);
    void SetPicture(const QImage& image);
    const QImage& Picture() const { return picture_; }
    QRect PictureRect() const;
signals:
    void DragRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    QPoint pressed_;
    bool armed_ = false;
};

// The double-page range an insertion of `photoCount` photos may change, starting at the
// current double page: each double page takes as many photos as it has image objects.
void InsertUndoRange(const TFBEdit& document, int photoCount, int& first, int& last);

class TfmImageView : public QFrame {
    Q_OBJECT
public:
    explicit TfmImageView(QWidget* parent = nullptr);
    ~TfmImageView() override;

    // The document the browser inserts into and marks photos of (not owned).
    void SetDocument(TFBEdit* document) { document_ = document; }
    void Initialize(const QString& acceptedFormats, bool first);
    void ProjectLoaded();
    void LanguageChanged();
    void SaveSettings();
    void LoadSettings();
    // Refreshes the used-in-book marks and visibility (1: the selected items, else all).
    void RefreshItems(int what);
    // The photo when exactly one is selected and one is focused; empty otherwise.
    QString GetSelectedFile() const;
    // The folder tree's call: shows the photos of this folder.
    void SetFolder(const QString& folder);
    QString Folder() const { return model_->Folder(); }
    // The folder the folder tree starts in: [explorer] `path`, else the Pictures folder.
    static QString StartFolder();
    // Inserts the selected photos (or all, hidden ones included) through auto-fill.
    void InsertImages(bool selectedOnly, bool confirm);
    bool HasSelection() const;

    TThumbListView* LV = nullptr;
    TZTToolBar* ToolBar = nullptr;
    QAction* tbInsert = nullptr;
    QAction* tbSize = nullptr;
    QAction* tbSort = nullptr;
    QAction* tbOptions = nullptr;
    QSplitter* Splitter = nullptr;
    QFrame* panPreview = nullptr;
    TImagePreview* imgPreview = nullptr;
    QWidget* panNavigate = nullptr;
    QToolButton* sbtNaviFirst = nullptr;
    QToolButton* sbtNaviPrev = nullptr;
    QToolButton* sbtNaviNext = nullptr;
    QToolButton* sbtNaviLast = nullptr;
    QMenu* Popup = nullptr;

    int FilterBits() const { return filter_; }
    int SortKind() const { return model_->SortKind(); }
    SortDirection Direction() const { return model_->Direction(); }
    int SizeIndex() const { return size_; }
    bool CaptionsOn() const { return captions_; }
    bool HintsOn() const { return hints_; }
    bool PreviewOn() const { return previewOn_; }
    bool NavigationOn() const { return navigationOn_; }
    bool ToolBarShown() const { return toolBarOn_; }
    TThumbListModel* Model() const { return model_; }
    // The popup item with the tag (none: nullptr).
    QAction* PopupItem(int tag) const;
    // Runs the click of a tool button or popup item with the tag (256... as in the popup;
    // the navigation buttons are 1 to 4, the tool buttons 10 to 12).
    void ButtonClick(int tag);
    // Shows only the popup items of a group (256, 512, 768 or 1024), as when opened there.
    void PreparePopup(int group);
    void UpdateControls();

    // Seams: free space of a folder, the message dialog, and the progress runner (which
    // calls the step and answers its result).
    std::function<qint64(const QString& path)> FreeDiskSpace;
    std::function<int(const QString& text, int type, int buttons)> Message;
    std::function<bool(
        const QString& caption, const QString& status, const std::function<bool()>& step)>
        RunProgress;
    // Started and ended drags of the list and the preview (the main window's handlers).
    std::function<void(QObject* source)> OnStartDrag;
    std::function<void(QObject* source)> OnEndDrag;
    std::function<void()> OnItemDoubleClick;

private:
    std::unique_ptr<TImageList> images_;
    std::unique_ptr<TImageList> disabledImages_;
    QString text(const QString& key, const QString& fallback) const;
    void buildPopup();
    void applySize();
    void applyLayout();
    void selectionChanged();
    void initializeItem(TThumbItem& item) const;
    void navigate(int how);
    void startPreviewDrag();

    TFBEdit* document_ = nullptr;
    TThumbListModel* model_ = nullptr;
    TLanguageSource* language_ = nullptr;
    QString accepted_;
    int filter_ = 0;
    int size_ = 1;
    bool captions_ = true;
    bool hints_ = true;
    bool previewOn_ = true;
    bool navigationOn_ = true;
    bool toolBarOn_ = true;
    QHash<int, QAction*> items_;
};

} // namespace albumen
