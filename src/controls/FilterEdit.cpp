#include "controls/FilterEdit.h"

#include <QApplication>
#include <QClipboard>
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

void TFilterEdit::refuse()
{
    ++m_refused;
    QApplication::beep();
    emit Refused();
}

void TFilterEdit::pasteFiltered(const QString& text)
{
    int refused = 0;
    const QString kept = filtering() ? m_validator->Filtered(text, refused) : text;
    if (refused > 0)
        refuse();
    // A paste of refused characters only changes nothing; an empty one replaces the
    // selection, as any paste does.
    if (!kept.isEmpty() || (text.isEmpty() && hasSelectedText()))
        insert(kept);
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
    int refused = 0;
    const QString kept = data && data->hasText() && filtering() && !isReadOnly()
        ? m_validator->Filtered(data->text(), refused)
        : QString();
    if (refused == 0) {
        QLineEdit::dropEvent(event);
        return;
    }
    refuse();
    // The edit drops the accepted characters as it would drop the text; with none left the
    // drop is refused as one without text.
    QMimeData filtered;
    if (!kept.isEmpty())
        filtered.setText(kept);
    QDropEvent copy(event->position(), event->possibleActions(), &filtered, event->buttons(),
        event->modifiers(), event->type());
    copy.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

} // namespace albumen
