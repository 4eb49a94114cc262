/*
 * Holds the picture formats and currencies that the rest of the program shares. The format lists
 * live in function-local statics with built-in defaults, so they can be read before the
 * environment set-up replaces them. They have no lock, so they should be set before other threads
 * read them.
 */
#include "foundation/settings/ZTCommonTypes.h"

namespace albumen {

namespace {

QString& acceptedFormats()
{
    static QString formats = QStringLiteral(".jpg.jpeg.jpe");
    return formats;
}

QString& saveableFormats()
{
    static QString formats = QStringLiteral(".bmp.png.jpg.jpe.jpeg.tif.tiff");
    return formats;
}

QStringList& jpegExtensions()
{
    static QStringList extensions;
    return extensions;
}

} // namespace

QString AcceptedImageFormats()
{
    return acceptedFormats();
}

void SetAcceptedImageFormats(const QString& formats)
{
    acceptedFormats() = formats;
}

QString SaveableImageFormats()
{
    return saveableFormats();
}

void SetSaveableImageFormats(const QString& formats)
{
    saveableFormats() = formats;
}

bool HasImageFormat(const QString& formats, const QString& extension)
{
    // Only one leading dot is dropped: ".JPG" and "jpg" both look for "jpg", while "." or an empty
    // extension matches nothing.
    QString wanted = extension.startsWith(u'.') ? extension.mid(1) : extension;
    if (wanted.isEmpty())
        return false;
    // Whole items only: ".jpe" must not accept ".jp".
    const QStringList items = formats.split(u'.', Qt::SkipEmptyParts);
    return items.contains(wanted, Qt::CaseInsensitive);
}

QStringList JpegPictureExtensions()
{
    return jpegExtensions();
}

void RegisterJpegPictureExtension(const QString& extension)
{
    const QString name
        = extension.startsWith(u'.') ? extension.mid(1).toLower() : extension.toLower();
    // Names are stored in lower case without the dot, so registering ".Thumb" after "thumb" adds
    // nothing.
    if (!jpegExtensions().contains(name))
        jpegExtensions().append(name);
}

const std::array<TFBCurrency, 7>& Currencies()
{
    // Entries are chosen by position, so their order must stay. The number cannot identify a
    // currency: four entries share 28.
    static const std::array<TFBCurrency, 7> table{{
        {22, QStringLiteral("\u20AC"), QStringLiteral("EUR")},
        {23, QStringLiteral("\u00A4"), QStringLiteral("ILS")},
        {27, QStringLiteral("\u20AC"), QStringLiteral("EUR")},
        {28, QStringLiteral("$A"), QStringLiteral("AUD")},
        {28, QStringLiteral("HK$"), QStringLiteral("HKD")},
        {28, QStringLiteral("$CA"), QStringLiteral("CAD")},
        {28, QStringLiteral("Dh"), QStringLiteral("AED")},
    }};
    return table;
}

} // namespace albumen
