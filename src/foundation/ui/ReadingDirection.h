#pragma once

// How texts meet a right-to-left interface language: the room a text drawn right to left
// keeps from the edges of its box, owner-drawn lines placed from the reading direction's
// start, left-to-right runs (page pairs, short dates) inside right-to-left text, and values
// such as paths and addresses that read from left to right in every language.

#include <QString>

class QFontMetrics;
class QLabel;
class QPainter;
class QRect;
class QWidget;

namespace albumen {

// Every text drawn right to left keeps this much room from both edges of its box. Qt
// places a wrapped right-to-left line as if the blank it ends with stood at its other end,
// so the line moves by up to a blank's width; in a box as wide as its widest line (a
// message, a list row) that line lost its first or last letter. A blank of the box's
// font and a pixel more.
int RightToLeftTextMargin(const QFontMetrics& metrics);

// A label that reads right to left gets that room on both sides (its own contents
// margins, so that its size hints and its wrapping count them).
void KeepRightToLeftTextInside(QLabel* label);
// Every label under the widget whose text can break into lines (word-wrapped), once the
// widget reads right to left.
void KeepWrappedTextsInside(QWidget* container);

// One line of an owner-drawn list or box, from the reading direction's start of `box`,
// `indent` pixels in (right to left at least the margin above), placed on the screen as
// the direction says whatever the painter's own direction, and read in that direction.
// `flags` adds the vertical alignment and the like.
void DrawLineText(QPainter& painter, const QRect& box, int indent, const QString& text,
    bool rightToLeft, int flags);

// A run read from left to right inside right-to-left text, such as a page pair "2+3" or a
// short date "13.12", in an isolate of its own (LRI ... PDI): the bidirectional algorithm
// neither turns it around nor mixes it with the words beside it. Shown as it is in
// left-to-right text.
QString LeftToRightRun(const QString& text);

// Values that read from left to right in every language: file and folder paths, web and
// FTP addresses, server names, e-mail addresses. Laid out right to left, "/tmp/x/disc.iso"
// shows its leading "/" at the far end ("tmp/x/disc.iso/") and "https://example.com/" its
// last one at the start. Whatever shows such a value goes through one of these two.
//
// The value as it is shown, alone or put into a sentence: in a right-to-left interface a
// left-to-right run of its own, else as it is. For showing only: what is stored, sent,
// compared or copied keeps the bare value.
QString ShownLeftToRight(const QString& value);
// A combo box that holds such values and nothing else (folders, drives): its face and its
// list read from left to right, while its items stay the bare values. (A field needs
// nothing: it reads in the direction of its text's first letter, whatever its own.)
void KeepLeftToRight(QWidget* box);
// Whether the box draws its texts from left to right as KeepLeftToRight made it: a combo
// box or its list (whose painters read in the program's direction, not the box's own).
bool DrawsTextLeftToRight(const QWidget* box);

// Arrows that point along the reading line (back and forward, first, previous, next and
// last of a row of such buttons) point where their buttons go. Right to left a bar either
// keeps its row, pictures and places as they are while each button does what its partner
// names (the main window's and the preview's page buttons: the book runs the other way),
// or stands mirrored, and then its arrows are mirrored with it. A button marked here is of
// the second kind: its picture is drawn mirrored whenever the button reads right to left.
void MarkDirectionPicture(QWidget* button);
bool IsDirectionPicture(const QWidget* button);
// Whether a marked button's picture is drawn mirrored now.
bool ShowsPictureMirrored(const QWidget* button);
// Turns the icons of the marked buttons under the container (icons a style draws) to the
// container's reading direction; run by the language source whenever it changes.
void MirrorDirectionPictures(QWidget* container);

} // namespace albumen
