/*
 * Runs the modal text editor for a text box or the spine and hands the result back to the
 * document. Both edit functions copy the object's settings into a TInitData, run the window
 * through a WindowGuard and, after OK, send the new RTF through a shared command table. A null
 * object or a cancelled window returns false before anything is written to the object. The table
 * starts as the document's own commands, and SetTextEditorCommands replaces it for later edits.
 */
#include "editors/text/TextEditorEntry.h"

#include "document/objects/FBObjectIni.h"
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "document/workspace/FBEdit.h"
#include "editors/text/TZTRichEdit.h"
#include "editors/text/TfrmTextEditor.h"
#include "foundation/ui/Language.h"

#include <QApplication>
#include <QTextDocument>

namespace albumen {

namespace {

QString objectId(const TFBLayoutObject* object)
{
    return object && object->KeyStore() ? object->KeyStore()->Id : QString();
}

// The document's own commands: each records one undo step of its kind.
TTextEditorCommands documentCommands()
{
    TTextEditorCommands c;
    // The edit is looked up through the object at call time, so an object that has none makes the
    // command do nothing.
    c.textCommand = [](int code, const QString& text, TFBTextObject* object) {
        if (object && object->Edit())
            object->Edit()->TextCommand(code, text, object);
    };
    c.spineCommand = [](int code, const QByteArray& data, TFBSpineObject* object) {
        if (object && object->Edit())
            object->Edit()->SpineCommand(code, QString::fromLatin1(data), object);
    };
    return c;
}

TTextEditorCommands& commands()
{
    // Built on first use and shared by all callers: SetTextEditorCommands assigns to this one
    // instance, so a reference got earlier from TextEditorCommands shows the new commands.
    static TTextEditorCommands c = documentCommands();
    return c;
}

bool rightToLeftLanguage(const TfrmTextEditor& form)
{
    const TLanguageSource* source = TLanguageSource::Of(&form);
    return source && source->IsRightToLeftLanguage();
}

// Frees the window and lets pending messages run, also when an exception passes.
struct WindowGuard {
    std::unique_ptr<TfrmTextEditor> form
        = std::make_unique<TfrmTextEditor>(QApplication::activeWindow());
    // Fills, sizes and shows the window; true on OK.
    bool run(const TfrmTextEditor::TInitData& data)
    {
        form->InitDialog(data);
        form->SizeEditorWindow();
        return form->exec() == 1;
    }
    // The window is destroyed first and the events run after it, so messages left by its closing
    // are handled before the edit function returns.
    ~WindowGuard()
    {
        form.reset();
        QApplication::processEvents();
    }
};

} // namespace

// Members left empty are filled from the document's commands, so the table holds no empty function
// and passing a default TTextEditorCommands restores the document's own.
void SetTextEditorCommands(TTextEditorCommands c)
{
    TTextEditorCommands fallback = documentCommands();
    if (!c.textCommand)
        c.textCommand = fallback.textCommand;
    if (!c.spineCommand)
        c.spineCommand = fallback.spineCommand;
    commands() = std::move(c);
}

const TTextEditorCommands& TextEditorCommands()
{
    return commands();
}

TTextEditorCommands DocumentTextEditorCommands()
{
    return documentCommands();
}

bool EditTextObject(TFBTextObject* object)
{
    if (!object)
        return false;
    WindowGuard guard;
    TfrmTextEditor& form = *guard.form;
    TfrmTextEditor::TInitData data;
    data.id = objectId(object);
    data.rightToLeft = rightToLeftLanguage(form);
    data.width = object->WidthMM();
    data.text = object->Text();
    data.kind = object->TextKind();
    const TZTSimpleText& style = object->SimpleStyle();
    data.fontName = style.fontName;
    data.size = style.size;
    data.style = style.style;
    data.alignment = style.alignment;
    data.color = style.color;
    data.verticalAlignment = object->Alignment();
    data.windowColor = object->EditorColor();
    if (!guard.run(data))
        return false;
    // The results are read while the guard still holds the form, which is destroyed when this
    // function returns.
    object->SetAlignment(form.VerticalAlignment());
    const QByteArray rtf = form.ResultRtf();
    commands().textCommand(5, QString::fromLatin1(rtf), object);
    // Linux cannot switch a window's keyboard layout: the stored one is kept as it was.
    object->SetEditorColor(form.WindowColor());
    return true;
}

bool EditSpineObject(TFBSpineObject* object)
{
    if (!object)
        return false;
    WindowGuard guard;
    TfrmTextEditor& form = *guard.form;
    TfrmTextEditor::TInitData data;
    data.id = objectId(object);
    data.spine = true;
    data.width = object->TextLength();
    data.text = object->Text();
    data.kind = QStringLiteral("rtf");
    data.windowColor = object->EditorColor;
    if (!guard.run(data))
        return false;
    // our writer's RTF is 7-bit: the 8-bit form the spine command takes loses nothing
    commands().spineCommand(4, form.ResultRtf(), object);
    object->EditorColor = form.WindowColor();
    return true;
}

} // namespace albumen
