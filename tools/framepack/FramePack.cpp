// albumen-framepack <frame file> <drawing.svg>
// Writes the drawing as a frame file: the "FRAM" header and the enciphered "DATA" chunk.

#include "foundation/text/StringFields.h"
#include "imaging/vector/ZTBorderEffects.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: albumen-framepack <frame file> <drawing.svg>\n");
        return 2;
    }
    QFile drawing(args[1]);
    if (!drawing.open(QIODevice::ReadOnly)) {
        std::fprintf(
            stderr, "cannot read %s: %s\n", qPrintable(args[1]), qPrintable(drawing.errorString()));
        return 1;
    }
    const QByteArray xml = drawing.readAll();
    try {
        // Refuse a drawing the program would not draw.
        albumen::TZTFrame check;
        check.LoadFromText(xml);
        if (!check.IsUsable()) {
            std::fprintf(
                stderr, "%s: no \"rendering\" size or nothing to draw\n", qPrintable(args[1]));
            return 1;
        }
        albumen::StringToFile(args[0], albumen::PackFrameFile(xml));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot pack %s: %s\n", qPrintable(args[1]), e.what());
        return 1;
    }
    return 0;
}
