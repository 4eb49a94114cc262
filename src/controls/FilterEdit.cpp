#include "controls/FilterEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace albumen {

QString NameFilterString()
{
    static const char kSigns[] = "0123456789"
                                 "\x21\x22\xA7\x24\x25\x26\x2F\x28\x29\x3D\x3F\x5C\xB4\x60\x2A"
                                 "\x2B\x27\x23\x5F\x2E\x3A\x2C\x3B\x3C\x3E\x7E\x3C\x7C\x40\x5E"
                                 "\xB0";
    return QString::fromLatin1(kSigns, sizeof kSigns - 1);
}

TFilterEdit* SetEditableWithMaxLength(QComboBox* box, int maxLength)
{
    auto* edit = new TFilterEdit(box);
    box->setEditable(true);
    box->setLineEdit(edit);
    edit->setMaxLength(maxLength);
    return edit;
}

TFilterEdit::TFilterEdit(QWidget* parent)
    : QLineEdit(parent),
      m_validator(new TFilterValidator(this))
{
    connect(this, &QLineEdit::inputRejected, this, [this] { refuse(); });
    applyValidator();
}

bool TFilterEdit::filtering() const
{
    return m_validator->Filter != TFilter::fltNone || m_validator->UpperCase;
}

void TFilterEdit::applyValidator()
{
    // Without a filter nothing is checked; the validator goes so that the field behaves
    // as a plain edit.
    setValidator(filtering() ? m_validator : nullptr);
}

void TFilterEdit::SetFilter(TFilter filter)
{
    m_validator->Filter = filter;
    applyValidator();
}

void TFilterEdit::SetFilterString(const QString& characters)
{
    m_validator->FilterString = characters;
}

void TFilterEdit::SetFilterExtra(const QString& characters)
{
    m_validator->FilterExtra = characters;
}

void TFilterEdit::SetUpperCase(bool upperCase)
{
    m_validator->UpperCase = upperCase;
    applyValidator();
}

void TFilterEdit::SetPasteSeparators(TPasteSeparators separators)
{
    m_validator->PasteSeparators = separators;
}

void TFilterEdit::refuse()
{
    ++m_refused;
    QApplication::beep();
    emit Refused();
}

bool TFilterEdit::fits(const QString& pasted, bool replacesSelection) const
{
    const qsizetype kept = text().size() - (replacesSelection ? selectedText().size() : 0);
    return kept + pasted.size() <= maxLength();
}

void TFilterEdit::pasteFiltered(const QString& text)
{
    std::optional<QString> pasted = filtering() ? m_validator->Pasted(text) : text;
    // the edit itself would keep only the beginning of a text too long for it
    if (pasted && !fits(*pasted, true))
        pasted.reset();
    if (!pasted) {
        refuse();
        return;
    }
    // An empty paste replaces the selection, as any paste does; one of nothing but blanks
    // the field leaves out changes nothing.
    if (!pasted->isEmpty() || (text.isEmpty() && hasSelectedText()))
        insert(*pasted);
}

void TFilterEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        pasteFiltered(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
        event->accept();
        return;
    }
    // A backspace named among the forbidden characters of a name field is refused too.
    if (event->key() == Qt::Key_Backspace && Filter() == TFilter::fltNotAllow
        && FilterString().contains(QChar(8))) {
        refuse();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TFilterEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's Paste item is the one wired to paste(); it is wired to the filter instead.
    // Qt wires it by name (6.4) or by function pointer, and each way is undone only its own.
    for (QAction* item : menu->actions()) {
        if (disconnect(item, &QAction::triggered, this, &QLineEdit::paste)
            || disconnect(item, SIGNAL(triggered()), this, SLOT(paste())))
            connect(item, &QAction::triggered, this, [this] {
                pasteFiltered(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
            });
    }
    menu->popup(event->globalPos());
}

void TFilterEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the X selection.
    if (event->button() == Qt::MiddleButton && !isReadOnly()
        && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteFiltered(QGuiApplication::clipboard()->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TFilterEdit::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasText() || isReadOnly()) {
        QLineEdit::dropEvent(event);
        return;
    }
    std::optional<QString> pasted = filtering() ? m_validator->Pasted(data->text()) : data->text();
    // text moved within the edit leaves its old place
    if (pasted && !fits(*pasted, event->source() == this && event->dropAction() == Qt::MoveAction))
        pasted.reset();
    if (!pasted) {
        refuse();
        event->ignore();
        return;
    }
    if (*pasted == data->text()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // The edit drops the text without the blanks it leaves out as it would drop the text.
    QMimeData kept;
    kept.setText(*pasted);
    QDropEvent copy(event->position(), event->possibleActions(), &kept, event->buttons(),
        event->modifiers(), event->type());
    copy.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

} // namespace albumen
