#pragma once

#include <QByteArray>

class QTextCursor;
class QTextDocument;

namespace albumen {

// Reads RTF into a QTextDocument: the dialects of the Windows rich edit control, of
// word processors and of minimal writers. Unknown control words are ignored, unknown
// starred destinations skipped, pictures and binary data skipped; damaged input never
// makes the reader run past its end, it just ends the text there.
class RtfReader {
public:
    // True when the bytes begin (after white space) with "{\rtf".
    static bool isRtf(const QByteArray& bytes);

    // Replaces the whole content of the document. Input that is not RTF is taken as
    // plain text in Windows-1252.
    static void read(const QByteArray& rtf, QTextDocument& document);

    // Replaces the cursor's selection by the text. The first paragraph joins the block
    // of the selection and keeps that block's paragraph format; the paragraph mark that
    // ends the inserted text is not inserted, so a snippet never adds an empty line.
    static void insert(const QByteArray& rtf, QTextCursor& cursor);
};

} // namespace albumen
