#pragma once

// The program's combo box: items that are exactly "-" are separator lines that cannot be
// chosen, items starting with "+" are group headings, and "|" splits an item into
// columns (all shown in the list, only the first in the closed box). Windows keep their
// choices as counted positions that skip the separators.

#include "controls/NotifyEvent.h"

#include <QComboBox>

namespace albumen {

class TZTComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TZTComboBox(QWidget* parent = nullptr);

    // The selected position counted without the "-" items before it; -1 with none.
    int GetSelectedIndex() const;
    // Selects the n-th item that is not "-". A position that names no item (a stale
    // value from the settings) changes nothing and is logged; false then.
    bool SetSelectedIndex(int n);

    // The user chose an item (a separator choice has been turned back already).
    TNotifyEvent OnChange;
    // Draws an item instead of the built-in drawing when set (painter, rectangle, index,
    // selected).
    std::function<void(QPainter& painter, const QRect& rect, int index, bool selected)> OnDrawItem;

    // The text shown in the closed box for an item: its first column.
    static QString FirstColumn(const QString& item);
    // The text shown in the list: every "|" as a space.
    static QString ListText(const QString& item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void userSelected(int index);

    int m_lastIndex = -1;
};

} // namespace albumen
