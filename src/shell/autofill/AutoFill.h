#pragma once

// The auto-fill wizard: a folder of photos, which of them take part and in which order,
// which backgrounds and layouts may be used, and the pages to fill. It only fills in an
// auto-fill request; the main window runs the fill.

#include "controls/QuietTeardown.h"
#include "document/content/ZTAutoFillData.h"
#include "shell/autofill/AutoFillRules.h"
#include "shell/photos/ThumbListView.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace albumen {

class TFBEdit;
class TImageList;
class TLanguageSource;
class TZTToolBar;
class TTemplateBox;
class TZTCustomComboEdit;
class TZTPaintPanel;

// The drop-position marker drawn over the photo list during a manual move.
class TDragMarker {
public:
    explicit TDragMarker(QAbstractItemView* list);
    // Moves the marker for a target cell and mode (dmNone hides it); the old and the new
    // area are repainted.
    void Update(TDropMode mode, const QRect& cell);
    void Hide() { Update(dmNone, QRect()); }
    void Paint(QPainter& painter) const;
    bool Visible() const { return visible_; }
    TDropMode Mode() const { return mode_; }
    QPoint Point() const { return point_; }
    // 0 swap, 1 insert.
    int Kind() const { return kind_; }

private:
    QRect area() const;
    QAbstractItemView* list_;
    QImage pictures_[2]; // swap, insert
    QPoint point_{-100, -100};
    int kind_ = 0;
    TDropMode mode_ = dmNone;
    bool visible_ = false;
};

// The wizard's photo list: moves by drag and drop inside the list, with the marker.
class TAutoFillList : public TThumbListView {
    Q_OBJECT
public:
    explicit TAutoFillList(QWidget* parent = nullptr);
    TDragMarker& Marker() { return marker_; }
    bool Dragging() const { return dragging_; }
    // The drop mode for a point (also remembers the target); the target row comes back.
    TDropMode DropModeAt(const QPoint& point, int& targetRow);
    // Moves the selected items (or swaps) as a drop at the point would.
    bool DropAt(const QPoint& point);

signals:
    void ManualMove();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDragMarker marker_;
    int remembered_ = -1;
    bool dragging_ = false;
};

class TfrmAutoFill : public QDialog {
    Q_OBJECT
public:
    // `document` gives the page size, the layout and the double pages (may be none).
    explicit TfrmAutoFill(TFBEdit* document, QWidget* parent = nullptr);
    ~TfrmAutoFill() override;

    void Initialize(const TZTAutoFillData& request);
    const TZTAutoFillData& Request() const { return request_; }

    // Lists another folder (empty: the edit's text); false when nothing changed.
    bool ChangeFolder(const QString& folder = QString());
    // Takes the folder typed or pasted into the folder box: a folder that does not exist is
    // said so (the text stays for mending); a change the user declines puts the listed
    // folder back into the box. True when the box names the listed folder afterwards.
    bool TakeTypedFolder();
    QString Folder() const { return folder_; }
    void ShowPage(int page);
    int PageIndex() const;
    void ButtonClick(QObject* sender);
    // Runs a popup item or tool button by tag (tool buttons: tbUnSelect 770, tbSize 11,
    // tbSort 12).
    void PopupClick(int tag);
    void PreparePopup(int group, TTemplateBox* box = nullptr);
    QAction* PopupItem(int tag) const { return items_.value(tag, nullptr); }
    void UpdateControls();
    void Finish();
    int IncludedCount() const { return included_; }
    int Status() const { return status_; }
    int SortKind() const;
    int SizeIndex() const { return size_; }
    TThumbListModel* Model() const { return model_; }

    QLabel* Image = nullptr;
    QPushButton* btBack = nullptr;
    QPushButton* btNext = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;
    QStackedWidget* Notebook = nullptr;
    QLabel* labInfo01 = nullptr;
    QLabel* labInfo02 = nullptr;
    QLabel* ImageLogo = nullptr;
    QLabel* labDirectory = nullptr;
    QLabel* labInfo11 = nullptr;
    QLabel* labInfo12 = nullptr;
    TZTCustomComboEdit* deditDirectory = nullptr;
    TZTToolBar* ToolBar = nullptr;
    QToolButton* tbUnSelect = nullptr;
    QToolButton* tbSize = nullptr;
    QToolButton* tbSort = nullptr;
    QToolButton* tbOptions = nullptr;
    TAutoFillList* VEL = nullptr;
    QLabel* labInfo21 = nullptr;
    QLabel* labInfo22 = nullptr;
    QTabWidget* PageControl = nullptr;
    TTemplateBox* BackgroundTemplates = nullptr;
    TTemplateBox* LayoutTemplates = nullptr;
    QCheckBox* chkbFit = nullptr;
    QCheckBox* chkbLimit = nullptr;
    QLabel* labLimitFrom = nullptr;
    QComboBox* cbLimitFrom = nullptr;
    QLabel* labLimitTo = nullptr;
    QComboBox* cbLimitTo = nullptr;
    TZTPaintPanel* panStatus = nullptr;
    QMenu* Popup = nullptr;

    // Seams: the message dialog, the folder chooser and help.
    std::function<int(const QString& text, int type, int buttons)> Message;
    std::function<bool(QString& path)> ChooseFolder;
    std::function<void(const QString& topic)> Help;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString text(const QString& key, const QString& fallback) const;
    void buildPopup();
    void applySize();
    void countIncluded();
    void toggleSelectedPhotos();
    void togglePhoto(int row);
    void toggleTemplates(TTemplateBox* box);
    void applyFilter();
    void sortNow();
    void manualMoveDone();
    void rangeChanged(QComboBox* sender);
    void loadTemplates(TTemplateBox* box, const QString& token, const QString& group);
    void paintStatus(QPainter& painter);
    int maxLayoutSlots() const;
    // The photos a fill would place (excluded ones not counted), once the folder is listed.
    int photosToFill();
    // False, having said so, when there is no photo to fill in.
    bool havePhotos();

    TFBEdit* document_;
    TThumbListModel* model_ = nullptr;
    bool takingFolder_ = false; // TakeTypedFolder runs
    TLanguageSource* language_ = nullptr;
    std::unique_ptr<TImageList> active_;
    std::unique_ptr<TImageList> disabled_;
    TZTAutoFillData request_;
    QString folder_;
    int filter_ = 0;
    int size_ = 1;
    bool captions_ = true;
    bool hints_ = true;
    int included_ = 0;
    int status_ = 0;
    bool listActive_ = false;
    QHash<int, QAction*> items_;
    QPointer<TTemplateBox> popupBox_;
    QuietTeardown quietTeardown_{this}; // the last member: see its header
};

// Shows the wizard for the request; true with the request filled in on OK, false with it
// unchanged otherwise.
bool ExecuteAutoFill(TZTAutoFillData& request, TFBEdit* document);

// After a fill: says how many photos it left out because they cannot be shown; nothing when
// none were.
void TellRefusedAutoFillPhotos(const TZTAutoFillData& request);

} // namespace albumen
