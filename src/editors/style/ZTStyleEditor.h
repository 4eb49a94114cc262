#pragma once

// The style property tree: the rows of TZTStyleModel in two columns (caption, value),
// each value drawn as its kind shows it and edited in place in the value column, the
// edit starting as soon as a property row gets the focus. The captions come from the
// language section "StyleEditor", merged with the same section of the edition's own
// language file.

#include "editors/style/ZTStyleModel.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace albumen {

class TLanguageSource;
class TZTStyleEditor;

// Makes, fills, places and reads back the in-place editor of one edit.
class TZTStylePropertyEditLink : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TZTStylePropertyEditLink(TZTStyleEditor* tree);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(
        QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    QWidget* Editor() const { return m_editor; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // The user changed the editor's value: write it now.
    void commitNow(QWidget* editor);
    void paintValue(QPainter& painter, const QRect& cell, const TZTStyleNode& node) const;

    TZTStyleEditor* m_tree;
    mutable QPointer<QWidget> m_editor;
};

class TZTStyleEditor : public QTreeView {
    Q_OBJECT

public:
    explicit TZTStyleEditor(QWidget* parent = nullptr);
    ~TZTStyleEditor() override;

    // Rebuilds the tree from the document's style classes, all groups open.
    void LoadFromSvg(TSVGImage& document);

    TZTStyleModel& Model() const { return *m_model; }
    TZTStylePropertyEditLink& EditLink() const { return *m_link; }
    // The in-place editor open now, none when none is.
    QWidget* Editor() const { return m_link->Editor(); }
    // Starts editing the row's value (when it can be edited); false otherwise.
    bool EditNode(const TZTStyleNode* node);

    QStringList FontFilter;
    QStringList FontSizes;
    bool FontPreview = false;

    // Forwarded from the model: sender (the style class), names and values.
    TZTStyleEditorEvent OnStylesChanged;

    // A caption of the section "StyleEditor"; none when the language lacks the key.
    std::optional<QString> LanguageText(const QString& key) const;

signals:
    // Esc was pressed in an in-place editor; the edit is cancelled and the key used up.
    void EscapePressed();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawBranches(
        QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    TZTStyleModel* m_model;
    TZTStylePropertyEditLink* m_link;
    TLanguageSource* m_language = nullptr;
};

} // namespace albumen
