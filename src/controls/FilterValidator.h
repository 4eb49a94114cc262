#pragma once

// The character classes of the filtered edit as a validator, so that every way text gets
// into the field is checked the same way: typing (Ctrl and AltGr held too), pasting and
// dropping. A text with one refused character is refused whole: a paste that the field
// would take only in part would change what the person copied (an address, a number)
// without their seeing it.

#include <QValidator>

#include <optional>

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

// What a paste or drop may leave out without refusing the text: nothing, or the blanks
// that copied numbers carry between their groups ("030 1234"), where the field's hint
// says so.
enum class TPasteSeparators { Kept, BlanksLeftOut };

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
    TPasteSeparators PasteSeparators = TPasteSeparators::Kept;

    bool Accepts(const QString& text) const;
    // The text a paste or drop puts in (upper-cased where the validator upper-cases, without
    // the separators it may leave out), or nothing when it holds a refused character.
    std::optional<QString> Pasted(const QString& text) const;
    State validate(QString& input, int& position) const override;
};

} // namespace albumen
