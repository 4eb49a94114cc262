#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class QPainter;

namespace albumen {

// ---- picture loaders --------------------------------------------------------------

// The libjpeg scale denominator (1, 2, 4 or 8) for a picture decoded for a target size:
// r = round-half-even(min(height / target height, width / target width) - 0.5); full size
// below 2, a half below 4, a quarter below 8, else an eighth. Only a target with both
// sides above 0 scales (a zero side used to be a division by zero).
int SetJpegLoadScale(int pictureWidth, int pictureHeight, int targetWidth, int targetHeight);

// Loads a picture for an object. A name beginning with "{" is expanded (and gets ".image"
// when it has none) and decoded as JPEG; otherwise the extension (compared in lower case;
// the name itself is opened as given, falling back to a case-insensitive match) picks
// JPEG for .jpg .jpe .jpeg .image .imagex, anything else goes to the picture readers.
// JPEGs decode at the SetJpegLoadScale size for the target (0 = full size). Any failure
// empties the bitmap and answers false.
bool LoadBitmapFile(
    const QString& fileName, Bitmap32& bitmap, int targetWidth = 0, int targetHeight = 0);

// The text of a `data` value: a value not beginning with "{" is the text itself (ANSI);
// otherwise the expanded name with ".text" is read: UTF-16LE after an FF FE mark, UTF-8
// after EF BB BF, and UTF-16LE from the first byte without a mark (the older reader
// dropped two bytes of such a file unseen).
QString ReadTextData(const QByteArray& dataValue);

// Whether a file (native path) holds a picture whose header our readers take.
bool IsReadablePicture(const QString& nativeFileName);

// ---- library pictures ---------------------------------------------------------------

// "name_xy" -> "name" when the third-last character is "_"; anything else unchanged.
QString StripVariantSuffix(const QString& name);
// Whether the library picture a background's `data` names exists (directly, through a
// "link" file in its folder, or under the name without its two-letter variant suffix).
bool LibraryImageExists(const QByteArray& dataValue);

// ---- object ids and files -------------------------------------------------------------

// An id may name files: letters, digits, "_" and "-", 1 to 64 characters.
bool IsValidObjectId(const QString& id);
// The files "<id>.<anything>" of a folder (native path), by listing it: names that start
// with the id and a dot exactly, or, when there are none, ignoring case. Nothing for an
// id that IsValidObjectId refuses.
QStringList ListObjectFiles(const QString& folder, const QString& id);
// The native path of the project folder {home}.
QString HomeFolder();
// The native path of the object's file "{home}\<id><extension>".
QString ObjectFileInHome(const QString& id, const QString& extension);

// ---- outlines ---------------------------------------------------------------------------

// QPainter blends correctly only on premultiplied pixels and our bitmaps are not
// premultiplied: this draws into a premultiplied copy of a part of the bitmap (clipped to
// it) and puts the part back, in the painter's coordinates of the whole bitmap.
void PaintOnBitmapPart(
    Bitmap32& bitmap, const QRect& area, const std::function<void(QPainter&)>& draw);

using TFBCorners = std::array<QPointF, 4>;

// Fills the polygon (fill colour not 0) and draws its closed outline (outline not 0).
void FillAndFrame(Bitmap32& bitmap, const TFBCorners& corners, Color32 outline, Color32 fill,
    const QRect& clip = QRect());
// A stipple of three pixels of the colour and three of white around the corners.
void DashedFrame(
    Bitmap32& bitmap, const TFBCorners& corners, Color32 color, const QRect& clip = QRect());
// A one-pixel line around the corners rounded to whole pixels.
void SolidFrame(
    Bitmap32& bitmap, const TFBCorners& corners, Color32 color, const QRect& clip = QRect());

} // namespace albumen
