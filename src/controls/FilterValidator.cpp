/*
 * Decides character by character whether a text may enter a filtered field. IsFilterCharAccepted
 * judges one character and Accepts applies it to a whole text. On that rest validate, for edits
 * the line edit makes itself, and Pasted, for text brought in whole. Both upper-case before they
 * check, so the filter sees the final characters.
 */
#include "controls/FilterValidator.h"

namespace albumen {
namespace {

// Plain ranges, unlike QChar::isLetter, so an umlaut is no letter here.
bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiDigit(QChar c)
{
    const char16_t u = c.unicode();
    return u >= '0' && u <= '9';
}

} // namespace

bool IsFilterCharAccepted(
    TFilter filter, const QString& filterString, const QString& filterExtra, QChar c)
{
    switch (filter) {
    case TFilter::fltNone:
        return true;
    case TFilter::fltNumeric:
        return isAsciiDigit(c) || filterExtra.contains(c);
    case TFilter::fltAlpha:
        return isAsciiLetter(c) || filterExtra.contains(c);
    case TFilter::fltAlphaNumeric:
        return isAsciiLetter(c) || isAsciiDigit(c) || filterExtra.contains(c);
    case TFilter::fltFloat:
        return isAsciiDigit(c) || QStringLiteral("-+,.").contains(c) || filterExtra.contains(c);
    case TFilter::fltNotAllow:
        // The extra characters play no part in this class.
        return !filterString.contains(c);
    case TFilter::fltOptional:
        return filterString.contains(c) || filterExtra.contains(c);
    }
    return false;
}

TFilterValidator::TFilterValidator(QObject* parent) : QValidator(parent)
{
}

bool TFilterValidator::Accepts(const QString& text) const
{
    for (const QChar c : text) {
        if (!IsFilterCharAccepted(Filter, FilterString, FilterExtra, c))
            return false;
    }
    return true;
}

std::optional<QString> TFilterValidator::Pasted(const QString& text) const
{
    QString pasted = UpperCase ? text.toUpper() : text;
    // Blanks go before the check: with fltNumeric, "030 1234" becomes "0301234" and passes.
    if (PasteSeparators == TPasteSeparators::BlanksLeftOut)
        pasted.removeIf([](QChar c) { return c.isSpace(); });
    if (!Accepts(pasted))
        return std::nullopt;
    return pasted;
}

// Never Intermediate, so an edit is either taken or rejected at once.
QValidator::State TFilterValidator::validate(QString& input, int&) const
{
    if (UpperCase)
        input = input.toUpper();
    return Accepts(input) ? Acceptable : Invalid;
}

} // namespace albumen
