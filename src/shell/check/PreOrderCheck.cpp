/*
 * Lists the problems of a book in a dialog, previews the double page of the chosen one, and turns
 * the user's answer into a go or no-go for the caller. ExecuteCheckOn creates the dialog, has
 * BuildErrorTree fill it and then decides by mode whether it is shown at all. The node list in
 * tree_ and the widget items in items_ share their indices, and moves between rows are worked out
 * on those indices. A change of row ends in focusChanged, which turns the preview to the row's
 * double page and picks the layer that paintHighlight outlines after the page has been painted.
 */
#include "shell/check/PreOrderCheck.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTToolBar.h"
#include "document/objects/FBLayoutObject.h"
#include "document/workspace/FBPreview.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/DialogKeys.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "platform/imageview/ImageViewWidget.h"
#include "platform/imageview/Layer.h"
#include "platform/imageview/ViewDrawing.h"
#include "shell/main/MainWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace albumen {

namespace {

// The check's preview draws the chosen object's outline over the finished page.
class TCheckPreview : public TFBPreview {
public:
    using TFBPreview::TFBPreview;
    std::function<void(Bitmap32&)> AfterPaint;
    void Paint(Bitmap32& buffer) override
    {
        // The page comes first, so that whatever AfterPaint draws lies on top of it.
        TFBPreview::Paint(buffer);
        if (AfterPaint)
            AfterPaint(buffer);
    }
};

// The hourglass for as long as the whole book is walked.
class TBusyCursor {
public:
    // With on false the object does nothing, so a caller can declare it unconditionally and pass
    // the condition in.
    explicit TBusyCursor(bool on) : on_(on)
    {
        if (on_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyCursor()
    {
        // Qt stacks override cursors, so one restore must answer the one set. Doing it here covers
        // early returns and exceptions too.
        if (on_)
            QApplication::restoreOverrideCursor();
    }
    // A copy would restore a second time and take away a cursor that someone else had set.
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool on_;
};

QToolButton* naviButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    button->setFixedSize(24, 22);
    return button;
}

// A problem's title wraps at the list's width: the view asks for a row's height without
// saying how wide the row is, so the text would count as one line and its second line
// would lie below the row. The height is the one of the lines at the width the row has.
class TWrappedTitles : public QStyledItemDelegate {
public:
    // The view is also the parent, because setItemDelegate does not take ownership of a delegate.
    explicit TWrappedTitles(QTreeView* view) : QStyledItemDelegate(view), m_view(view)
    {
        // A new width wraps the titles anew.
        view->viewport()->installEventFilter(this);
    }

    // Measures the text at the width left after indentation. In a viewport 240 wide with an
    // indentation of 20 and an undecorated root, a row below a heading has depth 1 and wraps at
    // 220, while the heading itself has the full 240.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        // Takes text, icon and font from the model, so a bold heading is measured in bold.
        initStyleOption(&item, index);
        int depth = m_view->rootIsDecorated() ? 1 : 0;
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            ++depth;
        const int width = m_view->viewport()->width() - depth * m_view->indentation();
        // At least 1 in both directions, since a viewport narrower than the indentation would
        // otherwise give an invalid rectangle.
        item.rect = QRect(0, 0, std::max(width, 1), std::max(option.rect.height(), 1));
        item.features |= QStyleOptionViewItem::WrapText;
        // The style is asked directly: the base sizeHint would build a fresh option from the one
        // passed in and lose the width set above.
        return m_view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), m_view);
    }

protected:
    // Only listens: the result is false throughout, so the viewport still handles its own events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == m_view->viewport()) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            // A change of height alone leaves the line breaks as they are. The new layout waits
            // for the event loop because the filter sees the resize before the view has handled
            // it.
            if (resize->size().width() != resize->oldSize().width())
                QTimer::singleShot(0, m_view, [view = QPointer<QTreeView>(m_view)] {
                    if (view)
                        view->doItemsLayout();
                });
        }
        return false;
    }

private:
    QTreeView* m_view;
};

} // namespace

// One instance for the whole program, created at the first call. An empty function means the real
// window is used, and a function put in stays until it is taken out again.
TCheckSeams& CheckSeams()
{
    static TCheckSeams seams;
    return seams;
}

namespace {

void ShowCheckMessage(const QString& text, int type)
{
    if (CheckSeams().Message)
        CheckSeams().Message(text, type);
    else
        MessageDlgW(text, type, mbOK);
}

} // namespace

// Keeps a reference to the book, which must outlive the dialog. The list is empty until
// BuildErrorTree has run, so that call belongs before the dialog is shown.
TfrmCheck::TfrmCheck(TFBEdit& book, QWidget* parent) : QDialog(parent), book_(book)
{
    setObjectName(QStringLiteral("frmCheck"));
    setWindowTitle(QStringLiteral("Check"));
    setFixedSize(522, 384);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);

    auto* top = new QHBoxLayout;
    labCaption = new QLabel(this);
    labCaption->setObjectName(QStringLiteral("labCaption"));
    labCaption->setText(QStringLiteral("Problems found in your book:"));
    top->addWidget(labCaption, 1);
    sbtNaviFirst = naviButton(this, "sbtNaviFirst");
    sbtNaviPrev = naviButton(this, "sbtNaviPrev");
    sbtNaviNext = naviButton(this, "sbtNaviNext");
    sbtNaviLast = naviButton(this, "sbtNaviLast");
    // A layout mirrors itself in right-to-left languages, which is the swap of the
    // first/last and previous/next places; the arrows turn with it.
    for (QToolButton* b : {sbtNaviFirst, sbtNaviPrev, sbtNaviNext, sbtNaviLast}) {
        MarkDirectionPicture(b);
        top->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, b] { ButtonClick(b); });
    }
    column->addLayout(top);

    auto* middle = new QHBoxLayout;
    VST = new QTreeWidget(this);
    VST->setObjectName(QStringLiteral("VST"));
    VST->setHeaderHidden(true);
    VST->setColumnCount(1);
    // No branches are drawn and the user gets no handle to fold with. TWrappedTitles reads this
    // flag when it works out how far a row is indented.
    VST->setRootIsDecorated(false);
    VST->setItemsExpandable(false);
    VST->setExpandsOnDoubleClick(false);
    VST->setSelectionMode(QAbstractItemView::SingleSelection);
    // A problem's title is a sentence: it wraps onto as many lines as it needs, in every
    // language and at every scale, rather than ending in "...".
    VST->setWordWrap(true);
    VST->setTextElideMode(Qt::ElideNone);
    VST->setItemDelegate(new TWrappedTitles(VST));
    middle->addWidget(VST, 1);
    Image = new ImageViewWidget(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setMinimumSize(250, 180);
    middle->addWidget(Image, 1);
    column->addLayout(middle, 1);

    gbError = new QGroupBox(this);
    gbError->setObjectName(QStringLiteral("gbError"));
    auto* errorBox = new QVBoxLayout(gbError);
    labError = new QLabel(gbError);
    labError->setObjectName(QStringLiteral("labError"));
    labError->setWordWrap(true);
    labError->setMinimumHeight(48);
    labError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    errorBox->addWidget(labError);
    column->addWidget(gbError);

    auto* bottom = new QHBoxLayout;
    btHelp = new QPushButton(QStringLiteral("&Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btOK = new QPushButton(QStringLiteral("&Order anyway"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    bottom->addWidget(btHelp);
    bottom->addStretch(1);
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    column->addLayout(bottom);
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter could
    // press the order button just because it had the focus.
    btOK->setAutoDefault(false);
    btHelp->setAutoDefault(false);
    btCancel->setAutoDefault(false);
    connect(btOK, &QPushButton::clicked, this, &TfrmCheck::btOKClick);
    connect(btHelp, &QPushButton::clicked, this, &TfrmCheck::btHelpClick);
    // CloseButton is read at the click, since BuildErrorTree sets it after this connection is
    // made. As a Close button it accepts, because there is no order to refuse.
    connect(btCancel, &QPushButton::clicked, this, [this] {
        if (CloseButton)
            accept();
        else
            reject();
    });

    images_ = CreateImageList(16, 16);
    LoadImageLists(images_.get(), nullptr, QStringLiteral("ZT_IL_NAVI"));
    LoadImageLists(images_.get(), nullptr, QStringLiteral("ZT_IL_CHECK"));
    AssignButtonGlyphs(QStringLiteral("ZT_IL_NAVI"),
        {sbtNaviFirst, sbtNaviPrev, sbtNaviNext, sbtNaviLast}, {0, 1, 2, 3});

    // Kept in a local of the derived type first, because preview_ has the base type and gives no
    // access to AfterPaint.
    auto preview = std::make_unique<TCheckPreview>(book_, 0, Image->View());
    preview->SetViewMode(4);
    preview->AfterPaint = [this](Bitmap32& buffer) { paintHighlight(buffer); };
    preview_ = std::move(preview);

    connect(VST, &QTreeWidget::currentItemChanged, this, &TfrmCheck::focusChanged);
    connect(VST, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
        // the list never folds
        item->setExpanded(true);
    });

    LNGSource = TLanguageSource::Attach(this);
    AdjustFontsForLanguage(LNGSource->Language(), {labCaption}, 1);
}

// The outline is dropped before the preview goes, so no late paint can follow the pointer. The
// preview is released while Image, whose view it was built on, still exists as a child widget.
TfrmCheck::~TfrmCheck()
{
    highlighted_ = nullptr;
    preview_.reset();
}

// An index outside the list, -1 included, gives null, so callers can pass the result of a search
// without testing it.
QTreeWidgetItem* TfrmCheck::Item(int node) const
{
    return node >= 0 && std::size_t(node) < items_.size() ? items_[std::size_t(node)] : nullptr;
}

// A linear search by pointer. Null is not in the list and gives -1, which the callers take as no
// current row.
int TfrmCheck::nodeOf(const QTreeWidgetItem* item) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == item)
            return int(i);
    return -1;
}

// Sets buttons and captions for the mode, then rebuilds the list. The hidden order button and the
// changed texts are not put back, so a dialog should serve one mode.
bool TfrmCheck::BuildErrorTree(int mode, TFBLayoutObject* target)
{
    // Modes up to 2 look at the whole book, the others at one double page or object, which needs
    // no hourglass.
    const TBusyCursor busy(mode <= 2);
    TCheckTexts texts;
    texts.Warnings = LNGSource->GetText(QStringLiteral("TxtWarnings"));
    texts.Objects = LNGSource->GetText(QStringLiteral("TxtObjects"));
    texts.Error = [this](int n) { return LNGSource->GetText(QStringLiteral("TxtError%1").arg(n)); };
    if (mode >= 2) {
        btOK->hide();
        CloseButton = true;
        btCancel->setText(LNGSource->GetText(QStringLiteral("TxtClose")));
    }
    if (mode == 3 || mode == 4) {
        setWindowTitle(LNGSource->GetText(
            mode == 3 ? QStringLiteral("TxtCaption2") : QStringLiteral("TxtCaption3")));
        labCaption->setText(LNGSource->GetText(
            mode == 3 ? QStringLiteral("TxtCaption4") : QStringLiteral("TxtCaption5")));
    }

    // The namespace is spelled out because the plain name would find this class's own method.
    tree_ = albumen::BuildErrorTree(SnapshotBook(book_, mode, target), mode, texts);
    // Clearing and filling would otherwise call focusChanged while items_ does not yet match the
    // new tree_. The block lasts to the end of the method.
    const QSignalBlocker block(VST);
    VST->clear();
    items_.clear();
    QTreeWidgetItem* parent = nullptr;
    for (const TCheckNode& node : tree_.Nodes) {
        // A problem row goes below the latest heading. Without a heading before it, it becomes a
        // top row instead of being lost.
        QTreeWidgetItem* item
            = node.Problem && parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(VST);
        item->setText(0, node.Caption);
        // A title the list's width cuts short reads whole in its hint.
        item->setToolTip(0, node.Caption);
        // An image number outside the list leaves the row without an icon.
        if (node.Image >= 0 && node.Image < images_->Count())
            item->setIcon(0, images_->Icon(node.Image));
        if (node.Problem) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        } else {
            // headings neither take the focus nor the selection
            item->setFlags(Qt::ItemIsEnabled);
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            parent = item;
        }
        items_.push_back(item);
    }
    VST->expandAll();
    // The signals are still blocked, so focusChanged is called by hand to load the preview and the
    // description. With no problem row nothing is chosen and the preview stays where it is.
    if (QTreeWidgetItem* first = Item(tree_.FirstProblem())) {
        VST->setCurrentItem(first);
        first->setSelected(true);
        focusChanged(first, nullptr);
    }
    UpdateNavigation();
    return !tree_.Nodes.empty();
}

// Handles both real changes of the current row and direct calls from this class. A null current
// removes the outline and leaves the preview on its page.
void TfrmCheck::focusChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    const int node = nodeOf(current);
    if (node >= 0 && !tree_.Nodes[std::size_t(node)].Problem) {
        // a heading cannot take the focus: the focus stays where it was
        const QSignalBlocker block(VST);
        // Sent with signals blocked, or putting the old row back would enter this method again.
        VST->setCurrentItem(previous);
        if (previous)
            previous->setSelected(true);
        UpdateNavigation();
        return;
    }
    // Cleared before navigating, since the pointer belongs to a layer of the page being left. It
    // also stays null when the row's object is not found below.
    highlighted_ = nullptr;
    if (node >= 0) {
        const TCheckNode& n = tree_.Nodes[std::size_t(node)];
        // Two rows of the same double page differ only in their outline, so the page is not loaded
        // again.
        if (n.DoublePage != shownDoublePage_) {
            preview_->Navigate(n.DoublePage, true);
            shownDoublePage_ = n.DoublePage;
        }
        ImageView& view = Image->View();
        // The tree knows an object by its record, so the layer holding the same record is searched
        // for. Testing n.Object keeps a row without an object from matching a layer without a
        // record.
        for (int i = 0; i < view.Layers().Count(); ++i)
            if (auto* object = dynamic_cast<TFBLayoutObject*>(view.Layers().Items(i));
                object && n.Object && object->KeyStore() == n.Object) {
                highlighted_ = object;
                break;
            }
        // Needed even when the page stayed the same, because the outline has moved.
        view.Invalidate();
    }
    UpdateNavigation();
}

void TfrmCheck::paintHighlight(Bitmap32& buffer)
{
    if (!highlighted_)
        return;
    ImageView& view = Image->View();
    // An empty paint rectangle stands for the whole buffer. Otherwise the two are intersected: 300
    // by 200 at (100, 50) in a buffer of 250 by 180 leaves 150 by 130.
    const QRect clip = view.PaintRect().isEmpty() ? buffer.boundsRect()
                                                  : (view.PaintRect() & buffer.boundsRect());
    const Color32 red = 0xFFFF0000u;
    // A turned object is outlined through its four corners, as an upright frame would not follow
    // its edges.
    if (highlighted_->Rotation() != 0) {
        const TFBCorners& c = highlighted_->Corners();
        ViewDrawing::PolygonOutline(buffer, {c[0], c[1], c[2], c[3]}, red, clip);
    } else
        ViewDrawing::FrameRect(buffer, highlighted_->GetScreenRect(), red, clip);
}

// Previous and Next step over headings. With heading, problem, heading, problem at 0 to 3, Next
// goes from 1 to 3 and Previous from 3 back to 1.
void TfrmCheck::ButtonClick(QToolButton* button)
{
    const int current = nodeOf(VST->currentItem());
    int target = -1;
    const int count = int(tree_.Nodes.size());
    if (button == sbtNaviFirst)
        target = tree_.FirstProblem();
    else if (button == sbtNaviPrev) {
        for (int i = current - 1; i >= 0 && target < 0; --i)
            if (tree_.Nodes[std::size_t(i)].Problem)
                target = i;
    } else if (button == sbtNaviNext) {
        for (int i = current + 1; i < count && target < 0; ++i)
            if (tree_.Nodes[std::size_t(i)].Problem)
                target = i;
    } else if (button == sbtNaviLast)
        target = count - 1;
    // No further row leaves the target at -1, and so does Last on an empty list; Item then gives
    // null and the choice stays. Otherwise the change of row reaches focusChanged through the
    // widget's signal.
    if (QTreeWidgetItem* item = Item(target)) {
        VST->setCurrentItem(item);
        item->setSelected(true);
    }
    UpdateNavigation();
}

// With one heading and one problem, row 1 is both first and last and all four buttons are off.
// They are off without a current row as well, and the error box then keeps its text.
void TfrmCheck::UpdateNavigation()
{
    const int current = nodeOf(VST->currentItem());
    const int last = int(tree_.Nodes.size()) - 1;
    const bool atFirst = current < 0 || current == tree_.FirstProblem();
    const bool atLast = current < 0 || current == last;
    sbtNaviFirst->setEnabled(!atFirst);
    sbtNaviPrev->setEnabled(!atFirst);
    sbtNaviNext->setEnabled(!atLast);
    sbtNaviLast->setEnabled(!atLast);
    if (current >= 0) {
        gbError->setTitle(tree_.Nodes[std::size_t(current)].Caption);
        labError->setText(tree_.Nodes[std::size_t(current)].Description);
    }
}

void TfrmCheck::btOKClick()
{
    // After the message the dialog stays open, so a book with a critical problem cannot be
    // accepted through this button.
    if (tree_.Critical) {
        ShowCheckMessage(LNGSource->GetText(QStringLiteral("MsgCriticalErrors")), mtError);
        return;
    }
    accept();
}

void TfrmCheck::btHelpClick()
{
    ShowHelp(QStringLiteral("check"));
}

void TfrmCheck::keyPressEvent(QKeyEvent* event)
{
    if (!HandleDialogKey(*this, event, btHelp))
        QDialog::keyPressEvent(event);
}

void TfrmCheck::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The view learns its size only now: show the chosen problem's double page again,
    // fitted into it.
    shownDoublePage_ = -1;
    // Called directly because the current row has not changed and the widget sends no signal for
    // it.
    focusChanged(VST->currentItem(), nullptr);
}

bool ExecuteCheckOn(TFBEdit& book, int mode, TFBLayoutObject* target)
{
    bool result = true;
    {
        // Lives in a block of its own, so it is gone before processEvents below lets the windows
        // behind it repaint.
        TfrmCheck dialog(book, QApplication::activeWindow());
        const bool problems = dialog.BuildErrorTree(mode, target);
        if (problems && mode != 1) {
            const TCheckSeams& seams = CheckSeams();
            const int answer = seams.Run ? seams.Run(dialog) : dialog.exec();
            result = answer == QDialog::Accepted;
        } else if (!problems && mode == 2) {
            // The text comes from the dialog's language source, so the dialog has to exist here
            // even though it is not shown.
            ShowCheckMessage(
                dialog.LNGSource->GetText(QStringLiteral("MsgNoErrors")), mtInformation);
        }
    }
    QCoreApplication::processEvents();
    return result;
}

bool ExecuteCheck(int mode, TFBLayoutObject* target)
{
    TfrmMain* main = MainForm();
    TFBEdit* book = main ? main->Document() : nullptr;
    // Without an open book there is nothing to object to, so the caller may go on.
    if (!book || book->NoBook)
        return true;
    return ExecuteCheckOn(*book, mode, target);
}

} // namespace albumen
