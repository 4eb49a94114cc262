#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <memory>
#include <string>

struct tiff; // libtiff's TIFF

namespace albumen {

// A TIFF's first directory as libtiff reads it, the library Qt's TIFF reader decodes with:
// the first of a tag named twice, a BigTIFF's wide fields, whatever libtiff makes of a damaged
// one. A second reading of our own would disagree with it wherever the file is crafted to.
struct TiffDirectory {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bitsPerSample = 1;
    std::int64_t samplesPerPixel = 1;
    std::int64_t compression = 1;
    std::int64_t photometric = -1; // -1: not given
    // The strips' or tiles' data as their byte counts name it, each only as far as the file
    // holds it.
    std::int64_t dataBytes = 0;
    // The bytes from the file's start that the decoder reads: the header, the directory and
    // its values as libtiff took them, and every strip or tile, each at most as long as its
    // part of the picture can need. What lies beyond is no part of the first picture.
    std::int64_t extent = 0;
    // A strip or tile lies past the end of the data, in part or whole: the picture is cut
    // short, and libtiff fails at it ("Read error on strip").
    bool cutShort = false;
    // libtiff can decode pictures of this coding and colour: a failure to decode one is its
    // data's.
    bool decodable = false;
};

// libtiff reading a device (open, seekable) through its client procedures: how far it read
// and the first thing it complained of.
struct TiffDeviceReading {
    enum class Reads {
        Whole,
        UntilDecodeIsDue, // a decode that is to end reads nothing more
    };
    QIODevice* device = nullptr;
    Reads reads = Reads::Whole;
    std::int64_t highWater = 0; // the furthest byte libtiff has read
    std::string error;
};
using TiffHandle = std::unique_ptr<struct tiff, void (*)(struct tiff*)>;
// libtiff over `reading`'s device from its start; empty where libtiff finds no TIFF there.
TiffHandle OpenTiffOnDevice(TiffDeviceReading& reading, const char* mode);

// Reads the first directory of the TIFF in `device` (open, seekable). Raises ImageFileError
// with libtiff's own words when it cannot be read.
TiffDirectory readTiffDirectory(QIODevice& device);
TiffDirectory readTiffDirectory(const QByteArray& data);

} // namespace albumen
