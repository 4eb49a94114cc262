/*
 * Turns drags and double clicks on photos, and drops of templates, into changes of the document. A
 * drag start records its source and sets the document's drag kind; the event filter on the
 * workspace passes moves to DragOver(); a drop then takes its target from the hover fields of the
 * document. Drops and double clicks fill a snapshot, a rule function answers with a number, and
 * the code here carries it out. The end of the drag resets source and kind, so it must come after
 * the drop.
 */
#include "shell/photos/WorkspaceDrops.h"

#include "document/objects/FBLayoutObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "platform/imageview/ImageViewWidget.h"
#include "shell/panels/FmImageView.h"

#include "controls/templates/TemplateBox.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace albumen {

namespace {
ShiftState shiftOf(Qt::KeyboardModifiers modifiers)
{
    ShiftState shift = Shift::None;
    if (modifiers & Qt::ShiftModifier)
        shift |= Shift::ShiftKey;
    // Window managers take Alt+press for moving windows; Alt pressed during the drag works.
    if (modifiers & Qt::AltModifier)
        shift |= Shift::Alt;
    if (modifiers & Qt::ControlModifier)
        shift |= Shift::Ctrl;
    // Qt's keyboard modifiers say nothing of mouse buttons, so Left is added in any case: Shift
    // with Ctrl gives ShiftKey, Ctrl and Left.
    return shift | Shift::Left;
}
} // namespace

TWorkspaceDrops::TWorkspaceDrops(
    TFBEdit* document, TfmImageView* photos, ImageViewWidget* workspace, QObject* parent)
    : QObject(parent),
      document_(document),
      photos_(photos),
      workspace_(workspace)
{
    Hooks = TImportHooks::Defaults();
    // These hooks capture this object, which must outlive the photo panel's use of them.
    photos_->OnStartDrag = [this](QObject* sender) { LVStartDrag(sender); };
    photos_->OnEndDrag = [this](QObject*) { LVEndDrag(); };
    photos_->OnItemDoubleClick = [this] { LVDblClick2(); };
    // Drag events arrive at the viewport, so that widget gets both the drop flag and the filter.
    workspace_->viewport()->setAcceptDrops(true);
    workspace_->viewport()->installEventFilter(this);
}

void TWorkspaceDrops::LVStartDrag(QObject* sender)
{
    try {
        // Senders other than the preview count as the photo list. The number of selected rows is
        // taken from the list for both.
        source_ = sender == photos_->imgPreview ? DragSource::Preview : DragSource::PhotoList;
        const int selected = int(photos_->LV->selectionModel()->selectedIndexes().size());
        document_->SetDragKind(std::uint8_t(StartDragKind(source_, selected, false, false)));
    } catch (const std::exception&) {
    }
}

void TWorkspaceDrops::LVEndDrag()
{
    document_->SetDragKind(0);
    source_ = DragSource::Other;
}

bool TWorkspaceDrops::ImageDragOver(QPoint at, Qt::KeyboardModifiers modifiers)
{
    return document_->DragOver(at.x(), at.y(), shiftOf(modifiers));
}

DropTarget TWorkspaceDrops::currentTarget() const
{
    // An object under the pointer wins over HoverSpecial, so a picture on a page is reported as
    // ImageObject, not Page.
    if (document_->HoverObject) {
        switch (document_->HoverObject->Kind()) {
        case otImage:
            return DropTarget::ImageObject;
        case otBackground:
            return DropTarget::BackgroundObject;
        default:
            return DropTarget::OtherObject;
        }
    }
    if (document_->HoverSpecial == 1)
        return DropTarget::Page;
    if (document_->HoverSpecial == 2)
        return DropTarget::FreeSpot;
    return DropTarget::None;
}

void TWorkspaceDrops::ImageDragDrop(QPoint at)
{
    const QString photo = photos_->GetSelectedFile();
    TDropSnapshot drop;
    drop.Source = source_;
    drop.DragKind = document_->DragKind;
    drop.Target = currentTarget();
    // A drag from the preview counts as having a photo even when GetSelectedFile() is empty.
    drop.HasPhoto = !photo.isEmpty() || source_ == DragSource::Preview;
    TFBLayoutObject* target = document_->HoverObject;
    TFBDoublePage* current = document_->GetCurrentDoublePage();
    switch (DropRule(drop)) {
    case 1:
        PlaceImage(*document_, photo, target, kNoPosition, kNoPosition, Hooks);
        break;
    case 2:
        photos_->InsertImages(true, false);
        break;
    case 3:
        if (current) {
            double x = 0, y = 0;
            // The drop point is a viewport position; ScreenToPage() uses the current view to give
            // the page coordinates that PlaceImage() takes.
            current->ScreenToPage(QPointF(at), workspace_->View(), x, y);
            PlaceImage(*document_, photo, nullptr, x, y, Hooks);
        }
        break;
    case 4: {
        QString file = photo;
        // current is tested first, so nothing is imported without an open double page, and
        // LeftPage below can be read. Over an object its own page is used, otherwise the left one.
        if (!current || !ImportImages(file, document_, Hooks))
            break;
        TFBSinglePage* page = target ? document_->GetObjectPage(target) : current->LeftPage.get();
        // Built from file after the import, since ImportImages() works on that variable; photo
        // keeps the path from before.
        const QString item = file + QStringLiteral("|image");
        if (current->Kind == dpCover)
            document_->ApplyCover(item, page);
        else
            document_->ApplyBackgroundToPage(item, page);
        break;
    }
    default:
        // Rules 5 to 7 come from the template boxes of the library panel.
        break;
    }
}

bool TWorkspaceDrops::TemplateDragDrop()
{
    TDropSnapshot drop;
    drop.Source = DragSource::Other;
    drop.DragKind = document_->DragKind;
    drop.Target = currentTarget();
    drop.HasTemplate = true;
    const int rule = DropRule(drop);
    // Rules 1 to 4 belong to ImageDragDrop(), so a template answers false there, as it does when
    // no DropTemplate handler is set. The event filter ignores this answer and accepts the drop
    // either way.
    if (rule < 5 || !DropTemplate)
        return false;
    return DropTemplate(drop.DragKind, drop.Target == DropTarget::BackgroundObject,
        drop.Target == DropTarget::Page);
}

void TWorkspaceDrops::LVDblClick2()
{
    TFBDoublePage* current = document_->GetCurrentDoublePage();
    const QString photo = photos_->GetSelectedFile();
    TDoubleClickSnapshot click;
    click.Source = DragSource::PhotoList;
    click.BookOpen = current != nullptr;
    click.HasPhoto = !photo.isEmpty();
    click.CreativeMode = document_->CreativeMode;
    // A double click has no hover target, so the selected object takes that place. Without one,
    // click.Selected keeps its default.
    TFBLayoutObject* selected = document_->Selected;
    if (selected)
        click.Selected = selected->Kind() == otImage ? Selection::ImageObject
            : selected->Kind() == otBackground       ? Selection::BackgroundObject
                                                     : Selection::OtherObject;
    if (current) {
        const TFBPageOptions options = current->GetPageOptions();
        click.NoCreativeMode = options & PageOption::poNoCreativeMode;
        click.NoBackgroundEdit = options & PageOption::poNoBackgroundEdit;
        click.MiddleDoublePage = current->Kind == dpMiddle;
    }
    switch (DoubleClickRule(click)) {
    case 1:
        PlaceImage(*document_, photo, selected, kNoPosition, kNoPosition, Hooks);
        break;
    case 2: {
        const TFBPageGeometry geometry = document_->GetPageGeometry();
        // The middle of the page geometry: 300 x 200 gives 150, 100.
        PlaceImage(*document_, photo, nullptr, geometry.Width / 2, geometry.Height / 2, Hooks);
        break;
    }
    // current is used here without a test, so DoubleClickRule() must answer 3 only when BookOpen
    // is set.
    case 3: {
        QString file = photo;
        if (!ImportImages(file, document_, Hooks))
            break;
        const QString item = file + QStringLiteral("|image");
        if (current->Kind == dpCover)
            document_->ApplyCover(
                item, selected ? document_->GetObjectPage(selected) : current->LeftPage.get());
        else
            document_->ApplyBackgroundItem(item, selected);
        break;
    }
    default:
        break;
    }
}

bool TWorkspaceDrops::eventFilter(QObject* watched, QEvent* event)
{
    try {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so the cast holds for both event types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData()->hasFormat(QString::fromLatin1(kPhotoListMimeType))
                && !drag->mimeData()->hasFormat(QString::fromLatin1(TemplateDragMimeType)))
                return false;
            // Enter always accepted so that moves keep coming; each move asks the document.
            if (event->type() == QEvent::DragEnter
                || ImageDragOver(drag->position().toPoint(), drag->modifiers()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::DragLeave:
            document_->SetHover(nullptr);
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Templates are tested first, so data in both formats is taken as a template. The
            // hover is cleared after TemplateDragDrop(), which still needs it to find the target.
            if (drop->mimeData()->hasFormat(QString::fromLatin1(TemplateDragMimeType))) {
                drop->acceptProposedAction();
                TemplateDragDrop();
                document_->SetHover(nullptr);
                return true;
            }
            if (!drop->mimeData()->hasFormat(QString::fromLatin1(kPhotoListMimeType)))
                return false;
            drop->acceptProposedAction();
            ImageDragDrop(drop->position().toPoint());
            return true;
        }
        default:
            return false;
        }
    } catch (const std::exception&) {
        // Exceptions must not travel into Qt's event dispatch; the event counts as handled.
        return true;
    }
    (void)watched;
}

} // namespace albumen
