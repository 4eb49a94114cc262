/*
 * Keeps an ordered list of categories, each owning its templates through unique pointers, so
 * moving a template between categories transfers ownership and the raw pointers handed out are
 * only borrowed. Lookups scan in list order and give null or -1 when nothing matches. Category
 * lines place items by position while sorting reorders by id, so lines must be applied after a
 * sort to keep their effect. Deleting a category can also remove template files from disk.
 */
#include "controls/templates/TemplateCategories.h"

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/text/StringFields.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace albumen {

TTemplateCategoryItem::TTemplateCategoryItem(const QString& id, const QString& caption)
    : Id(id),
      Caption(caption)
{
}

TZTTemplate* TTemplateCategoryItem::GetTemplate(int index) const
{
    return index >= 0 && index < GetCount() ? m_templates[size_t(index)].get() : nullptr;
}

TZTTemplate* TTemplateCategoryItem::AddNew()
{
    return Add(std::make_unique<TZTTemplate>());
}

TZTTemplate* TTemplateCategoryItem::Add(std::unique_ptr<TZTTemplate> entry)
{
    // The template itself stays put on the heap when the vector grows, so pointers returned
    // earlier remain valid. The entry must not be null, since FindTemplate dereferences each one.
    m_templates.push_back(std::move(entry));
    return m_templates.back().get();
}

std::unique_ptr<TZTTemplate> TTemplateCategoryItem::Remove(const TZTTemplate* entry)
{
    const auto it = std::find_if(m_templates.begin(), m_templates.end(),
        [entry](const std::unique_ptr<TZTTemplate>& item) { return item.get() == entry; });
    if (it == m_templates.end())
        return nullptr;
    // Ownership has to leave the slot before the erase, which would otherwise destroy the
    // template.
    std::unique_ptr<TZTTemplate> taken = std::move(*it);
    m_templates.erase(it);
    return taken;
}

void TTemplateCategoryItem::Dispose(const TZTTemplate* entry)
{
    // Dropping the returned pointer destroys the template; an entry not held here is left alone.
    Remove(entry);
}

TTemplateCategoryItem* TTemplateCategories::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[size_t(index)].get() : nullptr;
}

TTemplateCategoryItem* TTemplateCategories::Add(const QString& id, const QString& caption)
{
    // No check for an existing id: with duplicates, Find returns the earlier one.
    m_items.push_back(std::make_unique<TTemplateCategoryItem>(id, caption));
    return m_items.back().get();
}

TTemplateCategoryItem* TTemplateCategories::Find(const QString& id) const
{
    for (const auto& item : m_items)
        if (item->Id == id)
            return item.get();
    return nullptr;
}

int TTemplateCategories::IndexOf(const TTemplateCategoryItem* item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

TZTTemplate* TTemplateCategories::FindTemplate(const QString& name) const
{
    for (const auto& item : m_items)
        for (int i = 0; i < item->GetCount(); ++i)
            if (item->GetTemplate(i)->Name == name)
                return item->GetTemplate(i);
    return nullptr;
}

void TTemplateCategories::ApplyLine(int position, const QByteArray& storedLine)
{
    // The caption is stored as UTF-8; the other fields are plain ASCII.
    const QString line = QString::fromUtf8(storedLine);
    const QString id = GetToken(1, line, u';');
    const bool listed = GetToken(2, line, u';') == QLatin1String("1");
    const bool fixed = GetToken(3, line, u';') == QLatin1String("1");
    const QString caption = GetToken(4, line, u';');
    TTemplateCategoryItem* item = Find(id);
    if (item == nullptr)
        item = Add(id, caption);
    item->Caption = caption;
    item->Fixed = fixed;
    item->Listed = listed;
    const int from = IndexOf(item);
    // Clamped after a possible Add, so the list holds at least one item and the upper bound is
    // never negative.
    const int to = std::clamp(position, 0, GetCount() - 1);
    if (from == to)
        return;
    std::unique_ptr<TTemplateCategoryItem> moving = std::move(m_items[size_t(from)]);
    m_items.erase(m_items.begin() + from);
    // The position is the final index, counted after the erase: moving item 0 of 3 to 2 leaves two
    // items and inserts at the end.
    m_items.insert(m_items.begin() + to, std::move(moving));
}

void TTemplateCategories::Sort()
{
    std::stable_sort(m_items.begin(), m_items.end(),
        [](const auto& a, const auto& b) { return QString::compare(a->Id, b->Id) < 0; });
}

void TTemplateCategories::Delete(TTemplateCategoryItem* item)
{
    // Turns away null and categories of another list before the pointer is dereferenced.
    if (IndexOf(item) < 0)
        return;
    // Each pass takes the first entry out, by transfer or disposal, so the loop ends.
    while (item->GetCount() > 0) {
        TZTTemplate* entry = item->GetTemplate(0);
        if (entry->FromLibrary && entry->HomeCategory != item->Id) {
            TTemplateCategoryItem* home = Find(entry->HomeCategory);
            // A missing home is recreated with a caption made from its id; growing the list does
            // not invalidate the item pointer.
            if (home == nullptr)
                home = Add(entry->HomeCategory, UpperCaseCharAt(entry->HomeCategory, 1));
            std::unique_ptr<TZTTemplate> taken = item->Remove(entry);
            taken->Category = taken->HomeCategory;
            taken->Modified = true;
            home->Add(std::move(taken));
        } else {
            // Files go first, because Dispose frees the entry that holds the stem. Library entries
            // already at home are only dropped from memory.
            if (!entry->FromLibrary && !entry->Stem.isEmpty())
                DeleteTemplateFiles(entry->Stem);
            item->Dispose(entry);
        }
    }
    m_items.erase(m_items.begin() + IndexOf(item));
}

void DeleteTemplateFiles(const QString& storedStem)
{
    if (storedStem.isEmpty())
        return;
    for (const char* extension : {".data", ".thumb", ".image"}) {
        const QString path = ExpandToNativePath(storedStem + QLatin1String(extension));
        const QFileInfo info(path);
        // A folder of that name is not a template file; a link goes, never its target.
        if (info.isFile() || info.isSymLink())
            QFile::remove(path);
    }
}

} // namespace albumen
