#pragma once

// The data side of a template box: finds the templates of one group ("cover",
// "background", "layout", or the image editor's "effects") on disk, sorts them into
// categories with captions in the interface language, and applies the user's own
// arrangement from a category file.
//
// Stored paths (style lists, category files, template names) are Windows texts: "\" is
// turned into "/" before tokens are expanded, and a name that differs in case from the
// file on disk is still found. One damaged file is logged and skipped; it never empties
// the rest of the library.

#include "controls/templates/TemplateCategories.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace albumen {

namespace ini {
class IniFile;
}

struct TCategoryListEntry {
    QString Caption;
    TTemplateCategoryItem* Item = nullptr;
};

class TTemplateCatalogue {
public:
    // Counts read from ini files are capped so that a damaged file cannot make us spin.
    static constexpr int MaxListCount = 10000;

    TTemplateCategories& Categories() { return m_categories; }
    const TTemplateCategories& Categories() const { return m_categories; }

    // Index of the interface language in the edition's language list (0 until set).
    int LanguageIndex = 0;
    // Called whenever a loader drops the whole content: the box frees its thumbnails.
    std::function<void()> OnCleared;

    // The library load of one group; replaces the content.
    void LoadTemplates(const QString& folderToken, const QString& styleFile,
        const QString& extraKey, const QString& captionsGroup, const QString& listSection);
    // Adds every template file of a folder (the user's own templates with custom set).
    void AddFromFolder(const QString& folderToken, const QString& captionsGroup,
        const QString& extraKey, bool custom);
    // Replaces the content with every template file of a folder (the image editor's effects).
    void LoadFromFolder(
        const QString& folder, const QString& captionsGroup, const QString& extraKey);

    void AddTemplateFile(
        const QString& folderToken, const QString& file, bool visible, const QString& extraKey);
    void LoadLibraryFile(const QString& file);
    // `path` is a native folder with a trailing "/".
    void LoadCategoryCaptions(const QString& path, const QString& group);
    // Adds the files an entry of a style list names to `files`; `groupFolder` is the
    // expanded group folder.
    static void CollectFiles(const QString& entry, bool visible, const QString& groupFolder,
        std::vector<std::pair<QString, bool>>& files);

    void ApplyCategoryFile(const QString& file);
    // The line of the user category file for a category as the manager shows it:
    // "id;listed;fixed;caption", and ";" + the language's index after a caption the person
    // gave a library category, which has captions of its own in every language.
    QByteArray CategoryFileLine(
        const QString& id, bool listed, bool fixed, const QString& shownCaption) const;

    QString CaptionOf(const QString& id) const;
    QList<TCategoryListEntry> GetCategoryList() const;
    void MoveTemplate(const QString& fromId, const QString& toId, TZTTemplate* entry);
    void ClearCategories();

    const QStringList& CaptionLines() const { return m_captions; }

private:
    TTemplateCategoryItem* findOrAdd(const QString& id);
    // The captions the edition gives a library category, one per language; none for a
    // category of the user's.
    QStringList languageCaptionsOf(const QString& id) const;
    void addFolder(const QString& folderToken, const QString& captionsGroup,
        const QString& extraKey, bool fromLibrary, bool skipEmptyCategory);
    void clearAll();

    TTemplateCategories m_categories;
    QStringList m_captions;
};

// The name a template's description gives it in the language at `languageIndex` of the
// edition's list: its [common] `captions` ("Heart;Herz;לב") where they name that language,
// else its `name` as older and the user's own templates have only that.
QString TemplateCaption(const ini::IniFile& description, int languageIndex);
// Fills the template's description fields from its ".data" file, its caption in the language
// at `languageIndex`, and loads its ".thumb" picture (resampled to exactly `thumbSize` when
// `stretch`). False when either fails.
bool LoadTemplateInfo(
    TZTTemplate& entry, QSize thumbSize, bool stretch, int languageIndex, QImage& picture);
// The thumbnail of a library entry: the image blob behind the payload's first chunk header.
bool LoadLibraryThumb(const QString& file, qint64 offset, QImage& picture);

} // namespace albumen
