#pragma once

#include "document/objects/FBObjectTypes.h"
#include "document/project/FBBookFormat.h"
#include "document/project/ZTProject.h"
#include "platform/files/WriteFailure.h"

#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace albumen {

namespace ini {
class IniFile;
}
class GridLayer;
class ImageView;
class Layer;
class LayerCollection;
class TClipboardMonitor;
class TFBClipboardManager;
class TFBGuiLayers;
class TFBPaintStages;
class TransformationLayer;
class TZoomLayer;
class TFBDoublePage;
class TFBEdit;
class TFBLayoutObject;
class TFBObjectIni;
class TFBSinglePage;
class TFBScript;
class TZTScriptEngine;
struct TMaskFrameData;
struct TZTAutoFillData;

// How templates reach the pages. The template module fills these in; until it does, pages
// are set up with their options and captions but without template content.
struct TFBTemplateHooks {
    // (page, template file, as a one-page background)
    std::function<void(TFBSinglePage&, const QString&, bool)> AssignBackground;
    // (page, template file, as a new page)
    std::function<void(TFBSinglePage&, const QString&, bool)> AssignCover;
    std::function<void(TFBSinglePage&, const QString&, bool)> AssignLayout;
};

// The undo module's entry points the page commands use. Begin answers whether a step was
// begun (false: nothing is recorded); Record gets the record's subtype and data text
// ("first;last" double-page indexes, "from;to" for a move).
struct TFBUndoHooks {
    std::function<bool(int undoType)> Begin;
    std::function<void(int subtype, const QString& data)> Record;
    std::function<void(int extraFlags)> End;
};

// What a new book is made from (the new-project assistant fills it in).
struct TZTNewData {
    QString Product; // product code as hexadecimal text
    int Format = 0;
    int FormatSub = 0;
    QString Details; // format display text
    QString Options; // "name=value|name=value"
    QString Style;
    int PageCount = 0; // 0: the style's default
    QString ProductDetails;
    bool CopyDates = false; // copy the user's special-dates table into the book
};

// The converter of older projects and the special-dates table. The converter module fills
// these in; without them old projects (versions 1 and 100) refuse to open and a new book
// gets no dates table.
struct TFBProjectConversionHooks {
    std::function<bool(const QString& folder)> UpgradeOldProject;
    std::function<void(const QString& projectFile)> ApplyCompatibilityRules;
    std::function<void(const QString& projectFile)> ConvertProjectFormat;
    // Makes sure a dates table exists; an empty name is the user's own table.
    std::function<void(const QString& fileName)> CreateDatesTable;
};

// What the page commands tell the page strip (the strip module implements it).
class TFBPageStripLink {
public:
    virtual ~TFBPageStripLink() = default;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate(bool reselect) = 0;
    virtual void InsertThumb(int index) = 0;
    virtual void DeleteThumb(int index) = 0;
    virtual void SelectThumb(int index) = 0;
    // The double page's thumbnail picture was rendered anew.
    virtual void ThumbChanged(int index) {}
    // The editor is being destroyed; a strip living on must not reach it or its pages.
    virtual void EditorGone() {}
};

// The layers the input module makes for the controller: the tool layers and the drop
// feedback. Until it installs them (TFBEdit::SetLayerHooks), plain layers that take no
// input stand in, so the select tool is inert and drops show no feedback.
struct TFBLayerHooks {
    // Tool 0, and tool 1 without creative mode.
    std::function<Layer*(TFBEdit&, LayerCollection&)> CreateDummyLayer;
    // Tool 1 in creative mode: the band, bound to the grid layer.
    std::function<TransformationLayer*(TFBEdit&, LayerCollection&, GridLayer*)>
        CreateTransformationLayer;
    // Binds the band to an object (none detaches it).
    std::function<void(TransformationLayer&, TFBLayoutObject*)> AttachObject;
    std::function<Layer*(TFBEdit&, LayerCollection&)> CreateDragDropLayer;
    // The zoom tool announced a new zoom; without it the controller applies it itself.
    std::function<void(TFBEdit&, TZoomLayer&)> ZoomChanged;
};

// Where the layers of the workspace lie after an arrangement: the four layers kept on top,
// the spine, and the bounds page objects are arranged within.
struct TFBLayerInfo {
    Layer* DragDrop = nullptr;
    Layer* Grid = nullptr;
    Layer* Project = nullptr;
    Layer* Tool = nullptr;
    Layer* Spine = nullptr;
    // The layer just below the spine (or below the workspace layer without one).
    Layer* TopObject = nullptr;
    // The highest place arrangeable objects may take: just below the lowest dynamic
    // object, else TopObject.
    Layer* TopArrangementObject = nullptr;
    // The topmost background object.
    Layer* Background = nullptr;
    int WorkspaceLayerCount = 0;
};

// What SaveSelection remembered.
struct TFBSelectionMemo {
    std::uint8_t Flags = 0; // 1 the object ids, 2 the double-page index
    int DoublePage = -1;
    QString SelectedId;
    QString HoverId;
};

// The tools of the workspace.
namespace WorkspaceTool {
constexpr std::uint8_t None = 0;
constexpr std::uint8_t Select = 1; // select and transform
constexpr std::uint8_t Zoom = 2;
} // namespace WorkspaceTool

// The open book and workspace controller. This holds what the pages, page objects and
// page commands need; the workspace controller's layers, tools and commands build on it.
class TFBEdit : public TZTProject {
public:
    explicit TFBEdit(ImageView* view = nullptr);
    ~TFBEdit() override;

    ImageView* View() const { return Image(); }
    // Reads the language texts of the pages and objects again.
    void UpdateLanguage() override;

    std::vector<std::unique_ptr<TFBDoublePage>> DoublePages;
    int CurrentIndex = -1;
    TFBBookFormat BookFormat;
    unsigned ViewExtras = ViewExtra::All;
    // The selected object (none for nothing or the double page itself).
    TFBLayoutObject* Selected = nullptr;
    // The style's script engine (owned by the document).
    TZTScriptEngine* ScriptEngine = nullptr;
    // Set when an object script failed during the current load; the loader clears it, so
    // a broken script shows in the debug log once per load instead of once per object.
    bool ScriptErrorLogged = false;
    // 0 idle, 1 new, 2 load, 3 save, 4 auto-fill, 5 batch command, 6 double-click event.
    int Busy = 0;
    // The display mode of page-object layers on this editor's view.
    std::uint8_t PreviewKind = dmWorkspace;
    QString StyleName;
    std::unique_ptr<ini::IniFile> StyleFile; // the style description, never written back
    QStringList AllowedPageCounts;
    QString CoverTemplate; // the cover template last applied
    int PrinterResolution = 300; // the project's text resolution
    QString ErrorText;
    // What the "%s" of ErrorText's message names, in order (a photo's file name).
    QStringList ErrorArguments;
    // Why the last save or the last write of an edit failed, and where (WriteFailureText.h
    // turns it into words).
    WriteFailure LastWriteFailure;
    QStringList ImageUse; // MD5 keys of the photos the book uses
    TFBTemplateHooks Templates;
    TFBUndoHooks UndoHooks;
    TFBPageStripLink* PageStrip = nullptr;
    std::function<void(TFBEdit*)> OnNavigate;
    // Installs paint-stage set n on a view (the paint-stage module fills it; without it a
    // render draws the page objects on the view's colour).
    std::function<void(ImageView&, int set)> InstallPaintStages;
    // The off-screen render in progress: its view, double page and display mode (the
    // paint stages tell thumbnails from order renders by it, never by the view's tag).
    struct OffscreenRenderState {
        const ImageView* View = nullptr;
        int DoublePage = -1;
        std::uint8_t DisplayMode = 0;
    } OffscreenRender;
    std::unique_ptr<TFBClipboardManager> Clipboard;

    // -- the workspace controller: layers, selection, tools, view (workspace/FBEditLayers.cpp)
    // The layers of the workspace view, owned by its collection (deleted with it).
    GridLayer* GridLayerObj = nullptr;
    Layer* ToolLayer = nullptr;
    Layer* DragDropLayer = nullptr;
    TFBLayerInfo LayerInfo;
    std::uint8_t Tool = WorkspaceTool::None;
    bool CreativeMode = false;
    bool HideHighlights = false;
    // The library drag in progress (the input module sets it).
    std::uint8_t DragKind = 0;
    bool ArrowMoving = false;
    bool MouseIsDown = false;
    QPoint MouseDownPoint;
    TFBSelectionMemo SelectionMemo;
    // Workspace layer size: the current double page at 72 pixels per inch.
    int WorkspaceWidthPixels = 0;
    int WorkspaceHeightPixels = 0;
    float WorkspaceWidthMM = 0;
    float WorkspaceHeightMM = 0;
    float Aspect = 1;
    // (sender, object) on a double click of an object.
    std::function<void(TFBEdit*, TFBLayoutObject*)> OnObjectDblClick;
    // At the end of every paint of the workspace layer.
    std::function<void(TFBEdit*)> OnAfterPaint;
    // Turns a point of the workspace view into screen coordinates (the shell installs it;
    // without it popups open at the view point).
    std::function<QPoint(QPoint)> MapToScreen;
    TFBPaintStages& PaintStages() { return *paintStages_; }
    // The overlay items of the style.
    TFBGuiLayers& GuiLayers() { return *guiLayers_; }
    TClipboardMonitor* ClipboardMonitor() const { return clipboardMonitor_.get(); }

    // Installs the input module's layers and makes the tool and drop layers anew.
    void SetLayerHooks(TFBLayerHooks hooks);
    const TFBLayerHooks& LayerHooks() const { return layerHooks_; }
    void CreateGridLayer();
    void CreateToolLayer();
    void CreateDragDropLayer();
    // The tool layer when it is the transformation band, else none.
    TransformationLayer* Band() const;
    // Mode 0 orders the page objects by their `index` keys, mode 1 keeps their order and
    // puts the spine just below the workspace layer; the drop, grid, tool and workspace
    // layers stay on top. Another view (thumbnails, previews) is arranged without touching
    // LayerInfo.
    virtual void ArrangeLayers(int mode, ImageView* view = nullptr);
    void SetWorkspaceSize(int marginX, int marginY, float heightMM, float widthMM);
    // The "layers.log" text of a view (the own one when none is given) and its file.
    QString LayerInfoText(ImageView* view = nullptr) const;
    bool WriteLayerInfo(const QString& fileName, ImageView* view = nullptr) const;

    TFBSinglePage* GetObjectPage(const TFBLayoutObject* object) const;

    // Selecting fires the change notices even when the object was selected already.
    void SelectObject(TFBLayoutObject* object);
    void ClearSelection();
    // The hover object, or with none a place (HoverSpecial: 1 the double page, 2 free).
    void SetHover(TFBLayoutObject* object, int place = 0);
    void SetTool(std::uint8_t tool);
    void SetCreativeMode(bool on);
    void SetHideHighlights(bool hide) { HideHighlights = hide; }
    void SetViewExtras(unsigned bits);
    void SetViewMode(std::uint8_t mode);
    std::uint8_t ViewMode() const;
    void SetPaintStages(int set);
    int PaintStageMode() const;
    void ShowPopupMenu(int x, int y);
    void FireObjectDblClick(TFBLayoutObject* object);
    void ClipboardChanged();

    TFBDoublePage* GetCurrentDoublePage() const;
    int DoublePageCount() const { return int(DoublePages.size()); }
    int IndexOfDoublePage(const TFBDoublePage* page) const;
    // Right-to-left books mirror the first and last double pages; the direction is the
    // interface language's when the editor is made.
    bool RightToLeftBook = false;
    bool RightToLeft() const { return RightToLeftBook; }

    // Every id an object of this book has had (ignoring case). A fresh id is looked up here,
    // not among all objects: a book whose 100,000 ids were not valid walked every object
    // made before for each new id and took minutes to open. Ids of objects since deleted
    // stay taken, so no new object meets files or undo steps of an old one.
    void NoteObjectId(const QString& id) { usedIds_.insert(id.toCaseFolded()); }
    bool ObjectIdUsed(const QString& id) const { return usedIds_.contains(id.toCaseFolded()); }
    TFBObjectIni* FindObjectById(const QString& id) const;

    // -- book format and style ---------------------------------------------------------------
    void RegisterLibraryPaths();
    void ReadBookFormat();
    // Opens the style and applies it; a page count of 0 becomes the style's default.
    void LoadStyle(const QString& styleName, int& pages);
    // The style description file "{styledir}\<style>.data" (native path).
    QString StyleFileName() const;
    void RunCommonScript();
    bool SetupTextEngine(bool useProjectResolution);
    void ReadResolutionThresholds();
    int GetPageCount() const;
    void SetPageCount(int pages);
    // The placing geometry of the current double page.
    TFBPageGeometry GetPageGeometry() const;
    // A style value as text (empty when no style is open).
    QString StyleValue(const QString& section, const QString& key, const QString& def = {}) const;
    // Runs "AddContent" + suffix of the style script when the script defines it.
    void RunStyleHook(const QString& name, int doublePageKind);
    // Resolves a default template name of the style ("{script:...}" values run in the
    // style engine); the folder token goes in front of names without a folder.
    QString ResolveTemplateName(const QString& value, const QString& folderToken, bool rightPage);

    // -- navigation and page commands ----------------------------------------------------------
    virtual void Navigate(int index, bool followStrip);
    void FirstDoublePage();
    void LastDoublePage();
    void PriorDoublePage();
    void NextDoublePage();
    TFBDoublePage* InsertDoublePage(int index, std::uint8_t kind);
    void DeleteDoublePage(int index);
    void MoveDoublePages(int from, int to);
    // One step of the style's page steps; `ask` lets the style's confirmation be shown.
    enum class Confirm { Ask, DontAsk };
    void AddPages(Confirm ask);
    void DeletePages(Confirm ask);
    void RelabelDoublePages();
    bool PageCommandEnabled(int command) const;
    int IndexOfPageCount(int pages) const;
    int GetCurrentPageNumber(bool right) const;
    int PageToDoublePage(int page) const;
    bool FindNextImageUse(const QString& fileName);
    bool IsImageUsed(const QString& fileName) const;
    bool HasWarnings(std::uint16_t ignoreMask) const;
    void EndUpdateAndRefresh(int extraFlags);
    // Confirmation of the page commands (the shell installs its message box; tests answer).
    std::function<bool(const QString& text, bool warning)> ConfirmPages;

    // Resolution thresholds of photo warnings (dpi), program-wide.
    static int BadResDpi;
    static int MinResDpi;
    static int PrintResDpi;

    // -- the book's life: new, open, save, close (project/FBEditArchive.cpp) ----------------
    bool New(const TZTNewData& data);
    bool Load(const QString& fileName) override;
    // Mode "ver2a" writes the archive form, anything else the folder form; "export" writes
    // a copy and leaves file name, comment, save mode, version and Modified as they were.
    bool Save(const QString& fileName, const QString& mode, const QString& comment) override;
    // Called while a save waits for another save of the same book to end, the first time as
    // soon as the first try found the book's lock held: the shell keeps its window painting
    // and offers Cancel there, which sets Cancelled (the save then ends with
    // "MsgSaveCancelled", the book on disk untouched).
    std::function<void()> OnWaitForSave;
    // A save that would replace the book on disk while it is no longer the book this copy
    // last opened or saved there (another copy or user saved it since) stops with
    // "MsgSaveChangedOnDisk" and changes nothing, unless this is set: the person chose to
    // replace it. Every save clears it. The same stop comes for a book that is there and
    // cannot be read: ErrorArguments then holds, after the file name, the system's reason.
    bool ReplaceChangedBook = false;
    // What a running save found at its target when it started: the fingerprint of the book
    // there, or "absent" or "unreadable", and the name the person gave it. Its switch
    // replaces only that book, and stops with "MsgSaveChangedOnDisk" where another is there.
    struct SwitchExpectation {
        QByteArray found;
        QString shownName;
    };
    void Close() override;
    // A file of the book (an object's text or photo settings) could not be written into the
    // working folder: its key store keeps it, the next save writes it first, and the user
    // hears of it now through WriteFailed (the shell shows "MsgEditNotWritten" with the
    // cause of LastWriteFailure).
    void ReportWriteFailure(const QString& fileName);
    std::function<void(const QString& messageName)> WriteFailed;
    // Writes every object file still waiting for room; false while one cannot be written.
    bool WriteUnwrittenFiles();
    // False, with the error naming the object, when a file an object's content needs has
    // gone from the working folder since the object came into the book: a save would
    // silently leave it out of a book that had it.
    bool CheckContentFiles();
    // After an open: what every object lacks now, the opened book lacked too, so a save
    // without it loses nothing. Any other file missing at a save was lost since.
    void AcceptMissingContentFiles();
    // One object's missing files, for an object taken from a template or object file the
    // person opened: what that file lacked, the book never had.
    void AcceptMissingContentFiles(const TFBObjectIni& keys);
    // Whether the book on disk lacks this file of the working folder (native path) too.
    bool MissingFromBook(const QString& file) const { return missingFromBook_.contains(file); }
    // Mode 0: "project.dat" and the thumbnails packed into an archive at `target`; 1: a
    // copy of "project.dat" at `target`; 2: "project.dat" into the working folder. With a
    // list, only those double pages are written, renumbered from 0.
    bool WriteProjectDat(const QString& target, int mode, const std::vector<int>* list = nullptr);
    // Writes the enciphered comment into an archive this program has just written (never a
    // user's only copy) and reads it back; false when it does not read back the same.
    // `projectFile` is the file the archive becomes (the archive itself when empty).
    bool WriteArchiveComment(int version, const QString& archive, const QString& comment,
        const QString& projectFile = {});
    // The plain comment lines; empty when the comment would not fit an archive's comment.
    QString ArchiveCommentText(int version, const QString& archive, const QString& comment) const;
    bool SaveArchive(const QString& fileName, const QString& comment);
    // Logs, once while the book is open, each part file the working folder's description
    // names but the folder does not hold.
    void ReportMissingParts();
    bool SaveVersion2(const QString& fileName, const QString& comment);
    bool LoadFromArchive(const QString& fileName);
    bool LoadFromVersion2(const QString& fileName);
    // kind 4: a new total; 1: bytes done; 2: an entry finished. False: cancelled.
    bool ZipProgress(int kind, qint64 value);
    void AddNewDoublePage(int index, std::uint8_t kind);
    void AddLoadedDoublePage(int index, std::uint8_t kind, const ini::IniFile& description);
    void PrepareDatesTable(bool copyDates);
    // The last double-page index of a page count (-1: none) and the page count that gives
    // a number of double pages back through it.
    static int LastDoublePageIndex(int projectLayout, int pages);
    // No book has more pages than this, whatever a file or the new-book settings claim.
    static constexpr int MaxPageCount = 2000;
    static int PagesForDoublePages(int projectLayout, int doublePageCount);
    TFBProjectConversionHooks Conversion;
    // A preview copy of the document shares the working folder: closing it deletes nothing.
    bool PreviewCopy = false;
    // The last step of a save renames the finished archive over the target (tests replace it).
    std::function<bool(const QString& from, const QString& to)> RenameFile;

    // -- workspace input (workspace/WorkspaceInput.cpp) -------------------------------------
    // Installs the input module on this editor: its tool and drop layers and the view's key,
    // press, leave and focus handlers.
    void InstallWorkspaceInput();
    bool HitTest(int x, int y) override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void Paint(Bitmap32& buffer) override;
    // The page object under a view point: the topmost below the workspace layer that
    // accepts the point.
    TFBLayoutObject* ObjectAt(int x, int y) const;
    void ImageKeyDown(int& key, ShiftState shift);
    void ImageKeyUp(int& key, ShiftState shift);
    // A press the layers left alone clears the selection.
    void ImageMouseDown(MouseButton button, ShiftState shift, int x, int y, Layer* layer);
    void ImageMouseLeave();
    // Ends a run of arrow-key moves (its undo step); nothing when none runs.
    void EndArrowMoving();
    // The object a run of arrow-key moves belongs to.
    TFBObjectIni* ArrowMovingObject = nullptr;
    // The library drag in progress (0 none, 1-7 the source kinds).
    void SetDragKind(std::uint8_t kind);
    // Finds the drop target of the current drag at a view point and makes it the hover
    // object; true when there is one.
    bool DragOver(int x, int y, ShiftState shift);
    // A photo was dragged from the selected image object and released.
    void OnDragDropEvent();
    void ZoomChanged(TZoomLayer& zoom);

    // -- object commands (workspace/WorkspaceCommands.cpp) -------------------------------
    TFBLayoutObject* ObjectAdd(const QString& fileName, TFBLayoutObjectStates states);
    TFBLayoutObject* ObjectAdd2(int kind, const QString& data, double x, double y, double width,
        double height, TFBLayoutObjectStates states);
    enum ArrangeOrder {
        ArrangeToFront = 0,
        ArrangeToBack = 1,
        ArrangeOneUp = 2,
        ArrangeOneDown = 3
    };
    void ArrangeObject(int order, TFBLayoutObject* object = nullptr);
    void SetObjectAspectRatio(bool keep, TFBLayoutObject* object = nullptr);
    void LockObject(bool lock, TFBLayoutObject* object = nullptr);
    void CutObject(TFBLayoutObject* object = nullptr);
    void CopyObject(TFBLayoutObject* object = nullptr);
    void PasteObjects(bool select);
    void CopyObjectContent(TFBLayoutObject* object = nullptr);
    void PasteObjectContent(TFBLayoutObject* object = nullptr);
    enum class AskFirst { Ask, DontAsk };
    void DeleteObject(AskFirst ask, TFBLayoutObject* object = nullptr);
    void MoveSelection(bool relative, double x, double y);
    void UpdateSelectionHandles();
    bool ObjectCommandEnabled(int command, TFBLayoutObject* object = nullptr) const;
    // Asks before an object is deleted (the shell installs its message box; none: yes).
    std::function<bool(const QString& text)> ConfirmDelete;
    // What the content of the system clipboard offers (the shell installs the real
    // clipboard's answer; tests answer themselves).
    struct ClipboardOffer {
        bool Text = false;
        bool RichText = false;
        bool Bitmap = false;
    };
    std::function<ClipboardOffer()> ClipboardContent;
    // Runs a picture's decode (a paste) off the GUI thread behind the progress window, with
    // Cancel, which ends the decode through `stop`; false when cancelled. The shell installs
    // it; none: the decode runs here.
    std::function<bool(const std::function<void(std::atomic<bool>& stop)>& decode)>
        DecodeOffGuiThread;
    // Says why a picture cannot be used (`what` names it; an ImageFileError for a picture
    // refused or damaged). The shell installs its message box; none: nothing is said.
    std::function<void(const QString& what, const std::exception_ptr& failure)> PictureRefused;

    // -- undo and redo (project/FBEditUndo.cpp) -------------------------------------------
    // Pair every BeginUndo with one EndUndo; TFBUndoStep does that.
    bool BeginUndo(int kind);
    void EndUndo(int what);
    // which 1: the undo record, 2: the redo record. True when the record was written whole.
    bool UndoRedoSave(int which, int form, const QString& data);
    // Restores from a record; false when there was no usable record.
    bool UndoRedo(int which);
    void Undo() override;
    void Redo() override;
    int UndoNesting = 0;
    // Flags 1: the selected and hover objects by id; 2: the current double page.
    void SaveSelection(int flags);
    void RestoreSelection();

    // -- templates, content commands and auto-fill (content/) --------------------------------
    // The object under the mouse or the drop target. HoverSpecial tells the two places that
    // are no object: 1 the whole current double page, 2 a free place (HoverObject is none).
    TFBLayoutObject* HoverObject = nullptr;
    int HoverSpecial = 0;
    // The object with the highest `index` on the current double page (left page first; of
    // equal keys the first found); none when the pages hold no objects.
    TFBObjectIni* GetTopObject() const;
    // Appends the ids of every object of the kind, each followed by ";"; true when found.
    bool ListObjectsOfKind(int kind, QString& list) const;
    // Rebuilds ImageUse from the photos and pictures the book's objects name.
    void BuildImageList();
    // Renders the thumbnail of the current double page again.
    void UpdateThumbnail();
    // The body of the style script's ObjectAdd: a new object on the current double page.
    void ScriptObjectAdd(int kind, const QString& fileName, double x, double y, double width,
        double height, double rotation, std::uint16_t scriptStates);

    // Template items: "file" or "file|kind" (content/FBContentCommands.cpp).
    void ApplyBackgroundToPage(const QString& item, TFBSinglePage* page);
    void ApplyBackgroundItem(const QString& item, TFBLayoutObject* object);
    // False when the user cancelled the question or the cover could not be made.
    bool ApplyCover(const QString& item, TFBSinglePage* page);
    void ApplyLayout(const QString& item, TFBSinglePage* page);
    void BackgroundCommand(int code, const QString& data, TFBLayoutObject* background);
    void ImageCommand(int code, const QString& data, TFBLayoutObject* object);
    // Code 12 with the record itself.
    void ImageCommand(int code, const TMaskFrameData& maskFrame, TFBLayoutObject* object);
    void TextCommand(int code, const QString& text, TFBLayoutObject* object);
    void SpineCommand(int code, const QString& data, TFBLayoutObject* object);
    void CalendarCommand(int code, const QString& data);
    // An action on one object of ForEachObject; false stops the loop.
    using TFBObjectAction = std::function<bool(TFBLayoutObject& object, const QString& data)>;
    void ForEachObject(const QString& ids, const TFBObjectAction& action, const QString& caption,
        const QString& text, const QString& data);
    // Gives a calendar object its style (the calendar module installs it).
    std::function<void(TFBLayoutObject& calendar, const QString& style)> SetCalendarStyle;
    // The questions of the content commands; the defaults show the program's message
    // dialogs, tests answer them.
    struct TContentDialogs {
        // The fixed-cover information with its do-not-show-again box: true when the box
        // was ticked.
        std::function<bool(const QString& text)> FixedCoverNotice;
        // The keep-background/keep-layout question: the modal result; `checks` bit 0 keeps
        // the background, bit 1 the layout.
        std::function<int(const QString& text, const QString& caption, int& checks)> SkipLayout;
        // The modeless progress window of ForEachObject (percent -1 closes it).
        std::function<void(const QString& caption, const QString& text, int percent)> Progress;
    } ContentDialogs;

    // Auto-fill (content/FBAutoFill.cpp).
    bool AutoFill(TZTAutoFillData& request);
    TFBSinglePage* AutoFillPageByNumber(int pageNumber);
    // The random choice of auto-fill: a number in [0, bound). Tests fix it.
    std::function<int(int bound)> RandomChoice;
    // Lets the message loop run between the steps of a long loop (the shell installs it).
    std::function<void()> ProcessMessages;

    // Page-object layers made for this book; those still alive when the book goes are told
    // (a window's view may free its layers after the book).
    void LayerMade(TFBLayoutObject* layer) { liveLayers_.insert(layer); }
    void LayerGone(TFBLayoutObject* layer) { liveLayers_.remove(layer); }

protected:
    // Read-only copies showing this book (previews); told before this editor goes.
    std::vector<TFBEdit*> Borrowers;
    virtual void SourceDestroyed() {}
    friend class TFBPreview;

private:
    std::unique_ptr<TFBScript> script_;
    TZTAutoFillData* autoFill_ = nullptr;
    int autoFillPhotos_ = 0;
    int autoFillObjects_ = 0;
    int autoFillVisited_ = 0;
    void installContentDefaults();
    bool autoFillPage(TFBSinglePage* page);
    int autoFillCountObjects();
    void autoFillProgress(int by, int pageNumber);
    void applyZoom(TZoomLayer& zoom);
    Layer* makeInertLayer();

    std::unique_ptr<TFBGuiLayers> guiLayers_;
    std::unique_ptr<TFBPaintStages> paintStages_;
    std::unique_ptr<TClipboardMonitor> clipboardMonitor_;
    TFBLayerHooks layerHooks_;
    qint64 zipTotal_ = 0;
    qint64 zipDone_ = 0;
    // Part files the open book names but does not have, already written to the log.
    QSet<QString> reportedMissingParts_;
    // The book file as this copy last opened or saved it: where it is and its fingerprint
    // (size and the hash of its end, which holds every entry's checksum). Empty for a book
    // never saved.
    QString bookOnDiskPath_;
    QByteArray bookOnDisk_;
    // The fingerprint of the file the running save put in place, once it is there.
    QByteArray writtenBook_;
    // The working files the book on disk lacks. Kept by the book, not by its key stores: an
    // undo, redo or paste makes key stores anew from copies that may lack a file lost since.
    QSet<QString> missingFromBook_;
    // Every object's missing content files (native paths).
    QSet<QString> missingContentFiles() const;
    QSet<TFBLayoutObject*> liveLayers_;
    QSet<QString> usedIds_;
    std::optional<SwitchExpectation> switchReplaces_;
};

} // namespace albumen
