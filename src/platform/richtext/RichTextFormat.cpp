#include "platform/richtext/RichTextFormat.h"

// QTextDocumentLayout scales format lengths by device dpi / this value.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace albumen::RichTextFormat {

int defaultDpi()
{
    return qt_defaultDpiY();
}

double twipsToDocument(double twips)
{
    return twips * qt_defaultDpiY() / 1440.0;
}

double documentToTwips(double length)
{
    return length * 1440.0 / qt_defaultDpiY();
}

} // namespace albumen::RichTextFormat
