#pragma once

// The numeric field of the dialogs: an integer, decimal or hexadecimal number, optionally
// with a length unit shown after it and converted to millimetres on request, and an
// up-down pair inside its right end (left end when right-justified).

#include "controls/CustomSpinEdit.h"

namespace albumen {

class TZTUpDown;

enum class TEnterBehaviour { ebNone, ebTab, ebExit, ebHighlight };

class TZTSpinEdit : public TCustomSpinEdit {
    Q_OBJECT

public:
    explicit TZTSpinEdit(QWidget* parent = nullptr);

    // -1 none, 0 px, 1 mm, 2 cm, 3 inch, 4 pt. Pixels are whole numbers, the other units
    // decimals with 2 places; the value stays what it was.
    int Measure() const { return m_measure; }
    void SetMeasure(int measure);
    // The value in millimetres at the screen's resolution.
    double ValueAsMM() const;
    int Decimal() const { return m_model.Decimals(); }
    void SetDecimal(int decimals);
    TEnterBehaviour EnterBehaviour = TEnterBehaviour::ebNone;
    // Right-justified text moves the up-down to the left end.
    void SetAlignment(Qt::Alignment alignment);

    void Step(int direction) override;
    TZTUpDown* UpDown() const { return m_upDown; }
    // A field is never lower than this; a smaller height grows to it.
    int MinimumFieldHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void EnterPressed() override;

private:
    void placeUpDown();

    int m_measure = -1;
    TZTUpDown* m_upDown;
};

} // namespace albumen
