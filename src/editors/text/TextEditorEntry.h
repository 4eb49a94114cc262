#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace albumen {

class TFBSpineObject;
class TFBTextObject;

// The document commands the text editor ends with: the text command with code 5 (the
// RTF as wide text, empty to empty the object) and the spine command with code 4 (the
// 8-bit RTF). Each records one undo step. They are the document's TextCommand and
// SpineCommand unless a caller installs others (tests watch them this way).
struct TTextEditorCommands {
    std::function<void(int code, const QString& text, TFBTextObject* object)> textCommand;
    std::function<void(int code, const QByteArray& data, TFBSpineObject* object)> spineCommand;
};
void SetTextEditorCommands(TTextEditorCommands commands);
const TTextEditorCommands& TextEditorCommands();
// The document's commands, for callers that wrap them.
TTextEditorCommands DocumentTextEditorCommands();

// Edits a text box or the spine in the modal editor; true when the user confirmed.
bool EditTextObject(TFBTextObject* object);
bool EditSpineObject(TFBSpineObject* object);

} // namespace albumen
