#pragma once

// Format templates: named character and paragraph formats kept by the user in
// [texteditor] of the user settings as a counted list of seven ";"-separated fields
// (flag; name; font; size; style bits; colour "#RRGGBB"; alignment code).

#include "foundation/text/StringFields.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace albumen {

// The kit's "no colour" (clNone), kept here so that this header goes with the rich-text
// headers, which have a simple-text record of their own.
inline constexpr TColor kTemplateNoColor = 0x1FFFFFFF;
inline constexpr TColor kTemplateDefaultColor = 0x20000000;

// Opens the colour palette under the control (ShowColorPopup).
bool ChooseTextColor(QWidget* anchor, TColor& color);

struct TFormatTemplate {
    bool flag = false;
    QString name;
    QString font;
    int size = 12; // points
    int style = 0; // 1 bold, 2 italic, 4 underline
    TColor color = kTemplateNoColor; // red in the low byte
    int alignment = 0; // 0 left, 1 centre, 2 right, 3 justified
};

// One stored item read with the defaults of missing or unreadable fields. Codes outside
// 0 to 3 read as left.
TFormatTemplate ParseFormatTemplate(const QString& item);
// The stored item. "No colour" is written as an empty colour field, which reads back as
// no colour: "#FFFFFF" would turn it into white after one pass through the list editor.
QString FormatTemplateText(const TFormatTemplate& format);

// The colour field as it is written ("" for no colour).
QString FormatTemplateColorText(TColor color);

// Alignment code (0 left, 1 centre, 2 right, 3 justified) to the editor's paragraph
// alignment (0 left, 1 right, 2 centre, 3 justified) and back.
int AlignmentCodeToParagraph(int code);
int ParagraphToAlignmentCode(int paragraph);

// A simple text's alignment (0 left, 1 centre, 2 right) to the paragraph alignment, with
// left and right swapped under right-to-left languages.
int SimpleAlignmentToParagraph(int alignment, bool rightToLeft);

// A font size typed into the size box: 24 when it is no number, else limited to 1..256.
int ParseFontSize(const QString& text);

// The text the current format is matched with: "%s;%s;%d;%s;%d" of font, size text,
// style bits, colour and alignment code.
QString FormatMatchKey(
    const QString& font, const QString& sizeText, int style, TColor color, int alignmentCode);
// The first item whose last characters equal the key, compared as Unicode text (an item
// naming a font outside the 8-bit code page matches too); -1 when none does.
int FindMatchingTemplate(const QStringList& items, const QString& key);

// The item "0;<name>;<font>;<size>;<style>;<colour>;<alignment>" a new template gets.
QString NewFormatTemplateItem(const QString& name, const QString& font, const QString& sizeText,
    int style, TColor color, int alignmentCode);

// The name a format template is shown by. The settings keep the edition's own templates
// under their English names (they are seeded once from the edition's defaults), and the
// defaults name each in every language of the edition in [texteditor_captions]
// ("Title=Title;Titel;כותרת"): those show in the interface language. A name the user gave
// shows as it was typed.
QString FormatTemplateCaption(const QString& storedName);
// The name to store after the name cell was edited: the stored name while the cell still
// shows its caption unchanged, so that another interface language later shows its own.
QString StoredFormatTemplateName(const QString& typed, const QString& storedName);

// The counted list of [texteditor] in the user settings.
QStringList ReadFormatTemplateItems();
// Replaces the section with the list: the layout keys of the editor go with it until the
// editor writes them again.
bool WriteFormatTemplateItems(const QStringList& items);
// Appends one item under the key that the file's `count` names and raises `count`, so the
// new item can never overwrite an older one, whatever the editor's list holds.
bool AppendFormatTemplateItem(const QString& item);

} // namespace albumen
