// Auto-fill: photos distributed over a range of pages, each page first given a background
// and a layout chosen at random; or every photo of the range given a mask or frame.

#include "document/content/ZTAutoFillData.h"
#include "document/objects/FBBackgroundObject.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/startup/Debug.h"
#include "platform/imageview/ImageView.h"

#include <cmath>

namespace albumen {

namespace {

enum ProgressBy { byPhotos = 0, byPages = 1, byObjects = 2 };

// A middle double page of two facing pages: the one whose sides a right-to-left book
// exchanges.
bool isFacingMiddle(const TFBDoublePage& d)
{
    return d.Kind == dpMiddle && d.SinglePage == 0;
}

} // namespace

// The double page and side of a page number, by the project layout; false when the book has
// no such page.
static bool mapPageNumber(const TFBEdit& edit, int p, int& index, bool& right)
{
    const int n = edit.GetPageCount();
    const int last = edit.DoublePageCount() - 1;
    right = false;
    // page 0 is the cover of the layouts with one; nothing lies past the page count
    const int firstNumber
        = edit.BookFormat.ProjectLayout == 1 || edit.BookFormat.ProjectLayout == 3 ? 1 : 0;
    if (p < firstNumber || p > n)
        return false;
    switch (edit.BookFormat.ProjectLayout) {
    case 0:
        if (p == 0)
            index = 0;
        else if (p == 1) {
            index = 1;
            right = true;
        } else if (p == n)
            index = last;
        else {
            index = p / 2 + 1;
            right = p % 2 != 0;
        }
        break;
    case 1:
        if (p == 1)
            index = 0;
        else if (p == n)
            index = last;
        else {
            index = p / 2;
            right = p % 2 != 0;
        }
        break;
    case 2:
        index = p;
        break;
    default:
        index = p - 1;
        break;
    }
    if (p < 0 || index < 0 || index > last)
        return false;
    const TFBDoublePage& d = *edit.DoublePages[std::size_t(index)];
    if (edit.RightToLeft() && isFacingMiddle(d))
        right = !right;
    return true;
}

TFBSinglePage* TFBEdit::AutoFillPageByNumber(int pageNumber)
{
    int index = 0;
    bool right = false;
    if (!mapPageNumber(*this, pageNumber, index, right))
        return nullptr;
    if (index != CurrentIndex)
        Navigate(index, false);
    return DoublePages[std::size_t(index)]->Page(right ? 1 : 0);
}

int TFBEdit::autoFillCountObjects()
{
    int count = 0;
    const TZTAutoFillData& r = *autoFill_;
    const int step = r.DoublePageSteps ? 2 : 1;
    for (int p = r.FirstPage; p <= r.LastPage; p += step) {
        int index = 0;
        bool right = false;
        if (!mapPageNumber(*this, p, index, right))
            continue;
        const TFBDoublePage& d = *DoublePages[std::size_t(index)];
        count += int(d.Page(r.DoublePageSteps ? 0 : (right ? 1 : 0))->Objects.size());
    }
    return count;
}

void TFBEdit::autoFillProgress(int by, int pageNumber)
{
    if (!OnProgress || !autoFill_ || autoFill_->ProgressBy != by)
        return;
    const TZTAutoFillData& r = *autoFill_;
    double percent = 0;
    switch (by) {
    case byPhotos:
        if (autoFillPhotos_ <= 0)
            return;
        percent = (autoFillPhotos_ - r.Photos.size()) * 100.0 / autoFillPhotos_;
        break;
    case byPages:
        if (r.LastPage - r.FirstPage + 1 <= 0)
            return;
        percent = (pageNumber - r.FirstPage) * 100.0 / (r.LastPage - r.FirstPage + 1);
        break;
    default:
        if (autoFillObjects_ <= 0)
            return;
        percent = autoFillVisited_ * 100.0 / autoFillObjects_;
        break;
    }
    NotifyProgress(int(std::nearbyint(percent)));
}

bool TFBEdit::autoFillPage(TFBSinglePage* page)
{
    TZTAutoFillData& r = *autoFill_;
    bool result = true;
    // The page's own step keeps its commands from recording steps of their own; inside a
    // fill with undo it is refused like them.
    BeginUndo(0);
    BeginUpdate();
    struct PageEnd {
        TFBEdit& edit;
        TFBSinglePage* page;
        ~PageEnd()
        {
            // Also runs while a failure (memory running out) leaves the page: a second one
            // thrown from here would end the program with the book, so the refresh is best
            // effort and the failure that left the page is the one the fill reports.
            try {
                edit.EndUndo(0);
                edit.EndUpdateAndRefresh(1);
                edit.ArrangeLayers(1);
                if (page->DoublePage)
                    page->DoublePage->GetThumbnail(true);
            } catch (const std::exception& e) {
                DebugLog(
                    QStringLiteral("Auto fill, end of a page: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                DebugLog(QStringLiteral("Auto fill, end of a page failed"));
            }
        }
    } pageEnd{*this, page};
    auto imageLayers = [&] {
        std::vector<TFBImageObject*> images;
        for (const auto& keys : page->Objects)
            if (keys->Kind == otImage)
                if (auto* image = dynamic_cast<TFBImageObject*>(keys->Layer))
                    images.push_back(image);
        return images;
    };
    if (r.FrameOnly) {
        for (TFBImageObject* image : imageLayers())
            if (!image->KeyStore()->GetValue("data").isEmpty())
                ImageCommand(12, r.MaskFrame, image);
        for (std::size_t i = 0; i < page->Objects.size(); ++i) {
            ++autoFillVisited_;
            autoFillProgress(byObjects, 0);
        }
        return true;
    }
    const int q = page->GetPageNumber();
    bool skip = false;
    if (r.Side != 0) {
        const int layout = BookFormat.ProjectLayout;
        // Left and right as the person sees them. Read from right to left, a facing page
        // shown on the left is numbered as a left-to-right book's left page is (the numbers
        // of a double page's two pages change places, and so do the sides of the pages'
        // parities); the first and last pages, which keep their numbers, change sides.
        bool odd = q % 2 != 0;
        if (layout <= 1 && RightToLeft()
            && !(page->DoublePage && isFacingMiddle(*page->DoublePage)))
            odd = !odd;
        if (layout <= 2)
            skip = r.Side == 1 ? odd : !odd;
    }
    if (skip)
        return true;
    if (!r.Backgrounds.isEmpty()) {
        const int choice = RandomChoice ? RandomChoice(int(r.Backgrounds.size())) : 0;
        ApplyBackgroundToPage(
            r.Backgrounds[std::clamp(choice, 0, int(r.Backgrounds.size()) - 1)], page);
        if (r.Mirror & 3)
            if (auto* background = dynamic_cast<TFBBackgroundObject*>(page->GetBackground()))
                background->Mirror(r.Mirror & 3);
    }
    if (!r.Layouts.isEmpty()) {
        const int choice = RandomChoice ? RandomChoice(int(r.Layouts.size())) : 0;
        ApplyLayout(r.Layouts[std::clamp(choice, 0, int(r.Layouts.size()) - 1)], page);
    }
    if (!r.Photos.isEmpty())
        for (TFBImageObject* image : imageLayers()) {
            // A photo that cannot be shown is left out and counted, and the frame takes the
            // next one, where the frame was given it and said it could not show it.
            bool placed = false;
            while (!placed && !r.Photos.isEmpty()) {
                ImageCommand(
                    0, r.Photos.first() + (r.Fit == 1 ? QStringLiteral("|fit") : QString()), image);
                placed = !image->IsEmpty();
                if (!placed && image->KeyStore()
                    && !image->KeyStore()->GetValue("data").isEmpty()) {
                    ++r.Refused;
                    image->Clear(true);
                }
                if (ProcessMessages)
                    ProcessMessages();
                r.Photos.removeFirst();
                autoFillProgress(byPhotos, 0);
            }
            if (r.Photos.isEmpty()) {
                result = false;
                break;
            }
        }
    for (std::size_t i = 0; i < page->Objects.size(); ++i)
        ++autoFillVisited_;
    autoFillProgress(byObjects, 0);
    return result;
}

bool TFBEdit::AutoFill(TZTAutoFillData& request)
{
    BeginUpdate();
    if (request.Undo && BeginUndo(39))
        UndoRedoSave(1, 1, QStringLiteral("%1;%2").arg(request.UndoFirst).arg(request.UndoLast));
    SaveSelection(3);
    if (InstallPaintStages && View())
        InstallPaintStages(*View(), 3);
    if (PageStrip)
        PageStrip->BeginUpdate();
    const int current = CurrentIndex;
    Busy = 4;
    autoFill_ = &request;
    autoFillPhotos_ = int(request.Photos.size());
    request.Refused = 0;
    autoFillVisited_ = 0;
    autoFillObjects_ = autoFillCountObjects();
    struct Finish {
        TFBEdit& edit;
        bool undo;
        ~Finish()
        {
            // The book is changed whatever stopped the fill: it is marked so before the
            // refresh, which is best effort for the reason the end of a page is.
            edit.Busy = 0;
            edit.autoFill_ = nullptr;
            try {
                edit.SetModified(true, 1, 1);
            } catch (...) {
            }
            try {
                finish();
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("Auto fill, its end: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                DebugLog(QStringLiteral("Auto fill, its end failed"));
            }
        }
        void finish()
        {
            if (edit.PageStrip)
                edit.PageStrip->EndUpdate(true);
            if (edit.InstallPaintStages && edit.View())
                edit.InstallPaintStages(*edit.View(), 1);
            if (undo)
                edit.EndUndo(0);
            edit.EndUpdateAndRefresh(0);
            edit.RestoreSelection();
            edit.SetModified(true, 1, 1);
        }
    } finish{*this, request.Undo};
    if (request.DoublePageSteps) {
        // each step is one double page, found through the layout's own numbering; the
        // steps end with the book's last double page
        for (int p = request.FirstPage; p <= request.LastPage; p += 2) {
            int index = 0;
            bool right = false;
            if (!mapPageNumber(*this, p, index, right))
                break;
            if (index != CurrentIndex)
                Navigate(index, false);
            if (!autoFillPage(DoublePages[std::size_t(index)]->LeftPage.get()))
                break;
            autoFillProgress(byPages, p);
            if (ProcessMessages)
                ProcessMessages();
        }
    } else {
        for (int p = request.FirstPage; p <= request.LastPage; ++p) {
            TFBSinglePage* page = AutoFillPageByNumber(p);
            if (!page)
                continue;
            if (!autoFillPage(page))
                break;
            autoFillProgress(byPages, p);
            if (ProcessMessages)
                ProcessMessages();
        }
    }
    if (OnProgress)
        NotifyProgress(100);
    if (current >= 0 && current < DoublePageCount())
        Navigate(current, false);
    return true;
}

} // namespace albumen
