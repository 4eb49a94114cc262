/*
 * Runs the three-page auto fill wizard: introduction, folder with photos, templates with page
 * range. Commands from menus and tool buttons meet in PopupClick, the wizard's push buttons in
 * ButtonClick, and both end in UpdateControls, which derives the enabled states from the current
 * data. A photo is left out when its State is "h", a template when its visible flag is off; Finish
 * gathers the rest into the request. ShowPage starts reading the folder on the first visit to page
 * 1. Dragging in TAutoFillList reorders the model and switches it to the manual sort kind 5.
 */
#include "shell/autofill/AutoFill.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/NamedImages.h"
#include "controls/ZTCustomComboEdit.h"
#include "controls/ZTPaintPanel.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "controls/templates/TemplateBox.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTCommonTypes.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ReadingDirection.h"
#include "imaging/photo/PictureLoaders.h"
#include "shell/folders/SelectDirectory.h"
#include "shell/folders/ShellTexts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace albumen {

namespace {

constexpr int kMarkerSize = 32;
constexpr QRgb kMarkerTransparent = 0xFF808000; // colour 32896: red 0, green 128, blue 128

// Tool buttons that share the popup's click handler.
enum { tagSizeButton = 11, tagSortButton = 12 };

// One row of the master menu. The tag is the command number PopupClick switches on, and its block
// of 256 decides in which menu the row appears.
struct PopupRow {
    int tag; // separators carry their group + 99
    enum Kind { Plain, Radio, Check, Separator } kind;
    bool checked;
    int image;
};
// Row n takes caption n of the language text, separators included, so the two lists must keep the
// same order and length. The size and sort rows must stand before 771 and 772, whose submenus are
// built from them.
const PopupRow kPopupRows[23] = {{256, PopupRow::Radio, false, -1},
    {257, PopupRow::Radio, true, -1}, {258, PopupRow::Radio, false, -1},
    {512, PopupRow::Radio, false, -1}, {513, PopupRow::Radio, false, -1},
    {514, PopupRow::Radio, false, -1}, {515, PopupRow::Radio, false, -1},
    {516, PopupRow::Radio, true, -1}, {611, PopupRow::Separator, false, -1},
    {517, PopupRow::Check, false, -1}, {768, PopupRow::Plain, false, -1},
    {769, PopupRow::Plain, false, -1}, {867, PopupRow::Separator, false, -1},
    {770, PopupRow::Plain, false, 4}, {867, PopupRow::Separator, false, -1},
    {771, PopupRow::Plain, false, 1}, {772, PopupRow::Plain, false, 2},
    {1024, PopupRow::Check, true, -1}, {1025, PopupRow::Check, true, -1},
    {1280, PopupRow::Plain, false, -1}, {1281, PopupRow::Plain, false, -1},
    {1379, PopupRow::Separator, false, -1}, {1282, PopupRow::Plain, false, -1}};
const char* kAutoFillPopupDefault
    = "Small;Medium;Large;Sort by name;Sort by file size;Sort by dimensions;Sort by date "
      "modified;Sort by date taken;-;Hide photos of low resolution;Select all photos;Clear the "
      "selection;-;Include or exclude the selected photos;-;Thumbnail size;Sort;Captions;Hints;"
      "Select all templates;Clear the selection;-;Include or exclude the selected templates";

// The marker pictures of our own when the edition brings no "ZT_TICK" strip: a two-way
// arrow for a swap and an insert bar with two arrow heads.
QImage drawnMarker(bool insert)
{
    QImage image(kMarkerSize, kMarkerSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour(0, 90, 200);
    // The white line is two pixels wider than the blue one drawn over it, which leaves a light
    // edge so that the marker shows on dark photos too.
    painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    if (insert) {
        painter.drawLine(16, 4, 16, 28);
        painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(16, 4, 16, 28);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(9, 2), QPoint(23, 2), QPoint(16, 9)}));
        painter.drawPolygon(QPolygon({QPoint(9, 30), QPoint(23, 30), QPoint(16, 23)}));
    } else {
        painter.setBrush(QColor(255, 255, 255, 220));
        painter.setPen(QPen(colour, 2));
        painter.drawEllipse(QRect(2, 2, 28, 28));
        painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(8, 12, 24, 12);
        painter.drawLine(24, 12, 19, 7);
        painter.drawLine(8, 20, 24, 20);
        painter.drawLine(8, 20, 13, 25);
    }
    return image;
}

QImage stripCell(const QImage* strip, int index)
{
    // Cell 3 needs a strip at least 4 * 32 = 128 pixels wide. A null image tells the constructor
    // to draw the marker itself.
    if (!strip || strip->width() < (index + 1) * kMarkerSize)
        return {};
    QImage cell = strip->copy(index * kMarkerSize, 0, kMarkerSize, kMarkerSize)
                      .convertToFormat(QImage::Format_ARGB32);
    // Pixels of the key colour become fully transparent. The stored alpha is left out of the
    // comparison by setting it to opaque first.
    for (int y = 0; y < cell.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
        for (int x = 0; x < cell.width(); ++x)
            if ((line[x] | 0xFF000000) == kMarkerTransparent)
                line[x] = 0;
    }
    return cell;
}

// The folder a typed or pasted path names: a file manager's "file://" link, "~" for the
// home folder, a slash at the end or doubled. A relative path names no folder: it would be
// taken from wherever the program was started.
QString typedFolderPath(QString typed)
{
    typed = typed.trimmed();
    if (typed.startsWith(QLatin1String("file://")))
        typed = QUrl(typed).toLocalFile();
    // mid(1) drops the tilde and keeps the slash, so "~/Pictures" becomes the home folder plus
    // "/Pictures". A form such as "~name" is not expanded.
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    // A relative path goes back unchanged; TakeTypedFolder recognises it by the same absolute-path
    // test and refuses it.
    if (typed.isEmpty() || !QDir::isAbsolutePath(typed))
        return typed;
    return ToNativePath(QDir::cleanPath(typed));
}

} // namespace

// ---------------------------------------------------------------- TDragMarker

TDragMarker::TDragMarker(QAbstractItemView* list) : list_(list)
{
    // Index 0 of pictures_ is the swap marker and index 1 the insert marker, the numbering that
    // Update uses for kind_. Each missing cell is replaced on its own.
    const QImage* strip = GetNamedImage(QStringLiteral("ZT_TICK"));
    pictures_[0] = stripCell(strip, 2);
    pictures_[1] = stripCell(strip, 3);
    if (pictures_[0].isNull())
        pictures_[0] = drawnMarker(false);
    if (pictures_[1].isNull())
        pictures_[1] = drawnMarker(true);
}

QRect TDragMarker::area() const
{
    // The picture is centred on the point: for (100, 50) it starts at (84, 34).
    return QRect(
        point_.x() - kMarkerSize / 2, point_.y() - kMarkerSize / 2, kMarkerSize, kMarkerSize);
}

void TDragMarker::Update(TDropMode mode, const QRect& cell)
{
    // The old place must be taken before point_ changes, since area() is computed from it. Both
    // places are repainted, otherwise a trail of old markers would stay on the list.
    const QRect old = area();
    const bool wasVisible = visible_;
    mode_ = mode;
    visible_ = mode != dmNone && cell.isValid();
    if (visible_) {
        point_ = MarkerPoint(mode, cell);
        kind_ = mode == dmSwap ? 0 : 1;
    } else {
        // A spot outside the viewport, for the time the marker is hidden.
        point_ = QPoint(-100, -100);
    }
    if (wasVisible)
        list_->viewport()->update(old);
    if (visible_)
        list_->viewport()->update(area());
}

void TDragMarker::Paint(QPainter& painter) const
{
    if (visible_)
        painter.drawImage(area().topLeft(), pictures_[kind_]);
}

// ---------------------------------------------------------------- TAutoFillList

TAutoFillList::TAutoFillList(QWidget* parent) : TThumbListView(parent), marker_(this)
{
    // The list is source and target of its own drags; the event handlers below turn away drags
    // that come from elsewhere.
    setObjectName(QStringLiteral("VEL"));
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TAutoFillList::startDrag(Qt::DropActions)
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return;
    dragging_ = true;
    // The target row of an earlier drag must not influence the first decision of this one.
    remembered_ = -1;
    emit DragStarted();
    // No drag picture: it would hide the marker that shows where the photos go.
    auto* drag = new QDrag(this);
    drag->setMimeData(model()->mimeData(selected));
    // Without a pixmap of its own Qt would show a default drag picture, so it gets a single
    // transparent pixel.
    QPixmap nothing(1, 1);
    nothing.fill(Qt::transparent);
    drag->setPixmap(nothing);
    // exec() returns only after the drop or the cancellation, so the clean-up after it serves both
    // cases. Its result is not needed, because DropAt does the reordering itself.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    emit DragEnded();
    dragging_ = false;
    marker_.Hide();
}

TDropMode TAutoFillList::DropModeAt(const QPoint& point, int& targetRow)
{
    // A row hidden by the filter counts as no row, so it cannot become a drop target.
    auto rowAt = [this](const QPoint& at) {
        const QModelIndex index = indexAt(at);
        return index.isValid() && !isRowHidden(index.row()) ? index.row() : -1;
    };
    // The point is also probed 4 pixels to either side. In a narrow gap between two cells the
    // point itself hits nothing, but the probes still find the neighbours.
    const int right = rowAt(point + QPoint(4, 0));
    const int rightIconLeft = right >= 0 ? visualRect(model()->index(right, 0)).left() : 0;
    targetRow = ManualDropTarget(
        rowAt(point), rowAt(point - QPoint(4, 0)), right, point.x(), rightIconLeft, remembered_);
    // Fed back into the next ManualDropTarget call, so each decision knows the one before. It is
    // stored even when the row is out of range.
    remembered_ = targetRow;
    // A target outside the rows gives dmNone, and the caller then neither shows a marker nor
    // accepts the drop.
    if (targetRow < 0 || targetRow >= model()->rowCount())
        return dmNone;
    const QRect cell = visualRect(model()->index(targetRow, 0));
    const int selected = int(selectionModel()->selectedIndexes().size());
    // The mode depends on the zone of the cell under the pointer, the current row and the number
    // of selected photos.
    return DropMode(
        DropZone(point.x(), cell.left(), cell.right()), targetRow, currentIndex().row(), selected);
}

bool TAutoFillList::DropAt(const QPoint& point)
{
    int target = -1;
    const TDropMode mode = DropModeAt(point, target);
    marker_.Hide();
    if (mode == dmNone || !Model())
        return false;
    TThumbListModel* list = Model();
    // Starts as the plain row numbers 0, 1, 2 and so on; ApplyMove returns the same numbers in
    // their new order.
    std::vector<int> order(size_t(list->rowCount()));
    for (int row = 0; row < list->rowCount(); ++row)
        order[size_t(row)] = row;
    std::vector<int> selected;
    // The move works on row numbers, so the selected file names are translated; a name the model
    // does not know is left out.
    for (const QString& file : SelectedFilesInOrder())
        if (const int row = list->RowOfFile(file); row >= 0)
            selected.push_back(row);
    const std::vector<int> moved = ApplyMove(order, selected, target, currentIndex().row(), mode);
    // The new place of each file. If rows a, b, c come back as 2, 0, 1, then c gets rank 0, a rank
    // 1 and b rank 2. The file name is the key, so it must be unique within the list.
    QHash<QString, int> rank;
    for (size_t i = 0; i < moved.size(); ++i)
        rank.insert(list->Item(moved[i]).FileName, int(i));
    // Sent before the items are rearranged, so the wizard has already switched to the manual sort
    // kind when the new order arrives.
    emit ManualMove();
    // One layout change of the model for the whole move, however many items move.
    list->SortItemsBy([&rank](const TThumbItem& a, const TThumbItem& b) {
        return rank.value(a.FileName) < rank.value(b.FileName);
    });
    viewport()->update();
    return true;
}

void TAutoFillList::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the list's own photos can be moved; files from other windows are refused.
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TAutoFillList::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    int target = -1;
    const TDropMode mode = DropModeAt(point, target);
    // Without a target an empty rectangle is passed, which Update takes as a reason to hide the
    // marker.
    marker_.Update(mode, target >= 0 ? visualRect(model()->index(target, 0)) : QRect());
    // The event is accepted only while the marker shows, so the pointer and the marker agree about
    // whether a drop is possible here.
    if (mode != dmNone && marker_.Visible()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TAutoFillList::dragLeaveEvent(QDragLeaveEvent* event)
{
    marker_.Hide();
    event->accept();
}

void TAutoFillList::dropEvent(QDropEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The move is ours; Qt must not remove anything after a move action.
    if (DropAt(event->position().toPoint()))
        event->setDropAction(Qt::CopyAction);
    // Accepted even when nothing moved: the drop came from this list and is finished with.
    event->accept();
}

void TAutoFillList::paintEvent(QPaintEvent* event)
{
    // The items are painted first so that the marker lies on top of them.
    TThumbListView::paintEvent(event);
    if (marker_.Visible()) {
        QPainter painter(viewport());
        marker_.Paint(painter);
    }
}

void TAutoFillList::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Delete and the clipboard keys are swallowed here, so the base class cannot act on them.
    if (event->key() == Qt::Key_Delete
        || (control
            && (event->key() == Qt::Key_C || event->key() == Qt::Key_V
                || event->key() == Qt::Key_X))) {
        event->accept();
        return;
    }
    if (control && event->key() == Qt::Key_N) {
        clearSelection();
        event->accept();
        return;
    }
    TThumbListView::keyPressEvent(event);
}

// ---------------------------------------------------------------- TfrmAutoFill

TfrmAutoFill::TfrmAutoFill(TFBEdit* document, QWidget* parent)
    : QDialog(parent),
      document_(document)
{
    setObjectName(QStringLiteral("frmAutoFill"));
    setWindowTitle(QStringLiteral("Auto fill"));
    setFixedSize(730, 433);
    active_ = CreateImageList(16, 16);
    disabled_ = CreateImageList(16, 16);
    LoadImageLists(active_.get(), disabled_.get(), QStringLiteral("ZT_IL_IMAGES"));
    LoadImageLists(active_.get(), disabled_.get(), QStringLiteral("ZT_IL_AUTOFILL"));

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFixedWidth(164);
    Image->setScaledContents(true);
    Image->setPixmap(QPixmap::fromImage(
        LoadPictureOrNone(GetLocalizedDataFile(QStringLiteral("autofill.jpg")))));
    columns->addWidget(Image);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(8, 8, 8, 8);
    columns->addLayout(right, 1);

    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    right->addWidget(Notebook, 1);

    // Page 0: introduction.
    auto* page0 = new QWidget(Notebook);
    auto* column0 = new QVBoxLayout(page0);
    labInfo01 = new QLabel(QStringLiteral("Auto fill"), page0);
    labInfo01->setObjectName(QStringLiteral("labInfo01"));
    // Starts from the label's own font and enlarges it by 1.3, so 10 points become 13. The
    // headings of all three pages share it.
    QFont bold = labInfo01->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    labInfo01->setFont(bold);
    labInfo02 = new QLabel(page0);
    labInfo02->setObjectName(QStringLiteral("labInfo02"));
    labInfo02->setWordWrap(true);
    ImageLogo = new QLabel(page0);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setPixmap(QPixmap::fromImage(
        LoadPictureOrNone(GetLocalizedDataFile(QStringLiteral("autofill.png")))));
    ImageLogo->setAlignment(Qt::AlignCenter);
    column0->addWidget(labInfo01);
    column0->addWidget(labInfo02);
    column0->addWidget(ImageLogo, 1);
    Notebook->addWidget(page0);

    // Page 1: folder and photos.
    auto* page1 = new QWidget(Notebook);
    auto* column1 = new QVBoxLayout(page1);
    column1->setContentsMargins(0, 0, 0, 0);
    labInfo11 = new QLabel(page1);
    labInfo11->setObjectName(QStringLiteral("labInfo11"));
    labInfo11->setFont(bold);
    labInfo12 = new QLabel(page1);
    labInfo12->setObjectName(QStringLiteral("labInfo12"));
    labInfo12->setWordWrap(true);
    auto* folderRow = new QHBoxLayout;
    labDirectory = new QLabel(QStringLiteral("&Folder:"), page1);
    labDirectory->setObjectName(QStringLiteral("labDirectory"));
    deditDirectory = new TZTCustomComboEdit(page1);
    deditDirectory->setObjectName(QStringLiteral("deditDirectory"));
    deditDirectory->setMinimumHeight(22);
    labDirectory->setBuddy(deditDirectory);
    folderRow->addWidget(labDirectory);
    folderRow->addWidget(deditDirectory, 1);
    column1->addWidget(labInfo11);
    column1->addWidget(labInfo12);
    column1->addLayout(folderRow);
    ToolBar = CreateToolBar(
        page1, QStringLiteral("ToolBar"), QSize(23, 22), active_.get(), disabled_.get());
    auto button = [this](const char* name, int image) {
        return AddToolButton(ToolBar, QLatin1String(name), image);
    };
    tbUnSelect = button("tbUnSelect", 4);
    AddToolDivider(ToolBar, QString());
    tbSize = button("tbSize", 1);
    tbSort = button("tbSort", 2);
    // the spacer of the form: the options stand at the right end
    TZTToolButton* options = button("tbOptions", 3);
    options->SetAlignRight(true);
    tbOptions = options;
    column1->addWidget(ToolBar);
    model_ = new TThumbListModel(ExpandToNativePath(QStringLiteral("{_cache}")), this);
    model_->SetAcceptedExtensions(AcceptedImageFormats() + QLatin1Char('.'));
    // Kind 4 belongs to menu tag 516, as the tags are 512 plus the kind. It must be set before
    // buildPopup, which ticks the sort item by asking the model.
    model_->SetSortKind(4);
    model_->SetSortDirection(SortDirection::Ascending);
    // Runs for new items and again when their header arrives: the state the user gave an
    // item in the meantime stays.
    model_->OnItemInitialize
        = [this](TThumbItem& item) { item.Visible = !((filter_ & 2) && IsLowResolution(item)); };
    VEL = new TAutoFillList(page1);
    VEL->SetModel(model_);
    VEL->setContextMenuPolicy(Qt::CustomContextMenu);
    // Stays disabled until ShowPage opens page 1 for the first time and the folder is read.
    VEL->setEnabled(false);
    column1->addWidget(VEL, 1);
    Notebook->addWidget(page1);

    // Page 2: templates and options.
    auto* page2 = new QWidget(Notebook);
    auto* column2 = new QVBoxLayout(page2);
    column2->setContentsMargins(0, 0, 0, 0);
    labInfo21 = new QLabel(page2);
    labInfo21->setObjectName(QStringLiteral("labInfo21"));
    labInfo21->setFont(bold);
    labInfo22 = new QLabel(page2);
    labInfo22->setObjectName(QStringLiteral("labInfo22"));
    labInfo22->setWordWrap(true);
    PageControl = new QTabWidget(page2);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Both template boxes get the same settings. MultiSelect is off and dragging is disabled,
    // since templates are only included or left out here.
    auto templateBox = [this](const char* name) {
        auto* box = new TTemplateBox(PageControl);
        box->setObjectName(QString::fromLatin1(name));
        box->SetCols(7);
        box->SetThumbSize(64, 64);
        box->BorderSize = 4;
        box->BorderSpace = 3;
        box->SetCaptionVisible(false);
        box->CanDrag = false;
        box->MultiSelect = false;
        box->SetDirection(TTemplateBoxDirection::tbdVertical);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        return box;
    };
    BackgroundTemplates = templateBox("BackgroundTemplates");
    LayoutTemplates = templateBox("LayoutTemplates");
    PageControl->addTab(BackgroundTemplates, QStringLiteral("Backgrounds"));
    PageControl->addTab(LayoutTemplates, QStringLiteral("Layouts"));
    chkbFit = new QCheckBox(QStringLiteral("&Show the whole photo in its frame"), page2);
    chkbFit->setObjectName(QStringLiteral("chkbFit"));
    chkbLimit = new QCheckBox(QStringLiteral("&Only fill these pages:"), page2);
    chkbLimit->setObjectName(QStringLiteral("chkbLimit"));
    labLimitFrom = new QLabel(QStringLiteral("From:"), page2);
    labLimitFrom->setObjectName(QStringLiteral("labLimitFrom"));
    cbLimitFrom = new QComboBox(page2);
    cbLimitFrom->setObjectName(QStringLiteral("cbLimitFrom"));
    labLimitTo = new QLabel(QStringLiteral("To:"), page2);
    labLimitTo->setObjectName(QStringLiteral("labLimitTo"));
    cbLimitTo = new QComboBox(page2);
    cbLimitTo->setObjectName(QStringLiteral("cbLimitTo"));
    panStatus = new TZTPaintPanel(page2);
    panStatus->setObjectName(QStringLiteral("panStatus"));
    panStatus->setMinimumHeight(40);
    panStatus->OnDraw = [this](TZTPaintPanel*, QPainter& painter) { paintStatus(painter); };
    column2->addWidget(labInfo21);
    column2->addWidget(labInfo22);
    column2->addWidget(PageControl, 1);
    column2->addWidget(chkbFit);
    auto* range = new QHBoxLayout;
    range->addWidget(chkbLimit);
    range->addWidget(labLimitFrom);
    range->addWidget(cbLimitFrom);
    range->addWidget(labLimitTo);
    range->addWidget(cbLimitTo);
    range->addStretch(1);
    column2->addLayout(range);
    column2->addWidget(panStatus);
    Notebook->addWidget(page2);

    // Buttons, in the order of Qt's button box on this desktop: Help at the left, then
    // Back and Next together, Cancel a little apart at the right.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    btBack = new QPushButton(QStringLiteral("< &Back"), this);
    btBack->setObjectName(QStringLiteral("btBack"));
    btNext = new QPushButton(QStringLiteral("&Next >"), this);
    btNext->setObjectName(QStringLiteral("btNext"));
    btNext->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(QStringLiteral("&Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    bottom->addWidget(btHelp);
    bottom->addStretch(1);
    bottom->addWidget(btBack);
    bottom->addWidget(btNext);
    bottom->addSpacing(6);
    bottom->addWidget(btCancel);
    // ButtonClick tells the buttons apart by their pointer. Cancel is not among them, because it
    // goes straight to reject().
    for (QPushButton* b : {btBack, btNext, btHelp})
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(b); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    right->addLayout(bottom);

    // The one master menu holding all commands. Context menus show it with the foreign groups
    // hidden, and the tool buttons' drop-downs borrow its actions.
    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("Popup"));

    // The wizard's questions and error messages all go through this function, and the two below
    // likewise stand for the folder dialog and the help.
    Message = [](const QString& message, int type, int buttons) {
        return MessageDlgW(message, type, buttons);
    };
    ChooseFolder = [this](QString& path) {
        return ExecuteSelectDirectory(
            QString(), text(QStringLiteral("TxtSelectDirectory"), QString()), path);
    };
    Help = [](const QString& topic) { ShowHelp(topic); };

    deditDirectory->OnButtonClick = [this](QObject*) { ButtonClick(deditDirectory); };
    // A path typed or pasted into the box is taken when the user leaves it or presses Enter;
    // Next checks it itself, so leaving the box for the wizard's own buttons does not ask
    // twice.
    deditDirectory->SetEditable(true);
    deditDirectory->OnEditDone = [this](QObject*) {
        QWidget* next = QApplication::focusWidget();
        // Back and Cancel need no check either: Back leaves the page, and the way forward leads
        // through Next again.
        if (!takingFolder_ && next != btNext && next != btBack && next != btCancel)
            TakeTypedFolder();
    };
    connect(tbUnSelect, &QToolButton::clicked, this, [this] { PopupClick(770); });
    connect(tbSize, &QToolButton::clicked, this, [this] { PopupClick(tagSizeButton); });
    connect(tbSort, &QToolButton::clicked, this, [this] { PopupClick(tagSortButton); });
    // Each drop-down is refilled whenever it opens, with the actions of its own group. They are
    // the same objects as in Popup, so ticks and enabled states need no copying.
    for (QToolButton* tool : {tbSize, tbSort, tbOptions}) {
        auto* dropDown = new QMenu(tool);
        tool->setMenu(dropDown);
        // The options button has no click command of its own, so a click opens its menu. The other
        // two act on a click and open the menu from their arrow.
        tool->setPopupMode(
            tool == tbOptions ? QToolButton::InstantPopup : QToolButton::MenuButtonPopup);
        const int group = tool == tbSize ? 256 : tool == tbSort ? 512 : 1024;
        connect(dropDown, &QMenu::aboutToShow, this, [this, dropDown, group] {
            // clear() deletes only actions the menu owns; these belong to Popup and survive.
            dropDown->clear();
            PreparePopup(group);
            for (QAction* item : Popup->actions())
                if (item->isVisible())
                    dropDown->addAction(item);
        });
    }
    connect(VEL, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PreparePopup(768);
        Popup->exec(VEL->viewport()->mapToGlobal(at));
    });
    for (TTemplateBox* box : {BackgroundTemplates, LayoutTemplates}) {
        connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint& at) {
            PreparePopup(1280, box);
            Popup->exec(box->mapToGlobal(at));
        });
        connect(box, &TTemplateBox::DblClick, this, [this, box] {
            // A double click flips the visible flag, which for templates means included or left
            // out.
            if (TTemplateThumb* thumb = box->Selection().Current) {
                thumb->SetVisible(!thumb->GetVisible());
                thumb->Repaint();
            }
            UpdateControls();
        });
    }
    // Connected after the model is set, because Qt gives a view a new selection model along with a
    // new model.
    connect(VEL->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { UpdateControls(); });
    connect(VEL, &TThumbListView::ItemDoubleClicked, this, [this](int row) { togglePhoto(row); });
    connect(VEL, &TAutoFillList::ManualMove, this, [this] { manualMoveDone(); });
    // The model has sorted the new list with the kind set on it already.
    connect(model_, &TThumbListModel::EnumerationFinished, this, [this] {
        // The items received their Visible flag when they were initialised; this makes the view
        // follow it.
        if (filter_ & 2)
            VEL->ApplyVisibility();
        // Must run before UpdateControls, which reads included_ for the status and for chkbFit.
        countIncluded();
        UpdateControls();
    });
    // The model sorts by itself once the headers are read; only the filter needs them here.
    connect(model_, &TThumbListModel::HeadersReady, this, [this] {
        if (filter_ & 2)
            applyFilter();
    });
    VEL->HintText = [this](int row) {
        const TThumbItem& item = model_->Item(row);
        // No hint while photos are dragged, nor before the header of the photo has been read.
        if (VEL->Dragging() || !item.HasInfo)
            return QString();
        QString pattern = text(QStringLiteral("TxtDetailsHint"),
            QStringLiteral("Name:\t%s\nSize:\t%d%s%d\nFile size:\t%s\nModified:\t%s\nTaken:\t%s"));
        // A language text may spell line breaks and tabs as a backslash and a letter; they become
        // the real characters here. The built-in text holds real ones and passes unchanged.
        pattern.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        pattern.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
        // Escaping comes first: a file name with "<" in it stays text, and the <br> tags added
        // afterwards are not escaped themselves.
        return ThumbDetailsHint(pattern, item)
            .toHtmlEscaped()
            .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    };
    VEL->ShowHints = true;
    connect(chkbLimit, &QCheckBox::toggled, this, [this] { ButtonClick(chkbLimit); });
    connect(
        cbLimitFrom, &QComboBox::currentIndexChanged, this, [this] { rangeChanged(cbLimitFrom); });
    connect(cbLimitTo, &QComboBox::currentIndexChanged, this, [this] { rangeChanged(cbLimitTo); });

    // text() looks its words up through language_, so this has to come before the tab titles and
    // the menu.
    language_ = TLanguageSource::Attach(this);
    PageControl->setTabText(
        0, text(QStringLiteral("TxtBackground"), QStringLiteral("Backgrounds")));
    PageControl->setTabText(1, text(QStringLiteral("TxtLayout"), QStringLiteral("Layouts")));
    // UpdateControls takes its actions from items_, so the menu must exist before Initialize shows
    // a page.
    buildPopup();
    applySize();
}

TfrmAutoFill::~TfrmAutoFill()
{
    // The model is a child object and is destroyed only after this body, so it can still be used
    // here.
    model_->SaveStore();
}

QString TfrmAutoFill::text(const QString& key, const QString& fallback) const
{
    return LanguageTextOr(language_, key, fallback);
}

void TfrmAutoFill::buildPopup()
{
    Popup->clear();
    items_.clear();
    QStringList captions
        = text(QStringLiteral("TxtPopup"), QString::fromLatin1(kAutoFillPopupDefault)).split(u';');
    // A language text with fewer than 23 parts is filled up with empty captions, which keeps
    // captions[i] within range for each row.
    while (captions.size() < 23)
        captions << QString();
    auto* sizes = new QActionGroup(Popup);
    auto* sorts = new QActionGroup(Popup);
    for (int i = 0; i < 23; ++i) {
        const PopupRow& row = kPopupRows[i];
        QAction* action = nullptr;
        if (row.kind == PopupRow::Separator) {
            // Separators keep their tag so that PreparePopup can show them with their group, but
            // they stay out of items_: they have no command, and tag 867 occurs twice.
            action = Popup->addSeparator();
            action->setProperty("tag", row.tag);
            continue;
        }
        action = Popup->addAction(captions[i]);
        action->setProperty("tag", row.tag);
        if (row.image >= 0)
            action->setIcon(active_->Icon(row.image));
        if (row.kind != PopupRow::Plain) {
            action->setCheckable(true);
            action->setChecked(row.checked);
        }
        // Tags 256 to 258 form one exclusive group and 512 to 516 the other, so a size and a sort
        // kind can be ticked at the same time.
        if (row.kind == PopupRow::Radio)
            (row.tag < 512 ? sizes : sorts)->addAction(action);
        items_.insert(row.tag, action);
        const int tag = row.tag;
        if (tag == 771 || tag == 772) {
            auto* sub = new QMenu(Popup);
            const int first = tag == 771 ? 256 : 512;
            const int last = tag == 771 ? 258 : 516;
            // The submenu entries are twins of the size or sort items. They copy the tick each
            // time the submenu opens and send the original's tag, so the state is kept in the
            // originals alone.
            for (int copy = first; copy <= last; ++copy) {
                QAction* original = items_.value(copy);
                QAction* twin = sub->addAction(original->text());
                twin->setCheckable(true);
                connect(sub, &QMenu::aboutToShow, twin,
                    [twin, original] { twin->setChecked(original->isChecked()); });
                connect(twin, &QAction::triggered, this, [this, copy] { PopupClick(copy); });
            }
            action->setMenu(sub);
            // An item that opens a submenu has no command, so no handler is connected to it.
            continue;
        }
        connect(action, &QAction::triggered, this, [this, tag] { PopupClick(tag); });
    }
    // The sort items show the kind in use; none after a manual move.
    sorts->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Kind 4 ticks tag 516. The manual kind 5 matches none of them, so no sort item is ticked.
    for (int tag = 512; tag <= 516; ++tag)
        items_.value(tag)->setChecked(tag - 512 == model_->SortKind());
    // size_ runs from 0 to 2 and gives the tags 256 to 258.
    items_.value(256 + size_)->setChecked(true);
}

void TfrmAutoFill::PreparePopup(int group, TTemplateBox* box)
{
    // Remembered for the commands 1280 to 1282, which act on the box whose menu was opened. For
    // other groups it is null.
    popupBox_ = box;
    for (QAction* action : Popup->actions()) {
        const int tag = action->property("tag").toInt();
        // Group 512 shows the tags 512 to 767: the five sort kinds, the separator 611 and the
        // filter item 517.
        action->setVisible(tag >= group && tag < group + 256);
    }
    if (group == 1280) {
        // Clearing and toggling need a selected template, while selecting all is possible without
        // one.
        const bool selection = box && box->Selection().GetCount() > 0;
        items_.value(1281)->setEnabled(selection);
        items_.value(1282)->setEnabled(selection);
    }
}

int TfrmAutoFill::SortKind() const
{
    return model_->SortKind();
}

void TfrmAutoFill::applySize()
{
    VEL->SetCell(size_, captions_);
}

void TfrmAutoFill::sortNow()
{
    // Kind 5 is the list's own order: after a manual move nothing re-sorts it.
    if (model_->SortKind() != 5)
        model_->SortItems();
}

void TfrmAutoFill::applyFilter()
{
    for (int row = 0; row < model_->rowCount(); ++row) {
        TThumbItem& item = model_->Item(row);
        // Bit 2 of filter_ switches the hiding of low-resolution photos. Visible is worked out
        // anew for each row, so switching the filter off brings the photos back; State, the user's
        // own choice, is not touched.
        item.Visible = !((filter_ & 2) && IsLowResolution(item));
    }
    VEL->ApplyVisibility();
    countIncluded();
    UpdateControls();
}

void TfrmAutoFill::countIncluded()
{
    // Counted from scratch each time. A photo counts when the filter shows it and the user has not
    // left it out.
    included_ = 0;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const TThumbItem& item = model_->Item(row);
        if (item.Visible && item.State != QLatin1String("h"))
            ++included_;
    }
}

void TfrmAutoFill::toggleSelectedPhotos()
{
    const QModelIndexList selected = VEL->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // The whole selection gets one common answer. Both states are counted first and
    // PhotoToggleExcludes decides from the two numbers, so a mixed selection is uniform
    // afterwards.
    int excluded = 0;
    int included = 0;
    for (const QModelIndex& index : selected)
        (model_->Item(index.row()).State == QLatin1String("h") ? excluded : included) += 1;
    const bool exclude = PhotoToggleExcludes(excluded, included);
    // "h" marks a photo as left out, the empty text as included.
    for (const QModelIndex& index : selected)
        model_->Item(index.row()).State = exclude ? QStringLiteral("h") : QString();
    model_->ItemsChanged();
    countIncluded();
    UpdateControls();
}

void TfrmAutoFill::togglePhoto(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    TThumbItem& item = model_->Item(row);
    const bool excluded = item.State == QLatin1String("h");
    // Treated as a selection of one, with the counts (1, 0) or (0, 1), so a double click follows
    // the same rule as the menu command.
    item.State
        = PhotoToggleExcludes(excluded ? 1 : 0, excluded ? 0 : 1) ? QStringLiteral("h") : QString();
    model_->ItemsChanged(row, row);
    countIncluded();
    UpdateControls();
}

void TfrmAutoFill::toggleTemplates(TTemplateBox* box)
{
    if (!box)
        return;
    TSelectionManager& selection = box->Selection();
    int excluded = 0;
    int included = 0;
    // Templates have no State text; their visible flag alone says whether they are included.
    for (int i = 0; i < selection.GetCount(); ++i)
        (selection.GetItem(i)->GetVisible() ? included : excluded) += 1;
    // Nothing is selected, so there is nothing to decide.
    if (excluded + included == 0)
        return;
    const bool include = TemplateToggleIncludes(excluded, included);
    for (int i = 0; i < selection.GetCount(); ++i) {
        selection.GetItem(i)->SetVisible(include);
        selection.GetItem(i)->Repaint();
    }
    UpdateControls();
}

void TfrmAutoFill::manualMoveDone()
{
    // No sort kind describes the new order any more, so none stays ticked.
    for (int tag = 512; tag <= 516; ++tag)
        items_.value(tag)->setChecked(false);
    // With kind 5 sortNow leaves the order alone and the sort button does nothing, so the manual
    // order holds until a sort kind is chosen again.
    model_->SetSortKind(5);
}

void TfrmAutoFill::PopupClick(int tag)
{
    switch (tag) {
    case 256:
    case 257:
    case 258:
        size_ = tag - 256;
        // The call may come from a twin in the submenu, which does not tick the original by
        // itself.
        items_.value(tag)->setChecked(true);
        applySize();
        break;
    case tagSizeButton:
        // Each click goes one size on: 0, 1, 2 and back to 0.
        size_ = (size_ + 1) % 3;
        items_.value(256 + size_)->setChecked(true);
        applySize();
        break;
    case 512:
    case 513:
    case 514:
    case 515:
    case 516:
        items_.value(tag)->setChecked(true);
        // Choosing a kind also ends a manual order, because the kind is no longer 5 when sortNow
        // asks.
        model_->SetSortKind(tag - 512);
        sortNow();
        break;
    case tagSortButton:
        // Turns the direction round within the current kind. A manual order has no direction and
        // is left as it is.
        if (model_->SortKind() != 5) {
            model_->SetSortDirection(model_->Direction() == SortDirection::Descending
                    ? SortDirection::Ascending
                    : SortDirection::Descending);
            sortNow();
        }
        break;
    case 517:
        // Flips only bit 2. The tick is then set from filter_, so the menu cannot drift away from
        // the filter in use.
        filter_ ^= 2;
        items_.value(517)->setChecked(filter_ & 2);
        applyFilter();
        break;
    case 768:
        VEL->selectAll();
        break;
    case 769:
        VEL->clearSelection();
        break;
    case 770:
        toggleSelectedPhotos();
        break;
    case 1024:
        // Qt has already flipped a checkable action when it reports the click, so the new state is
        // simply read from it.
        captions_ = items_.value(1024)->isChecked();
        applySize();
        break;
    case 1025:
        hints_ = items_.value(1025)->isChecked();
        VEL->ShowHints = hints_;
        break;
    case 1280:
        if (popupBox_)
            popupBox_->Selection().SelectAll();
        break;
    case 1281:
        if (popupBox_)
            popupBox_->Selection().SelectNone();
        break;
    case 1282:
        toggleTemplates(popupBox_);
        break;
    default:
        break;
    }
    // Selection commands change the box without repainting it, so it is refreshed here if a
    // template menu was the last one prepared.
    if (popupBox_)
        popupBox_->viewport()->update();
    UpdateControls();
}

void TfrmAutoFill::loadTemplates(TTemplateBox* box, const QString& token, const QString& group)
{
    TTemplateCatalogue& catalogue = box->Catalogue();
    // Set before loading, so the catalogue knows the language when it reads the templates.
    catalogue.LanguageIndex = GetLanguageIndex();
    try {
        catalogue.LoadTemplates(token, QStringLiteral("{style}"), QString(), group,
            QStringLiteral("quickassistant_") + group);
        box->ShowCategory(-1, true, QString());
    } catch (const std::exception&) {
        // A damaged library leaves the box empty; the wizard still fills photos only.
    }
}

void TfrmAutoFill::Initialize(const TZTAutoFillData& request)
{
    request_ = request;
    // Page 0 does not start the list, so the folder chosen below is only remembered until the user
    // moves on.
    ShowPage(0);
    QString folder = ReadUserIniString(QStringLiteral("autofill"), QStringLiteral("path"));
    // A remembered folder that has vanished since, or none at all, is replaced by the user's
    // pictures folder.
    if (folder.isEmpty() || !QFileInfo(ToNativePath(folder)).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    deditDirectory->SetText(ToNativePath(folder));
    // The list is still empty in a new wizard, so this asks no question.
    ChangeFolder(deditDirectory->Text());

    const int pageCount = request_.LastPage;
    const QStringList entries = PageRangeEntries(
        text(QStringLiteral("TxtLimit"), QStringLiteral("Page;Last page")), pageCount);
    {
        // Filling the boxes would otherwise call rangeChanged again and again while one of them is
        // still empty or holds old pages.
        const QSignalBlocker a(cbLimitFrom);
        const QSignalBlocker b(cbLimitTo);
        cbLimitFrom->clear();
        cbLimitTo->clear();
        cbLimitFrom->addItems(entries);
        cbLimitTo->addItems(entries);
        // Pages count from 1 and list entries from 0, so first page 3 selects entry 2. The clamp
        // covers a first page beyond the list.
        cbLimitFrom->setCurrentIndex(
            std::clamp(request_.FirstPage - 1, 0, int(entries.size()) - 1));
        cbLimitTo->setCurrentIndex(int(entries.size()) - 1);
    }
    {
        const QSignalBlocker c(chkbLimit);
        // The limit is preset only when the request starts after the first page; the signal is
        // blocked because the controls are updated at the end anyway.
        chkbLimit->setChecked(cbLimitFrom->currentIndex() != 0);
    }
    chkbFit->setChecked(request_.Fit != 0);
    // For this layout the range is hidden altogether. Finish tests for that and ignores the limit,
    // even if the box was ticked just above.
    if (document_ && document_->BookFormat.ProjectLayout == 3)
        for (QWidget* w : std::initializer_list<QWidget*>{
                 chkbLimit, labLimitFrom, cbLimitFrom, labLimitTo, cbLimitTo})
            w->hide();
    if (document_) {
        const TFBFormatEntry& middle = document_->BookFormat.Kinds[dpMiddle];
        for (TTemplateBox* box : {BackgroundTemplates, LayoutTemplates}) {
            box->TemplateWidthMM = middle.Width / 2;
            box->TemplateHeightMM = middle.Height;
        }
        loadTemplates(
            BackgroundTemplates, QStringLiteral("{background}"), QStringLiteral("background"));
        loadTemplates(LayoutTemplates, QStringLiteral("{layout}"), QStringLiteral("layout"));
    }
    countIncluded();
    UpdateControls();
}

bool TfrmAutoFill::ChangeFolder(const QString& folder)
{
    const QString target = ToNativePath(folder.isEmpty() ? deditDirectory->Text() : folder);
    // False also covers the case that nothing had to change, not only a refusal by the user.
    // Callers put the box right by themselves.
    if (target == folder_)
        return false;
    // The question is asked only when there are photos listed whose choice and order could be
    // lost.
    if (model_->rowCount() > 0
        && Message(text(QStringLiteral("MsgChangeFolderWarning"),
                       QStringLiteral("The list of photos is made anew for the other folder; "
                                      "your choice and order of photos is lost. Continue?")),
               mtWarning, mbOK | mbCancel)
            != mrOk)
        return false;
    folder_ = target;
    // Before the first visit to page 1 the folder is only stored; ShowPage hands it to the model
    // later.
    if (listActive_)
        model_->SetFolder(folder_);
    countIncluded();
    UpdateControls();
    return true;
}

bool TfrmAutoFill::TakeTypedFolder()
{
    // The question or message below takes the focus from the box, which hands the same text
    // on once more: it is being taken already.
    const QScopedValueRollback taking(takingFolder_, true);
    const QString typed = typedFolderPath(deditDirectory->Text());
    // True means that the box and the listed folder agree, which is what Next asks for. The text
    // is written back, so spellings such as a slash at the end vanish from the box.
    if (typed == folder_ || typed.isEmpty()) { // an emptied box keeps the listed folder
        deditDirectory->SetText(folder_);
        return true;
    }
    // Relative paths, which typedFolderPath passes through, end here together with folders that do
    // not exist.
    if (!QDir::isAbsolutePath(typed) || !QFileInfo(typed).isDir()) {
        Message(Format(text(QStringLiteral("MsgNoFolder"),
                           QStringLiteral("There is no folder %s. Please check the path.")),
                    ShownLeftToRight(typed)),
            mtError, mbOK);
        // The typed text stays in the box for correction, and the focus returns to it.
        deditDirectory->setFocus();
        return false;
    }
    // The same folder was dealt with above, so the user has declined the change and the box goes
    // back to the folder still listed.
    if (!ChangeFolder(typed)) {
        deditDirectory->SetText(folder_);
        return false;
    }
    deditDirectory->SetText(folder_);
    return true;
}

int TfrmAutoFill::photosToFill()
{
    if (model_->Enumerating()) {
        // The folder's entries are listed in a moment; headers and thumbnails may follow.
        QEventLoop wait;
        connect(model_, &TThumbListModel::EnumerationFinished, &wait, &QEventLoop::quit);
        // An upper limit of ten seconds, so a folder that is slow to list cannot hold the wizard
        // for ever.
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        // Asked again once the signal is connected: if the listing had ended by now, the loop
        // would wait for the timer for nothing. User input is held back meanwhile, so no button
        // can be pressed in the middle of this step.
        if (model_->Enumerating())
            wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Uses the same test on State as Finish, so the number agrees with the photos that are handed
    // over.
    int count = 0;
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->Item(row).State != QLatin1String("h"))
            ++count;
    return count;
}

bool TfrmAutoFill::havePhotos()
{
    // Says yes or shows the fitting message itself, so callers only have to stay where they are on
    // false.
    if (photosToFill() > 0)
        return true;
    // An empty list of a folder that could not be looked at says nothing of its photos.
    if (model_->LookOutcome() == FolderLook::Unreadable) {
        Message(Format(text(QStringLiteral("MsgPhotosNotLookedFolder"),
                           QStringLiteral("The photos of the folder %s could not be looked at: "
                                          "the folder is gone or may not be read. Please check "
                                          "the folder or choose another one.")),
                    ShownLeftToRight(folder_)),
            mtError, mbOK);
        return false;
    }
    Message(text(QStringLiteral("MsgNoPhotos"),
                QStringLiteral("There is no photo to fill in: the folder holds none, or every "
                               "photo is left out. Please choose a folder with photos.")),
        mtError, mbOK);
    return false;
}

void TfrmAutoFill::ShowPage(int page)
{
    if (page == 1 && !listActive_) {
        // The list reads the folder only once the user gets to see it.
        listActive_ = true;
        VEL->setEnabled(true);
        model_->SetFolder(folder_);
    }
    // The page changes before UpdateControls, which sets Back and Next according to the current
    // page.
    Notebook->setCurrentIndex(page);
    UpdateControls();
}

int TfrmAutoFill::PageIndex() const
{
    return Notebook->currentIndex();
}

void TfrmAutoFill::ButtonClick(QObject* sender)
{
    if (sender == btBack) {
        if (PageIndex() > 0)
            ShowPage(PageIndex() - 1);
    } else if (sender == btNext) {
        // Order matters: the typed folder is taken first, so the photos are counted in the new
        // folder and not in the one listed before. If either step fails, the wizard stays on the
        // page.
        if (PageIndex() == 1 && !(TakeTypedFolder() && havePhotos()))
            return;
        if (PageIndex() == Notebook->count() - 1) {
            // Asked once more before finishing, so an empty selection cannot be handed over.
            if (havePhotos())
                Finish();
        } else {
            ShowPage(PageIndex() + 1);
        }
    } else if (sender == btHelp) {
        Help(QStringLiteral("autofill"));
    } else if (sender == deditDirectory) {
        QString path = deditDirectory->Text();
        // The box shows the chosen path only if the change went through; after a refusal it keeps
        // its old text.
        if (ChooseFolder(path) && ChangeFolder(path))
            deditDirectory->SetText(path);
    } else if (sender == chkbLimit) {
        UpdateControls();
    }
}

void TfrmAutoFill::rangeChanged(QComboBox*)
{
    int from = cbLimitFrom->currentIndex();
    int to = cbLimitTo->currentIndex();
    if (to < from) {
        // The user picked an end before the start. The signals are blocked while both boxes are
        // corrected, since each change would call this method again with only one of them set.
        OrderRange(from, to);
        const QSignalBlocker a(cbLimitFrom);
        const QSignalBlocker b(cbLimitTo);
        cbLimitFrom->setCurrentIndex(from);
        cbLimitTo->setCurrentIndex(to);
    }
    UpdateControls();
}

int TfrmAutoFill::maxLayoutSlots() const
{
    int most = 0;
    for (int i = 0; i < LayoutTemplates->ThumbCount(); ++i) {
        TTemplateThumb* thumb = LayoutTemplates->Thumb(i);
        // Only layouts still included count, so leaving out the one with the most places can
        // change the status. With none left the result is 0.
        if (thumb->GetVisible() && thumb->Template())
            most = std::max(most, thumb->Template()->ImageSlots);
    }
    return most;
}

void TfrmAutoFill::UpdateControls()
{
    // A view without a selection model counts as having no selection.
    const bool selection = VEL->selectionModel() && VEL->selectionModel()->hasSelection();
    tbUnSelect->setEnabled(selection);
    items_.value(770)->setEnabled(selection);
    items_.value(769)->setEnabled(selection);
    // At the smallest size, 0, the captions option cannot be chosen.
    items_.value(1024)->setEnabled(size_ != 0);
    const int page = PageIndex();
    btBack->setVisible(page >= 1);
    // Next is never greyed out; when no photo is there, havePhotos explains it after the click.
    btNext->setEnabled(true);
    btNext->setText(page == Notebook->count() - 1
            ? text(QStringLiteral("TxtOK"), QStringLiteral("OK"))
            : text(QStringLiteral("btNext-Caption"), QStringLiteral("&Next >")));
    chkbFit->setEnabled(included_ > 0);
    for (QWidget* w :
        std::initializer_list<QWidget*>{labLimitFrom, cbLimitFrom, labLimitTo, cbLimitTo})
        w->setEnabled(chkbLimit->isChecked());
    // Both ends belong to the range: entries 2 to 6 are 6 - 2 + 1 = 5 pages. Without a limit the
    // range of the request is used.
    const int pages = chkbLimit->isChecked()
        ? cbLimitTo->currentIndex() - cbLimitFrom->currentIndex() + 1
        : request_.LastPage - request_.FirstPage + 1;
    const int status = AutoFillStatus(maxLayoutSlots(), pages, included_);
    if (status != status_) {
        status_ = status;
        panStatus->update();
    }
}

void TfrmAutoFill::paintStatus(QPainter& painter)
{
    painter.fillRect(panStatus->rect(), panStatus->palette().color(QPalette::Window));
    // Status 2 is the only one with a message; in the others the panel shows just its background.
    if (status_ != 2)
        return;
    const QString message
        = Format(text(QStringLiteral("TxtNoOfImages"), QStringLiteral("%d photos:")), included_)
        + QLatin1Char(' ')
        + text(QStringLiteral("TxtLayoutError"),
            QStringLiteral("too many for the places of the layouts."));
    QFont font = panStatus->font();
    font.setBold(!(language_ && language_->IsChineseLanguage()));
    painter.setFont(font);
    painter.setPen(Qt::black);
    QImage warning;
    // A picture supplied by the edition is preferred, with the desktop's own warning icon as the
    // substitute.
    if (const QImage* named = GetNamedImage(QStringLiteral("PB_WARNING_BIG")))
        warning = *named;
    else
        warning = style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24).toImage();
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(message);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Icon, a gap of 17 pixels and text are centred as one block. With a panel of 500, a text of
    // 259 and an icon of 24 the block takes 300 and starts at 100. The text then starts at 141, or
    // at 100 when read from right to left, where the icon moves to 376.
    const int total = textWidth + warning.width() + 17;
    const int left = (panStatus->width() - total) / 2;
    const int middle = panStatus->height() / 2;
    const int iconX = rightToLeft ? left + textWidth + 17 : left;
    const int textX = rightToLeft ? left : left + warning.width() + 17;
    painter.drawImage(iconX, middle - warning.height() / 2, warning);
    painter.drawText(QRect(textX, 0, textWidth + 2, panStatus->height()),
        Qt::AlignVCenter | Qt::AlignLeft, message);
}

void TfrmAutoFill::Finish()
{
    // Taken in row order, so sorting and manual moves decide the order in which the photos are
    // passed on.
    QStringList photos;
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->Item(row).State != QLatin1String("h"))
            photos << model_->Item(row).FileName;
    QStringList backgrounds;
    for (int i = 0; i < BackgroundTemplates->ThumbCount(); ++i) {
        TTemplateThumb* thumb = BackgroundTemplates->Thumb(i);
        if (thumb->GetVisible() && thumb->Template())
            backgrounds << thumb->Template()->FileName;
    }
    // Layouts are named by their "{layout}" token and name, while backgrounds go by the file name
    // of the template.
    QStringList layouts;
    for (int i = 0; i < LayoutTemplates->ThumbCount(); ++i) {
        TTemplateThumb* thumb = LayoutTemplates->Thumb(i);
        if (thumb->GetVisible() && thumb->Template())
            layouts << QStringLiteral("{layout}\\") + thumb->Template()->Name
                    + QStringLiteral(".data");
    }
    // A limit that is ticked but hidden does not count. Without a document each page is mapped to
    // double page 0.
    FinishAutoFillRequest(request_, photos, backgrounds, layouts, chkbFit->isChecked(),
        chkbLimit->isChecked() && !chkbLimit->isHidden(), cbLimitFrom->currentIndex(),
        cbLimitTo->currentIndex(),
        [this](int page) { return document_ ? document_->PageToDoublePage(page) : 0; });
    // Read again by Initialize the next time. It is written only here, so a cancelled wizard
    // leaves the remembered folder as it was.
    WriteUserIniValue(QStringLiteral("autofill"), QStringLiteral("path"), deditDirectory->Text());
    accept();
}

void TfrmAutoFill::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ButtonClick(btHelp);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TellRefusedAutoFillPhotos(const TZTAutoFillData& request)
{
    // Nothing was refused, so the user is not bothered with a message.
    if (request.Refused <= 0)
        return;
    const QString pattern
        = LanguageText(QStringLiteral("frmAutoFill"), QStringLiteral("MsgAutoFillRefused"));
    QString text;
    try {
        // A missing text shows as an empty one or starts with "$ERROR", and a text whose
        // placeholders do not fit makes Format throw. In each case the variable stays empty and
        // the built-in words are used.
        if (!pattern.isEmpty() && !pattern.startsWith(QLatin1String("$ERROR")))
            text = Format(pattern, qint64(request.Refused));
    } catch (const std::exception&) {
        // a language file without a fitting text: the words below
    }
    if (text.isEmpty())
        text = QStringLiteral("Photos left out because they cannot be shown (damaged, or "
                              "refused for what they claim): %1")
                   .arg(request.Refused);
    MessageDlgW(text, mtWarning, mbOK);
}

bool ExecuteAutoFill(TZTAutoFillData& request, TFBEdit* document)
{
    TfrmAutoFill wizard(document);
    wizard.Initialize(request);
    // Blocks until the wizard is closed. It works on its own copy, so after a cancellation the
    // caller's request is unchanged.
    if (wizard.exec() != QDialog::Accepted)
        return false;
    request = wizard.Request();
    return true;
}

} // namespace albumen
