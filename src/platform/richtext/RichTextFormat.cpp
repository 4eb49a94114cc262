#include "platform/richtext/RichTextFormat.h"

#include <QTextDocument>
#include <QTextOption>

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

void resetDefaultTabs(QTextDocument& document)
{
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(twipsToDocument(DefaultTabTwips));
    document.setDefaultTextOption(option);
}

} // namespace albumen::RichTextFormat
