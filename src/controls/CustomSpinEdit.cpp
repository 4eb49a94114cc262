/*
 * Keeps a numeric field consistent around its text: reading parses the text through m_model, and
 * writing clamps, formats and replaces the text only when it differs. Key presses are screened
 * before the base class sees them, and whatever was typed is tidied when the focus comes or goes.
 * Text changes reach OnChange through one connection, which m_updating silences while
 * ChangeQuietly runs a change and then reports it itself.
 */
#include "controls/CustomSpinEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>

namespace albumen {

TCustomSpinEdit::TCustomSpinEdit(QWidget* parent) : QLineEdit(parent)
{
    setText(QStringLiteral("0"));
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_updating)
            Fire(OnChange, this);
    });
}

double TCustomSpinEdit::Value() const
{
    return m_model.Parse(text());
}

void TCustomSpinEdit::SetValue(double value)
{
    const QString shown = m_model.Format(m_model.Clamp(value));
    // Equal text is left alone because setText would reset the cursor, the selection, the undo
    // history and the modified flag.
    if (shown != text())
        setText(shown);
}

void TCustomSpinEdit::Reshow(double value)
{
    SetValue(value);
}

void TCustomSpinEdit::SetValueType(TValueType type)
{
    if (type == m_model.ValueType)
        return;
    // Read before the switch; afterwards the old text would be parsed under the new type.
    const double value = Value();
    m_model.SwitchValueType(type, text());
    Reshow(value);
}

void TCustomSpinEdit::SetValueAdd(const QString& suffix)
{
    if (suffix == m_model.ValueAdd)
        return;
    const double value = Value();
    m_model.ValueAdd = suffix;
    Reshow(value);
}

void TCustomSpinEdit::ChangeQuietly(const std::function<void()>& change)
{
    const QString before = text();
    m_updating = true;
    FireGuarded(change);
    m_updating = false;
    if (text().compare(before, Qt::CaseInsensitive) != 0) {
        // Set after the change, because a setText inside it clears the modified flag.
        setModified(true);
        Fire(OnChange, this);
    }
}

void TCustomSpinEdit::Refuse()
{
    ++m_refused;
    QApplication::beep();
}

void TCustomSpinEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (m_arrowKeys && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        Step(key == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The dialog's default button has its turn through the ignored event's
        // propagation; the field's own Enter behaviour follows.
        QLineEdit::keyPressEvent(event);
        EnterPressed();
        return;
    }
    // These shortcuts bypass the character filter below, so a locked field has to stop them here.
    if ((event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        && (!m_editorEnabled || isReadOnly())) {
        Refuse();
        return;
    }
    // Backspace carries a control character, which the printable test below would not catch.
    if (!m_editorEnabled && key == Qt::Key_Backspace) {
        Refuse();
        return;
    }
    const QString typed = event->text();
    // Ctrl together with Alt still counts as typing, since AltGr arrives that way on Windows.
    const bool shortcut
        = event->modifiers() & Qt::ControlModifier && !(event->modifiers() & Qt::AltModifier);
    if (!typed.isEmpty() && !shortcut) {
        for (const QChar c : typed) {
            const bool printable = c.unicode() >= 32;
            if ((printable && !m_editorEnabled) || !m_model.AcceptsChar(c, text())) {
                Refuse();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TCustomSpinEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Comes before selectAll, as replacing the text would drop the selection.
    SetValue(Value());
    if (m_autoSelect && event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void TCustomSpinEdit::focusOutEvent(QFocusEvent* event)
{
    // Done before the base class emits editingFinished, so that its listeners read the clamped
    // value.
    SetValue(Value());
    QLineEdit::focusOutEvent(event);
}

void TCustomSpinEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_editorEnabled) {
        event->accept();
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

} // namespace albumen
