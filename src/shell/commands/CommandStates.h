#pragma once

// What the main window's commands may do right now, worked out from a snapshot of the
// document alone, so the rules can be checked without a window and applied in one pass.

#include <QString>
#include <QStringList>

#include <array>

namespace albumen {

class TFBEdit;

// The command groups of UpdateCommandStates.
namespace CommandGroup {
constexpr int File = 1;
constexpr int Edit = 2;
constexpr int Object = 4;
constexpr int Order = 8;
constexpr int View = 16;
constexpr int Window = 32;
constexpr int All = 63;
} // namespace CommandGroup

// Bits 1 to 8 of the navigation bar's button state (first ... delete pages).
namespace NavigationBit {
constexpr int First = 1;
constexpr int Previous = 2;
constexpr int Next = 4;
constexpr int Last = 8;
constexpr int MoveLeft = 16;
constexpr int MoveRight = 32;
constexpr int Insert = 64;
constexpr int Delete = 128;
} // namespace NavigationBit

// The document's state as the commands see it.
struct CommandSnapshot {
    bool Open = false;
    bool Modified = false;
    int UndoState = 0; // 0 none, 1 undo available, 2 redo available
    int UndoKind = 0;
    // A page object other than a background or spine is selected.
    bool ObjectSelected = false;
    // The selection is an image, text or spine (its content can be copied).
    bool ContentSelected = false;
    // The current double page allows creative mode.
    bool CreativePage = false;
    // ObjectCommandEnabled(0..14) for the selection.
    std::array<bool, 15> ObjectCommand{};
    int NavigationButtons = 0;
    // The View > Extras items: checked and visible, Grid to Warnings.
    std::array<bool, 5> ExtrasChecked{};
    bool MagnifierShown = false;
};

// What every command shows.
struct CommandStates {
    // File
    bool Save = false, SaveAs = false, Backup = false;
    // Edit
    bool Undo = false, Redo = false;
    bool First = false, Previous = false, Next = false, Last = false;
    bool MoveLeft = false, MoveRight = false, Move = false;
    bool PagesInsert = false, PagesDelete = false;
    bool Pages = false, Navigate = false, AutoFill = false;
    // Object
    bool InsertObject = false; // Object > Image and Text, tbImage, tbText
    bool Cut = false, Paste = false, Edit = false;
    bool ContentCopy = false, ContentPaste = false;
    bool Lock = false, LockChecked = false;
    bool AspectRatio = false, AspectRatioChecked = false;
    bool Arrange = false, ToFront = false, ToBack = false, Up = false, Down = false;
    // Order
    bool Order = false;
    // View
    bool Extras = false, ExtrasAll = false, ExtrasNone = false, GridAlign = false, Preview = false;
    // Window
    bool MagnifierChecked = false;

    bool operator==(const CommandStates&) const = default;
};

// Reads the snapshot from the document; `navigationButtons` comes from the navigation bar.
CommandSnapshot TakeCommandSnapshot(const TFBEdit& document, int navigationButtons);
CommandStates ComputeCommandStates(const CommandSnapshot& snapshot);

// An undo or redo caption: its part before the first ":", and with an undo kind k > 0
// ": " and line k of the undo names.
QString UndoCaption(const QString& caption, int undoKind, const QStringList& undoNames);
// A caption as a hint: without its "&" marks ("&&" stays one "&").
QString CaptionToHint(const QString& caption);

} // namespace albumen
