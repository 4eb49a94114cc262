#pragma once

// An edit that takes only characters of a chosen class (names, postal codes, e-mail,
// telephone, ports, colour and transfer codes). A refused character beeps and changes
// nothing; a paste or drop that holds one is refused whole with a beep, so that nothing
// reaches an order other than what the person copied. So is a paste or drop longer than
// the room the maximum length leaves, which a plain edit would cut: every box with a
// maximum length is one of these. Only the blanks of a field whose hint says it leaves
// them out are dropped from a paste. An empty paste is taken.

#include "controls/FilterValidator.h"

#include <QLineEdit>

class QComboBox;

namespace albumen {

// The characters a person's name may not hold: the ten digits and 31 signs
// (Windows Latin-1 codes 21 22 A7 24 25 26 2F 28 29 3D 3F 5C B4 60 2A 2B 27 23 5F 2E 3A
// 2C 3B 3C 3E 7E 3C 7C 40 5E B0), 41 characters.
QString NameFilterString();

class TFilterEdit;

// Makes the combo box editable with a filtered edit of that maximum length: a paste too long
// for it is refused whole, as in every other box with a maximum length.
TFilterEdit* SetEditableWithMaxLength(QComboBox* box, int maxLength);

class TFilterEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TFilterEdit(QWidget* parent = nullptr);

    TFilter Filter() const { return m_validator->Filter; }
    void SetFilter(TFilter filter);
    QString FilterString() const { return m_validator->FilterString; }
    void SetFilterString(const QString& characters);
    QString FilterExtra() const { return m_validator->FilterExtra; }
    void SetFilterExtra(const QString& characters);
    // Upper-cases everything typed or pasted.
    void SetUpperCase(bool upperCase);
    // The blanks of a pasted or dropped text that the field leaves out (say so in its hint).
    void SetPasteSeparators(TPasteSeparators separators);

    const TFilterValidator* Validator() const { return m_validator; }
    // How many inputs were refused (each with a beep).
    int RefusedCount() const { return m_refused; }

signals:
    // After each refused input (its beep has sounded).
    void Refused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refuse();
    void applyValidator();
    bool filtering() const;
    // Pastes the text whole, or refuses it whole.
    void pasteFiltered(const QString& text);
    // Whether the text goes in whole within the maximum length, beside what stays.
    bool fits(const QString& pasted, bool replacesSelection) const;

    TFilterValidator* m_validator;
    int m_refused = 0;
};

} // namespace albumen
