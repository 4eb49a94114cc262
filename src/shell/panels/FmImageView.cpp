/*
 * Runs a panel that lists the photos of one folder as thumbnails, with a tool bar, a popup, a
 * preview and a navigation strip. Tool buttons, popup rows and navigation buttons arrive as number
 * tags at ButtonClick, which changes the view's state or the model and then brings the controls up
 * to date. The model asks initializeItem for each photo's used mark and visibility, and the list
 * applies the result, so a change of filter or book has to pass through RefreshItems. Inserting
 * collects file names into a request and hands it to the document's AutoFill. The popup is rebuilt
 * from the state fields, and those fields are what is loaded from and saved to the user's
 * settings.
 */
#include "shell/panels/FmImageView.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/NamedImages.h"
#include "controls/ZTMenu.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "document/content/ZTAutoFillData.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "shell/autofill/AutoFill.h"
#include "shell/photos/ThumbListModel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace albumen {

namespace {

// 1024 * 1024 * 1024 bytes, the least free space with which InsertImages goes on; 64 bits wide, as
// disk sizes exceed an int.
constexpr qint64 kOneGiB = 1073741824;
// Tool-button tags of ButtonClick.
enum {
    // The four navigation tags must stay consecutive and in this order: the constructor forms them
    // as kNaviFirst + i and ButtonClick tests them as a range. The tool-button tags stay below
    // 256, where the popup's tags begin.
    kNaviFirst = 1,
    kNaviPrev = 2,
    kNaviNext = 3,
    kNaviLast = 4,
    kInsert = 10,
    kSize = 11,
    kSort = 12
};

// One row of the popup. Tags come in blocks of 256, and PreparePopup shows one block at a time:
// 256 sizes, 512 sort orders and filters, 768 list commands, 1024 view options.
struct ViewPopupRow {
    int tag; // 0: separator
    enum Kind { Plain, Radio, Check } kind;
    // Only the state at creation: buildPopup afterwards sets the radio and check rows from the
    // view's fields and the model.
    bool checked;
};
// The 22 rows of "TxtPopup", one caption a row including separators.
const ViewPopupRow kViewPopupRows[22]
    = {{256, ViewPopupRow::Radio, false}, {257, ViewPopupRow::Radio, true},
        {258, ViewPopupRow::Radio, false}, {512, ViewPopupRow::Radio, true},
        {513, ViewPopupRow::Radio, false}, {514, ViewPopupRow::Radio, false},
        {515, ViewPopupRow::Radio, false}, {516, ViewPopupRow::Radio, false},
        {0, ViewPopupRow::Plain, false}, {517, ViewPopupRow::Check, false},
        {518, ViewPopupRow::Check, false}, {768, ViewPopupRow::Plain, false},
        {0, ViewPopupRow::Plain, false}, {769, ViewPopupRow::Plain, false},
        {770, ViewPopupRow::Plain, false}, {0, ViewPopupRow::Plain, false},
        {771, ViewPopupRow::Plain, false}, {1024, ViewPopupRow::Check, true},
        {1025, ViewPopupRow::Check, true}, {0, ViewPopupRow::Plain, false},
        {1026, ViewPopupRow::Check, true}, {1027, ViewPopupRow::Check, true}};
// The English captions, matched to kViewPopupRows by position alone. The "-" parts hold the places
// of the separators, so a caption added or dropped here shifts those after it unless the table
// changes too.
const char* kPopupDefault = "Small|Medium|Large|Sort by name|Sort by size|Sort by dimensions|"
                            "Sort by date modified|Sort by date taken|-|Hide photos used in the "
                            "book|Hide photos of low resolution|Insert photos|-|Size|Sort|-|"
                            "Go to the next use in the book|Captions|Hints|-|Preview|Navigation";

// Drops the menu's "&" marks but keeps a doubled one as a real ampersand. The pairs are parked as
// \x01 first, otherwise the removal would take them too: "A && &B" becomes "A \x01 &B", then "A
// \x01 B", then "A & B".
QString withoutHotKey(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

} // namespace

TImagePreview::TImagePreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imgPreview"));
}

void TImagePreview::SetPicture(const QImage& image)
{
    // A null image empties the preview and also stops dragging from it, since a press arms a drag
    // only while there is a picture.
    picture_ = image;
    update();
}

QRect TImagePreview::PictureRect() const
{
    return rect().adjusted(8, 8, -8, -8);
}

void TImagePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (picture_.isNull())
        return;
    // A pane no larger than its margins leaves no room, and the scaling below would have nothing
    // valid to fit into.
    const QRect area = PictureRect();
    if (area.width() <= 0 || area.height() <= 0)
        return;
    // Fits the picture into the area by its tighter side, enlarging a small one, and centres it.
    // In a widget of 216 x 116 the area is 200 x 100 at (8, 8); a square picture becomes 100 x 100
    // and starts at x = 8 + (200 - 100) / 2 = 58, y = 8.
    const QSize size = picture_.size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.left() + (area.width() - size.width()) / 2,
        area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_);
    painter.setPen(Qt::black);
    // A one pixel pen draws an outline one pixel wider and higher than its rectangle, hence the
    // shrinking by 1 to keep the frame on the picture's edge.
    painter.drawRect(target.adjusted(0, 0, -1, -1));
}

void TImagePreview::mousePressEvent(QMouseEvent* event)
{
    // Remembers where the press happened; the drag begins in mouseMoveEvent once the pointer has
    // gone far enough, so a plain click starts none.
    pressed_ = event->position().toPoint();
    armed_ = !picture_.isNull();
}

void TImagePreview::mouseMoveEvent(QMouseEvent* event)
{
    if (armed_ && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - pressed_).manhattanLength()
            >= QApplication::startDragDistance()) {
        // Disarmed before the signal, so one press asks for at most one drag, even though more
        // move events follow.
        armed_ = false;
        emit DragRequested();
    }
}

// Estimates which double pages a fill with photoCount photos will touch, for the undo step. From
// the current double page on, each object of kind 1 is taken to use up one photo. With 5 photos,
// current index 2 and 2, 2 and 4 such objects on the next double pages, the rest goes 3, 1, -3,
// giving first = 2 and last = 4. If the pages run out first, last is the final double page.
void InsertUndoRange(const TFBEdit& document, int photoCount, int& first, int& last)
{
    const int count = document.DoublePageCount();
    // A negative current index counts as the first double page.
    first = std::max(0, document.CurrentIndex);
    last = first;
    int remaining = photoCount;
    int index = first;
    while (index < count) {
        remaining -= document.DoublePages[size_t(index)]->CountObjectsOfKind(1);
        last = index;
        if (remaining <= 0)
            break;
        ++index;
    }
    // Keeps last at 0 rather than -1 for a book without double pages.
    last = std::min(last, std::max(0, count - 1));
}

// Builds the widgets, then connects them, then sets the replaceable functions and the popup. The
// language source is not attached until Initialize, so the captions made here are the English
// ones.
TfmImageView::TfmImageView(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Images"));
    model_ = new TThumbListModel(ExpandToNativePath(QStringLiteral("{_cache}")), this);
    // The model calls back for each item it sets up; the used mark and the filters belong to this
    // view and its document, not to the model.
    model_->OnItemInitialize = [this](TThumbItem& item) { initializeItem(item); };
    model_->SetSortDirection(SortDirection::Ascending);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The photo lists' strip, then the navigation strip, serve the tool bar and the popup.
    images_ = CreateImageList(16, 16);
    disabledImages_ = CreateImageList(16, 16);
    for (const char* strip : {"ZT_IL_IMAGES", "ZT_IL_NAVI"})
        LoadImageLists(images_.get(), disabledImages_.get(), QLatin1String(strip));
    ToolBar = CreateToolBar(
        this, QStringLiteral("ToolBar"), QSize(23, 22), images_.get(), disabledImages_.get());
    // Makes an action with a normal and a disabled picture from the same index of the two image
    // lists and puts it on the tool bar as a button.
    auto action = [this](const char* name, const char* caption, int image) {
        auto* item = new QAction(QLatin1String(caption), this);
        item->setObjectName(QLatin1String(name));
        item->setToolTip(item->text()); // the names stay as hints
        QIcon icon(QPixmap::fromImage(images_->Image(image)));
        icon.addPixmap(QPixmap::fromImage(disabledImages_->Image(image)), QIcon::Disabled);
        item->setIcon(icon);
        return AddToolButton(ToolBar, item, image);
    };
    TZTToolButton* insertButton = action("tbInsert", "Insert", 0);
    AddToolDivider(ToolBar, QString());
    TZTToolButton* sizeButton = action("tbSize", "Size", 1);
    TZTToolButton* sortButton = action("tbSort", "Sort", 2);
    // the spacer of the form: the options stand at the right end
    TZTToolButton* optionsButton = action("tbOptions", "Options", 3);
    optionsButton->SetAlignRight(true);
    // The members keep the actions, not the buttons: enabling, tool tips and clicks go through the
    // action, and the button follows it.
    tbInsert = insertButton->defaultAction();
    tbSize = sizeButton->defaultAction();
    tbSort = sortButton->defaultAction();
    tbOptions = optionsButton->defaultAction();
    column->addWidget(ToolBar);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    LV = new TThumbListView(Splitter);
    LV->setObjectName(QStringLiteral("LV"));
    LV->SetModel(model_);
    LV->setContextMenuPolicy(Qt::CustomContextMenu);
    panPreview = new QFrame(Splitter);
    panPreview->setObjectName(QStringLiteral("panPreview"));
    panPreview->setFrameShape(QFrame::Box);
    panPreview->setMinimumHeight(80);
    auto* previewLayout = new QVBoxLayout(panPreview);
    previewLayout->setContentsMargins(1, 1, 1, 1);
    imgPreview = new TImagePreview(panPreview);
    previewLayout->addWidget(imgPreview);
    // The order matters: index 0 is the list, which takes the stretch, and index 1 is the preview,
    // whose height LoadSettings sets and SaveSettings reads.
    Splitter->addWidget(LV);
    Splitter->addWidget(panPreview);
    Splitter->setStretchFactor(0, 1);
    column->addWidget(Splitter, 1);

    panNavigate = new QWidget(this);
    panNavigate->setObjectName(QStringLiteral("panNavigate"));
    auto* navigation = new QHBoxLayout(panNavigate);
    navigation->setContentsMargins(2, 2, 2, 2);
    navigation->setSpacing(1);
    navigation->addStretch(1);
    const char* names[4] = {"sbtNaviFirst", "sbtNaviPrev", "sbtNaviNext", "sbtNaviLast"};
    const char* glyphs[4] = {"|<", "<", ">", ">|"};
    // Pointers to the members, so that the loop can fill them. The order must match the navigation
    // tags: sbtNaviNext has i = 2, and kNaviFirst + 2 = 3 is kNaviNext.
    QToolButton** buttons[4] = {&sbtNaviFirst, &sbtNaviPrev, &sbtNaviNext, &sbtNaviLast};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(panNavigate);
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setText(QString::fromLatin1(glyphs[i]));
        button->setAutoRaise(true);
        navigation->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, i] { ButtonClick(kNaviFirst + i); });
        *buttons[i] = button;
    }
    navigation->addStretch(1);
    column->addWidget(panNavigate);

    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("Popup"));

    connect(tbInsert, &QAction::triggered, this, [this] { ButtonClick(kInsert); });
    connect(tbSize, &QAction::triggered, this, [this] { ButtonClick(kSize); });
    connect(tbSort, &QAction::triggered, this, [this] { ButtonClick(kSort); });
    connect(tbOptions, &QAction::triggered, this, [this] {
        PreparePopup(1024);
        Popup->exec(QCursor::pos());
    });
    for (QToolButton* button :
        {static_cast<QToolButton*>(sizeButton), static_cast<QToolButton*>(sortButton)}) {
        QAction* action = button->defaultAction();
        {
            // The button itself runs its action (next size, or reversed sort direction), while the
            // arrow beside it opens the menu.
            button->setPopupMode(QToolButton::MenuButtonPopup);
            auto* dropDown = new QMenu(button);
            button->setMenu(dropDown);
            const int group = action == tbSize ? 256 : 512;
            // The menu is filled anew at each opening with the popup's own actions, so their
            // checks and commands are shared. clear() does not delete them, as they belong to
            // Popup, and PreparePopup must run before the loop because it decides which of them
            // are visible.
            connect(dropDown, &QMenu::aboutToShow, this, [this, dropDown, group] {
                dropDown->clear();
                PreparePopup(group);
                for (QAction* item : Popup->actions())
                    if (item->isVisible() && !item->isSeparator())
                        dropDown->addAction(item);
            });
        }
    }
    connect(LV, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // With the tool bar configured off, the list has no context menu either.
        if (!toolBarOn_)
            return;
        PreparePopup(768);
        Popup->exec(LV->viewport()->mapToGlobal(at));
    });
    // A view has a selection model only once it has a model, so this connection has to come after
    // SetModel.
    connect(LV->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { selectionChanged(); });
    // Visibility is applied first, because UpdateControls works from the list's visible rows to
    // enable the navigation buttons.
    connect(model_, &TThumbListModel::EnumerationFinished, this, [this] {
        LV->ApplyVisibility();
        UpdateControls();
        selectionChanged();
    });
    connect(model_, &TThumbListModel::HeadersReady, this, [this] { LV->ApplyVisibility(); });
    // A thumbnail may arrive after its photo was selected; the preview then takes it over, but
    // only if that photo is still the single selection.
    connect(model_, &TThumbListModel::ThumbnailReady, this, [this](int row) {
        if (GetSelectedFile() == model_->Item(row).FileName)
            imgPreview->SetPicture(model_->Item(row).Thumb);
    });
    connect(LV, &TThumbListView::DragStarted, this, [this] {
        if (OnStartDrag)
            OnStartDrag(LV);
    });
    connect(LV, &TThumbListView::DragEnded, this, [this] {
        if (OnEndDrag)
            OnEndDrag(LV);
    });
    connect(LV, &TThumbListView::ItemDoubleClicked, this, [this] {
        if (OnItemDoubleClick)
            OnItemDoubleClick();
    });
    connect(imgPreview, &TImagePreview::DragRequested, this, [this] { startPreviewDrag(); });
    // Gives the reason why a thumbnail could not be made, or an empty string when nothing failed.
    // The text is rich text, so the file name and the reason are escaped before they are joined
    // with the tags.
    LV->RefusalText = [this](int row) {
        const TThumbItem& item = model_->Item(row);
        if (!item.ThumbFailed)
            return QString();
        QString words;
        // The pattern comes from the language file and may not suit Format; the bare reason is
        // shown then.
        try {
            words = Format(text(QStringLiteral("TxtThumbRefused"),
                               QStringLiteral("This picture is not shown: %s")),
                ThumbRefusalText(item.ThumbRefusal));
        } catch (const std::exception&) {
            words = ThumbRefusalText(item.ThumbRefusal);
        }
        return QStringLiteral("<b>") + ShownLeftToRight(item.Name).toHtmlEscaped()
            + QStringLiteral("</b><br>") + words.toHtmlEscaped();
    };
    LV->HintText = [this](int row) {
        const TThumbItem& item = model_->Item(row);
        // Without the photo's details there is nothing to put in the table, and the hint stays
        // empty.
        if (!item.HasInfo)
            return QString();
        // The language file writes line and column breaks as "\\n" and "\\t".
        QString pattern = text(QStringLiteral("TxtDetailsHint"),
            QStringLiteral("Name:\t%s\nSize:\t%d%s%d\nFile size:\t%s\nModified:\t%s\nTaken:\t%s"));
        pattern.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        pattern.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
        const QString hint = ThumbDetailsHint(pattern, item);
        // Two columns split at the tab, as a small table.
        QString html = QStringLiteral("<table cellspacing=0 cellpadding=0>");
        // One table row a line: the text before the first tab goes left, the rest right with
        // further tabs turned into spaces. "Name:\tA\tB" gives "Name:" and "A B"; a line without a
        // tab leaves the right cell empty.
        for (const QString& line : hint.split(QLatin1Char('\n'))) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            html += QStringLiteral("<tr><td style='padding-right:8px'>")
                + cells.value(0).toHtmlEscaped() + QStringLiteral("</td><td>")
                + cells.mid(1).join(QLatin1Char(' ')).toHtmlEscaped()
                + QStringLiteral("</td></tr>");
        }
        return html + QStringLiteral("</table>");
    };

    // InsertImages reaches the disk, the message box and the progress window through these three
    // functions, so a caller can replace them without touching it.
    FreeDiskSpace = [](const QString& path) { return GetFreeDiskSpaceOf(path); };
    Message = [](const QString& text, int type, int buttons) {
        return MessageDlgW(text, type, buttons);
    };
    RunProgress
        = [](const QString& caption, const QString& status, const std::function<bool()>& step) {
              return RunTaskWithProgress(
                  caption, status, QImage(),
                  [&step](TProgressWindow*, bool& failed) {
                      // The step reports success while the task wants failure, hence the negation.
                      // An exception counts as a failure and does not leave the task.
                      try {
                          failed = !step();
                      } catch (const std::exception&) {
                          failed = true;
                      }
                  },
                  TCancelButton::Hidden);
          };
    // ButtonClick uses the entries of items_ without a null test, so the popup must exist from the
    // start, before Initialize.
    buildPopup();
    applySize();
}

TfmImageView::~TfmImageView()
{
    // The model is a child object and is deleted after this body has run, so its store can still
    // be written here.
    model_->SaveStore();
}

// Looks a text up in the language file and falls back to the English one when no source is
// attached yet, or when the entry is missing or empty.
QString TfmImageView::text(const QString& key, const QString& fallback) const
{
    // A key the language file lacks answers "$ERROR:key$": the English text reads better.
    const QString value = language_ ? language_->GetText(key) : QString();
    return value.isEmpty() || value.startsWith(QLatin1String("$ERROR:")) ? fallback : value;
}

QAction* TfmImageView::PopupItem(int tag) const
{
    return items_.value(tag, nullptr);
}

// Creates the popup's rows from the table and the translated captions, and connects them to
// ButtonClick by tag. It runs again after a change of language, so a QAction taken from PopupItem
// must not be kept across a rebuild.
void TfmImageView::buildPopup()
{
    Popup->clear();
    items_.clear();
    QStringList captions = text(QStringLiteral("TxtPopup"), QString::fromLatin1(kPopupDefault))
                               .split(QLatin1Char('|'));
    // A translation with fewer parts is padded with empty captions; captions[i] below relies on 22
    // entries.
    while (captions.size() < 22)
        captions << QString();
    auto* sizeGroup = new QActionGroup(Popup);
    auto* sortGroup = new QActionGroup(Popup);
    for (int i = 0; i < 22; ++i) {
        const ViewPopupRow& row = kViewPopupRows[i];
        if (row.tag == 0) {
            Popup->addSeparator();
            continue;
        }
        QAction* action = Popup->addAction(captions[i]);
        action->setProperty("tag", row.tag);
        if (row.kind != ViewPopupRow::Plain) {
            action->setCheckable(true);
            action->setChecked(row.checked);
        }
        // The sizes (256 to 258) and the sort orders (512 to 516) are two exclusive groups:
        // checking one row unchecks the others of its group.
        if (row.kind == ViewPopupRow::Radio)
            (row.tag < 512 ? sizeGroup : sortGroup)->addAction(action);
        items_.insert(row.tag, action);
        const int tag = row.tag;
        // The Size and Sort rows of the list's menu open submenus with copies of the size and sort
        // rows. The originals cannot be reused, since PreparePopup(768) hides them and visibility
        // belongs to the action. Rows 256 to 258 and 512 to 516 must stand before these two in the
        // table, as the originals are looked up in items_ here.
        if (tag == 769 || tag == 770) {
            auto* sub = new QMenu(Popup);
            for (int copy = tag == 769 ? 256 : 512; copy <= (tag == 769 ? 258 : 516); ++copy) {
                QAction* original = items_.value(copy);
                QAction* twin = sub->addAction(original->text());
                twin->setCheckable(true);
                // A copy has no state of its own: it takes the original's check whenever the
                // submenu opens, and a click on it runs the original's tag.
                connect(sub, &QMenu::aboutToShow, twin,
                    [twin, original] { twin->setChecked(original->isChecked()); });
                connect(twin, &QAction::triggered, this, [this, copy] { ButtonClick(copy); });
            }
            action->setMenu(sub);
            continue;
        }
        connect(action, &QAction::triggered, this, [this, tag] { ButtonClick(tag); });
    }
    // Restore the checks of the current state.
    items_.value(256 + size_)->setChecked(true);
    // The clamp keeps the lookup on one of the five sort rows. setChecked does not emit triggered,
    // so restoring the checks here does not run ButtonClick.
    items_.value(512 + std::clamp(model_->SortKind(), 0, 4))->setChecked(true);
    items_.value(517)->setChecked(filter_ & 1);
    items_.value(518)->setChecked(filter_ & 2);
    items_.value(1024)->setChecked(captions_);
    items_.value(1025)->setChecked(hints_);
    items_.value(1026)->setChecked(previewOn_);
    items_.value(1027)->setChecked(navigationOn_);
    HookRunTimeMenu(Popup);
}

// Shows the rows with tags from group up to group + 255 and hides the others. For 512 these are
// the five sort orders and the two filters. It must be called before each opening, because the
// rows stay as the previous opening left them.
void TfmImageView::PreparePopup(int group)
{
    for (QAction* action : Popup->actions()) {
        const int tag = action->property("tag").toInt();
        if (action->isSeparator()) {
            action->setVisible(false);
            continue;
        }
        action->setVisible(tag >= group && tag < group + 256);
    }
    // Going to the next use makes sense only for a single selected photo that carries the used
    // mark "1".
    if (QAction* next = items_.value(771)) {
        const QString file = GetSelectedFile();
        const int row = model_->RowOfFile(file);
        next->setEnabled(row >= 0 && model_->Item(row).State == QLatin1String("1"));
    }
    // The separators between visible items of the list's group.
    if (group == 768) {
        // A separator appears if the row before it is visible. For the list's group these are the
        // ones after Insert and after Sort; the one after the sort orders stays hidden, as its
        // neighbour does.
        const QList<QAction*> actions = Popup->actions();
        for (int i = 1; i + 1 < actions.size(); ++i)
            if (actions[i]->isSeparator() && actions[i - 1]->isVisible())
                actions[i]->setVisible(true);
    }
}

// Takes the configuration and the accepted formats, and on the first call the user's settings too;
// later calls keep the current state of the view.
void TfmImageView::Initialize(const QString& acceptedFormats, bool first)
{
    if (!language_)
        language_ = TLanguageSource::Attach(this);
    // Must be read before LoadSettings, which turns preview and navigation off when there is no
    // tool bar.
    toolBarOn_ = ReadConfigValue(QStringLiteral("toolbar"), QStringLiteral("imageview"))
        == QLatin1String("1");
    accepted_ = acceptedFormats;
    // The list given to the model ends with a dot, whatever the caller passed.
    if (!accepted_.endsWith(QLatin1Char('.')))
        accepted_ += QLatin1Char('.');
    model_->SetAcceptedExtensions(accepted_);
    // An edition may register its own mark; otherwise the lookup gives the program's strip.
    if (const QImage* tick = GetNamedImage(QStringLiteral("ZT_TICK")))
        LV->Painter()->SetTick(*tick);
    if (first)
        LoadSettings();
    buildPopup();
    applyLayout();
    applySize();
    // Comes last: it writes the text and state of rows that buildPopup has just replaced, and
    // reads the visibility that applyLayout has set.
    UpdateControls();
}

// Reads what SaveSettings writes, with missing or unusable parts replaced by defaults. It ends by
// rebuilding the popup and the layout so that they show the loaded state.
void TfmImageView::LoadSettings()
{
    // Stored as "kind;direction": "3;2" is sort kind 3, descending. An empty entry gives kind 0
    // and no direction. SaveSettings writes the number of the SortDirection value, so those
    // numbers are part of the stored format.
    const QStringList sort = ReadUserIniString(QStringLiteral("imageview"), QStringLiteral("sort"))
                                 .split(QLatin1Char(';'));
    const int kind = sort.value(0).toInt();
    model_->SetSortKind(kind >= 0 && kind <= 5 ? kind : 0);
    const int direction = sort.value(1).toInt();
    model_->SetSortDirection(direction == 2 ? SortDirection::Descending
            : direction == 1                ? SortDirection::Ascending
                                            : SortDirection::None);
    // Two bits: 1 hides photos used in the book, 2 hides those of low resolution. The mask drops
    // anything else, so a stored 7 becomes 3.
    filter_ = ReadUserIniInteger(QStringLiteral("imageview"), QStringLiteral("filter")) & 3;
    QString view = ReadUserIniString(QStringLiteral("imageview"), QStringLiteral("view"));
    if (view.isEmpty())
        view = QStringLiteral("1;0;0;0;0");
    const QStringList parts = view.split(QLatin1Char(';'));
    // The parts are size, captions, hints, preview and navigation. "2;1;0;0;1" gives the largest
    // size with captions, and navigation stays off despite its 1, because it depends on the
    // preview.
    size_ = std::clamp(parts.value(0).toInt(), 0, 2);
    captions_ = parts.value(1).toInt() == 1;
    hints_ = parts.value(2).toInt() == 1;
    previewOn_ = parts.value(3).toInt() == 1 && toolBarOn_;
    navigationOn_ = parts.value(3).toInt() == 1 && parts.value(4).toInt() == 1 && toolBarOn_;
    const QString splitter
        = ReadUserIniString(QStringLiteral("imageview"), QStringLiteral("splitter"));
    // The preview never starts lower than 80, the pane's minimum height. With a splitter 500 high
    // and 120 stored, the list gets 380.
    const int height = splitter.isEmpty() ? 80 : std::max(80, splitter.toInt());
    Splitter->setSizes({std::max(100, Splitter->height() - height), height});
    buildPopup();
    applyLayout();
    applySize();
}

void TfmImageView::SaveSettings()
{
    const QString section = QStringLiteral("imageview");
    WriteUserIniValue(section, QStringLiteral("sort"),
        QStringLiteral("%1;%2").arg(model_->SortKind()).arg(int(model_->Direction())));
    WriteUserIniValue(section, QStringLiteral("filter"), filter_);
    WriteUserIniValue(section, QStringLiteral("view"),
        QStringLiteral("%1;%2;%3;%4;%5")
            .arg(size_)
            .arg(captions_ ? 1 : 0)
            .arg(hints_ ? 1 : 0)
            .arg(previewOn_ ? 1 : 0)
            .arg(navigationOn_ ? 1 : 0));
    // A hidden pane has size 0 in the splitter, so 80 is stored in its place.
    WriteUserIniValue(section, QStringLiteral("splitter"),
        panPreview->isVisibleTo(this) || Splitter->sizes().size() < 2
            ? Splitter->sizes().value(1, 80)
            : 80);
    model_->SaveStore();
}

void TfmImageView::ProjectLoaded()
{
    // The used marks, and with them the filter, depend on the book, so each photo is judged again.
    RefreshItems(0);
    UpdateControls();
}

void TfmImageView::LanguageChanged()
{
    // The reload comes before buildPopup, which reads the captions from the source; UpdateControls
    // then gives the Insert row its text again.
    if (language_)
        language_->ReloadLanguage();
    buildPopup();
    UpdateControls();
}

// The folder stored by the folder tree, if it still exists; otherwise the user's pictures folder,
// and failing that the home folder.
QString TfmImageView::StartFolder()
{
    const QString stored = ReadUserIniString(QStringLiteral("explorer"), QStringLiteral("path"));
    if (!stored.isEmpty() && QFileInfo(ToNativePath(stored)).isDir())
        return ToNativePath(stored);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

void TfmImageView::SetFolder(const QString& folder)
{
    // Clears the picture of the folder being left; the controls are updated once more when the
    // model reports that enumeration has finished.
    imgPreview->SetPicture(QImage());
    model_->SetFolder(folder);
    UpdateControls();
}

void TfmImageView::initializeItem(TThumbItem& item) const
{
    // "1" marks a photo used in the book, an empty string any other, also when there is no
    // document. It must be set before Visible, which reads it.
    item.State
        = document_ && document_->IsImageUsed(item.FileName) ? QStringLiteral("1") : QString();
    // Each filter hides on its own: with filter 3 an unused photo of low resolution is hidden, and
    // so is a sharp one that is used.
    item.Visible = !((filter_ & 1) && item.State == QLatin1String("1"))
        && !((filter_ & 2) && IsLowResolution(item));
}

// Judges the photos again after the book or the filter has changed: the selected ones for what =
// 1, otherwise the whole folder. The model announces the change before the list hides or shows
// rows, and painting is held back meanwhile so that no half-done state appears.
void TfmImageView::RefreshItems(int what)
{
    LV->setUpdatesEnabled(false);
    if (what == 1) {
        for (const QModelIndex& index : LV->selectionModel()->selectedIndexes())
            initializeItem(model_->Item(index.row()));
    } else {
        for (int row = 0; row < model_->rowCount(); ++row)
            initializeItem(model_->Item(row));
    }
    model_->ItemsChanged();
    LV->ApplyVisibility();
    LV->setUpdatesEnabled(true);
}

bool TfmImageView::HasSelection() const
{
    return LV->selectionModel()->hasSelection();
}

QString TfmImageView::GetSelectedFile() const
{
    const QModelIndexList selected = LV->selectionModel()->selectedIndexes();
    // Answers a file only for exactly one selected photo; none or several give an empty string,
    // which the callers treat as nothing to act on.
    if (selected.size() != 1 || !LV->currentIndex().isValid())
        return {};
    return model_->Item(selected.first().row()).FileName;
}

// Shows the thumbnail of a single selection and clears the preview otherwise. A thumbnail not made
// yet is null here and follows through ThumbnailReady.
void TfmImageView::selectionChanged()
{
    const QModelIndexList selected = LV->selectionModel()->selectedIndexes();
    if (selected.size() == 1)
        imgPreview->SetPicture(model_->Item(selected.first().row()).Thumb);
    else
        imgPreview->SetPicture(QImage());
    UpdateControls();
}

void TfmImageView::applySize()
{
    LV->SetCell(size_, captions_);
}

void TfmImageView::applyLayout()
{
    // Each part depends on the one before: no tool bar hides the preview too, and no preview hides
    // the navigation.
    ToolBar->setVisible(toolBarOn_);
    panPreview->setVisible(toolBarOn_ && previewOn_);
    panNavigate->setVisible(toolBarOn_ && previewOn_ && navigationOn_);
}

// Sets what can be clicked from the selection, the visible rows and the document. It changes no
// state of the view, so it can be called after any action.
void TfmImageView::UpdateControls()
{
    const QModelIndexList selected = LV->selectionModel()->selectedIndexes();
    const QList<int> visible = LV->VisibleRows();
    const bool one = selected.size() == 1;
    const int row = one ? selected.first().row() : -1;
    // Compared with the visible rows, not the model's: if the filters leave rows 2, 5 and 9,
    // selecting 2 disables First and Previous, and selecting 5 enables all four.
    sbtNaviFirst->setEnabled(one && !visible.isEmpty() && row != visible.first());
    sbtNaviPrev->setEnabled(sbtNaviFirst->isEnabled());
    sbtNaviLast->setEnabled(one && !visible.isEmpty() && row != visible.last());
    sbtNaviNext->setEnabled(sbtNaviLast->isEnabled());
    tbInsert->setEnabled(document_ && document_->DoublePageCount() > 0 && model_->rowCount() > 0);
    const QString hint = selected.isEmpty()
        ? text(QStringLiteral("TxtInsertAll"), QStringLiteral("Insert all photos into the book"))
        : text(QStringLiteral("TxtInsertSelected"),
            QStringLiteral("Insert the selected photos into the book"));
    // The popup row needs the "&" mark for its hot key, but a tool tip would show it as text.
    tbInsert->setToolTip(withoutHotKey(hint));
    if (QAction* insert = items_.value(768)) {
        insert->setText(hint);
        insert->setEnabled(tbInsert->isEnabled());
    }
    // The smallest size offers no choice of captions.
    if (QAction* captions = items_.value(1024))
        captions->setEnabled(size_ != 0);
    if (QAction* navigation = items_.value(1027))
        navigation->setEnabled(panPreview->isVisibleTo(this));
}

void TfmImageView::navigate(int how)
{
    const QList<int> visible = LV->VisibleRows();
    if (visible.isEmpty())
        return;
    // The position among the visible rows, or -1 if the current row is hidden or there is none.
    // With -1, Previous and Next do nothing, while First and Last still work.
    const int at = visible.indexOf(LV->currentIndex().row());
    int target = visible.first();
    if (how == kNaviLast)
        target = visible.last();
    else if (how == kNaviPrev && at > 0)
        target = visible[at - 1];
    else if (how == kNaviNext && at >= 0 && at + 1 < visible.size())
        target = visible[at + 1];
    else if (how == kNaviPrev || how == kNaviNext)
        return;
    const QModelIndex index = model_->index(target);
    // Replaces the selection with the target row; the selection signal then brings the preview and
    // the buttons up to date.
    LV->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    LV->scrollTo(index);
}

// Runs any command of the panel by its tag. The popup's checks and the fields must agree
// afterwards, so branches that change the size or the sort order also check the matching row.
void TfmImageView::ButtonClick(int tag)
{
    if (tag >= kNaviFirst && tag <= kNaviLast) {
        navigate(tag);
    } else if (tag == kSize) {
        // Goes round the three sizes: 0, 1, 2 and back to 0.
        size_ = (size_ + 1) % 3;
        items_.value(256 + size_)->setChecked(true);
        applySize();
    } else if (tag == kSort) {
        // Reverses the direction; from no direction it goes to ascending.
        model_->SetSortDirection(model_->Direction() == SortDirection::Ascending
                ? SortDirection::Descending
                : SortDirection::Ascending);
        model_->SortItems();
    } else if (tag == kInsert || tag == 768) {
        // With a selection the selected photos are inserted, without one the whole folder, after a
        // question in both cases.
        InsertImages(HasSelection(), true);
    } else if (tag >= 256 && tag <= 258) {
        size_ = tag - 256;
        items_.value(tag)->setChecked(true);
        applySize();
    } else if (tag >= 512 && tag <= 516) {
        model_->SetSortKind(tag - 512);
        items_.value(tag)->setChecked(true);
        model_->SortItems();
        model_->ItemsChanged();
    } else if (tag == 517 || tag == 518) {
        QAction* item = items_.value(tag);
        // A click on the row has already changed its check before this runs. Any other caller has
        // not, so the check is turned over here.
        if (sender() != item)
            item->setChecked(!item->isChecked());
        // The filter is formed anew from both checks: "hide used" on and "low resolution" off give
        // 1 + 0 = 1.
        filter_
            = (items_.value(517)->isChecked() ? 1 : 0) + (items_.value(518)->isChecked() ? 2 : 0);
        RefreshItems(0);
    } else if (tag == 771) {
        const QString file = GetSelectedFile();
        const int row = model_->RowOfFile(file);
        if (document_ && row >= 0 && model_->Item(row).State == QLatin1String("1"))
            document_->FindNextImageUse(file);
    } else if (tag >= 1024 && tag <= 1027) {
        QAction* item = items_.value(tag);
        // As with the filters, only a call that does not come from the row itself has to change
        // the check.
        if (sender() != item)
            item->setChecked(!item->isChecked());
        LV->setUpdatesEnabled(false);
        if (tag == 1024) {
            captions_ = item->isChecked();
            applySize();
        } else if (tag == 1025) {
            hints_ = item->isChecked();
        } else if (tag == 1026) {
            previewOn_ = item->isChecked();
        } else {
            navigationOn_ = item->isChecked();
        }
        applyLayout();
        LV->setUpdatesEnabled(true);
    }
    LV->ShowHints = hints_;
    UpdateControls();
}

// Drags the selected photo from the preview with the same data type as a photo list: the file's
// path in UTF-8, ended by a line break.
void TfmImageView::startPreviewDrag()
{
    const QString file = GetSelectedFile();
    if (file.isEmpty())
        return;
    auto* drag = new QDrag(imgPreview);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kPhotoListMimeType), file.toUtf8() + '\n');
    drag->setMimeData(mime);
    if (OnStartDrag)
        OnStartDrag(imgPreview);
    // exec returns when the drag is over, so OnStartDrag and OnEndDrag enclose it.
    drag->exec(Qt::CopyAction);
    if (OnEndDrag)
        OnEndDrag(imgPreview);
}

// Checks the disk, asks if wanted, builds the request and fills the book. It ends without a change
// if there is no document, too little space, or the question is not answered with OK.
void TfmImageView::InsertImages(bool selectedOnly, bool confirm)
{
    if (!document_)
        return;
    if (FreeDiskSpace(ExpandToNativePath(QStringLiteral("{personal}"))) < kOneGiB) {
        Message(text(QStringLiteral("MsgLowDiskSpace"),
                    QStringLiteral("There is not enough free disk space.")),
            mtError, mbOK);
        return;
    }
    if (confirm) {
        const QString question = HasSelection()
            ? text(QStringLiteral("MsgInsertImagesSelected"),
                QStringLiteral("Insert the selected photos into the book?"))
            : text(QStringLiteral("MsgInsertImagesAll"),
                QStringLiteral("Insert all photos of the folder into the book?"));
        if (Message(question, mtWarning, mbOK | mbCancel) != mrOk)
            return;
    }
    TZTAutoFillData request;
    request.DoublePageSteps = false;
    request.Fit = 0;
    // The fill may use the pages from the current one to the end of the book.
    request.LastPage = document_->GetPageCount();
    request.FirstPage = document_->GetCurrentPageNumber(false);
    request.ProgressBy = 0;
    request.Undo = true;
    if (selectedOnly) {
        request.Photos = LV->SelectedFilesInOrder();
    } else {
        // Every photo of the folder, also those the filters hide.
        for (int row = 0; row < model_->rowCount(); ++row)
            request.Photos << model_->Item(row).FileName;
    }
    // Needs the finished list of photos for its count, and must come before AutoFill, as it counts
    // the objects on the pages as they are now.
    InsertUndoRange(*document_, int(request.Photos.size()), request.UndoFirst, request.UndoLast);
    bool ok = false;
    try {
        // One or two photos are placed directly; from three on a progress window is shown, and the
        // document's progress is passed to it while it exists.
        if (request.Photos.size() > 2) {
            document_->OnProgress = [](TZTProject*, int percent) {
                if (TProgressWindow* window = ProgressWindow())
                    window->SetProgress(percent, 0);
            };
            ok = RunProgress(
                text(QStringLiteral("TxtAutoFillPhotobook"), QStringLiteral("Filling the book")),
                text(QStringLiteral("TxtAutoFillPhotobook2"),
                    QStringLiteral("The photos are placed in the book...")),
                [&] { return document_->AutoFill(request); });
        } else {
            ok = document_->AutoFill(request);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    // Reached after an exception as well, since that is caught above, so the progress function
    // does not stay on the document.
    document_->OnProgress = nullptr;
    if (!ok)
        Message(text(QStringLiteral("MsgAutoFillError"),
                    QStringLiteral("The photos could not be inserted.")),
            mtError, mbOK);
    else
        TellRefusedAutoFillPhotos(request);
    // Also runs after a failure: the used marks and the filter are taken from what the book holds
    // now.
    RefreshItems(0);
}

} // namespace albumen
