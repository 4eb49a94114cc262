#pragma once

#include "platform/bitmap/ImageCodec.h"

#include <QString>

namespace albumen {

// What the program does with files of one extension. Every picture helper asks this one
// table, so loading, measuring, testing and saving agree on what a name means.
enum ImageFileUse : unsigned {
    LoadedAsBitmap = 1, // LoadBitmap32FromFile and GetImageSize take it
    OpenedAsPicture = 2, // the picture tools open it whatever the loader says (IsReadableImageFile)
    LoadedAsPicture = 4, // LoadImageAsGPBitmap takes it
    SavedAsPicture = 8, // SaveGPBitmapAsImage writes it
};

struct ImageFileFormat {
    const char* extension; // lower case, with its dot
    ImageKind kind; // the reader (and writer) of its content
    QString (*headerSize)(const QString& fileName); // the size text from the header alone
    unsigned uses; // ImageFileUse bits
};

// The row for an extension (any case, with or without its dot); nullptr when none. The match
// is exact: ".jp" or "." match nothing.
const ImageFileFormat* FindImageFileFormat(const QString& extension);

// The lower-case extension of a file name with its dot ("" when it has none).
QString ImageFileExtension(const QString& fileName);

// The picture kind of a file's content, read from its first bytes; Unknown when not
// recognised or unreadable.
ImageKind ImageKindOfFile(const QString& fileName);

// Reads a picture file whole to decode it; raises ImageFileError when it cannot be read,
// when it is larger than the decode budget (DecodeMemory), or when it starts as a JPEG but
// holds no frame header within the bytes a header walk passes over.
QByteArray ReadImageFileBytes(const QString& fileName);

// Decodes a picture file: by its content when that names a known kind, else by the kind its
// extension stands for (TGA has no signature). With a non-empty `wanted` size JPEG files are
// decoded scaled down towards it. Raises ImageFileError.
Bitmap32 DecodeImageFile(const QString& fileName, ImageKind extensionKind, QSize wanted = QSize());

} // namespace albumen
