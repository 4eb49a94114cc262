// The book's one undo step and one redo step: records in the temporary folder with copies
// of the object files they describe, and their restore.

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/StringFields.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace albumen {

namespace {

// Written into each record and compared by UndoRedo, which refuses a file with another type.
const QString kUndoType = QStringLiteral("undoredo");

// There is one folder for undo and one for redo, which is why a single step of each can be kept.
// Any value but 1 means redo.
QString recordFolder(int which)
{
    return ExpandToNativePath(
        which == 1 ? QStringLiteral("{wtmp}\\undo") : QStringLiteral("{wtmp}\\redo"));
}

QString recordFile(int which)
{
    return QDir(recordFolder(which))
        .filePath(which == 1 ? QStringLiteral("undo.data") : QStringLiteral("redo.data"));
}

// "first;last" (or "from;to") as two numbers; false when either is no number.
bool rangeOf(const QString& data, int& first, int& last)
{
    // Both numbers are written even when the answer is false, with 0 for a text that is no number,
    // so callers have to go by the answer and not by the values they put in before.
    bool ok1 = false;
    bool ok2 = false;
    first = GetToken(1, data, u';').trimmed().toInt(&ok1);
    last = GetToken(2, data, u';').trimmed().toInt(&ok2);
    return ok1 && ok2;
}

// Photo caches are rebuilt when a restored object's photo settings changed.
bool clearsCache(int kind)
{
    // The kind is the command's number as given to BeginUndo, not the form of the record.
    return kind == 9 || (kind >= 15 && kind <= 25);
}

// The page number prefix an object's section is stored under, or empty when the object is
// on no double page.
QString pagePrefixOf(const TFBEdit& edit, const TFBObjectIni& object, int* doublePage = nullptr)
{
    for (int i = 0; i < edit.DoublePageCount(); ++i) {
        const TFBDoublePage& d = *edit.DoublePages[std::size_t(i)];
        for (int side = 0; side < 2; ++side)
            if (d.Page(side) == object.Page) {
                if (doublePage)
                    *doublePage = i;
                // Each double page owns two numbers: the right side (1) of double page 3 gives
                // "7".
                return QString::number(2 * i + side);
            }
    }
    return {};
}

// The object's section of a record (any page prefix, the object's kind and id).
QString sectionOfObject(const ini::IniFile& record, const QString& id)
{
    for (const QString& section : record.sectionNames())
        if (GetToken(3, section, u';').compare(id, Qt::CaseInsensitive) == 0
            && !GetToken(2, section, u';').isEmpty())
            return section;
    return {};
}

} // namespace

// Only the outermost call starts a step and returns true. A nested call returns false, so its
// command leaves the recording to the outer one. The nesting count goes up in both cases, and each
// call needs its own EndUndo; TFBUndoStep pairs them.
bool TFBEdit::BeginUndo(int kind)
{
    bool result = false;
    try {
        DebugLog(
            QStringLiteral("UndoRedo\tBegin(%1 / %2)").arg(UndoTypeName(kind)).arg(UndoNesting));
        if (UndoNesting > 0) {
            if (UndoType != 39)
                DebugLog(QStringLiteral("UndoRedo: Out of Sync"));
        } else {
            // The older records describe a book that this step is about to change: until
            // the new undo record is complete there is nothing to undo, so a command that
            // fails before recording can never restore an older step over the book.
            UndoState = 0;
            // UndoRedoSave reads this kind later to decide whether the record asks for cleared
            // caches, so it has to be set before recording.
            UndoType = kind;
            QDir(recordFolder(1)).removeRecursively();
            QDir(recordFolder(2)).removeRecursively();
            result = true;
        }
    } catch (...) {
        result = false;
    }
    // Stands outside the try block: the count also rises when the step could not be started, since
    // the EndUndo that follows will lower it.
    ++UndoNesting;
    return result;
}

// Inner calls just lower the count. The layers, the image list and the modified mark are brought
// up to date once, by the outermost call, and it is that call's "what" that counts.
void TFBEdit::EndUndo(int what)
{
    if (UndoNesting <= 0) {
        DebugLog(QStringLiteral("UndoRedo\tEnd without a step"));
        return;
    }
    if (--UndoNesting > 0)
        return;
    ArrangeLayers(1);
    BuildImageList();
    SetModified(true, std::uint8_t(what | 9), 63);
}

// Copies the book as it is now, so it has to run before the command changes anything. The form
// says what "data" holds: 0 one double page index, 1 and 4 a range, 2 one object id, 7 several
// ids. Returns false when the record could not be written; for undo the state then stays at 0.
bool TFBEdit::UndoRedoSave(int which, int form, const QString& data)
{
    DebugLogUndoSave(UndoType, which);
    const QString folder = recordFolder(which);
    const QString file = recordFile(which);
    if (which == 1)
        UndoState = 0; // not available until the record is whole
    try {
        // Emptied first, so that object files of an earlier step cannot mix with the new ones.
        QDir(folder).removeRecursively();
        if (!QDir().mkpath(folder))
            return false;
        // A new undo record makes the old redo step worthless. The reverse does not hold: while
        // the redo record is written, UndoRedo still has the undo folder in use.
        if (which == 1)
            QDir(recordFolder(2)).removeRecursively();
        ini::IniFile record;
        record.setText(QStringLiteral("common"), QStringLiteral("version"), QStringLiteral("1"));
        record.setText(QStringLiteral("common"), QStringLiteral("type"), kUndoType);
        record.setText(QStringLiteral("common"), QStringLiteral("subtype"), QString::number(form));
        record.setText(QStringLiteral("common"), QStringLiteral("data"), data);
        record.setText(QStringLiteral("common"), QStringLiteral("cover"), CoverTemplate);
        if (clearsCache(UndoType))
            record.setText(
                QStringLiteral("common"), QStringLiteral("data2"), QStringLiteral("clearcache"));
        Options.SaveToIni(record, QStringLiteral("options"));
        switch (form) {
        case 0: {
            bool ok = false;
            const int index = data.trimmed().toInt(&ok);
            if (ok && index >= 0 && index < DoublePageCount())
                DoublePages[std::size_t(index)]->SaveToUndo(record, folder);
            break;
        }
        case 1:
        case 4: {
            int first = 0;
            int last = -1;
            if (rangeOf(data, first, last))
                for (int i = std::max(first, 0); i <= last && i < DoublePageCount(); ++i)
                    DoublePages[std::size_t(i)]->SaveToUndo(record, folder);
            break;
        }
        case 2:
        case 7: {
            const QStringList ids
                = form == 2 ? QStringList{data} : data.split(u';', Qt::SkipEmptyParts);
            for (const QString& id : ids)
                if (TFBObjectIni* object = FindObjectById(id.trimmed())) {
                    const QString prefix = pagePrefixOf(*this, *object);
                    // An object on no double page has no page number to store its section under
                    // and is passed over.
                    if (!prefix.isEmpty())
                        object->SaveWithFiles(record, folder, prefix, 2);
                }
            break;
        }
        default:
            // Forms 3 and 6 end here without copies: undoing them deletes the recorded range or
            // moves a double page back, for which the numbers in "data" are enough.
            break;
        }
        if (!record.save(file))
            return false;
        DebugSaveFileCopy(file, QStringLiteral("undoredo_"));
        // For redo the state is not set here; undoOrRedo does that once the restore has succeeded.
        if (which == 1)
            UndoState = 1;
        return true;
    } catch (...) {
        return false;
    }
}

// Checks the record, saves the present state for redo when undoing, then restores by form. Redo
// writes no new undo record, because the one of the original step is still in its folder and
// describes the state before it.
bool TFBEdit::UndoRedo(int which)
{
    const QString folder = recordFolder(which);
    ini::IniFile record;
    if (record.load(recordFile(which)) != ini::IniLoadResult::Loaded
        || record.text(QStringLiteral("common"), QStringLiteral("type"))
                .compare(kUndoType, Qt::CaseInsensitive)
            != 0)
        return false;
    bool ok = false;
    const int form = record.text(QStringLiteral("common"), QStringLiteral("subtype")).toInt(&ok);
    if (!ok)
        return false;
    const QString data = record.text(QStringLiteral("common"), QStringLiteral("data"));
    const QString data2 = record.text(QStringLiteral("common"), QStringLiteral("data2"));
    int first = 0;
    int last = -1;
    const bool range = rangeOf(data, first, last);
    if (which == 1) {
        // what is there now, so that the undo can be redone
        if (form == 3 || form == 4)
            UndoRedoSave(2, form == 3 ? 4 : 3, data);
        else if (form == 6)
            UndoRedoSave(2, 6, QStringLiteral("%1;%2").arg(last).arg(first));
        else
            UndoRedoSave(2, form, data);
    }
    // The double page on view is drawn again, others just get a new thumbnail. An index outside
    // the book is ignored, which also covers the -1 that readObject keeps when the object is on no
    // double page.
    auto refresh = [&](int index) {
        if (index < 0 || index >= DoublePageCount())
            return;
        TFBDoublePage& d = *DoublePages[std::size_t(index)];
        if (index == CurrentIndex && View())
            d.ShowOnImage(this, *View(), PreviewKind);
        else
            d.GetThumbnail(true);
    };
    auto readBack = [&](int index) {
        if (index < 0 || index >= DoublePageCount())
            return;
        DoublePages[std::size_t(index)]->LoadFromUndo(record, folder);
        refresh(index);
    };
    auto readObject = [&](const QString& id) {
        TFBObjectIni* object = FindObjectById(id);
        const QString section = sectionOfObject(record, id);
        if (!object || section.isEmpty())
            return;
        object->LoadSection(section, record, data2, folder);
        int index = -1;
        pagePrefixOf(*this, *object, &index);
        refresh(index);
    };
    BeginUpdate();
    if (PageStrip)
        PageStrip->BeginUpdate();
    // Closes both updates on every way out, including the early return for an unknown form and an
    // exception during the restore.
    struct Finish {
        TFBEdit& edit;
        ~Finish()
        {
            if (edit.PageStrip)
                edit.PageStrip->EndUpdate(true);
            edit.EndUpdate();
        }
    } finish{*this};
    switch (form) {
    case 0:
        readBack(data.trimmed().toInt());
        break;
    case 1:
        if (range)
            for (int i = first; i <= last; ++i)
                readBack(i);
        break;
    case 2:
        readObject(data.trimmed());
        break;
    case 7:
        for (const QString& id : data.split(u';', Qt::SkipEmptyParts))
            readObject(id.trimmed());
        break;
    case 3:
        if (range) {
            // Runs from the highest index down, because deleting a lower one first would shift
            // those still to be deleted.
            for (int i = std::min(last, DoublePageCount() - 1); i >= first && i >= 0; --i)
                DeleteDoublePage(i);
            RelabelDoublePages();
        }
        break;
    case 4:
        // Runs upwards, so each double page lands on its recorded index before its content is read
        // back.
        if (range)
            for (int i = first; i <= last; ++i)
                if (InsertDoublePage(i, dpMiddle))
                    readBack(i);
        break;
    case 6:
        if (range && first >= 0 && last >= 0 && first < DoublePageCount()
            && last < DoublePageCount() && first != last) {
            // the double page goes back from the second index to the first; the kinds
            // stay with the positions
            std::vector<std::uint8_t> kinds;
            // Remembers the kinds by position. After the move a kind that no longer fits its place
            // is corrected, and only those double pages get their geometry set up again.
            for (const auto& d : DoublePages)
                kinds.push_back(d->Kind);
            auto moved = std::move(DoublePages[std::size_t(last)]);
            // Taken out before it is put in, so it ends at index "first" in both directions. The
            // page strip repeats the same two steps to stay in line with the list.
            DoublePages.erase(DoublePages.begin() + last);
            DoublePages.insert(DoublePages.begin() + first, std::move(moved));
            if (PageStrip) {
                PageStrip->DeleteThumb(last);
                PageStrip->InsertThumb(first);
            }
            for (std::size_t i = 0; i < DoublePages.size(); ++i)
                if (DoublePages[i]->Kind != kinds[i]) {
                    DoublePages[i]->Kind = kinds[i];
                    DoublePages[i]->SetUpGeometry(kinds[i]);
                }
            CurrentIndex = first;
            refresh(first);
        }
        break;
    default:
        return false;
    }
    // Cleared first, so that options added since the record was made do not survive the restore.
    Options.Clear();
    Options.LoadFromIni(record, QStringLiteral("options"));
    return true;
}

namespace {

// Undo and redo share everything but the record and the state they lead to.
void undoOrRedo(TFBEdit& edit, int which)
{
    // State 1 offers undo, 2 redo and 0 neither. While a command's step is open nothing is
    // restored, since its changes are not finished.
    if (edit.UndoState != which || edit.UndoNesting > 0)
        return;
    DebugLog(which == 1 ? QStringLiteral("UndoRedo\t+Undo") : QStringLiteral("UndoRedo\t+Redo"));
    bool restored = false;
    bool changed = false;
    edit.BeginUpdate();
    // The selection is saved and then dropped before the restore, which may delete the selected
    // object's double page. It is brought back when the book and its image list are complete.
    edit.SaveSelection(1);
    edit.SelectObject(nullptr);
    try {
        restored = edit.UndoRedo(which);
        changed = restored;
    } catch (...) {
        // part of the book may have been restored: it counts as changed, and the step
        // stays offered so that it can be tried again
        changed = true;
        DebugLog(QStringLiteral("UndoRedo\trestore failed"));
    }
    edit.BuildImageList();
    // A successful undo offers redo and the reverse, so one step can be switched back and forth.
    if (restored)
        edit.UndoState = which == 1 ? 2 : 1;
    edit.RestoreSelection();
    edit.EndUpdateAndRefresh(1);
    if (changed)
        edit.SetModified(true, 15, 7);
}

} // namespace

void TFBEdit::Undo()
{
    undoOrRedo(*this, 1);
}

void TFBEdit::Redo()
{
    undoOrRedo(*this, 2);
}

} // namespace albumen
