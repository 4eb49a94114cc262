#pragma once

#include "platform/richtext/RichTextLayout.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <memory>

class QTextCharFormat;
class QTextCursor;
class QTextDocument;
class QTextEdit;

namespace albumen {

// The style of a plain text box.
struct TZTSimpleText {
    QString fontName;
    double size = 24; // points
    int style = 0; // 1 bold, 2 italic, 4 underline
    int alignment = 0; // 0 left, 1 centre, 2 right
    QColor color; // invalid: the automatic (black) text colour
};

// Resolution (dots per inch) of the reference device every text is laid out on. The
// document sets it from the reference printer; new records copy it.
int RtfReferenceResolution();
void SetRtfReferenceResolution(int dotsPerInch);

// The layout record of a text box.
struct TZTRtfData {
    QString kind; // "simple": plain text in the simple style; else RTF
    float width = 0; // box width, millimetres
    float height = 0; // box height, millimetres (for the text-cut test)
    float measuredWidth = 0; // millimetres, output
    float measuredHeight = 0; // millimetres, output
    QString text; // RTF (read as ANSI) or the plain text
    QByteArray rtf; // the RTF the editor made of the content, output
    TZTSimpleText simpleStyle;
    bool textCut = false; // output: the rounded measured height exceeds the box
    // output: the laid-out text, a resolution-independent picture
    std::shared_ptr<const RichTextPicture> picture;
    int referenceResolution = RtfReferenceResolution();
    bool rightToLeft = false; // lay a simple text out right to left
};

// The one hidden rich-text editor all routines below share (main thread only).
QTextDocument& SharedRichEdit();

void PrepareRtfData(TZTRtfData& data);
bool LayoutRtfData(TZTRtfData& data);
void FreeRtfLayout(TZTRtfData& data);

// Outcome of cleaning RTF that comes from outside.
struct TRtfCleanup {
    QByteArray rtf; // the rewritten RTF; empty when the text became plain text
    QString plainText; // the text of a StarWriter document (flag 2)
    int flags = 0; // 1 font substituted, 2 StarWriter plain text, 4 styled underline
                   // removed, 8 negative left indent set to 0
};

// Cleans an RTF text; true when nothing had to be changed. The font list holds items
// "name;substitute" (substitute optional).
bool CleanupRtf(const QStringList& fontList, const QByteArray& rtf, TRtfCleanup& result);
// The cleaned text as RTF in every case (a StarWriter text as RTF of its plain text).
QByteArray CleanupRtfText(const QByteArray& rtf, const QStringList& fontList);

// True when the font has a glyph for every character of the text (other fonts are not
// asked); also true when the font cannot be opened.
bool FontHasGlyphs(const QString& text, const QString& fontName);

// Plain text as RTF in one style; style bits 1 bold, 2 italic, 4 underline, 8 strike
// out; alignment 0 left, 1 centre, 2 right on the page (callers swap it for right to
// left), any other value keeps the default.
void PlainTextToRtf(const QString& text, const QString& fontName, int size, QByteArray& rtf,
    bool rightToLeft, int alignment, const QColor& color, int style);

// Replace the selection of a rich-text editor.
void InsertRtfAtSelection(QTextEdit& editor, const QByteArray& rtf);
void InsertRtfAtSelection(QTextCursor& cursor, const QByteArray& rtf);
void InsertTextAtSelection(QTextEdit& editor, const QString& text);
void InsertTextAtSelection(QTextCursor& cursor, const QString& text);
// Plain text in the format given (each character, whatever the cursor's format).
void InsertTextAtSelection(QTextCursor& cursor, const QString& text, const QTextCharFormat& format);

// The clipboard offers RTF as "text/rtf"; "text/rtf", "application/rtf" and
// "text/richtext" are taken.
void CopyRtfToClipboard(const QByteArray& rtf);
bool ClipboardHasRtf();
QByteArray PasteRtfFromClipboard();

// An RTF text held as a wide string, as the editor reads it: characters of the Windows
// code page become its bytes, any other character a \uN escape.
QByteArray RtfTextToAnsi(const QString& text);

// Units of the layout: hundredths of a millimetre to twips (rounded), twips to
// millimetres, and the text-cut test (height rounded to 0.1 mm).
int HundredthsMmToTwips(int hundredths);
double TwipsToMm(double twips);
bool RtfTextCut(float measuredHeight, float boxHeight);

// The tallest text a box can hold: 540 mm.
inline constexpr int RtfMaximumHeightTwips = 30614;

} // namespace albumen
