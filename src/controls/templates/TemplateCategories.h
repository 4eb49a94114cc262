#pragma once

// The categories of one template box and the templates they hold. A template is
// "<name>.data" (its description), "<name>.thumb" (a JPEG thumbnail) and, when it has
// one, "<name>.image"; templates may also be entries of a "LIB " library file.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

namespace albumen {

struct TZTTemplate {
    QString Category; // the category holding the entry now
    QString HomeCategory; // the category it was loaded into
    QString FileName; // "{token}\name.data", or the library file for a library entry
    QString Stem; // FileName without extension, or the entry's name
    QString Name; // the base name (template files only)
    int ImageSlots = 0;
    bool SinglePage = false;
    int TextSlots = 0;
    bool FromLibrary = false; // false only for the user's own templates
    bool InContainer = false;
    qint64 EntryOffset = 0; // payload position of a library entry
    QString Caption;
    bool Modified = false; // category or visibility changed: goes to the category file
    QString TemplateType;
    QString ExtraValue;
    bool Visible = false;
};

class TTemplateCategoryItem {
public:
    TTemplateCategoryItem(const QString& id, const QString& caption);
    TTemplateCategoryItem(const TTemplateCategoryItem&) = delete;
    TTemplateCategoryItem& operator=(const TTemplateCategoryItem&) = delete;

    QString Id;
    QString Caption;
    bool Fixed = true;
    bool Listed = true;
    // A library category the person renamed in some languages keeps those names in them and
    // its own caption in every other: the names given, by the language's index.
    QMap<int, QString> Renamed;

    int GetCount() const { return int(m_templates.size()); }
    TZTTemplate* GetTemplate(int index) const;
    TZTTemplate* AddNew();
    TZTTemplate* Add(std::unique_ptr<TZTTemplate> entry);
    // Takes the entry out without disposing of it; none when it is not here.
    std::unique_ptr<TZTTemplate> Remove(const TZTTemplate* entry);
    void Dispose(const TZTTemplate* entry);
    void Clear() { m_templates.clear(); }

private:
    std::vector<std::unique_ptr<TZTTemplate>> m_templates;
};

class TTemplateCategories {
public:
    int GetCount() const { return int(m_items.size()); }
    TTemplateCategoryItem* GetItem(int index) const;
    TTemplateCategoryItem* Add(const QString& id, const QString& caption);
    // Exact, case-sensitive compare.
    TTemplateCategoryItem* Find(const QString& id) const;
    int IndexOf(const TTemplateCategoryItem* item) const;
    // The first entry, in category order, whose Name equals the text exactly.
    TZTTemplate* FindTemplate(const QString& name) const;
    // One line of a category file: "id;listed;fixed;caption (UTF-8)". The category takes
    // the values (or is created with them) and moves to the position, which is clamped
    // into the list: a file naming one id twice must not push a category past the end.
    void ApplyLine(int position, const QByteArray& storedLine);
    // By id, ordinal compare: "$" (code 36) before digits and letters.
    void Sort();
    // Library entries go back to their home categories; the user's own templates lose
    // their three files (exactly those, by literal names); then the category goes.
    void Delete(TTemplateCategoryItem* item);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TTemplateCategoryItem>> m_items;
};

// Deletes "<stem>.data", ".thumb" and ".image" of a stored stem ("{_layout}\lt_1"): by
// their literal names, so that a name holding "*" or "?" matches nothing else. Names
// written on Windows are found whatever their case.
void DeleteTemplateFiles(const QString& storedStem);

} // namespace albumen
