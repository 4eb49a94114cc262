#pragma once

// The rows of the style editor without a window: the style classes of a vector document
// as groups (the class "svg" at the top level, a class with "link" merged into the group
// it names), one row per property, rows hidden by "link" and "noedit", and the partner
// rows shown and edited together with another ("fill" with "fill-opacity", "stroke" with
// "stroke-opacity", "text-anchor" with "baseline-anchor"). A committed edit writes the
// row (and its partner) and tells OnStylesChanged, sender first.
//
// As a Qt model it offers only the rows that are not hidden, two columns: the caption and
// the value.

#include "editors/style/StyleRules.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace albumen {

class TSVGImage;
class TSVGStyleSheet;

struct TZTStyleNode {
    TSVGStyleSheet* Sheet = nullptr; // the class the row belongs to; the event's sender
    QString Name; // property name, or class name for a group row
    QString Caption;
    QString Value; // empty for group rows
    TZTStyleNode* Partner = nullptr; // edited together with this row, hidden itself
    TZTStyleNode* Parent = nullptr; // none for top-level rows
    bool Group = false;
    bool Hidden = false;
    std::vector<std::unique_ptr<TZTStyleNode>> Children;

    TStylePropertyKind Kind() const
    {
        return Group ? TStylePropertyKind::None : StylePropertyKind(Name);
    }
    // Editable rows have a name, a value and an in-place editor of their kind.
    bool Editable() const;
};

// Sender (the style class), the changed property names and their new values.
using TZTStyleEditorEvent = std::function<void(
    TSVGStyleSheet* sender, const QStringList& properties, const QStringList& values)>;

class TZTStyleModel : public QAbstractItemModel {
    Q_OBJECT

public:
    static constexpr int NodeRole = Qt::UserRole + 1;
    enum Column { CaptionColumn = 0, ValueColumn = 1 };

    // The text of a language key, none when the language has no such key.
    using TCaptionLookup = std::function<std::optional<QString>(const QString& key)>;

    explicit TZTStyleModel(QObject* parent = nullptr);
    ~TZTStyleModel() override;

    void SetCaptionLookup(TCaptionLookup lookup) { m_lookup = std::move(lookup); }
    // Rebuilds the rows from the document's style classes.
    void LoadFromSvg(TSVGImage& document);
    void Clear();

    // Every top-level row, hidden ones included.
    const std::vector<std::unique_ptr<TZTStyleNode>>& TopLevel() const { return m_root.Children; }
    // The first row of that name under the group of that name ("" for the top level),
    // hidden ones included; none when missing.
    TZTStyleNode* Find(const QString& group, const QString& name) const;

    // Writes the row's value and, when it has a partner, the partner's (its current one
    // unless given), updates the view and fires OnStylesChanged with the row's class.
    void Commit(TZTStyleNode& node, const QString& value,
        const std::optional<QString>& partnerValue = std::nullopt);

    TZTStyleEditorEvent OnStylesChanged;

    TZTStyleNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TZTStyleNode* node, int column = CaptionColumn) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString caption(const QString& key, const QString& fallback) const;
    std::vector<TZTStyleNode*> visibleChildren(const TZTStyleNode& node) const;
    void addClass(TSVGStyleSheet& sheet);

    TZTStyleNode m_root;
    TCaptionLookup m_lookup;
};

} // namespace albumen
