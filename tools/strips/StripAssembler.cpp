// albumen-strips <inventory> <tango folder> <own drawings folder> <output folder>
//
// Builds every picture strip the inventory names: one PNG per strip, its cells side by
// side from the left, each cell a Tango icon of the strip's cell size or one of our own
// SVG drawings (rendered with rsvg-convert), greyed for the disabled strips; then a .qrc
// that puts them under ":/bitmaps/". Fails, naming what is missing, rather than build a
// strip with a wrong number of cells.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTextStream>

#include <cstdio>

namespace {

QString g_tango;
QString g_own;

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "albumen-strips: %s\n", qPrintable(message));
    std::exit(1);
}

QImage tangoIcon(const QString& name, int size)
{
    // The icon of that size in any context folder; a larger one scaled down otherwise.
    for (const int folderSize : {size, 32, 24, 22, 16}) {
        const QString folder = QStringLiteral("%1/%2x%2").arg(g_tango).arg(folderSize);
        QDirIterator it(
            folder, {name + QStringLiteral(".png")}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext()) {
            QImage icon(it.next());
            if (icon.isNull())
                continue;
            icon = icon.convertToFormat(QImage::Format_ARGB32);
            if (icon.width() != size)
                icon = icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return icon;
        }
    }
    fail(QStringLiteral("Tango icon \"%1\" not found under %2 (package tango-icon-theme)")
             .arg(name, g_tango));
}

QImage ownDrawing(const QString& name, int size)
{
    const QString file = g_own + QLatin1Char('/') + name + QStringLiteral(".svg");
    if (!QFile::exists(file))
        fail(QStringLiteral("drawing %1 missing").arg(file));
    QProcess rsvg;
    rsvg.start(QStringLiteral("rsvg-convert"),
        {QStringLiteral("-w"), QString::number(size), QStringLiteral("-h"), QString::number(size),
            file});
    if (!rsvg.waitForFinished(30000) || rsvg.exitCode() != 0)
        fail(QStringLiteral("rsvg-convert could not render %1 (package librsvg2-bin): %2")
                 .arg(file, QString::fromLocal8Bit(rsvg.readAllStandardError())));
    QImage image;
    image.loadFromData(rsvg.readAllStandardOutput(), "PNG");
    if (image.isNull())
        fail(QStringLiteral("no picture from %1").arg(file));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The disabled look: grey, lighter, half transparent.
QImage greyed(QImage icon)
{
    for (int y = 0; y < icon.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(icon.scanLine(y));
        for (int x = 0; x < icon.width(); ++x) {
            const int grey = qGray(row[x]);
            const int light = grey + (255 - grey) * 45 / 100;
            row[x] = qRgba(light, light, light, qAlpha(row[x]) / 2);
        }
    }
    return icon;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        fail(QStringLiteral("usage: albumen-strips <inventory> <tango> <own> <output>"));
    g_tango = QString::fromLocal8Bit(argv[2]);
    g_own = QString::fromLocal8Bit(argv[3]);
    const QString output = QString::fromLocal8Bit(argv[4]);
    QFile inventory(QString::fromLocal8Bit(argv[1]));
    if (!inventory.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read %1").arg(inventory.fileName()));
    QDir().mkpath(output);

    QStringList qrcFiles;
    int lineNumber = 0;
    while (!inventory.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(inventory.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        bool sizeOk = false;
        const int size = fields.value(1).toInt(&sizeOk);
        const QString style = fields.value(2);
        if (fields.size() < 4 || !sizeOk || size <= 0
            || (style != u"normal" && style != u"disabled"))
            fail(QStringLiteral("line %1: <name> <cell size> normal|disabled <cells...>")
                     .arg(lineNumber));
        const QStringList cells = fields.mid(3);
        QImage strip(size * static_cast<int>(cells.size()), size, QImage::Format_ARGB32);
        strip.fill(Qt::transparent);
        QPainter painter(&strip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int i = 0; i < cells.size(); ++i) {
            // "grey:" greys one cell of a normal strip (the style editor's unset states)
            const bool greyCell = cells[i].startsWith(QStringLiteral("grey:"));
            const QString cell = greyCell ? cells[i].mid(5) : cells[i];
            QImage icon = cell.startsWith(QStringLiteral("own:")) ? ownDrawing(cell.mid(4), size)
                                                                  : tangoIcon(cell, size);
            if (style == u"disabled" || greyCell)
                icon = greyed(icon);
            painter.drawImage(
                i * size + (size - icon.width()) / 2, (size - icon.height()) / 2, icon);
        }
        painter.end();
        const QString file = fields[0] + QStringLiteral(".png");
        if (!strip.save(output + QLatin1Char('/') + file, "PNG"))
            fail(QStringLiteral("cannot write %1").arg(file));
        qrcFiles << file;
    }

    QFile qrc(output + QStringLiteral("/strips.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text))
        fail(QStringLiteral("cannot write strips.qrc"));
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/bitmaps\">\n";
    for (const QString& file : qrcFiles)
        out << "  <file>" << file << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    return 0;
}
