#pragma once

// The character classes of the filtered edit as a validator, so that every way text gets
// into the field is checked the same way: typing (Ctrl and AltGr held too), pasting and
// dropping. A text with one refused character is refused whole; the edit leaves the refused
// characters out of a paste or drop before it reaches the validator.

#include <QValidator>

namespace albumen {

enum class TFilter {
    fltNone, // everything
    fltNumeric, // digits and the extra characters
    fltAlpha, // ASCII letters and the extra characters
    fltAlphaNumeric, // ASCII letters, digits and the extra characters
    fltFloat, // digits, "-+,." and the extra characters
    fltNotAllow, // everything but the characters of FilterString
    fltOptional, // the characters of FilterString and the extra characters
};

// The accepted characters of a class, or of everything but them for fltNotAllow.
bool IsFilterCharAccepted(
    TFilter filter, const QString& filterString, const QString& filterExtra, QChar c);

class TFilterValidator : public QValidator {
    Q_OBJECT

public:
    explicit TFilterValidator(QObject* parent = nullptr);

    TFilter Filter = TFilter::fltNone;
    QString FilterString;
    QString FilterExtra;
    // Upper-cases what comes in before it is checked (the colour code, the transfer code).
    bool UpperCase = false;

    bool Accepts(const QString& text) const;
    // The characters of the text that are accepted, in order (upper-cased first where the
    // validator upper-cases); `refused` counts the ones left out.
    QString Filtered(const QString& text, int& refused) const;
    State validate(QString& input, int& position) const override;
};

} // namespace albumen
