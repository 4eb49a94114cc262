/*
 * Shows the double pages of a book as a scrollable row of thumbnails, and lets the user select
 * them and drag middle pages to a new place. The strip holds the ordered list of thumb widgets,
 * which are children of its viewport; a thumb finds its index by searching that list. Mouse events
 * arrive at the thumbs, which pass viewport coordinates on to the strip's StartDrag, DragOver,
 * DragDrop and EndDrag. Changes to the list run between BeginUpdate and EndUpdate, whose outermost
 * end lays the thumbs out and restores the selection by index. Drops are judged by the two
 * functions in PageStripDrag, which work on plain numbers.
 */
#include "document/workspace/FBPageStrip.h"

#include "document/pages/FBDoublePage.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <cstdlib>

namespace albumen {

namespace {

// The distance between neighbouring thumbs equals their width, so they stand edge to edge.
constexpr int kStep = TFBDoublePageThumb::ThumbWidth;
// ignore masks of the badge: the "empty" warnings are no reason for it
constexpr std::uint16_t kEmptyWarnings = 0x30;

QString stripText(const char* key)
{
    return LanguageText(QStringLiteral("FBPAGESTRIP"), QString::fromLatin1(key));
}

bool chineseInterface()
{
    const QString language = EnvironmentValues().currentLanguage.toUpper();
    return language == QLatin1String("TRADCHINESE") || language == QLatin1String("SIMPCHINESE");
}

// Built once on first use and kept. If the image resource can't be read, the null image is kept
// and drawing it has no effect.
const QImage& warningBadge()
{
    static const QImage badge = [] {
        QImage sprite(QStringLiteral(":/document/PB_WARNING.png"));
        QImage cell = sprite.isNull() ? QImage() : sprite.copy(0, 0, 14, 13);
        if (cell.isNull())
            return cell;
        // The loop reads pixels as QRgb and writes a transparent one, so the image needs 32 bits
        // per pixel with an alpha channel.
        cell = cell.convertToFormat(QImage::Format_ARGB32);
        // magenta is the sprite's transparent colour
        for (int y = 0; y < cell.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
            for (int x = 0; x < cell.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                    line[x] = 0;
        }
        return cell;
    }();
    return badge;
}

} // namespace

// ---- drag rules ---------------------------------------------------------------------------------

namespace PageStripDrag {

// Decides whether a drop at x on thumb t is taken for dragged thumb s. A neighbour counts only
// beyond its middle, as its near half would leave the order unchanged. With thumbs 110 wide and
// the dragged one at 220, its centre is 275, so the right neighbour (330 to 440) accepts from x
// above 385. The dragged thumb itself, at distance 0, is refused.
bool Accepts(
    bool targetIsMiddle, int s, int t, int draggedLeft, int draggedWidth, int x, int targetWidth)
{
    if (!targetIsMiddle)
        return false;
    const int distance = std::abs(t - s);
    return distance > 1
        || (distance == 1 && std::abs(draggedLeft + draggedWidth / 2 - x) > targetWidth);
}

// Gives the index the dragged thumb has after it was taken out, as MoveThumb expects. Left to
// right, dragging 2 onto the right half of 5 gives 5 and onto the left half 4, because removing 2
// shifts the rest down. Coming from the other side (b is 1) nothing before the target shifts, so
// the halves give t and t + 1. Right to left, the halves exchange their meaning.
int NewIndex(int direction, int t, int targetLeft, int targetWidth, int x, int draggedLeft)
{
    const bool leftHalf = std::abs(x - targetLeft) <= targetWidth / 2;
    const int b = x < draggedLeft ? 1 : 0;
    if (direction >= 0)
        return leftHalf ? t - 1 + b : t + b;
    return leftHalf ? t + 1 - b : t - b;
}

} // namespace PageStripDrag

// ---- drop indicator -------------------------------------------------------------------------

TFBDoublePageThumbDM::TFBDoublePageThumbDM(QWidget* parent) : QWidget(parent)
{
    resize(10, TFBDoublePageThumb::ThumbHeight);
    setEnabled(false);
    // The bar lies over the thumbs while dragging, and mouse events have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::DragMoveCursor);
    hide();
}

void TFBDoublePageThumbDM::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(255, 0, 0));
}

// ---- thumbs ------------------------------------------------------------------------------------

TFBDoublePageThumb::TFBDoublePageThumb(
    TFBDoublePagePreview& strip, bool rebuild, TFBDoublePage* doublePage)
    : QWidget(strip.viewport()),
      DoublePage(doublePage),
      strip_(strip)
{
    resize(ThumbWidth, ThumbHeight);
    // Asks for the picture now, so that paintEvent can fetch it without requesting a rebuild.
    if (DoublePage)
        DoublePage->GetThumbnail(rebuild);
    setToolTip(HintText());
}

// The index is searched and not stored, so inserting, moving or removing thumbs needs no
// renumbering. It is -1 while the thumb isn't in the list, as during its construction.
int TFBDoublePageThumb::GetIndex() const
{
    const auto& thumbs = strip_.Thumbs();
    for (std::size_t i = 0; i < thumbs.size(); ++i)
        if (thumbs[i] == this)
            return int(i);
    return -1;
}

bool TFBDoublePageThumb::ShowsWarning() const
{
    return DoublePage && DoublePage->HasWarnings(kEmptyWarnings);
}

QString TFBDoublePageThumb::HintText() const
{
    QString hint;
    if (DoublePage && DoublePage->Kind == dpMiddle && strip_.AllowReorder)
        hint = stripText("TxtPageDragDrop");
    if (ShowsWarning()) {
        if (!hint.isEmpty())
            hint += QStringLiteral("\n\n");
        hint += stripText("TxtPageWarnings");
    }
    return hint;
}

bool TFBDoublePageThumb::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // the hint is made when it is about to show: warnings come and go
        const QString hint = HintText();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), hint, this);
        // Returning true keeps QWidget from showing the stored tooltip, which may be out of date.
        return true;
    }
    return QWidget::event(e);
}

void TFBDoublePageThumb::paintEvent(QPaintEvent*)
{
    // During a batch of changes the selection and the order may be half updated, so nothing is
    // painted until the lock is released.
    if (strip_.UpdateLock > 0)
        return;
    QPainter painter(this);
    const int w = width(), h = height();
    const QColor highlight = palette().color(QPalette::Highlight);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(highlight);
    painter.drawRect(QRect(QPoint(2, 1), QPoint(w - 3, h - 1)));
    if (DoublePage) {
        const Bitmap32& picture = DoublePage->GetThumbnail(false);
        // The picture is centred in a field of 100 by 71 pixels that starts at (5, 5). One of 100
        // by 50 is drawn at (5, 15).
        if (!picture.empty())
            painter.drawImage(
                QPoint((100 - picture.width()) / 2 + 5, (71 - picture.height()) / 2 + 5),
                picture.image());
        // Chinese interfaces get a font one point larger and a caption band one pixel higher.
        const int c = chineseInterface() ? 1 : 0;
        painter.fillRect(QRect(5, 76, 100, 12 + c),
            ColorToQColor(TColor(EnvironmentValues().thumbCaptionColor)));
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSize(7 + c);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QString caption = DoublePage->GetCaption();
        const QFontMetrics metrics(font);
        const int x = (w - metrics.horizontalAdvance(caption)) / 2;
        const int y = h - 11 - metrics.height() / 2 - (1 - c);
        painter.drawText(x, y + metrics.ascent(), caption);
    }
    if (strip_.SelectedThumb() == this) {
        painter.setPen(highlight);
        // Three nested outlines make a frame three pixels thick. The extra -1 is needed because
        // drawRect with a one-pixel pen covers one pixel more than the given size.
        for (int i = 0; i < 3; ++i)
            painter.drawRect(QRect(i, i, w - 2 * i - 1, h - 2 * i - 1));
    }
    if (ShowsWarning())
        painter.drawImage(BadgeRect().topLeft(), warningBadge());
}

void TFBDoublePageThumb::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || Pressed)
        return;
    const int index = GetIndex();
    strip_.LastClickedIndex = index;
    // When the handler returns true the click is used up: the thumb is neither selected nor marked
    // as pressed, so no drag can start from it. Otherwise the click goes on as a normal one.
    if (ShowsWarning() && BadgeRect().contains(event->position().toPoint()) && strip_.OnWarningClick
        && strip_.OnWarningClick(index))
        return;
    Pressed = true;
    DownPoint = event->position().toPoint();
    if (strip_.SelectedThumb() != this) {
        if (TFBDoublePageThumb* old = strip_.selectedThumb_) {
            strip_.selectedThumb_ = nullptr;
            old->update();
        }
        strip_.SelectIfChanged(index);
    }
}

void TFBDoublePageThumb::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so the press logic has to run here as
    // well.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton && strip_.OnDblClick)
        strip_.OnDblClick(&strip_, this);
}

void TFBDoublePageThumb::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !Pressed)
        return;
    const QPoint p = event->position().toPoint();
    if (!strip_.Dragging()) {
        // A drag begins once the pointer has moved more than 10 pixels along either axis, and only
        // from a middle page. This move just starts it; DragOver is called from the next one on.
        if (strip_.AllowReorder
            && (std::abs(p.x() - DownPoint.x()) > 10 || std::abs(p.y() - DownPoint.y()) > 10)
            && DoublePage && DoublePage->Kind == dpMiddle && strip_.SelectedThumb()
            && strip_.DragEnabled && !strip_.ReadOnly()) {
            DragStartTick = strip_.now();
            strip_.StartDrag(this);
        }
        return;
    }
    // Qt keeps sending the moves to the thumb that was pressed, even with the pointer over
    // another, so the point is converted to the viewport where thumbs can be compared.
    const QPoint at = mapTo(strip_.viewport(), p);
    strip_.DragOver(at.x(), at.y());
}

void TFBDoublePageThumb::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    Pressed = false;
    DownPoint = event->position().toPoint();
    if (strip_.Dragging() && strip_.DragEnabled) {
        const QPoint at = mapTo(strip_.viewport(), DownPoint);
        // The drop comes before EndDrag, which clears the dragged thumb that DragDrop needs.
        strip_.DragDrop(at.x(), at.y());
        strip_.EndDrag();
    }
}

void TFBDoublePageThumb::contextMenuEvent(QContextMenuEvent* event)
{
    if (strip_.OnPopup)
        strip_.OnPopup(GetIndex(), event->globalPos());
}

// ---- the strip ---------------------------------------------------------------------------------

TFBDoublePagePreview::TFBDoublePagePreview(QWidget* owner, TFBEdit* editor)
    : QAbstractScrollArea(owner),
      editor_(editor)
{
    setObjectName(QStringLiteral("FBDoublePagePreview"));
    Direction = editor && editor->RightToLeft() ? -1 : 1;
    setLayoutDirection(Qt::LeftToRight); // the thumbs are placed by Direction
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(25);
    horizontalScrollBar()->setTracking(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    indicator_ = new TFBDoublePageThumbDM(viewport());
    // Together with the single step of 25 pixels, a tick every 100 ms scrolls up to 250 pixels per
    // second.
    scrollTimer_.setInterval(100);
    connect(&scrollTimer_, &QTimer::timeout, this, [this] { scrollTick(); });
    if (editor_)
        editor_->PageStrip = this;
}

TFBDoublePagePreview::~TFBDoublePagePreview()
{
    scrollTimer_.stop();
    // The editor may meanwhile point to another strip, and that link must stay.
    if (editor_ && editor_->PageStrip == this)
        editor_->PageStrip = nullptr;
}

void TFBDoublePagePreview::EditorGone()
{
    // the thumbs show pages that go with the editor
    editor_ = nullptr;
    Clear();
}

// Milliseconds from a timer that strips without a Clock share and that starts at the first call.
// The values have meaning only as differences.
qint64 TFBDoublePagePreview::now() const
{
    if (Clock)
        return Clock();
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

TFBDoublePageThumb* TFBDoublePagePreview::Thumb(int index) const
{
    return index >= 0 && index < ThumbCount() ? thumbs_[std::size_t(index)] : nullptr;
}

void TFBDoublePagePreview::BeginUpdate()
{
    if (UpdateLock == 0)
        viewport()->setUpdatesEnabled(false);
    ++UpdateLock;
}

// Only the call that brings the lock to zero does the work. With nothing selected it stops after
// enabling updates again, which is how Clear avoids a reselection.
void TFBDoublePagePreview::EndUpdate(bool reselect, bool invalidate)
{
    if (UpdateLock > 0)
        --UpdateLock;
    if (UpdateLock > 0)
        return;
    viewport()->setUpdatesEnabled(true);
    if (SelectedIndex < 0)
        return;
    ArrangeThumbs();
    horizontalScrollBar()->show();
    ScrollInView(selectedThumb_);
    // Reselects by number, limited to the last thumb: with thumbs 0 to 4 and 4 selected, removing
    // it selects 3. This notifies, so OnSelect and OnNavigate may run.
    if (reselect)
        SelectThumb(std::min(SelectedIndex, ThumbCount() - 1), true);
    if (invalidate)
        viewport()->update();
}

void TFBDoublePagePreview::Clear()
{
    BeginUpdate();
    // The selection is reset before the thumbs are deleted, so no pointer to a deleted one is left
    // and EndUpdate returns early.
    SelectedIndex = -1;
    selectedThumb_ = nullptr;
    dragged_ = nullptr;
    for (TFBDoublePageThumb* thumb : thumbs_)
        delete thumb;
    thumbs_.clear();
    horizontalScrollBar()->hide();
    EndUpdate(true, false);
}

void TFBDoublePagePreview::AddThumb(TFBDoublePage* doublePage)
{
    InsertThumb(-1, doublePage, false);
}

// The double page must already be in the editor's list at this index; its thumbnail is rebuilt.
void TFBDoublePagePreview::InsertThumb(int index)
{
    if (!editor_ || index < 0 || index >= editor_->DoublePageCount())
        return;
    InsertThumb(index, editor_->DoublePages[std::size_t(index)].get(), true);
}

// An index outside the list, such as -1, appends. The selection keeps its number and not its
// thumb, so inserting at the selected index selects the new page.
void TFBDoublePagePreview::InsertThumb(int index, TFBDoublePage* doublePage, bool rebuild)
{
    BeginUpdate();
    try {
        auto* thumb = new TFBDoublePageThumb(*this, rebuild, doublePage);
        if (index < 0 || index >= ThumbCount())
            thumbs_.push_back(thumb);
        else
            thumbs_.insert(thumbs_.begin() + index, thumb);
        // A child added to a parent that is already visible starts hidden. It also lies on top of
        // its siblings, so the drop indicator is raised above it again.
        thumb->show();
        indicator_->raise();
    } catch (...) {
    }
    updateScrollRange();
    EndUpdate(true, false);
    // placed even before anything is selected (while a book is being loaded)
    ArrangeThumbs();
}

void TFBDoublePagePreview::RemoveThumb(int index)
{
    if (index < 0 || index >= ThumbCount())
        return;
    BeginUpdate();
    // Cleared even when another thumb is removed, since EndUpdate selects again by number. Without
    // this, SelectThumb could call update on a deleted widget.
    selectedThumb_ = nullptr;
    TFBDoublePageThumb* thumb = thumbs_[std::size_t(index)];
    if (dragged_ == thumb)
        dragged_ = nullptr;
    thumbs_.erase(thumbs_.begin() + index);
    delete thumb;
    updateScrollRange();
    ArrangeThumbs();
    EndUpdate(true, false);
}

void TFBDoublePagePreview::MoveThumb(int from, int to, bool moveBook)
{
    if (from == to || from < 0 || from >= ThumbCount() || to < 0 || to >= ThumbCount())
        return;
    BeginUpdate();
    TFBDoublePageThumb* thumb = thumbs_[std::size_t(from)];
    thumbs_.erase(thumbs_.begin() + from);
    // The target index counts positions after the removal. In A B C D, moving 0 to 2 gives B C A
    // D.
    thumbs_.insert(thumbs_.begin() + to, thumb);
    if (moveBook && editor_)
        editor_->MoveDoublePages(from, to);
    // The selection follows its thumb here, so EndUpdate reselects the same page at its new
    // number.
    if (selectedThumb_)
        SelectedIndex = selectedThumb_->GetIndex();
    EndUpdate(true, false);
}

void TFBDoublePagePreview::SelectIfChanged(int index)
{
    if (index != SelectedIndex)
        SelectThumb(index, true);
}

// An index without a thumb, such as -1, leaves nothing selected. With notify set, OnSelect is
// called even then, while OnNavigate needs an actual thumb.
void TFBDoublePagePreview::SelectThumb(int index, bool notify)
{
    SelectedIndex = index;
    TFBDoublePageThumb* old = selectedThumb_;
    selectedThumb_ = Thumb(index);
    if (old)
        old->update();
    if (selectedThumb_) {
        selectedThumb_->update();
        ScrollInView(selectedThumb_);
    }
    if (!notify)
        return;
    if (OnSelect)
        OnSelect(this);
    if (OnNavigate && selectedThumb_)
        OnNavigate(index);
}

// Rebuilds the page's thumbnail and repaints, whereas ThumbChanged repaints with the picture there
// is.
void TFBDoublePagePreview::RefreshThumb(int index)
{
    if (TFBDoublePageThumb* thumb = Thumb(index)) {
        if (thumb->DoublePage)
            thumb->DoublePage->GetThumbnail(true);
        thumb->update();
    }
}

void TFBDoublePagePreview::ThumbChanged(int index)
{
    if (TFBDoublePageThumb* thumb = Thumb(index))
        thumb->update();
}

void TFBDoublePagePreview::UpdateThumbs()
{
    for (TFBDoublePageThumb* thumb : thumbs_)
        thumb->setToolTip(thumb->HintText());
    viewport()->update();
}

void TFBDoublePagePreview::updateScrollRange()
{
    QScrollBar* bar = horizontalScrollBar();
    // The range is what doesn't fit in the viewport: 12 thumbs of 110 pixels in 800 give 0 to 520.
    // A strip that fits gets an empty range.
    bar->setRange(0, std::max(0, ThumbCount() * kStep - viewport()->width()));
    bar->setPageStep(std::max(1, viewport()->width()));
}

void TFBDoublePagePreview::ArrangeThumbs()
{
    if (UpdateLock > 0)
        return;
    const int n = ThumbCount();
    // Right to left, index 0 stands at the far right. Four thumbs of 110 pixels are placed at 330,
    // 220, 110 and 0, less the scroll position.
    const int base = Direction < 0 ? (n - 1) * kStep : 0;
    const int scroll = horizontalScrollBar()->value();
    for (int i = 0; i < n; ++i) {
        TFBDoublePageThumb* thumb = thumbs_[std::size_t(i)];
        thumb->move(base + i * Direction * kStep - scroll, thumb->y());
    }
}

void TFBDoublePagePreview::ScrollInView(TFBDoublePageThumb* thumb)
{
    if (!thumb || UpdateLock > 0)
        return;
    QScrollBar* bar = horizontalScrollBar();
    // The thumb's position already includes the scrolling, so the overhang can be added to the
    // bar's value directly. At x = -30 with the bar at 200, the bar goes to 170, and
    // scrollContentsBy then moves the thumbs.
    const int left = thumb->x();
    if (left < 0)
        bar->setValue(bar->value() + left);
    else if (left + thumb->width() > viewport()->width())
        bar->setValue(bar->value() + left + thumb->width() - viewport()->width());
}

// The deltas are ignored: positions are worked out anew from the bar's value, so no error can
// build up.
void TFBDoublePagePreview::scrollContentsBy(int, int)
{
    ArrangeThumbs();
}

void TFBDoublePagePreview::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    ArrangeThumbs();
}

TFBDoublePageThumb* TFBDoublePagePreview::thumbAt(int x, int y) const
{
    for (TFBDoublePageThumb* thumb : thumbs_)
        if (thumb->geometry().contains(x, y))
            return thumb;
    return nullptr;
}

bool TFBDoublePagePreview::accepts(TFBDoublePageThumb* target, int x) const
{
    // The dragged thumb must still be the selected one; if the selection changes during the drag,
    // drops are refused.
    if (!dragged_ || dragged_ != selectedThumb_ || !target || !target->DoublePage)
        return false;
    return PageStripDrag::Accepts(target->DoublePage->Kind == dpMiddle, dragged_->GetIndex(),
        target->GetIndex(), dragged_->x(), dragged_->width(), x, target->width());
}

void TFBDoublePagePreview::StartDrag(TFBDoublePageThumb* thumb)
{
    dragged_ = thumb;
}

void TFBDoublePagePreview::DragOver(int x, int y)
{
    TFBDoublePageThumb* target = thumbAt(x, y);
    const bool accepted = accepts(target, x);
    // The timer starts from 50 pixels before the right edge, but scrollTick moves the strip only
    // within the last 10 and otherwise stops the timer.
    if (x < 10 || x > viewport()->width() - 50) {
        if (!scrollTimer_.isActive())
            scrollTimer_.start();
    }
    if (accepted) {
        // The indicator is 10 pixels wide, so the offset of 5 centres it on the thumb's edge. For
        // a target at 330 that is 110 wide, it stands at 435 or 325.
        const int at = target->x() + target->width() / 2 < x ? target->x() + target->width() - 5
                                                             : target->x() - 5;
        if (indicator_->x() != at || !indicator_->isVisible()) {
            indicator_->move(at, target->y());
            indicator_->raise();
            indicator_->show();
        }
    } else {
        indicator_->hide();
        indicator_->move(0, indicator_->y());
    }
}

void TFBDoublePagePreview::DragDrop(int x, int y)
{
    indicator_->hide();
    indicator_->move(0, indicator_->y());
    TFBDoublePageThumb* target = thumbAt(x, y);
    // A drop within 200 ms of the drag's start is ignored. The order of the two tests matters,
    // because accepts also makes sure that dragged_ isn't null.
    if (!accepts(target, x) || now() - dragged_->DragStartTick <= 200)
        return;
    const int to = PageStripDrag::NewIndex(
        Direction, target->GetIndex(), target->x(), target->width(), x, dragged_->x());
    MoveThumb(dragged_->GetIndex(), std::clamp(to, 0, ThumbCount() - 1), true);
}

void TFBDoublePagePreview::EndDrag()
{
    dragged_ = nullptr;
    indicator_->hide();
    scrollTimer_.stop();
}

void TFBDoublePagePreview::scrollTick()
{
    // The pointer is read from the system because no move events arrive while it rests at the
    // edge, and scrolling has to go on then.
    const int x = viewport()->mapFromGlobal(QCursor::pos()).x();
    QScrollBar* bar = horizontalScrollBar();
    if (x > viewport()->width() - 10)
        bar->setValue(bar->value() + bar->singleStep());
    else if (x < 10)
        bar->setValue(bar->value() - bar->singleStep());
    else
        scrollTimer_.stop();
}

} // namespace albumen
