#pragma once

#include <QFile>
#include <QIODevice>

namespace albumen {

// A file opened for reading that hands out no more than a set number of bytes in all, wherever
// its reader seeks; past that it reads as ended. Readers that only ask a picture's header
// (Qt's size probes, libjpeg looking for a marker) go through it: a file that starts like a
// picture and goes on with a gigabyte of anything is then never read to its end.
class BoundedFileDevice : public QIODevice {
public:
    BoundedFileDevice(const QString& fileName, qint64 byteLimit);

    // Opens the file read-only; false when it cannot be opened.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 position) override;

    // The bytes handed out so far.
    qint64 bytesRead() const { return m_read; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_limit;
    qint64 m_read = 0;
};

} // namespace albumen
