#pragma once

#include <QString>
#include <QStringList>

namespace albumen {

class TFBEdit;
class TFBObjectIni;

// The document's own object clipboard: each copied object is an ini file
// "{clipboard}\<id>.clp" (type "clipboard", the object's section with an empty page prefix)
// beside copies of the object's files. Pasting makes new objects with fresh ids from them.
class TFBClipboardManager {
public:
    explicit TFBClipboardManager(TFBEdit* edit);
    ~TFBClipboardManager();
    TFBClipboardManager(const TFBClipboardManager&) = delete;
    TFBClipboardManager& operator=(const TFBClipboardManager&) = delete;

    QStringList Files; // the clipboard files in the order of copying
    TFBEdit* Edit = nullptr;
    // A preview document shares the folder and never empties it.
    bool SharedWithPreview = false;

    // The clipboard folder (native path); empty when no temporary area is registered.
    static QString Folder();
    // Empties the folder (its sub-folders stay) and the list. A folder that expands to
    // nothing, "/", the home folder or a system folder is never emptied.
    void Clear();
    // Copies one object with its files; false when its clipboard file could not be written.
    bool Add(TFBObjectIni& keyStore);
    // One new object per listed file on the current placing page; the last one, or none.
    TFBObjectIni* Paste();
};

} // namespace albumen
