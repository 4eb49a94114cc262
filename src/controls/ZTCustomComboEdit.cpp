/*
 * Draws a framed box with a button at its right and shows the text in one of two ways: painted by
 * the box itself, or held by a line edit that exists only while the box is editable. Typed text
 * passes from the edit through eventFilter to editDone, which compares it with m_text and fires
 * OnEditDone only on a difference. Changes of size, button width or mode go through placeButton,
 * which keeps the edit clear of the button.
 */
#include "controls/ZTCustomComboEdit.h"

#include "foundation/ui/ReadingDirection.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace albumen {

TZTCustomComboEdit::TZTCustomComboEdit(QWidget* parent)
    : TZTPanel(parent),
      m_button(new QToolButton(this))
{
    SetBevelInner(TBevelCut::bvNone);
    SetBevelOuter(TBevelCut::bvNone);
    resize(121, 21);
    m_button->setObjectName(QStringLiteral("btButton"));
    m_button->setText(QStringLiteral("..."));
    // Without focus of its own the button leaves the focus in the edit when clicked, so a click
    // does not itself trigger editDone. A click handler that needs the typed text gets it from
    // Text(), which reads the edit directly.
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QToolButton::clicked, this, [this] { Fire(OnButtonClick, this); });
    placeButton();
}

QString TZTCustomComboEdit::Text() const
{
    return m_edit ? m_edit->text() : m_text;
}

QString TZTCustomComboEdit::ShownText() const
{
    return ShownLeftToRight(m_text);
}

void TZTCustomComboEdit::SetText(const QString& text)
{
    if (m_edit) {
        m_text = text; // set by the program: nothing to hand on
        // QLineEdit::setText moves the cursor to the end and clears the undo history, so it is
        // skipped when the text is already there.
        if (m_edit->text() != text)
            m_edit->setText(text);
        return;
    }
    if (text != m_text) {
        m_text = text;
        update();
    }
}

void TZTCustomComboEdit::SetEditable(bool editable)
{
    if (editable == Editable())
        return;
    if (editable) {
        m_edit = new QLineEdit(this);
        m_edit->setObjectName(QStringLiteral("Edit"));
        m_edit->setFrame(false);
        m_edit->setText(m_text);
        m_edit->installEventFilter(this);
        setFocusProxy(m_edit);
        setFocusPolicy(Qt::StrongFocus);
        // A child created after its parent has been shown stays hidden until it is shown
        // explicitly.
        m_edit->show();
    } else {
        // Must come before the delete: the typed text lives in the edit until then. It is kept for
        // the read-only box without firing OnEditDone.
        m_text = m_edit->text();
        setFocusProxy(nullptr);
        delete m_edit;
        m_edit = nullptr;
    }
    placeButton();
    update();
}

void TZTCustomComboEdit::editDone()
{
    if (!m_edit || m_edit->text() == m_text)
        return;
    // Updated before the event fires, so if the handler makes the edit lose focus, the second call
    // finds no difference and does not report the same text again.
    m_text = m_edit->text();
    Fire(OnEditDone, this);
}

bool TZTCustomComboEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusOut) {
            editDone();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                editDone();
                // Only Return and Enter are swallowed; the edit still gets its other keys and the
                // loss of focus.
                return true;
            }
        }
    }
    return TZTPanel::eventFilter(watched, event);
}

int TZTCustomComboEdit::ButtonWidth() const
{
    return m_buttonWidth;
}

void TZTCustomComboEdit::SetButtonWidth(int width)
{
    if (width == m_buttonWidth)
        return;
    m_buttonWidth = width;
    m_button->setVisible(width > 1);
    placeButton();
}

void TZTCustomComboEdit::placeButton()
{
    // The button holder is 17 high inside the single border.
    const int buttonHeight = std::min(17, height() - 4);
    // At 121 x 21 with a button 21 wide, the button sits at x = 98, y = 2 and is 17 high; the edit
    // then starts at 2 and is 95 wide.
    m_button->setGeometry(
        width() - m_buttonWidth - 2, (height() - buttonHeight) / 2, m_buttonWidth, buttonHeight);
    if (m_edit) {
        // isVisibleTo gives the button's own state even while the box is not yet shown; isVisible
        // would be false then and the edit would be laid over the button.
        const int right = m_button->isVisibleTo(this) ? m_button->x() : width() - 1;
        m_edit->setGeometry(2, 1, std::max(0, right - 3), height() - 2);
    }
}

void TZTCustomComboEdit::resizeEvent(QResizeEvent* event)
{
    TZTPanel::resizeEvent(event);
    placeButton();
}

void TZTCustomComboEdit::changeEvent(QEvent* event)
{
    TZTPanel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_button->setEnabled(isEnabled());
        update();
    }
}

void TZTCustomComboEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    // A one pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so
    // it is made smaller to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_edit)
        return; // the edit shows the text
    const int right = m_button->isVisible() ? m_button->x() : width();
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    DrawLineText(painter, QRect(0, 0, std::max(0, right), height()), 2, ShownText(),
        layoutDirection() == Qt::RightToLeft, Qt::AlignVCenter | Qt::TextSingleLine);
}

} // namespace albumen
