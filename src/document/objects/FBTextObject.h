#pragma once

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBTextDefaults.h"
#include "document/objects/RTFData.h"

#include <QByteArray>
#include <QString>

namespace albumen {

// The `text` value of a style script's result "key=value;key=value". The text runs to the
// end, or to the next ";" that is followed by another key of the result and "=", so a text
// may itself hold ";". False when the result has no `text` item.
bool ScriptResultText(const QByteArray& result, QByteArray& text);

// ---- shared by text and spine objects -------------------------------------------------

// The native name of "{home}\<id>.text".
QString ObjectTextFileName(const TFBObjectIni* keys);
// The object's text into its text file (FF FE, then UTF-16LE), which is replaced only by
// the whole new text, or the empty text's file removed. A text that cannot be written is
// kept by the key store for the next save of the book, and the document is told; false
// then.
bool StoreObjectText(TFBObjectIni* keys, const QString& text);
// The text the object shows: one waiting to be written, else the one of its data file.
QString StoredObjectText(const TFBObjectIni* keys);
// The `editor` key "<keyboard layout>;<editor colour>" (an empty layout field is -1).
void ReadEditorKey(const QString& value, qint64& keyboardLayout, int& editorColor);
QByteArray EditorKeyValue(qint64 keyboardLayout, int editorColor);
// The simple style of a new text (ReadTextDefaults).
TZTSimpleText DefaultSimpleText();
// A text of the language file's [FBOBJECTS] section, or the fallback.
QString ObjectLanguageText(const QString& name, const QString& fallback);
// Plain text as RTF in a simple style, with the interface's reading direction.
QByteArray SimpleTextToRtf(const QString& text, const TZTSimpleText& style);

// A text box (kind "txt"): a rich text ("rtf") or a plain text in one style ("simple"),
// kept in "<id>.text" (FF FE, then UTF-16LE) and laid out lazily at the box width.
class TFBTextObject : public TFBLayoutObject {
public:
    TFBTextObject(
        TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore);
    ~TFBTextObject() override;

    void Paint(Bitmap32& buffer) override;
    QString GetHint() const override;
    bool LoadFromIni(const QString& argument) override;
    void SetText(const QByteArray& utf8Text) override;
    void SaveToIni() override;
    void UpdateWarnings() override;
    void MakeDataLocal() override;
    void CopyContent() override;
    void PasteContent() override;
    void SetBoundsFromHandles(
        double rotation, double height, double width, double centreY, double centreX) override;

    void SetAlignment(int alignment);
    void UpdateLayout();
    void AssignText(const QString& text, const QString& kind);
    void SetRtfText(const QString& text) { AssignText(text, QStringLiteral("rtf")); }
    void SetSimpleStyle(const TZTSimpleText& style);
    void ResetText();

    int Alignment() const { return FAlignment; }
    int EditorColor() const { return FEditorColor; }
    void SetEditorColor(int color) { FEditorColor = color; }
    // Kept from the projects of other systems; Linux cannot switch a window's layout.
    qint64 KeyboardLayout() const { return FKeyboardLayout; }
    void SetKeyboardLayout(qint64 layout) { FKeyboardLayout = layout; }
    const QString& Text() const { return FText; }
    const QString& TextKind() const { return FKind; }
    const TZTSimpleText& SimpleStyle() const { return FSimpleText; }
    const TRTFData& Layout() const { return FLayout; }

    // The native name of "{home}\<id>.text".
    QString TextFileName() const;

private:
    int FAlignment = 1;
    int FEditorColor = 0;
    qint64 FKeyboardLayout = -1;
    TRTFData FLayout;
    TZTSimpleText FSimpleText;
    QString FText;
    QString FKind;
};

} // namespace albumen
