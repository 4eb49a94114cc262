/*
 * Converts between RTF measures and the units and percentages of Qt's text formats, and finds the
 * decimal separator for a language identifier. Both length conversions use the same default dpi,
 * so a length converted there and back keeps its value apart from rounding. The default tab
 * distance goes through that conversion too, whereas a raise depends on the height of the run's
 * font.
 */
#include "platform/richtext/RichTextFormat.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QTextDocument>
#include <QTextOption>
#include <cmath>

// QTextDocumentLayout scales format lengths by device dpi / this value.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace albumen::RichTextFormat {

int defaultDpi()
{
    return qt_defaultDpiY();
}

double twipsToDocument(double twips)
{
    // An inch is 1440 twips: at 96 dpi, 720 twips become 720 * 96 / 1440 = 48 units.
    return twips * qt_defaultDpiY() / 1440.0;
}

double documentToTwips(double length)
{
    return length * 1440.0 / qt_defaultDpiY();
}

void setRaise(QTextCharFormat& format, int halfPoints)
{
    // Stored before the height check below, so the exact half-points stay in the format even when
    // no offset can be worked out.
    format.setProperty(RaiseProperty, halfPoints);
    // Measured on a device of 72 dots per inch, where a pixel is a point.
    static QImage points = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = int(std::lround(72 / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    const QFontMetricsF metrics(format.font(), &points);
    const double height = metrics.ascent() + metrics.descent();
    if (height <= 0)
        return;
    // Clears superscript or subscript, whose own shift would otherwise add to the offset.
    format.setVerticalAlignment(QTextCharFormat::AlignBaseline);
    // The offset is a percentage of ascent plus descent: 6 half-points are 3 points, which in a
    // font 12 points high gives 3 / 12 * 100 = 25. A negative count gives a negative offset and
    // lowers the run.
    format.setBaselineOffset(halfPoints / 2.0 / height * 100.0);
}

QChar decimalSeparator(int languageId)
{
    struct Territory {
        int id;
        QLocale::Language language;
        QLocale::Territory territory;
    };
    // Where a language's countries write their numbers differently.
    static const Territory territories[] = {{0x0807, QLocale::German, QLocale::Switzerland},
        {0x1407, QLocale::German, QLocale::Liechtenstein},
        {0x100C, QLocale::French, QLocale::Switzerland},
        {0x0810, QLocale::Italian, QLocale::Switzerland},
        {0x080A, QLocale::Spanish, QLocale::Mexico}, {0x0416, QLocale::Portuguese, QLocale::Brazil},
        {0x0816, QLocale::Portuguese, QLocale::Portugal}};
    static const std::pair<int, QLocale::Language> languages[]
        = {{0x01, QLocale::Arabic}, {0x02, QLocale::Bulgarian}, {0x03, QLocale::Catalan},
            {0x04, QLocale::Chinese}, {0x05, QLocale::Czech}, {0x06, QLocale::Danish},
            {0x07, QLocale::German}, {0x08, QLocale::Greek}, {0x09, QLocale::English},
            {0x0A, QLocale::Spanish}, {0x0B, QLocale::Finnish}, {0x0C, QLocale::French},
            {0x0D, QLocale::Hebrew}, {0x0E, QLocale::Hungarian}, {0x0F, QLocale::Icelandic},
            {0x10, QLocale::Italian}, {0x11, QLocale::Japanese}, {0x12, QLocale::Korean},
            {0x13, QLocale::Dutch}, {0x14, QLocale::NorwegianBokmal}, {0x15, QLocale::Polish},
            {0x16, QLocale::Portuguese}, {0x18, QLocale::Romanian}, {0x19, QLocale::Russian},
            {0x1A, QLocale::Croatian}, {0x1B, QLocale::Slovak}, {0x1C, QLocale::Albanian},
            {0x1D, QLocale::Swedish}, {0x1E, QLocale::Thai}, {0x1F, QLocale::Turkish},
            {0x21, QLocale::Indonesian}, {0x22, QLocale::Ukrainian}, {0x23, QLocale::Belarusian},
            {0x24, QLocale::Slovenian}, {0x25, QLocale::Estonian}, {0x26, QLocale::Latvian},
            {0x27, QLocale::Lithuanian}, {0x2A, QLocale::Vietnamese}};
    // Whole identifiers go first, because the language search below would reduce 0x0807 to 0x07
    // and answer for German in general.
    for (const Territory& t : territories)
        if (t.id == languageId)
            return QLocale(t.language, t.territory).decimalPoint().at(0);
    // The low ten bits hold the primary language, so 0x0C07 matches the entry 0x07. The sign test
    // keeps a negative number from matching by its low bits, as -1017 would with 0x07.
    for (const auto& [id, language] : languages)
        if (id == (languageId & 0x3FF) && languageId > 0)
            return QLocale(language).decimalPoint().at(0);
    return u'.';
}

void resetDefaultTabs(QTextDocument& document)
{
    // Starts from the document's current option so that its other settings, such as alignment and
    // wrapping, survive.
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(twipsToDocument(DefaultTabTwips));
    document.setDefaultTextOption(option);
}

} // namespace albumen::RichTextFormat
