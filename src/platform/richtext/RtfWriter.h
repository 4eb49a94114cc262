#pragma once

#include <QByteArray>

class QTextDocument;

namespace albumen {

// Writes a QTextDocument as RTF that the Windows rich edit control, word processors and
// our own reader read back to the same text and formatting: a font and a colour table,
// one \pard ... \par per paragraph and one group per run with its whole character
// format, links as HYPERLINK fields, every character outside ASCII as \uN with a
// Windows-1252 fallback.
class RtfWriter {
public:
    static QByteArray write(const QTextDocument& document);
};

} // namespace albumen
