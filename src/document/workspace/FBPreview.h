#pragma once

#include "document/workspace/FBEdit.h"

namespace albumen {

// A read-only copy of the editor on a dialog's own image view (preview dialog, pre-order
// check): it shows the source's double pages with the source's style and overlay items,
// one double page at a time, and owns none of them. The source must outlive it; should it
// go first, the copy lets go of the borrowed pages at once and shows nothing more.
class TFBPreview : public TFBEdit {
public:
    // Trimmed 1: the double page is shown without its bleed.
    TFBPreview(TFBEdit& source, std::uint8_t trimmed, ImageView& view);
    ~TFBPreview() override;

    std::uint8_t Trimmed = 0;
    TFBEdit* SourceEditor() const { return source_; }
    ImageView* PreviewImage() const { return View(); }

    // Orders the page objects by their `index` keys (objects without a valid one keep
    // their place); nothing is written back and no layer information is kept.
    void ArrangeLayers(int mode, ImageView* view = nullptr) override;
    // Shows a double page. OnNavigate fires only for a navigation without the follow flag
    // (the dialog's own buttons set it); OnPageShown after every double page shown.
    void Navigate(int index, bool followStrip) override;
    // The copy never changes the book, so closing it only lets go of the borrowed parts.
    void Close() override;

    std::function<void(TFBEdit*)> OnPageShown;

protected:
    void SourceDestroyed() override;
    void release();
    void finishNavigate(bool followStrip);

    TFBEdit* source_ = nullptr;
};

// The copy of the template save dialog: the double page untrimmed in display mode 3, its
// backgrounds first and then the other objects by `index`.
class TFBWorkspaceOverview : public TFBPreview {
public:
    TFBWorkspaceOverview(TFBEdit& source, ImageView& view);
    void ArrangeLayers(int mode, ImageView* view = nullptr) override;
    void Navigate(int index, bool followStrip) override;
};

} // namespace albumen
