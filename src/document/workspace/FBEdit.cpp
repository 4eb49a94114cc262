/*
 * Sets up and tears down the controller of an open book, and answers lookups on its double pages.
 * The constructor fills the undo, conversion, template and dialog hooks with callbacks, most of
 * them bound to this editor, then builds the view's layers and finally the overlays and paint
 * stages. The destructor first tells the borrowing copies and the page strip, then releases
 * everything in an order that keeps raw pointers valid. The lookups find double pages by index or
 * address and objects by id. The geometry lookup also depends on the book format, the reading
 * direction and the current selection.
 */
#include "document/workspace/FBEdit.h"
#include "document/content/FBScript.h"
#include "document/content/FBTemplates.h"
#include "document/project/DatesTable.h"
#include "document/project/ProjectConverter.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBClipboardManager.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBGuiLayers.h"
#include "document/workspace/FBPaintStages.h"
#include "foundation/settings/TempFolder.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/ClipMon.h"
#include "imaging/script/ZTScript.h"
#include "platform/imageview/GridLayer.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <random>
#include <utility>

namespace albumen {

namespace {

QString editLanguageText(const char* section, const char* key)
{
    return LanguageText(QString::fromLatin1(section), QString::fromLatin1(key));
}

} // namespace

TFBEdit::TFBEdit(ImageView* view) : TZTProject(view), script_(std::make_unique<TFBScript>(this))
{
    // Undo records, photo copies and the order's work files live in `{wtmp}`.
    EnsureTempFolderRegistered();
    // A raw alias of the engine that script_ owns, so it must not be deleted through this pointer.
    ScriptEngine = script_.get();
    RightToLeftBook = RightToLeftLayout();
    Clipboard = std::make_unique<TFBClipboardManager>(this);
    // page commands end a step only when it began: one that did not is ended here, so the
    // nesting stays balanced
    UndoHooks.Begin = [this](int kind) {
        if (BeginUndo(kind))
            return true;
        EndUndo(0);
        return false;
    };
    UndoHooks.Record = [this](int form, const QString& data) { UndoRedoSave(1, form, data); };
    UndoHooks.End = [this](int what) { EndUndo(what); };
    Conversion.UpgradeOldProject = [](const QString& folder) { return UpgradeOldProject(folder); };
    Conversion.ApplyCompatibilityRules = [](const QString& file) { ApplyCompatibilityRules(file); };
    Conversion.ConvertProjectFormat = [](const QString& file) { ConvertProjectFormat(file); };
    Conversion.CreateDatesTable = [](const QString& file) { CreateDatesTable(file); };
    InstallTemplateHooks(*this);
    installContentDefaults();

    // the clipboard monitor belongs to the document: the paste commands follow it
    clipboardMonitor_ = std::make_unique<TClipboardMonitor>();
    clipboardMonitor_->OnChange = [this](QObject*) { ClipboardChanged(); };
    // Without a GUI application, as in a console run, the monitor object still exists but stays
    // switched off.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        clipboardMonitor_->SetEnabled(true);

    // An editor without a view gets no layers here, so the three layer pointers stay null and the
    // deletes in the destructor do nothing.
    if (View()) {
        SetScaled(true);
        SetWorkspaceSize(50, 60, 297, 420);
        CreateGridLayer();
        CreateToolLayer();
        CreateDragDropLayer();
        // ArrangeLayers is virtual, but during construction this class's own version runs, even
        // when a derived editor is being made.
        ArrangeLayers(1);
    }
    // Made before the paint stages, which keep a raw pointer to it in Overlays.
    guiLayers_ = std::make_unique<TFBGuiLayers>(*this);
    paintStages_ = std::make_unique<TFBPaintStages>(*this);
    paintStages_->RearrangeLayers = [this] { ArrangeLayers(1); };
    paintStages_->Overlays = guiLayers_.get();
    SetViewMode(5);
}

void TFBEdit::installContentDefaults()
{
    // The generator is seeded once and keeps its state inside the mutable lambda. A bound of 5
    // gives 0 to 4; bounds of 1 or less give 0, because a distribution from 0 to bound - 1 would
    // have a reversed range for bound 0.
    RandomChoice = [generator = std::mt19937(std::random_device()())](int bound) mutable {
        return bound <= 1 ? 0 : std::uniform_int_distribution<int>(0, bound - 1)(generator);
    };
    ContentDialogs.FixedCoverNotice = [](const QString& text) {
        auto form = CreateMessageDialogW(text, mtInformation, mbOK,
            editLanguageText("LanguageSource", "TxtDontShowAgain"), QString(),
            TMessageExtra::CheckBoxes);
        form->exec();
        // The box is found by its object name; if the form has none by that name, the answer is
        // false and the notice counts as not ticked.
        const auto* box = form->findChild<QCheckBox*>(QStringLiteral("Checkbox1"));
        return box && box->isChecked();
    };
    ContentDialogs.SkipLayout = [](const QString& text, const QString& caption, int& checks) {
        auto form = CreateMessageDialogW(text, mtConfirmation, mbOK | mbCancel,
            editLanguageText("FBEDIT", "TxtSkipLayoutChecks"), QString(),
            TMessageExtra::CheckBoxes);
        form->setWindowTitle(caption);
        const int result = form->exec();
        checks = 0;
        for (const QCheckBox* box : form->findChildren<QCheckBox*>()) {
            // The number follows the eight letters of "Checkbox": "Checkbox2" gives n = 2 and sets
            // bit 1, so checks becomes 2. A name without a number gives 0 and is skipped.
            const int n = box->objectName().mid(8).toInt();
            if (box->isChecked() && n >= 1 && n <= 2)
                checks |= 1 << (n - 1);
        }
        return result;
    };
    ContentDialogs.Progress = [](const QString& caption, const QString& text, int percent) {
        // only where windows can be shown
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        // A negative percent closes the window, 0 opens it if none is open, and other values only
        // move an open one. A loop must therefore report 0 first, or its later steps show nothing.
        if (percent < 0) {
            if (ProgressWindow())
                FreeProgressWindow();
        } else if (percent == 0 && !ProgressWindow()) {
            ShowProgressWindow(caption, text, QImage(), TCancelButton::Hidden);
        } else if (TProgressWindow* window = ProgressWindow()) {
            window->SetProgress(percent, 0);
        }
    };
}

// Both the borrowers and the live layers are walked as copies, so a callee may take itself off the
// list during the loop. PageStrip is already null when EditorGone runs.
TFBEdit::~TFBEdit()
{
    // a copy that still shows this book lets go of it now
    for (TFBEdit* copy : std::vector<TFBEdit*>(Borrowers))
        copy->SourceDestroyed();
    // the windows showing the book may outlive it (a main window frees the book first)
    if (PageStrip)
        std::exchange(PageStrip, nullptr)->EditorGone();
    // Goes before the overlays, since the stages point at them.
    paintStages_.reset();
    guiLayers_.reset();
    clipboardMonitor_.reset();
    // The grid must let go of the band and the grid layer before the deletes below free them.
    Grid->SetRubberBand(nullptr);
    Grid->SetGridLayer(nullptr);
    // Selected and HoverObject are non-owning, so they are cleared before the pages go and nothing
    // run during the teardown finds a stale object.
    Selected = nullptr;
    HoverObject = nullptr;
    Clipboard.reset();
    // the pages' key stores free their layers while the view still exists
    DoublePages.clear();
    delete DragDropLayer;
    delete ToolLayer;
    delete GridLayerObj;
    // what the pages did not free lives on other views (previews, thumbnails)
    for (TFBLayoutObject* layer : QSet<TFBLayoutObject*>(liveLayers_))
        layer->BookGone();
}

void TFBEdit::UpdateLanguage()
{
    TZTProject::UpdateLanguage();
    UpdateObjectCaptions();
    guiLayers_->ReloadTexts();
}

// Null when no double page is current, for example at index -1 or in an empty book, so callers
// must check. DoublePages keeps ownership.
TFBDoublePage* TFBEdit::GetCurrentDoublePage() const
{
    if (CurrentIndex < 0 || CurrentIndex >= DoublePageCount())
        return nullptr;
    return DoublePages[std::size_t(CurrentIndex)].get();
}

int TFBEdit::IndexOfDoublePage(const TFBDoublePage* page) const
{
    for (std::size_t i = 0; i < DoublePages.size(); ++i)
        if (DoublePages[i].get() == page)
            return int(i);
    return -1;
}

// A linear search through both sides of each double page, where the first match wins. Page must
// return a page for side 0 and side 1 alike, as neither is checked.
TFBObjectIni* TFBEdit::FindObjectById(const QString& id) const
{
    for (const auto& d : DoublePages)
        for (int side = 0; side < 2; ++side)
            if (TFBObjectIni* found = d->Page(side)->FindObjectById(id))
                return found;
    return nullptr;
}

// Without a current double page the result is a default-constructed geometry.
TFBPageGeometry TFBEdit::GetPageGeometry() const
{
    TFBPageGeometry g;
    const TFBDoublePage* d = GetCurrentDoublePage();
    if (!d)
        return g;
    const TFBFormatEntry& entry = BookFormat.Entry(d->Kind);
    const double bx = entry.BleedX, by = entry.BleedY;
    // safe right edge: one page (W - bx) or the two overlapping pages (2W - 3bx)
    auto fill = [&](TFBSinglePage* page, double offset, double originX, bool twoPages,
                    double pageOriginX) {
        const double W = page->Width, H = page->Height;
        g.Page = page;
        g.OffsetX = offset;
        g.Width = W;
        g.Height = H;
        g.OriginX = originX;
        g.OriginY = by;
        g.SafeLeft = originX;
        g.SafeTop = by;
        // With W = 216 and bx = 3, one page ends at 213. Two pages overlap by 2 * bx, spanning
        // 426, and losing the outer bleed leaves 423.
        g.SafeRight = twoPages ? 2 * W - 3 * bx : W - bx;
        g.SafeBottom = H - by;
        g.PageOriginX = pageOriginX;
        g.PageOriginY = by;
    };
    TFBSinglePage* left = d->LeftPage.get();
    TFBSinglePage* right = d->RightPage.get();
    const bool rtl = RightToLeft();
    // A single page overrides both the kind and the reading direction.
    if (d->SinglePage != 0) {
        fill(left, 0, bx, false, bx);
        return g;
    }
    switch (d->Kind) {
    case dpCover:
        fill(left, 0, bx, false, left->GetOffsetX() + bx);
        break;
    case dpFirst:
        // Left to right, the safe area covers just the right half: with W = 216 and bx = 3 it runs
        // from 213 to 423. Right to left, the page is measured as a lone page from bx.
        if (rtl)
            fill(right, 0, bx, false, right->GetOffsetX() + bx);
        else
            fill(right, right->Width, right->Width - bx, true, bx);
        break;
    case dpMiddle: {
        TFBSinglePage* page = left;
        // The selected object's page replaces the left one only if it belongs to this double page;
        // a selection elsewhere is ignored. The choice affects Page and the sizes, while the safe
        // area still spans both pages.
        if (Selected && Selected->KeyStore() && Selected->KeyStore()->Page
            && Selected->KeyStore()->Page->DoublePage == d)
            page = Selected->KeyStore()->Page;
        fill(page, 0, bx, true, bx);
        break;
    }
    default:
        // Mirrors the dpFirst case, using the left page: here right to left gets the shifted
        // origin.
        if (rtl)
            fill(left, left->Width, left->Width - bx, true, left->GetOffsetX() + left->Width - bx);
        else
            fill(left, 0, bx, false, bx);
        break;
    }
    return g;
}

} // namespace albumen
