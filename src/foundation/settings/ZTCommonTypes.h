#pragma once

// Process-wide values that the environment set-up fills from the edition configuration
// and that the imaging, document and shell code read.

#include <QString>
#include <QStringList>
#include <array>

namespace albumen {

// The photo extensions the edition accepts at import, each with its dot (".jpg.jpeg.jpe").
QString AcceptedImageFormats();
void SetAcceptedImageFormats(const QString& formats);
// The extensions under which the image editor saves a picture.
QString SaveableImageFormats();
void SetSaveableImageFormats(const QString& formats);
// True when the extension (with or without its dot, any case) is one of a dot-separated list.
bool HasImageFormat(const QString& formats, const QString& extension);

// Extensions that hold JPEG pictures under names of their own ("thumb", "image");
// the picture loader reads them as JPEG.
QStringList JpegPictureExtensions();
void RegisterJpegPictureExtension(const QString& extension);

struct TFBCurrency {
    int number;
    QString symbol;
    QString isoCode;
};

// The currencies the configuration value `currency` chooses from (0 to 6).
const std::array<TFBCurrency, 7>& Currencies();

} // namespace albumen
