// The object commands of the workspace: adding objects from object files, commands and
// style scripts, drawing order, lock and aspect ratio, cut, copy and paste of objects and
// of their content, delete, keyboard moves and the availability of each command.

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBClipboardManager.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBDropLayers.h"
#include "document/workspace/FBEdit.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "platform/imageview/ImageView.h"

#include <stdexcept>

namespace albumen {

namespace {

namespace Undo {
// Step types handed to BeginUndo. ObjectAdd serves both ways of adding an object.
constexpr int ObjectAdd = 4;
constexpr int ObjectDelete = 5;
constexpr int ObjectPaste = 6;
constexpr int ObjectCut = 7;
constexpr int ObjectContentPaste = 8;
constexpr int ObjectArrange = 12;
constexpr int ObjectLock = 13;
constexpr int ObjectAspectRatio = 14;
} // namespace Undo

// Runs the clean-up of a command however the command ends.
template <typename F>
class Finally {
public:
    explicit Finally(F f) : f_(std::move(f)) {}
    // An exception leaving a destructor would end the program, so a failing clean-up is only
    // logged. The steps after the failing one in the same clean-up are then skipped.
    ~Finally()
    {
        try {
            f_();
        } catch (...) {
            DebugLog(QStringLiteral("TFBEdit: clean-up of an object command failed"));
        }
    }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    F f_;
};

// The -1 for a missing layer is relied on by callers: adding 1 to it gives 0, the lowest index.
int layerIndex(const Layer* layer)
{
    return layer ? layer->Index() : -1;
}

// An image object that was given a photo and still shows none could not take the file (it
// was missing or could not be copied).
bool assignFailed(const TFBLayoutObject& layer, const QString& data)
{
    return layer.Kind() == otImage && !data.isEmpty() && layer.IsEmpty();
}

QString workspaceEditText(const char* key)
{
    // The language source is a child of this local object and is deleted with it on return, after
    // the text has been fetched.
    QObject owner;
    auto* source = new TLanguageSource(&owner);
    source->SetReadLanguageFromIni(true);
    source->SetSectionName(QStringLiteral("FBEDIT"));
    source->Loaded();
    return source->GetText(QString::fromLatin1(key));
}

} // namespace

// The selection survives a step's end, which may show the double page again and so give
// every object a new layer: the selected object is found again by its key store.
class TFBKeepSelection {
public:
    // Remembers the key store instead of the layer, because the layer pointer may be dead by the
    // time Restore runs.
    explicit TFBKeepSelection(TFBEdit& edit)
        : edit_(edit),
          keyStore_(edit.Selected ? edit.Selected->KeyStore() : nullptr)
    {
    }
    void Restore()
    {
        // Call this after the undo step has ended. An object that was removed meanwhile fails the
        // lookup, and nothing is selected again if the selection already is the object's present
        // layer.
        if (!keyStore_ || !holds(keyStore_))
            return;
        if (keyStore_->Layer && keyStore_->Layer != edit_.Selected)
            edit_.SelectObject(keyStore_->Layer);
    }

private:
    // Whether the key store is still one of the book's (without touching it).
    bool holds(const TFBObjectIni* keyStore) const
    {
        // Compares addresses only, as the remembered key store may have been deleted and must not
        // be read before it is found here.
        for (const auto& d : edit_.DoublePages)
            for (int side = 0; side < 2; ++side)
                for (const auto& object : d->Page(side)->Objects)
                    if (object.get() == keyStore)
                        return true;
        return false;
    }

    TFBEdit& edit_;
    TFBObjectIni* keyStore_;
};

// Adds the objects of a file to the current page and returns the resulting layer, or null on
// failure. The key store is carried out of the inner block because ending the undo step may
// replace the layer; the return value is therefore read from it afterwards.
TFBLayoutObject* TFBEdit::ObjectAdd(const QString& fileName, TFBLayoutObjectStates states)
{
    TFBObjectIni* added = nullptr;
    {
        const bool recording = BeginUndo(Undo::ObjectAdd);
        // Declared right after BeginUndo so that every way out of the block, exceptions included,
        // reaches the matching EndUndo.
        Finally end([&] {
            DebugLog(QStringLiteral("TFBEdit.ObjectAdd-7"));
            EndUndo(1);
        });
        // Has to come before the first change, so that the state saved for undo is the one before
        // the command.
        if (recording)
            UndoRedoSave(1, 0, QString::number(IndexOfDoublePage(GetCurrentDoublePage())));
        TFBLayoutObject* layer = nullptr;
        try {
            DebugLog(QStringLiteral("TFBEdit.ObjectAdd-0: ") + fileName);
            ArrangeLayers(1);
            DebugLog(QStringLiteral("TFBEdit.ObjectAdd-1"));
            if (TFBSinglePage* page = GetPageGeometry().Page)
                layer = page->AddObjectsFromFile(fileName);
            DebugLog(QStringLiteral("TFBEdit.ObjectAdd-2"));
            if (layer) {
                DebugLog(QStringLiteral("TFBEdit.ObjectAdd-3"));
                if (states & LayoutObjectState::losSelected)
                    SelectObject(layer);
                DebugLog(QStringLiteral("TFBEdit.ObjectAdd-4"));
                // Adds the requested bits to those the layer already has instead of replacing
                // them.
                layer->SetState(layer->State() | states);
                UpdateSelectionHandles();
                added = layer->KeyStore();
            }
        } catch (...) {
            // Rolls back a half-added object. The selection is dropped first so that it does not
            // point to a removed layer, and the files are deleted while the key store still
            // exists, before the page removes it.
            added = nullptr;
            if (layer) {
                if (states & LayoutObjectState::losSelected)
                    ClearSelection();
                if (TFBObjectIni* keyStore = layer->KeyStore()) {
                    keyStore->DeleteFiles();
                    if (keyStore->Page)
                        keyStore->Page->RemoveObject(keyStore);
                }
            }
        }
        DebugLog(QStringLiteral("TFBEdit.ObjectAdd-5"));
        ArrangeLayers(1);
        DebugLog(QStringLiteral("TFBEdit.ObjectAdd-6"));
        UpdateThumbnail();
    }
    if (!added)
        return nullptr;
    // If ending the step gave the object a new layer, the selection made inside the block is out
    // of date and is made again.
    if (added->Layer && (states & LayoutObjectState::losSelected) && Selected != added->Layer)
        SelectObject(added->Layer);
    return added->Layer;
}

// Builds an object from a kind, a data file and a rectangle. The new key store belongs to this
// method until the page has taken it with Append, so a failure before that leaves the page's
// object list untouched.
TFBLayoutObject* TFBEdit::ObjectAdd2(int kind, const QString& data, double x, double y,
    double width, double height, TFBLayoutObjectStates states)
{
    TFBObjectIni* added = nullptr;
    {
        const bool recording = BeginUndo(Undo::ObjectAdd);
        // Declared before the key store and therefore run after it is destroyed: a failed object
        // is gone before the layers are arranged and the thumbnail is updated.
        Finally end([&] {
            ArrangeLayers(1);
            UpdateThumbnail();
            EndUndo(1);
        });
        if (recording)
            UndoRedoSave(1, 0, QString::number(IndexOfDoublePage(GetCurrentDoublePage())));
        DebugLog(QStringLiteral("TFBEdit.ObjectAdd2: ") + data);
        ArrangeLayers(1);
        TFBSinglePage* page = GetPageGeometry().Page;
        // Leaving here still runs the clean-up, which closes the step opened above.
        if (!page || !View())
            return nullptr;
        // The new object goes one above the topmost arranged one: with that at index 4 it gets 5,
        // and with none the -1 turns into 0.
        auto keyStore = std::make_unique<TFBObjectIni>(this, QString(), std::uint8_t(kind),
            layerIndex(LayerInfo.TopArrangementObject) + 1, page);
        // Stored before CreateLayer, so the key store already holds the rectangle when the layer
        // is made from it.
        keyStore->SetValue("position", FormatPosition(x, y, width, height, 0).toLatin1());
        TFBLayoutObject* layer = nullptr;
        try {
            layer = keyStore->CreateLayer(*View(), dmWorkspace);
            if (layer) {
                layer->AssignFile(data);
                // Thrown on purpose to reach the handler below, which removes the object just as
                // for a real exception.
                if (assignFailed(*layer, data))
                    throw std::runtime_error("the photo could not be taken over");
                if (states & LayoutObjectState::losSelected)
                    SelectObject(layer);
                layer->SetState(layer->State() | states);
                UpdateSelectionHandles();
                added = page->Append(std::move(keyStore));
            }
        } catch (...) {
            // what AssignFile copied goes with the object, as in ObjectAdd
            if (Selected == layer && layer)
                ClearSelection();
            // Null if Append had already taken the key store over; otherwise its files must go
            // before the key store itself does.
            if (keyStore) {
                keyStore->DeleteFiles();
                keyStore.reset();
            }
            added = nullptr;
        }
    }
    return added ? added->Layer : nullptr;
}

// Moves an object within the range between the background and the topmost arranged object.
// Backgrounds are refused, since the range starts above them.
void TFBEdit::ArrangeObject(int order, TFBLayoutObject* object)
{
    if (!object)
        object = Selected;
    if (!object || !object->KeyStore() || object->Kind() == otBackground)
        return;
    TFBObjectIni* keyStore = object->KeyStore();
    TFBKeepSelection keep(*this);
    {
        const bool recording = BeginUndo(Undo::ObjectArrange);
        Finally end([&] { EndUndo(1); });
        if (recording)
            UndoRedoSave(1, 0, QString::number(IndexOfDoublePage(GetCurrentDoublePage())));
        const int own = object->Index();
        const int top = layerIndex(LayerInfo.TopArrangementObject);
        // With the background at 0 and the top object at 4 the range is 1 to 4: one up from 4
        // stays at 4, one down from 1 stays at 1. Without a background the range starts at 0.
        const int bottom = layerIndex(LayerInfo.Background) + 1;
        int target = own;
        switch (order) {
        case ArrangeToFront:
            target = top;
            break;
        case ArrangeToBack:
            target = bottom;
            break;
        case ArrangeOneUp:
            target = std::min(top, own + 1);
            break;
        case ArrangeOneDown:
            target = std::max(bottom, own - 1);
            break;
        default:
            // An unknown order changes nothing, but the step is already open and is closed by the
            // clean-up.
            return;
        }
        // The target is -1 when there is no top object and the order is to the front or one up;
        // the index is then left alone.
        if (target >= 0)
            object->SetIndex(target);
        ArrangeLayers(1);
        UpdateThumbnail();
        // Goes through the key store because arranging the layers may have replaced the one passed
        // in.
        if (keyStore->Layer)
            keyStore->Layer->Reload();
    }
    keep.Restore();
}

namespace {

// Sets or clears state bits of an object in an undo step of its own.
void changeState(
    TFBEdit& edit, TFBLayoutObject* object, int undoType, TFBLayoutObjectStates bits, bool set)
{
    // Shared by the lock and aspect ratio commands. The undo entry names the object by its Id,
    // unlike the adding, ordering and deleting commands, which give the index of the double page.
    if (!object || !object->KeyStore())
        return;
    TFBObjectIni* keyStore = object->KeyStore();
    TFBKeepSelection keep(edit);
    {
        const bool recording = edit.BeginUndo(undoType);
        Finally end([&] { edit.EndUndo(1); });
        if (recording)
            edit.UndoRedoSave(1, 2, keyStore->Id);
        object->SetState(set ? TFBLayoutObjectStates(object->State() | bits)
                             : TFBLayoutObjectStates(object->State() & ~bits));
        // the stored `state` follows the object's bits
        object->SaveToIni();
        edit.UpdateSelectionHandles();
        edit.UpdateThumbnail();
    }
    keep.Restore();
}

} // namespace

void TFBEdit::SetObjectAspectRatio(bool keep, TFBLayoutObject* object)
{
    changeState(*this, object ? object : Selected, Undo::ObjectAspectRatio,
        LayoutObjectState::losKeepAspectRatio, keep);
}

void TFBEdit::LockObject(bool lock, TFBLayoutObject* object)
{
    // Both bits change together, so unlocking also clears a fixed size or position that was set on
    // its own.
    changeState(*this, object ? object : Selected, Undo::ObjectLock,
        LayoutObjectState::losFixedPosition | LayoutObjectState::losFixedSize, lock);
}

void TFBEdit::CutObject(TFBLayoutObject* object)
{
    if (!object)
        object = Selected;
    if (!object || !object->KeyStore())
        return;
    // The deletion below opens and closes a step of its own inside this one, so BeginUndo and
    // EndUndo must be able to nest.
    const bool recording = BeginUndo(Undo::ObjectCut);
    Finally end([&] { EndUndo(1); });
    if (recording)
        UndoRedoSave(1, 0, QString::number(IndexOfDoublePage(GetCurrentDoublePage())));
    bool copied = false;
    try {
        Clipboard->Clear();
        copied = Clipboard->Add(*object->KeyStore());
    } catch (...) {
        // An exception counts as a failed copy. The clipboard may have been cleared by then, but
        // the object is kept.
        copied = false;
    }
    // an object whose copy did not reach the clipboard stays where it is
    if (copied)
        DeleteObject(AskFirst::DontAsk, object);
}

void TFBEdit::CopyObject(TFBLayoutObject* object)
{
    if (!object)
        object = Selected;
    if (!object || !object->KeyStore())
        return;
    // Replaces the former clipboard content. No undo step is opened, as the book itself stays the
    // same.
    Clipboard->Clear();
    Clipboard->Add(*object->KeyStore());
    NotifyChange(1, 4);
}

// Pastes within one undo step. Only the one object returned by Paste can be selected, and nothing
// is selected when it returns null.
void TFBEdit::PasteObjects(bool select)
{
    TFBObjectIni* pasted = nullptr;
    {
        const bool recording = BeginUndo(Undo::ObjectPaste);
        // Layers and thumbnail are brought up to date before the step ends, also when pasting
        // throws.
        Finally end([&] {
            ArrangeLayers(1);
            UpdateThumbnail();
            EndUndo(1);
        });
        if (recording)
            UndoRedoSave(1, 0, QString::number(IndexOfDoublePage(GetCurrentDoublePage())));
        pasted = Clipboard->Paste();
        if (select && pasted && pasted->Layer)
            SelectObject(pasted->Layer);
    }
    // Selected once more, because ending the step may have given the object another layer.
    if (select && pasted && pasted->Layer && Selected != pasted->Layer)
        SelectObject(pasted->Layer);
}

void TFBEdit::CopyObjectContent(TFBLayoutObject* object)
{
    if (!object)
        object = Selected;
    if (!object || !object->KeyStore())
        return;
    object->KeyStore()->CopyContent();
    NotifyChange(1, 4);
}

// Pastes into an existing object, so only that object is saved for undo. The selection is restored
// after the step ends, when the object's layer may be a different one.
void TFBEdit::PasteObjectContent(TFBLayoutObject* object)
{
    if (!object)
        object = Selected;
    if (!object || !object->KeyStore())
        return;
    TFBObjectIni* keyStore = object->KeyStore();
    TFBKeepSelection keep(*this);
    {
        const bool recording = BeginUndo(Undo::ObjectContentPaste);
        Finally end([&] { EndUndo(7); });
        if (recording)
            UndoRedoSave(1, 2, keyStore->Id);
        keyStore->PasteContent();
    }
    keep.Restore();
}

// Removes an object together with its files. Everything that can still refuse the command, the
// question and the page lookup, comes before the selection is touched or the undo step is opened.
void TFBEdit::DeleteObject(AskFirst ask, TFBLayoutObject* object)
{
    if (!object)
        object = Selected;
    if (!object || !object->KeyStore())
        return;
    if (ask == AskFirst::Ask) {
        const QString text = workspaceEditText("MsgDeleteObject");
        // A ConfirmDelete callback, when set, replaces the message box entirely.
        const bool yes = ConfirmDelete ? ConfirmDelete(text)
                                       : MessageDlgW(text, mtConfirmation, mbYes | mbNo) == mrYes;
        if (!yes)
            return;
    }
    TFBSinglePage* page = GetObjectPage(object);
    if (!page)
        return;
    // Selection and hover must let go of the layer first, or they would point to a removed object.
    if (Selected == object)
        ClearSelection();
    if (HoverObject == object)
        SetHover(nullptr);
    const bool recording = BeginUndo(Undo::ObjectDelete);
    Finally end([&] {
        if (View())
            View()->Invalidate();
        UpdateThumbnail();
        EndUndo(0);
    });
    if (recording)
        UndoRedoSave(1, 0, QString::number(IndexOfDoublePage(GetCurrentDoublePage())));
    TFBObjectIni* keyStore = object->KeyStore();
    // The files go first, while the key store is still there. Neither the object nor its key store
    // may be used after RemoveObject.
    keyStore->DeleteFiles();
    page->RemoveObject(keyStore);
}

void TFBEdit::MoveSelection(bool relative, double x, double y)
{
    // Does nothing without a selection or when its position is fixed. x and y are offsets if
    // relative is set; no undo step is opened here.
    if (Selected && !(Selected->State() & LayoutObjectState::losFixedPosition))
        Selected->MoveTo(relative, x, y);
}

void TFBEdit::UpdateSelectionHandles()
{
    if (!Selected || !Selected->Handles())
        return;
    // The tool layer may be of another type or belong to another object; the options are refreshed
    // only when it is the transformation band of the selection.
    if (auto* band = dynamic_cast<TFBTransformationLayer*>(ToolLayer))
        if (band->Object() == Selected)
            band->UpdateOptions();
}

// Answers for a command number whether it is available, or for 11 and 12 whether the state is
// switched on. Without an object the selection is used; unknown numbers give false.
bool TFBEdit::ObjectCommandEnabled(int command, TFBLayoutObject* object) const
{
    using namespace LayoutObjectState;
    try {
        if (!object)
            object = Selected;
        // Tested before the check for an object, since pasting needs a double page and clipboard
        // files but no selection.
        if (command == 3)
            return Clipboard && !Clipboard->Files.isEmpty() && GetCurrentDoublePage()
                && !(GetCurrentDoublePage()->GetPageOptions() & PageOption::poNoCreativeMode);
        if (!object)
            return false;
        const TFBLayoutObjectStates s = object->State();
        const TFBObjectIni* k = object->KeyStore();
        switch (command) {
        case 0:
            return !object->IsEmpty();
        case 1:
        case 2:
        case 4:
            return !(s & losNoCutCopy);
        case 5:
            return k && !k->GetValue("data").isEmpty();
        case 6: {
            if (!k || !ClipboardContent)
                return false;
            const ClipboardOffer offer = ClipboardContent();
            // What the clipboard offers must suit the kind of object: text for text and spine
            // objects, a bitmap for images. Other kinds take no content.
            if (k->Kind == otText || k->Kind == otSpine)
                return offer.Text || offer.RichText;
            if (k->Kind == otImage)
                return offer.Bitmap;
            return false;
        }
        case 7:
        case 8:
            // Same lower bound as in ArrangeObject: with the background at 0, an object at 1 is
            // already lowest and gets false, one at 2 gets true.
            return object->Index() > layerIndex(LayerInfo.Background) + 1;
        case 9:
        case 10:
            // False for the topmost object, and for any object when there is no top one, as the
            // bound is then -1.
            return object->Index() < layerIndex(LayerInfo.TopArrangementObject);
        case 11:
            // Reports the lock state, not availability; either of the two position bits counts as
            // locked.
            return (s & (losFixedPosition | losSuperFixedPosition)) != 0;
        case 12:
            return (s & losKeepAspectRatio) != 0;
        case 13:
        case 14:
            // The lock and aspect ratio can be changed unless the stronger position bit is set.
            return !(s & losSuperFixedPosition);
        default:
            return false;
        }
    } catch (...) {
        // A failing query shows the command as unavailable instead of passing the exception to the
        // caller.
        return false;
    }
}

} // namespace albumen
