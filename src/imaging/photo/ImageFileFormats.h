#pragma once

#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/TiffDirectory.h"

#include <QString>

namespace albumen {

class PictureSource;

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

// The picture size a file's header claims (invalid when it holds none that reads): the kind by
// its content (else by its extension), JPEG by its segment walk, the others by their
// readers' size probes. At most HeaderProbeBytes of the file are read, wherever its header
// lies: a file that starts like a picture and goes on with a gigabyte of zeros is not read
// to its end to find a header that is not there.
QSize ImageSizeOfFile(const QString& fileName);
// The same for a picture already opened.
QSize ImageSizeOfSource(const PictureSource& source);
inline constexpr qint64 HeaderProbeBytes = qint64(4) << 20;

// The kind of picture a file holds, by its first bytes `head` and its size (imageKindOfContent);
// a file named as a TGA whose content says nothing else, by its extension.
ImageKind ImageKindOfPicture(const QString& fileName, const QByteArray& head);
ImageKind ImageKindOfPicture(const QString& fileName, const QByteArray& head, qint64 fileSize);

// The first directory of a TIFF file as libtiff reads it, reading no more of the file than
// the directory and its values. Raises ImageFileError.
TiffDirectory TiffDirectoryOfFile(const QString& fileName);
TiffDirectory TiffDirectoryOf(const PictureSource& source);

// Reads a picture file to decode it: no more of it than the picture its header claims can
// need (of a TIFF its first picture's strips, of a PSD its composite picture). Raises
// ImageFileError when it cannot be read, when that is more than the decode budget (DecodeMemory),
// or when it starts as a JPEG but holds no frame header within the bytes a header walk passes over.
// Every file is opened once as a PictureSource and read through it only: a name that leads to
// a device, a pipe, a socket or a folder is refused (PictureRefused, NotAFile) before a byte is
// read.
QByteArray ReadImageFileBytes(const QString& fileName);
QByteArray ReadImageBytes(const PictureSource& source);

// Decodes a picture file: by its content when that names a known kind, else by the kind its
// extension stands for. With a non-empty `wanted` size JPEG files are
// decoded scaled down towards it. Raises ImageFileError.
Bitmap32 DecodeImageFile(const QString& fileName, ImageKind extensionKind, QSize wanted = QSize());
// The same for a picture file already opened.
Bitmap32 DecodePictureSource(
    const PictureSource& source, ImageKind extensionKind, QSize wanted = QSize());

} // namespace albumen
