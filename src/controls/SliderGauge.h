#pragma once

// The thin bar under a slider spin edit's text that shows the value as a coloured fill
// from the left, or from a centre value, and sets the value where it is clicked. Every
// window of the program keeps it hidden; it is kept for the edit's published behaviour.

#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QWidget>

namespace albumen {

class TJvxSliderSpinEdit;

class TSliderGauge : public QWidget {
    Q_OBJECT

public:
    explicit TSliderGauge(TJvxSliderSpinEdit* edit);

    TColor BeginColor = clHighlight;
    TColor EndColor = clRed;

    // The range the gauge shows: the gauge bounds, or the edit's when both are 0; a range
    // that is not positive counts as 100.
    double RangeMin() const;
    double Range() const;
    // The fill's right end for a value (gauge width given).
    static int FillEnd(double value, double min, double range, int width);
    // The value under a gauge x (pointer x + 1, as the gauge measures).
    double ValueAt(int x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TJvxSliderSpinEdit* m_edit;
};

} // namespace albumen
