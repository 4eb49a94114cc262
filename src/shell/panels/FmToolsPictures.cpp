// Pictures of the properties panel's calendar tab.

#include "shell/panels/FmTools.h"

#include "foundation/ui/ZTCommonUtilities.h"

#include <cmath>

namespace albumen {

// Works out the sizes of the calendar style pictures and paints the checkerboard they are drawn
// on; a drawing without a positive width and height gives an empty size.
QSize CalendarThumbSize(double width, double height)
{
    if (width <= 0 || height <= 0)
        return {};
    QSize size = ScaleToFit(int(std::nearbyint(width)), int(std::nearbyint(height)), 96, 48);
    // A wide drawing ends up wider than 96: 200 x 50 fits as 96 x 24 and is then doubled to 192 x
    // 48.
    if (size.height() > 0 && size.height() < 48)
        size = QSize(int(std::nearbyint(48.0 / size.height() * size.width())), 48);
    return size.isEmpty() ? QSize() : size;
}

QImage CheckerBoard(const QSize& size, int cell)
{
    QImage image(size, QImage::Format_ARGB32);
    const QRgb light = qRgb(0xFF, 0xFF, 0xFF);
    const QRgb dark = qRgb(0xCC, 0xCC, 0xCC);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The row's parity flips the column pattern, so neighbouring cells differ. The cell size
        // must not be 0.
        const int rowBand = (y / cell) & 1;
        for (int x = 0; x < image.width(); ++x)
            line[x] = (((x / cell) & 1) ^ rowBand) ? dark : light;
    }
    return image;
}

QSize CalendarButtonPictureSize(double width, double height, const QSize& box)
{
    if (width <= 0 || height <= 0)
        return {};
    return ScaleToFill(
        int(std::nearbyint(width)), int(std::nearbyint(height)), box.width(), box.height());
}

} // namespace albumen
