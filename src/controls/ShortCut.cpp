/*
 * Turns a stored 16-bit shortcut into a Qt key sequence: the low byte is mapped to a Qt key first,
 * then the three modifier bits are added. For example 0x4053 has the low byte 0x53, the letter S,
 * and the Ctrl bit, and becomes Ctrl+S.
 */
#include "controls/ShortCut.h"

namespace albumen {
namespace {

// Letters, digits and function keys are contiguous both here and in Qt, so an offset is enough;
// the other keys need the table. Key_unknown means there is no counterpart.
Qt::Key keyOf(int virtualKey)
{
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<Qt::Key>(Qt::Key_A + (virtualKey - 'A'));
    if (virtualKey >= '0' && virtualKey <= '9')
        return static_cast<Qt::Key>(Qt::Key_0 + (virtualKey - '0'));
    if (virtualKey >= 0x70 && virtualKey <= 0x87) // F1 .. F24
        return static_cast<Qt::Key>(Qt::Key_F1 + (virtualKey - 0x70));
    // Pad digits give the same keys as the top row: 0x65 becomes Key_5, without a keypad modifier.
    if (virtualKey >= 0x60 && virtualKey <= 0x69) // numeric pad digits
        return static_cast<Qt::Key>(Qt::Key_0 + (virtualKey - 0x60));
    switch (virtualKey) {
    case 0x08:
        return Qt::Key_Backspace;
    case 0x09:
        return Qt::Key_Tab;
    case 0x0D:
        return Qt::Key_Return;
    case 0x1B:
        return Qt::Key_Escape;
    case 0x20:
        return Qt::Key_Space;
    case 0x21:
        return Qt::Key_PageUp;
    case 0x22:
        return Qt::Key_PageDown;
    case 0x23:
        return Qt::Key_End;
    case 0x24:
        return Qt::Key_Home;
    case 0x25:
        return Qt::Key_Left;
    case 0x26:
        return Qt::Key_Up;
    case 0x27:
        return Qt::Key_Right;
    case 0x28:
        return Qt::Key_Down;
    case 0x2D:
        return Qt::Key_Insert;
    case 0x2E:
        return Qt::Key_Delete;
    case 0x6A:
        return Qt::Key_Asterisk;
    case 0x6B:
    case 0xBB:
        return Qt::Key_Plus;
    case 0x6D:
    case 0xBD:
        return Qt::Key_Minus;
    case 0x6E:
    case 0xBE:
        return Qt::Key_Period;
    case 0x6F:
        return Qt::Key_Slash;
    case 0xBC:
        return Qt::Key_Comma;
    default:
        return Qt::Key_unknown;
    }
}

} // namespace

QKeySequence ShortCutToKeySequence(std::uint16_t shortCut)
{
    const Qt::Key key = keyOf(shortCut & 0xFF);
    // Modifiers alone, such as 0x4000, have the low byte 0 and also end here with an empty
    // sequence.
    if (shortCut == 0 || key == Qt::Key_unknown)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (shortCut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortCut & scAlt)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, key));
}

} // namespace albumen
