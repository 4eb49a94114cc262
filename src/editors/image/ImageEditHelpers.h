#pragma once

// Small helpers the image editor's source files share.

#include <QApplication>
#include <QString>

#include <cmath>

namespace albumen::imageedit {

inline const QString Log = QStringLiteral("ImageEditor: ");

// The orientation text starts with "1" or "3" for a quarter turn.
inline bool QuarterTurn(const QString& orientation)
{
    return orientation.startsWith(u'1') || orientation.startsWith(u'3');
}

// Round half to even, as every stored or shown value here.
inline int RoundInt(double value)
{
    return int(std::nearbyint(value));
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace albumen::imageedit
