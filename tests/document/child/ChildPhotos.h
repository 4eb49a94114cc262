#pragma once

#include <QByteArray>
#include <QRandomGenerator>

namespace albumen::test {

// The picture of photo `number` in its `version`: 64 KiB fixed by both, so a test tells the
// photos of the books a child saved apart by their contents.
inline QByteArray childPhotoBytes(int number, int version)
{
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(quint32(number * 1000 + version));
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

} // namespace albumen::test
