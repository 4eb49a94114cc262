/*
 * Turns the style classes of a document into a tree of rows, groups with their properties below
 * them, and serves it to Qt views in two columns. Loading copies names and values into nodes,
 * marks some as hidden and ties pairs such as fill and fill-opacity together. Hidden nodes stay in
 * the tree, so row numbers are counted over the visible ones only. Edits enter through Commit,
 * which changes the nodes, tells the views and passes names and values to OnStylesChanged; the
 * style class itself is not written here.
 */
#include "editors/style/ZTStyleModel.h"

#include "imaging/vector/SVGImage.h"

namespace albumen {

namespace {

const std::pair<const char*, const char*> kPartners[] = {
    {"fill", "fill-opacity"},
    {"stroke", "stroke-opacity"},
    {"text-anchor", "baseline-anchor"},
};

} // namespace

bool TZTStyleNode::Editable() const
{
    return !Group && !Name.isEmpty() && !Value.isEmpty() && StylePropertyEditable(Kind());
}

TZTStyleModel::TZTStyleModel(QObject* parent) : QAbstractItemModel(parent)
{
}

TZTStyleModel::~TZTStyleModel() = default;

// For fill in a class named title the keys tried are "title-fill", then "fill"; if the lookup
// knows neither, "fill" itself is shown. Without a fallback, as for groups, the key is shown.
QString TZTStyleModel::caption(const QString& key, const QString& fallback) const
{
    if (m_lookup)
        if (const std::optional<QString> text = m_lookup(key))
            return *text;
    if (fallback.isEmpty())
        return key;
    if (m_lookup)
        if (const std::optional<QString> text = m_lookup(fallback))
            return *text;
    return fallback;
}

void TZTStyleModel::Clear()
{
    beginResetModel();
    m_root.Children.clear();
    endResetModel();
}

void TZTStyleModel::LoadFromSvg(TSVGImage& document)
{
    // Indexes carry bare node pointers, so nodes may be destroyed only between the two reset
    // calls, which make views drop the indexes they hold.
    beginResetModel();
    m_root.Children.clear();
    // The order counts: a link is matched against groups already added, so a class linked to a
    // later one gets a group of its own.
    for (const auto& sheet : document.StyleSheets)
        addClass(*sheet);
    endResetModel();
}

// The properties of "svg" become top-level rows, those of a linked class join the group its link
// names, and other classes open a group. Nodes keep a plain pointer to the sheet, so the document
// has to outlive them.
void TZTStyleModel::addClass(TSVGStyleSheet& sheet)
{
    TZTStyleNode* parent = &m_root;
    bool merged = false;
    bool ownGroup = false;
    if (sheet.Name != QLatin1String("svg")) {
        const QString link = sheet.GetValue(QStringLiteral("link"));
        if (!link.isEmpty())
            for (const auto& row : m_root.Children)
                if (row->Group && row->Name == link) {
                    parent = row.get();
                    merged = true;
                    break;
                }
        if (!merged) {
            auto group = std::make_unique<TZTStyleNode>();
            group->Sheet = &sheet;
            group->Name = sheet.Name;
            group->Caption = caption(sheet.Name, {});
            group->Group = true;
            parent = group.get();
            ownGroup = true;
            m_root.Children.push_back(std::move(group));
        }
    }
    // Where this class's rows begin. Joining a group of 3 rows with 2 more gives first = 3, and a
    // noedit of "all" then hides rows 3 and 4 but not the earlier ones.
    const size_t first = parent->Children.size();
    for (const auto& [name, value] : sheet.Items) {
        auto row = std::make_unique<TZTStyleNode>();
        row->Sheet = &sheet;
        row->Name = name;
        row->Value = value;
        row->Parent = parent == &m_root ? nullptr : parent;
        row->Caption = merged ? caption(sheet.Name, {})
                              : caption(sheet.Name + QLatin1Char('-') + name, name);
        parent->Children.push_back(std::move(row));
    }

    // Hidden: "link" always, the names "noedit" lists and "noedit" itself. The test is a
    // plain substring test ("width," is found in "stroke-width,"), which stored styles
    // may rely on.
    const QString noedit = sheet.GetValue(QStringLiteral("noedit"));
    // Names are looked for with their comma, so the list needs one at its end: "fill,stroke" gives
    // "link,fill,stroke,", which holds "stroke," but not "stroke-width,".
    QString hidden = QStringLiteral("link,");
    if (!noedit.isEmpty())
        hidden += noedit + QLatin1Char(',');
    for (const auto& row : parent->Children)
        if (hidden.contains(row->Name + QLatin1Char(','))
            || (row->Sheet == &sheet && row->Name == QLatin1String("noedit")))
            row->Hidden = true;
    if (noedit == QLatin1String("all")) {
        if (ownGroup)
            parent->Hidden = true;
        for (size_t i = first; i < parent->Children.size(); ++i)
            parent->Children[i]->Hidden = true;
    }

    // Partners, of the same class where it has both
    for (const auto& [main, partner] : kPartners)
        for (const auto& row : parent->Children) {
            if (row->Name != QLatin1String(main) || row->Partner)
                continue;
            // Takes the first match and lets it be replaced only by one of the row's own class,
            // when the first came from another.
            TZTStyleNode* found = nullptr;
            for (const auto& other : parent->Children)
                if (other->Name == QLatin1String(partner)
                    && (!found || (other->Sheet == row->Sheet && found->Sheet != row->Sheet)))
                    found = other.get();
            if (found) {
                row->Partner = found;
                found->Hidden = true;
            }
        }
}

// An empty group name searches the top level. Hidden rows are found as well.
TZTStyleNode* TZTStyleModel::Find(const QString& group, const QString& name) const
{
    const TZTStyleNode* parent = &m_root;
    if (!group.isEmpty()) {
        parent = nullptr;
        for (const auto& row : m_root.Children)
            if (row->Group && row->Name == group) {
                parent = row.get();
                break;
            }
        if (!parent)
            return nullptr;
    }
    for (const auto& row : parent->Children)
        if (!row->Group && row->Name == name)
            return row.get();
    return nullptr;
}

// A partner is reported even when its value did not change: a fill set to "#FF0000" arrives as
// fill and fill-opacity, with the stored opacity beside the new colour.
void TZTStyleModel::Commit(
    TZTStyleNode& node, const QString& value, const std::optional<QString>& partnerValue)
{
    node.Value = value;
    QStringList names{node.Name};
    QStringList values{value};
    if (node.Partner) {
        if (partnerValue)
            node.Partner->Value = *partnerValue;
        names << node.Partner->Name;
        values << node.Partner->Value;
    }
    const QModelIndex cell = IndexOf(&node, ValueColumn);
    if (cell.isValid())
        emit dataChanged(cell, cell);
    if (OnStylesChanged)
        OnStylesChanged(node.Sheet, names, values);
}

// A row number is a place in this list, not in Children: with the second of three hidden, the
// third is row 1. index, rowCount and IndexOf all count this way and have to agree.
std::vector<TZTStyleNode*> TZTStyleModel::visibleChildren(const TZTStyleNode& node) const
{
    std::vector<TZTStyleNode*> rows;
    for (const auto& row : node.Children)
        if (!row->Hidden)
            rows.push_back(row.get());
    return rows;
}

TZTStyleNode* TZTStyleModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TZTStyleNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TZTStyleModel::IndexOf(const TZTStyleNode* node, int column) const
{
    if (!node || node->Hidden)
        return {};
    const TZTStyleNode& parent = node->Parent ? *node->Parent : m_root;
    if (node->Parent && node->Parent->Hidden)
        return {};
    const std::vector<TZTStyleNode*> rows = visibleChildren(parent);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == node)
            return createIndex(int(i), column, const_cast<TZTStyleNode*>(node));
    return {};
}

QModelIndex TZTStyleModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column > 1 || row < 0)
        return {};
    const TZTStyleNode* node = parent.isValid() ? NodeOf(parent) : &m_root;
    if (!node)
        return {};
    const std::vector<TZTStyleNode*> rows = visibleChildren(*node);
    if (size_t(row) >= rows.size())
        return {};
    return createIndex(row, column, rows[size_t(row)]);
}

QModelIndex TZTStyleModel::parent(const QModelIndex& child) const
{
    const TZTStyleNode* node = NodeOf(child);
    return node && node->Parent ? IndexOf(node->Parent) : QModelIndex();
}

int TZTStyleModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TZTStyleNode* node = parent.isValid() ? NodeOf(parent) : &m_root;
    return node ? int(visibleChildren(*node).size()) : 0;
}

int TZTStyleModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant TZTStyleModel::data(const QModelIndex& index, int role) const
{
    const TZTStyleNode* node = NodeOf(index);
    if (!node)
        return {};
    // Packed as void* because the delegate's nodeOf unpacks exactly that type.
    if (role == NodeRole)
        return QVariant::fromValue(static_cast<void*>(const_cast<TZTStyleNode*>(node)));
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() == CaptionColumn)
        return node->Caption;
    return node->Group ? QString() : StyleDisplayText(node->Kind(), node->Value);
}

Qt::ItemFlags TZTStyleModel::flags(const QModelIndex& index) const
{
    const TZTStyleNode* node = NodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The view's edit refuses a cell without this flag; the delegate's createEditor applies the
    // same Editable test.
    if (index.column() == ValueColumn && node->Editable())
        result |= Qt::ItemIsEditable;
    return result;
}

} // namespace albumen
