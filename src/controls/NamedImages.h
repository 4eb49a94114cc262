#pragma once

// A small process-wide table of named pictures loaded from files of the installation (the
// panel-header picture, the tool-bar logo), decoded once and drawn on every paint with an
// alignment and optional alpha blending.

#include <QImage>
#include <QPoint>
#include <QString>

class QPainter;

namespace albumen {

// Alignment flags of DrawNamedImage.
enum NamedImageAlign : int {
    niaTop = 0x01,
    niaVerticalCentre = 0x02,
    niaBottom = 0x04,
    niaLeft = 0x08,
    niaRight = 0x10,
    niaHorizontalCentre = 0x20,
};

// Registers or reloads a picture under a name (ignoring case). False, with nothing
// changed, when the file is missing or is no picture that can be read.
bool AddNamedImage(const QString& name, const QString& fileName);
// The picture, none for a name not registered; a name of the program's own compiled-in
// pictures (the strips under ":/bitmaps/", such as "ZT_TICK") registers that one first.
const QImage* GetNamedImage(const QString& name);
int NamedImageCount();
void ClearNamedImages();

// Where a picture of the size goes for the point and the flags: left over right over
// centre, top over bottom over centre; without a flag the point is the left or top edge.
QPoint NamedImagePosition(int x, int y, int width, int height, int flags);

// Draws at its own size: without blend the pixels are copied (alpha ignored), with blend
// they are laid over by their alpha.
void DrawImageOnDC(QPainter& painter, const QImage& picture, int x, int y, bool blend);
void StretchImageOnDC(
    QPainter& painter, const QImage& picture, int x, int y, int width, int height, bool blend);
void DrawNamedImage(const QString& name, QPainter& painter, int x, int y, int flags, bool blend);
void StretchNamedImage(
    const QString& name, QPainter& painter, int x, int y, int width, int height, bool blend);

} // namespace albumen
