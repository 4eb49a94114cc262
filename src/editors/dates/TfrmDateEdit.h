#pragma once

// The special-dates editor: lists the days of a dates table (date and text), lets the
// user add, change and delete them, and writes the table back on OK. The table itself is
// document code (document/project/DatesTable.h); this window only edits its list.

#include "controls/QuietTeardown.h"
#include "document/project/DatesTable.h"

#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace albumen {

// The tree's in-place editors: a date picker in the date column, a borderless multi-line
// memo in the text column. It keeps the editor it made, so the form can finish or cancel
// the edit in progress.
class TPropertyEditLink : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Column { DateColumn = 0, TextColumn = 1 };
    static constexpr int MonthDayRole = Qt::UserRole; // QDate in the picker's leap year
    static constexpr int TypeRole = Qt::UserRole + 1;
    static constexpr int StyleRole = Qt::UserRole + 2;

    explicit TPropertyEditLink(QObject* parent);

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

    // Stores the open editor's value and closes it.
    void EndEdit();
    // Closes the open editor without storing its value.
    void CancelEdit();
    bool IsEditing() const { return !m_editor.isNull(); }
    QWidget* Editor() const { return m_editor; }
    QModelIndex EditedIndex() const { return m_index; }

    // The row colours: white and a light blue, alternating by row.
    static QColor RowColor(int row);

signals:
    // A date edit ended by Enter or by the picker's calendar (not by a cancel).
    void DateEditEnded(const QModelIndex& index);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    mutable QPointer<QWidget> m_editor;
    mutable QPersistentModelIndex m_index;
};

class TfrmDateEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDateEdit(QWidget* parent = nullptr);

    // Reads the table (the given stored name, or the user's default table, for which
    // the default check box is hidden) into the list. Throws dbf::DbaseError.
    void LoadDates(const QString& fileName = {});
    // Ends the edit in progress and writes the list as the table's content; throws
    // dbf::DbaseError or std::runtime_error, and the table then stays as it was.
    void SaveDates();

    const TDatesTable& Table() const { return m_table; }
    TPropertyEditLink* EditLink() const { return m_link; }

    QLabel* labTitle = nullptr;
    QTreeWidget* VST = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;
    QCheckBox* chkbDefault = nullptr;

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btAddClick();
    void btDeleteClick();
    void btOKClick();
    void btHelpClick();
    void dateEditEnded(const QModelIndex& index);
    void applyHeader();
    void fillTree(const std::vector<TDateEntry>& entries);
    std::vector<TDateEntry> listedEntries() const;
    QTreeWidgetItem* addItem(const TDateEntry& entry);
    void sortList();
    void updateDeleteButton();
    void editCell(QTreeWidgetItem* item, int column);

    TDatesTable m_table;
    TPropertyEditLink* m_link = nullptr;
    QuietTeardown m_quietTeardown{this}; // the last member: see its header
};

// Shows the editor for the table (a stored name such as "{home}\dates.dbf", or nothing
// for the user's default table); true when it was closed with OK and the table saved.
bool EditDates(const QString& fileName = {}, QWidget* parent = nullptr);

} // namespace albumen
