#pragma once

// Makes template catalogues on disk for the tests: template triples (".data", ".thumb",
// ".image"), "LIB " libraries whose entries carry a thumbnail blob, the format
// description with category captions, style lists and user category files.

#include "foundation/files/ChunkMgr.h"
#include "foundation/files/ZTLibReader.h"
#include "platform/bitmap/Bitmap32.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QtEndian>

namespace albumen::test {

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

inline QByteArray jpegOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

struct TemplateSpec {
    TemplateSpec(QString category, QString name = {}, int images = 1, int texts = 0,
        bool single = false, QString extra = {})
        : category(std::move(category)),
          name(std::move(name)),
          images(images),
          texts(texts),
          single(single),
          extra(std::move(extra))
    {
    }
    QString category;
    QString name; // caption; empty for none
    int images;
    int texts;
    bool single;
    QString extra; // value of common/extra
};

// Writes "<folder>/<stem>.data" and "<stem>.thumb" (and "<stem>.image").
inline void writeTemplate(const QString& folder, const QString& stem, const TemplateSpec& spec,
    QColor color = QColor(40, 120, 200), QSize thumb = QSize(48, 32), bool withThumb = true)
{
    QByteArray data = "[common]\r\ncategory=" + spec.category.toUtf8() + "\r\n";
    if (!spec.name.isEmpty())
        data += "name=" + spec.name.toUtf8() + "\r\n";
    data += "type=layout\r\nsingle=" + QByteArray(spec.single ? "1" : "0") + "\r\n";
    if (!spec.extra.isEmpty())
        data += "extra=" + spec.extra.toUtf8() + "\r\n";
    for (int i = 0; i < spec.images; ++i)
        data += "[obj" + QByteArray::number(i) + ";img]\r\nx=1\r\n";
    for (int i = 0; i < spec.texts; ++i)
        data += "[obj" + QByteArray::number(i) + ";txt]\r\nx=1\r\n";
    writeBytes(folder + u'/' + stem + QStringLiteral(".data"), data);
    if (withThumb)
        writeBytes(folder + u'/' + stem + QStringLiteral(".thumb"), jpegOf(thumb, color));
    writeBytes(folder + u'/' + stem + QStringLiteral(".image"), jpegOf(QSize(8, 8), color));
}

// One entry payload: a chunk whose data is an image blob, as the library's entries hold.
inline QByteArray libraryPayload(QColor color, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    Bitmap32 bitmap(image);
    QByteArray blob;
    {
        QBuffer buffer(&blob);
        buffer.open(QIODevice::WriteOnly);
        TChunkMgr chunks(buffer);
        chunks.WriteImage(&bitmap, false, 90, ImageKindJpeg);
    }
    QByteArray payload = "THMB";
    qint32 size32 = qToLittleEndian(qint32(blob.size()));
    payload.append(reinterpret_cast<const char*>(&size32), 4);
    return payload + blob;
}

inline void writeLibrary(const QString& path, const QStringList& names)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TZTLibWriter writer(path);
    int i = 0;
    for (const QString& name : names)
        writer.AddEntry("TMPL", name, libraryPayload(QColor::fromHsv((i++ * 60) % 360, 200, 200)));
    writer.Commit();
}

// A raw entry header (kind, size, version 0, name of up to 16 bytes) for damaged libraries.
inline QByteArray rawEntryHeader(qint32 size, const QByteArray& name)
{
    QByteArray header = "TMPL";
    const qint32 little = qToLittleEndian(size);
    header.append(reinterpret_cast<const char*>(&little), 4);
    header.append(2, '\0');
    header.append(name.left(16).leftJustified(16, '\0'));
    return header;
}

// "format.data" with the counted captions list of one group; lines as given (UTF-8).
inline void writeFormat(const QString& folder, const QString& group, const QStringList& lines)
{
    QByteArray data = "[categories_" + group.toUtf8()
        + "]\r\ncount=" + QByteArray::number(lines.size()) + "\r\n";
    for (int i = 0; i < lines.size(); ++i)
        data += QByteArray::number(i) + '=' + lines[i].toUtf8() + "\r\n";
    writeBytes(folder + QStringLiteral("/format.data"), data);
}

// A style file with one counted list section (or only the count when it is "*").
inline void writeStyle(
    const QString& path, const QString& section, const QString& count, const QStringList& items)
{
    QByteArray data = "[" + section.toUtf8() + "]\r\ncount=" + count.toUtf8() + "\r\n";
    for (int i = 0; i < items.size(); ++i)
        data += QByteArray::number(i) + '=' + items[i].toUtf8() + "\r\n";
    writeBytes(path, data);
}

inline void writeCategoryFile(
    const QString& path, const QStringList& categories, const QStringList& templates)
{
    QByteArray data = "[common]\r\nversion=1\r\ntype=customtemplates\r\n[categories]\r\ncount="
        + QByteArray::number(categories.size()) + "\r\n";
    for (int i = 0; i < categories.size(); ++i)
        data += QByteArray::number(i) + '=' + categories[i].toUtf8() + "\r\n";
    data += "[templates]\r\n";
    for (const QString& line : templates)
        data += line.toUtf8() + "\r\n";
    writeBytes(path, data);
}

} // namespace albumen::test
