#pragma once

#include <QTextFormat>

class QTextDocument;

namespace albumen {

// How rich texts are held in a QTextDocument, shared by the RTF reader, the writer and
// the layout.
//
// Lengths of block formats (indents, spacing, fixed line heights, tab stops) are kept in
// Qt's document units, which QTextDocumentLayout scales by the layout device's dpi over
// Qt's default dpi. Converting twips through that same default dpi makes a laid-out text
// depend only on the layout device, never on the screen the program runs on.
namespace RichTextFormat {

// The RTF underline word of a run whose kind Qt cannot draw (double, words only,
// thick...): the run is drawn with a single line and written back with its own word.
inline constexpr int UnderlineWordProperty = QTextFormat::UserProperty + 0x5201;

// The tab leader word (\tldot, \tlhyph, \tlul, \tlth, \tleq) of each stop, in the order
// of the block's tab positions ("" for none).
inline constexpr int TabLeadersProperty = QTextFormat::UserProperty + 0x5202;

// The half-points by which a run is raised (\up, positive) or lowered (\dn, negative)
// above or below the baseline.
inline constexpr int RaiseProperty = QTextFormat::UserProperty + 0x5203;

// The Windows language identifier (\lang) of a paragraph's text, where the text gives
// one: decimal tab stops align on that language's decimal separator.
inline constexpr int LanguageProperty = QTextFormat::UserProperty + 0x5204;

// Twips between default tab stops (\deftab) when the text does not say otherwise.
inline constexpr int DefaultTabTwips = 720;

// Sets the default tab stops of a text about to be replaced. Qt's own default is 80
// document units, which is neither RTF's half inch nor the same on every screen, and a
// shared document would otherwise keep the stops of the text it held before.
void resetDefaultTabs(QTextDocument& document);

// Qt's default dpi: the screen's logical dpi, or 96.
int defaultDpi();

double twipsToDocument(double twips);

// Raises (positive) or lowers (negative) a run by half-points: Qt shifts a run by a
// share of its font's height, so the share is worked out from the format's font, which
// must be set first.
void setRaise(QTextCharFormat& format, int halfPoints);

// The decimal separator of a Windows language identifier; "." for 0 or one not known.
QChar decimalSeparator(int languageId);

double documentToTwips(double length);

} // namespace RichTextFormat

} // namespace albumen
