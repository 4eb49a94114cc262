#include "platform/files/SafeFileWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace albumen {

// Hands a streaming writer's bytes to the writer's own checked write(): a write the disk
// cuts short shows as a failure, not as a smaller count nobody reads.
class SafeFileWriter::CheckedDevice : public QIODevice {
public:
    explicit CheckedDevice(SafeFileWriter& owner) : m_owner(owner)
    {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_owner.m_file.size(); }
    bool seek(qint64 position) override
    {
        if (!m_owner.m_file.seek(position))
            return m_owner.fail(m_owner.m_file.errorString());
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        return m_owner.write(data, length) ? length : -1;
    }

private:
    SafeFileWriter& m_owner;
};

SafeFileWriter::SafeFileWriter(const QString& fileName) : m_file(fileName)
{
}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

bool SafeFileWriter::open()
{
    m_error.clear();
    m_failed = false;
    m_finished = false;
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(m_file.errorString());
    return true;
}

bool SafeFileWriter::write(const QByteArray& bytes)
{
    return write(bytes.constData(), bytes.size());
}

bool SafeFileWriter::write(const char* data, qint64 length)
{
    if (m_failed)
        return false;
    if (!m_file.isOpen() || m_finished)
        return fail(QStringLiteral("the file is not open for writing"));
    if (m_file.write(data, length) != length)
        return fail(m_file.errorString());
    return true;
}

QIODevice& SafeFileWriter::device()
{
    if (!m_device)
        m_device = std::make_unique<CheckedDevice>(*this);
    return *m_device;
}

bool SafeFileWriter::finish()
{
    if (m_finished)
        return true;
    if (m_failed) {
        discard();
        return false;
    }
    if (!m_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    // Our own flush: a full disk shows here, and commit() would not look at it.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    if (::fsync(m_file.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_finished = true;
    return true;
}

bool SafeFileWriter::commit()
{
    if (!finish())
        return false;
    if (!m_file.commit())
        return fail(m_file.errorString());
    return true;
}

void SafeFileWriter::discard()
{
    if (!m_file.isOpen())
        return;
    // A cancelled commit removes the temporary file and leaves the old one alone.
    m_file.cancelWriting();
    m_file.commit();
}

QString SafeFileWriter::fileName() const
{
    return m_file.fileName();
}

QString SafeFileWriter::errorString() const
{
    return m_error;
}

bool SafeFileWriter::fail(const QString& reason)
{
    if (!m_failed)
        m_error = reason.isEmpty() ? QStringLiteral("write error") : reason;
    m_failed = true;
    discard();
    return false;
}

bool SafeFileWriter::writeFile(const QString& fileName, const QByteArray& bytes, QString* error)
{
    SafeFileWriter writer(fileName);
    const bool ok = writer.open() && writer.write(bytes) && writer.commit();
    if (!ok && error)
        *error = writer.errorString();
    return ok;
}

} // namespace albumen
