#pragma once

// The number behind the spin edits: how the shown text is read and written, clamped,
// stepped and typed, for integer, decimal and hexadecimal values with an optional unit
// text after the number. TZTSpinEdit and TJvxSliderSpinEdit both keep their value in the
// text and go through this one model.

#include <QChar>
#include <QString>

namespace albumen {

enum class TValueType { vtInteger, vtFloat, vtHex };

class TSpinValueModel {
public:
    double MinValue = 0;
    double MaxValue = 0;
    double Increment = 1;
    TValueType ValueType = TValueType::vtInteger;
    // Written directly after the number (" mm", " %").
    QString ValueAdd;

    // Decimals of a decimal value, kept within -1 .. 6; -1 shows as 0.
    int Decimals() const { return m_decimals; }
    void SetDecimals(int decimals);

    // Limited to MinValue .. MaxValue, but only when the two differ.
    double Clamp(double value) const;
    // The text of a value (not clamped here): decimal with Decimals() decimals and the
    // user's separator, hexadecimal in upper case, or a whole number, halves to even;
    // then ValueAdd.
    QString Format(double value) const;
    // The value of a text. With a unit text, only "$+,-." and digits are kept. A text
    // that does not read gives MinValue (cut to a whole number unless decimal).
    double Parse(const QString& text) const;
    // Whether a typed character may go into `text` (control characters always may).
    bool AcceptsChar(QChar c, const QString& text) const;

    // One step of the spin edit with length units: the value plus or minus the increment,
    // clamped.
    double StepBy(double value, int direction) const;
    // One step of the slider spin edit: within one increment of a limit the value goes to
    // that limit. Without limits (MinValue = MaxValue) it steps freely.
    double SlideStep(double value, int direction) const;

    // A new type keeps the value: `text` is read under the old type and written under
    // the new. Whole-number types round the increment, 1 when that gives 0.
    QString SwitchValueType(TValueType type, const QString& text);

private:
    int m_decimals = 2;
};

} // namespace albumen
