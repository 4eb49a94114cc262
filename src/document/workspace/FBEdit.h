#pragma once

#include "document/objects/FBObjectTypes.h"
#include "document/project/FBBookFormat.h"
#include "document/project/ZTProject.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace albumen {

namespace ini {
class IniFile;
}
class ImageView;
class TFBClipboardManager;
class TFBDoublePage;
class TFBLayoutObject;
class TFBObjectIni;
class TFBSinglePage;
class TZTScriptEngine;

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
    // Saves a page object into the step begun (kind, what, the object's id).
    std::function<void(int kind, int what, const QString& id)> SaveObject;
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
};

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
    QStringList ImageUse; // MD5 keys of the photos the book uses
    TFBTemplateHooks Templates;
    TFBUndoHooks UndoHooks;
    TFBPageStripLink* PageStrip = nullptr;
    std::function<void(TFBEdit*)> OnNavigate;
    // Installs paint-stage set n on a view (the paint-stage module fills it; without it a
    // render draws the page objects on the view's colour).
    std::function<void(ImageView&, int set)> InstallPaintStages;
    std::unique_ptr<TFBClipboardManager> Clipboard;

    TFBDoublePage* GetCurrentDoublePage() const;
    int DoublePageCount() const { return int(DoublePages.size()); }
    int IndexOfDoublePage(const TFBDoublePage* page) const;
    // Right-to-left books mirror the first and last double pages; the direction is the
    // interface language's when the editor is made.
    bool RightToLeftBook = false;
    bool RightToLeft() const { return RightToLeftBook; }

    // Whether any single page of any double page holds a key store with the id
    // (ignoring case).
    bool ObjectIdExists(const QString& id) const;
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

private:
    std::unique_ptr<TZTScriptEngine> script_;
};

} // namespace albumen
