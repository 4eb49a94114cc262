#pragma once

#include "platform/bitmap/PictureSource.h"

#include <QIODevice>

namespace albumen {

// A picture source as a device that hands out no more than a set number of bytes in all,
// wherever its reader seeks; past that it reads as ended. Readers that only ask a picture's
// header (Qt's size probes, libjpeg looking for a marker, libtiff's directory) go through it: a
// file that starts like a picture and goes on with a gigabyte of anything is then never read to
// its end.
class BoundedSourceDevice : public QIODevice {
public:
    BoundedSourceDevice(const PictureSource& source, qint64 byteLimit);

    bool open(OpenMode mode) override;
    bool isSequential() const override { return false; }
    qint64 size() const override;

    // The bytes handed out so far.
    qint64 bytesRead() const { return m_read; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const PictureSource& m_source;
    qint64 m_limit;
    qint64 m_read = 0;
    // The block of the file last read: a walk over many small segments, a byte or two at a
    // time, reads the file a block at a time, not a byte per call.
    QByteArray m_block;
    qint64 m_blockAt = 0;
};

} // namespace albumen
