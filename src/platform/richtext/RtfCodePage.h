#pragma once

#include <QByteArray>
#include <QString>

namespace albumen {

// Windows code pages met in RTF files (\ansicpg, \cpg, \fcharset), converted through
// glibc's iconv. Single-byte pages go through a table built once per page.
class RtfCodePage {
public:
    // SYMBOL_CHARSET fonts (Windows names the page 42).
    static constexpr int Symbol = 42;

    // The code page that a font's \fcharset selects; 0 when the charset names none
    // (DEFAULT_CHARSET and unknown values: the document's code page holds).
    static int forCharset(int charset);

    // Decodes bytes of the page; bytes the page cannot map become U+FFFD.
    // Unknown pages decode as Windows-1252.
    static QString decode(int codePage, const QByteArray& bytes);

    // Encodes one character into the page; an empty result when the page has no such
    // character.
    static QByteArray encode(int codePage, QChar character);

    // True when a page uses lead and trail bytes (932, 936, 949, 950, 1361).
    static bool isDoubleByte(int codePage);
};

} // namespace albumen
