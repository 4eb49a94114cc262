#pragma once

class QWidget;

#include <QString>

namespace albumen {

// Where the caption marks its access key with "&" (a doubled "&&" is a plain "&"), or -1.
qsizetype AccessKeyMarkedAt(const QString& text);

// Gives every control of a window that a person reaches with Alt and a letter a letter of
// its own. The language file marks the letters caption by caption, and one language's
// captions of one window often start alike ("עד:", "עמודים:", "עזרה"): Alt with that letter
// then only moves between them. The captions the window shows are read in a fixed order
// (the menu bar's, then the push buttons', then the others' in the order they were made);
// each keeps its marked letter while no caption before it has that letter, else it takes
// the first free letter of one of its words' starts, else any free letter of its text. A
// caption with no free letter keeps its own. Hidden controls and pages not shown take no
// letter. Running it again on a window whose letters differ changes nothing.
void OwnAccessKeys(QWidget* window);

// Runs OwnAccessKeys on the form's window each time the form is shown: the language source
// does it for every form it translates.
void KeepOwnAccessKeys(QWidget* form);

} // namespace albumen
