#pragma once

#include "document/objects/FBObjectTypes.h"
#include "document/project/FBBookFormat.h"

#include <QString>
#include <memory>
#include <vector>

namespace albumen {

class ImageView;
class TFBDoublePage;
class TFBLayoutObject;
class TFBObjectIni;
class TZTScriptEngine;

// The open book and workspace controller. This holds what the pages and page objects read
// of the document; the workspace controller's layers, tools and commands build on it.
class TFBEdit {
public:
    explicit TFBEdit(ImageView* view = nullptr);
    virtual ~TFBEdit();
    TFBEdit(const TFBEdit&) = delete;
    TFBEdit& operator=(const TFBEdit&) = delete;

    ImageView* View() const { return view_; }

    std::vector<std::unique_ptr<TFBDoublePage>> DoublePages;
    int CurrentIndex = -1;
    TFBBookFormat BookFormat;
    unsigned ViewExtras = ViewExtra::All;
    // The selected object (none for nothing or the double page itself).
    TFBLayoutObject* Selected = nullptr;
    // The style's script engine (owned elsewhere); none while no style script is loaded.
    TZTScriptEngine* ScriptEngine = nullptr;
    // Set when an object script failed during the current load; the loader clears it, so
    // a broken script shows in the debug log once per load instead of once per object.
    bool ScriptErrorLogged = false;

    TFBDoublePage* GetCurrentDoublePage() const;
    int DoublePageCount() const { return int(DoublePages.size()); }
    int IndexOfDoublePage(const TFBDoublePage* page) const;
    // Right-to-left books mirror the first and last double pages.
    bool RightToLeft() const;

    // Whether any single page of any double page holds a key store with the id
    // (ignoring case).
    bool ObjectIdExists(const QString& id) const;
    TFBObjectIni* FindObjectById(const QString& id) const;

    // The placing geometry of the current double page.
    TFBPageGeometry GetPageGeometry() const;

private:
    ImageView* view_ = nullptr;
};

} // namespace albumen
