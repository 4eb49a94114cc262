#pragma once

#include <QString>

namespace albumen {

namespace ini {
class IniFile;
}
class Bitmap32;
class TFBDoublePage;
class TFBEdit;
class TFBSinglePage;

// A template item "file|kind" taken apart. The kind is the last "|" field only when it is
// one of the known kinds, so a Linux file name holding "|" stays whole.
struct TFBTemplateItem {
    QString File;
    QString Kind; // lower case; empty when the item names none
    static TFBTemplateItem Parse(const QString& item);
};

// The template file's name without its extension (the extension of the file-name part
// only; tokens and folders are kept).
QString TemplateBaseName(const QString& file);
// The native name of the template's description "<base>.data".
QString TemplateDescriptionFile(const QString& file);

// Makes the page's background show a template or a photo. On failure the page keeps the
// background it had (a new one is removed again) and the result is false.
bool AssignBackground(TFBSinglePage& page, const QString& item, bool onePage);
bool AssignCover(TFBSinglePage& page, const QString& item, bool newPage, bool withoutLayout,
    bool withoutBackground);
// Applies a layout template to one page; a new page reuses none of its objects.
void AssignLayout(TFBSinglePage& page, const QString& file, bool newPage);
void ApplyLayoutFile(TFBSinglePage& page, const ini::IniFile& description, bool newPage);
// Splits a two-page layout at the fold over the pages of a middle double page.
void ApplyDoubleLayout(TFBDoublePage& doublePage, const QString& file);
// Numbers the objects of the double page that have no `index` yet.
void NumberLayoutObjects(TFBDoublePage& doublePage);

// What a saved template takes from the double page.
enum TFBTemplateCode : int {
    tcCover = 0,
    tcCoverBackground = 1, // cover without layout
    tcCoverLayout = 2, // cover without background
    tcDoubleBackground = 3,
    tcLeftBackground = 4,
    tcRightBackground = 5,
    tcDoubleLayout = 6,
    tcLeftLayout = 7,
    tcRightLayout = 8,
};
// Writes "<file>.data" (and ".image", ".thumb") from a double page; false when the
// description could not be written.
bool WriteTemplateFile(TFBDoublePage& doublePage, const QString& file, const QString& category,
    const Bitmap32* thumbnail, int code, const QString& source, const QString& subtype);
// The per-page part; the pictures go beside the description (`baseName`, native, without
// extension; empty: the description's own file name).
void WriteTemplateObjects(TFBSinglePage& page, ini::IniFile& description, int code,
    const Bitmap32* thumbnail, const QString& baseName = QString());

// Lets the pages of a new double page get their templates through these functions.
void InstallTemplateHooks(TFBEdit& edit);

} // namespace albumen
