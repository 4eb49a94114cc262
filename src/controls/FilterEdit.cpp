#include "controls/FilterEdit.h"

#include <QApplication>
#include <QKeyEvent>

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

void TFilterEdit::applyValidator()
{
    // Without a filter nothing is checked; the validator goes so that the field behaves
    // as a plain edit.
    const bool filtering = m_validator->Filter != TFilter::fltNone || m_validator->UpperCase;
    setValidator(filtering ? m_validator : nullptr);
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

void TFilterEdit::keyPressEvent(QKeyEvent* event)
{
    // A backspace named among the forbidden characters of a name field is refused too.
    if (event->key() == Qt::Key_Backspace && Filter() == TFilter::fltNotAllow
        && FilterString().contains(QChar(8))) {
        refuse();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace albumen
